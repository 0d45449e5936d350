/*
 * Reads a report template from XML into a TemplateDef in one forward pass. ParseTemplate makes a
 * Loader, whose Run checks the root and hands its children to Page, Variable or Band; Band calls
 * itself for bands nested in a data band, and Object for what is drawn. They share one stream
 * reader, and each must leave it on the end tag of its own element, or the caller's loop loses its
 * place. The helpers before Loader turn attributes into numbers, flags, colours, fonts and
 * expressions. A bad value ends the load with a ReportError, usually headed by the line number.
 */
#include "platform/report/ReportTemplate.h"

#include "platform/Numbers.h"

#include <QPageSize>
#include <QXmlStreamReader>
#include <cmath>

namespace corvane::report {

namespace {

using Attrs = QXmlStreamAttributes;

QString Where(const QXmlStreamReader &x) { return ReportText("riga").arg(x.lineNumber()); }

// Bands nest through data bands, each level one recursion of the loader and of the run.
constexpr int kMaxBandNesting = 200;
// Lengths (mm) and font sizes (points) beyond this are no page a printer takes.
constexpr double kMaxLength = 100000;

// A length or size: a finite number within +-kMaxLength ("inf" and "nan" are no numbers).
bool Length(const QString &s, double &out) {
    double d = 0;
    // `out` is written only on success. Negative values pass: -5 is accepted, 100001 is refused.
    if (!ParseFinite(s, d) || std::fabs(d) > kMaxLength) return false;
    out = d;
    return true;
}

// A missing attribute and a blank one both give `def`; text that is there but is no valid length
// throws instead of falling back.
double Num(const QXmlStreamReader &x, const Attrs &a, const char *name, double def) {
    const QString s = a.value(QLatin1String(name)).toString().trimmed();
    if (s.isEmpty()) return def;
    double d = 0;
    if (!Length(s, d)) throw ReportError(QStringLiteral("%1: %2").arg(Where(x), ReportText("nonNumero").arg(QLatin1String(name))));
    return d;
}

// `def` counts only when the attribute is missing or blank. Any other word than the three below is
// false, so bold="0" switches off a bold inherited from the page font.
bool Flag(const Attrs &a, const char *name, bool def = false) {
    const QString s = a.value(QLatin1String(name)).toString().trimmed().toLower();
    if (s.isEmpty()) return def;
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes");
}

// Null means the attribute was not given, and callers test for it where the expression is
// required. A parse error is thrown again with the line and the expression's text, which the
// parser alone could not place in the template.
std::shared_ptr<Expr> ExprAttr(const QXmlStreamReader &x, const Attrs &a, const char *name) {
    const QString s = a.value(QLatin1String(name)).toString();
    if (s.trimmed().isEmpty()) return nullptr;
    try {
        return std::make_shared<Expr>(Expr::Parse(s));
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("%1: [%2]: %3").arg(Where(x), s, e.message()));
    }
}

QColor ColorAttr(const QXmlStreamReader &x, const Attrs &a, const char *name, const QColor &def) {
    const QString s = a.value(QLatin1String(name)).toString().trimmed();
    if (s.isEmpty()) return def;
    QColor c(s);
    if (!c.isValid()) throw ReportError(QStringLiteral("%1: %2").arg(Where(x), ReportText("coloreIgnoto").arg(s)));
    return c;
}

// Starts from a copy of `base` and replaces just the attributes present, so an object with only
// size="14" keeps the family and style of the page font.
FontDef FontAttrs(const Attrs &a, const FontDef &base, const QXmlStreamReader &x) {
    FontDef f = base;
    const QString fam = a.value(QLatin1String("font")).toString().trimmed();
    if (!fam.isEmpty()) f.family = fam;
    f.size = Num(x, a, "size", f.size);
    f.bold = Flag(a, "bold", f.bold);
    f.italic = Flag(a, "italic", f.italic);
    f.underline = Flag(a, "underline", f.underline);
    return f;
}

// "[expr]" parts of a text; "[[" is a literal "[".
std::vector<TextPart> SplitText(const QString &s, const QXmlStreamReader &x) {
    // Literal and expression parts alternate as they stand in the text: "Total [x] EUR" gives the
    // literal "Total ", the expression x and the literal " EUR". A literal part has a null
    // expression, and empty literals are not stored. A "]" outside an expression is ordinary text.
    std::vector<TextPart> parts;
    QString lit;
    int i = 0;
    while (i < s.size()) {
        if (s[i] != QLatin1Char('[')) {
            lit += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == QLatin1Char('[')) {
            lit += QLatin1Char('[');
            i += 2;
            continue;
        }
        // Finds the "]" that closes this expression. Inner brackets are counted, so [a[1]] yields
        // a[1], and brackets within quotes are passed over, so [f("]")] yields f("]"). On success
        // j stands on the closing bracket; reaching the end of the text means it was never closed.
        int depth = 1, j = i + 1;
        QChar quote;
        for (; j < s.size(); ++j) {
            const QChar c = s[j];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) quote = c;
            else if (c == QLatin1Char('[')) ++depth;
            else if (c == QLatin1Char(']') && --depth == 0) break;
        }
        if (j >= s.size()) throw ReportError(QStringLiteral("%1: %2").arg(Where(x), ReportText("parentesiAperta").arg(s)));
        if (!lit.isEmpty()) parts.push_back({lit, nullptr});
        lit.clear();
        const QString text = s.mid(i + 1, j - i - 1);
        try {
            parts.push_back({QString(), std::make_shared<Expr>(Expr::Parse(text))});
        } catch (const ReportError &e) {
            throw ReportError(QStringLiteral("%1: [%2]: %3").arg(Where(x), text, e.message()));
        }
        i = j + 1;
    }
    if (!lit.isEmpty()) parts.push_back({lit, nullptr});
    return parts;
}

// Ors one horizontal and one vertical Qt flag; an absent or unknown word gives left and top.
int AlignAttrs(const Attrs &a) {
    int al = 0;
    const QString h = a.value(QLatin1String("align")).toString().trimmed().toLower();
    al |= h == QLatin1String("center") ? Qt::AlignHCenter : (h == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft);
    const QString v = a.value(QLatin1String("valign")).toString().trimmed().toLower();
    al |= v == QLatin1String("center") ? Qt::AlignVCenter : (v == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignTop);
    return al;
}

// Returns a bit set of sides: 1 left, 2 top, 4 right, 8 bottom. "lr" gives 1 + 4 = 5.
int FrameAttr(const Attrs &a) {
    const QString f = a.value(QLatin1String("frame")).toString().trimmed().toLower();
    if (f.isEmpty() || f == QLatin1String("0")) return 0;
    // Must come before the letter tests, where "all" would match only its l and give the left side
    // alone.
    if (f == QLatin1String("1") || f == QLatin1String("all")) return 15;
    int bits = 0;
    if (f.contains(QLatin1Char('l'))) bits |= 1;
    if (f.contains(QLatin1Char('t'))) bits |= 2;
    if (f.contains(QLatin1Char('r'))) bits |= 4;
    if (f.contains(QLatin1Char('b'))) bits |= 8;
    return bits;
}

class Loader {
public:
    explicit Loader(const QString &xml) : x_(xml) {}

    std::unique_ptr<TemplateDef> Run() {
        auto t = std::make_unique<TemplateDef>();
        tpl_ = t.get();
        if (!x_.readNextStartElement()) Fail(ReportText("nessunaRadice"));
        if (x_.name() != QLatin1String("report") ||
            x_.attributes().value(QLatin1String("format")) != QLatin1String("corvane-report"))
            throw ReportError(ReportText("nonTemplate"));
        while (x_.readNextStartElement()) {
            const QString n = x_.name().toString();
            if (n == QLatin1String("page")) Page();
            else if (n == QLatin1String("variable")) Variable();
            else if (n == QLatin1String("pageheader")) t->pageHeader = std::make_unique<BandDef>(Band(BandDef::PageHeader));
            else if (n == QLatin1String("pagefooter")) t->pageFooter = std::make_unique<BandDef>(Band(BandDef::PageFooter));
            else if (n == QLatin1String("title")) t->body.push_back(Band(BandDef::Title));
            else if (n == QLatin1String("summary")) t->body.push_back(Band(BandDef::Summary));
            else if (n == QLatin1String("band")) t->body.push_back(Band(BandDef::Plain));
            else if (n == QLatin1String("data")) t->body.push_back(Band(BandDef::Data));
            else Fail("elementoIgnoto", n);
        }
        // readNextStartElement() returns false both at the end of the root and on malformed XML,
        // also inside the loops of Band, so the error is told apart here once they have unwound.
        if (x_.hasError()) Fail(x_.errorString());
        // Reads on past the root's end tag, so that broken content after it is refused too.
        while (!x_.atEnd()) {
            x_.readNext();
            if (x_.hasError()) Fail(x_.errorString());
        }
        return t;
    }

private:
    [[noreturn]] void Fail(const QString &why) { throw ReportError(QStringLiteral("%1: %2").arg(Where(x_), why)); }
    // Out of line: the bands' recursion keeps small frames.
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Fail(const char *key) { Fail(ReportText(key)); }
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Fail(const char *key, const QString &arg) { Fail(ReportText(key).arg(arg)); }

    void Page() {
        const Attrs a = x_.attributes();
        const QString paper = a.value(QLatin1String("paper")).toString().trimmed();
        if (!paper.isEmpty()) {
            // "210x297" splits at index 3 into width 210 and height 297, in mm. Without an x, or
            // with one in first place, the text is looked up among the named sizes.
            const int xpos = paper.indexOf(QLatin1Char('x'));
            if (xpos > 0) {
                double w = 0, h = 0;
                const bool ok = Length(paper.left(xpos), w) && Length(paper.mid(xpos + 1), h);
                if (!ok || w <= 0 || h <= 0) Fail(ReportText("cartaIgnota").arg(paper));
                tpl_->paper = QSizeF(w, h);
            } else {
                static const std::pair<const char *, QPageSize::PageSizeId> sizes[] = {
                    {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5},
                    {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
                bool found = false;
                for (const auto &s : sizes) {
                    if (paper.compare(QLatin1String(s.first), Qt::CaseInsensitive) == 0) {
                        tpl_->paper = QPageSize(s.second).size(QPageSize::Millimeter);
                        found = true;
                    }
                }
                if (!found) Fail(ReportText("cartaIgnota").arg(paper));
            }
        }
        tpl_->landscape = a.value(QLatin1String("orientation")).toString().trimmed().toLower() == QLatin1String("landscape");
        // Landscape paper is stored wide: A4 becomes 297 x 210. A custom size already wider than
        // high is left as it is, since swapping would stand it upright.
        if (tpl_->landscape && tpl_->paper.width() < tpl_->paper.height()) tpl_->paper.transpose();
        const QStringList m = a.value(QLatin1String("margins")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!m.isEmpty()) {
            QList<double> v;
            for (const QString &s : m) {
                double d = 0;
                if (!Length(s, d)) Fail(ReportText("marginiIllegibili").arg(m.join(QLatin1Char(' '))));
                v << d;
            }
            // One number serves all four sides; four are taken as left, top, right, bottom. Any
            // other count is refused.
            if (v.size() == 1) tpl_->margins = QMarginsF(v[0], v[0], v[0], v[0]);
            else if (v.size() == 4) tpl_->margins = QMarginsF(v[0], v[1], v[2], v[3]);
            else Fail(ReportText("marginiNumeri"));
        }
        // Text objects copy this font as they are read, so the page element has to precede the
        // bands that should inherit it.
        tpl_->font = FontAttrs(a, tpl_->font, x_);
        x_.skipCurrentElement();
    }

    void Variable() {
        const Attrs a = x_.attributes();
        const QString name = a.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty()) Fail(ReportText("variabileSenzaNome"));
        auto e = ExprAttr(x_, a, "value");
        // A variable without a value gets an empty string literal as its expression, so the stored
        // pointer is not null.
        if (!e) e = std::make_shared<Expr>(Expr::Parse(QStringLiteral("\"\"")));
        tpl_->variables.emplace_back(name, e);
        x_.skipCurrentElement();
    }

    BandDef Band(BandDef::Kind kind) {
        // Counts the bands open at this moment, not those in the template: siblings do not add up,
        // because the count drops again at the end of each. Level 200 loads, level 201 fails
        // before recursing further.
        if (++bandDepth_ > kMaxBandNesting)
            Fail("bandeProfonde", QString::number(kMaxBandNesting));
        BandDef b;
        b.kind = kind;
        // A copy taken now, because the reader's own attributes are gone once it moves on to the
        // children.
        const Attrs a = x_.attributes();
        b.height = Num(x_, a, "height", 0);
        b.visible = ExprAttr(x_, a, "visible");
        b.newPage = Flag(a, "newpage");
        if (kind == BandDef::Header || kind == BandDef::Group) b.reprint = Flag(a, "reprint");
        if (kind == BandDef::Data) {
            b.keepTogether = Flag(a, "keeptogether");
            b.dataset = a.value(QLatin1String("dataset")).toString().trimmed();
            if (b.dataset.isEmpty()) Fail("dataSenzaDataset");
            b.filter = ExprAttr(x_, a, "filter");
        }
        if (kind == BandDef::Group) {
            b.condition = ExprAttr(x_, a, "condition");
            if (!b.condition) Fail("gruppoSenzaCondizione");
        }
        // Only a data band accepts child bands. In other kinds a nested "header" or "group" goes
        // to Object, which refuses it as an unknown element. Children and objects are kept in
        // separate lists, so their order relative to each other is not recorded.
        while (x_.readNextStartElement()) {
            const QString n = x_.name().toString();
            if (kind == BandDef::Data && n == QLatin1String("header")) b.children.push_back(Band(BandDef::Header));
            else if (kind == BandDef::Data && n == QLatin1String("footer")) b.children.push_back(Band(BandDef::Footer));
            else if (kind == BandDef::Data && n == QLatin1String("group")) b.children.push_back(Band(BandDef::Group));
            else if (kind == BandDef::Data && n == QLatin1String("data")) b.children.push_back(Band(BandDef::Data));
            else b.objects.push_back(Object(n));
        }
        --bandDepth_;
        return b;
    }

    ObjectDef Object(const QString &n) {
        ObjectDef o;
        const Attrs a = x_.attributes();
        o.visible = ExprAttr(x_, a, "visible");
        o.color = ColorAttr(x_, a, "color", Qt::black);
        o.fill = ColorAttr(x_, a, "fill", QColor());
        o.lineWidth = Num(x_, a, "linewidth", 0.2);
        o.rect = QRectF(Num(x_, a, "x", 0), Num(x_, a, "y", 0), Num(x_, a, "w", 0), Num(x_, a, "h", 0));
        o.frame = FrameAttr(a);
        if (n == QLatin1String("text")) {
            o.kind = PageItem::Text;
            // The page font as read so far is the base, with the object's own attributes over it.
            o.font = FontAttrs(a, tpl_->font, x_);
            o.align = AlignAttrs(a);
            o.wrap = Flag(a, "wrap");
            o.highlight = ExprAttr(x_, a, "highlight");
            // The highlight colours default to the normal ones, so `color` and `fill` must be read
            // before them; a highlight that sets only hlbold keeps both colours.
            o.hlColor = ColorAttr(x_, a, "hlcolor", o.color);
            o.hlFill = ColorAttr(x_, a, "hlfill", o.fill);
            o.hlBold = Flag(a, "hlbold");
            // Taken before the text is read, since reading moves the reader on and an error would
            // otherwise name a later line than the element's start.
            const int line = static_cast<int>(x_.lineNumber());
            const QString text = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (x_.hasError()) throw ReportError(QStringLiteral("%1: %2").arg(ReportText("riga").arg(line), x_.errorString()));
            o.parts = SplitText(text, x_);
            // Returns without skipCurrentElement(): readElementText() already stands on the end
            // tag, and skipping from there would swallow the rest of the band.
            return o;
        }
        if (n == QLatin1String("picture")) {
            o.kind = PageItem::Picture;
            o.source = ExprAttr(x_, a, "source");
            if (!o.source) Fail("immagineSenzaOrigine");
        } else if (n == QLatin1String("line")) {
            o.kind = PageItem::Line;
            o.p1 = QPointF(Num(x_, a, "x1", 0), Num(x_, a, "y1", 0));
            o.p2 = QPointF(Num(x_, a, "x2", 0), Num(x_, a, "y2", 0));
            // Replaces the rectangle from x, y, w and h. A line from (50, 10) to (10, 30) gets
            // left 10, top 10, width 40, height 20, while p1 and p2 keep their direction.
            o.rect = QRectF(o.p1, o.p2).normalized();
        } else if (n == QLatin1String("rect")) {
            o.kind = PageItem::Rect;
        } else {
            Fail("elementoIgnoto", n);
        }
        // Moves to the end tag of the object, passing over anything nested in it, so that Band's
        // loop goes on with the next sibling.
        x_.skipCurrentElement();
        return o;
    }

    QXmlStreamReader x_;
    // Not owned: points into the template held by Run, which sets it before any element is
    // handled.
    TemplateDef *tpl_ = nullptr;
    int bandDepth_ = 0;
};

}  // namespace

std::unique_ptr<TemplateDef> ParseTemplate(const QString &xml) { return Loader(xml).Run(); }

}  // namespace corvane::report
