/*
 * Parses a report template's XML into a tree of owned nodes, lets callers edit that tree and
 * writes it back as indented XML. The constructor either builds a checked tree or throws, so the
 * other methods use root_ without a null test; it points at a node that top_ owns. Insert and Take
 * keep a child's parent pointer in step with the list that owns it, and the band lookups climb
 * those pointers. Measures live as attribute strings in millimetres, so setup, font and rectangles
 * are parsed again on each call and nothing has to be refreshed after an edit.
 */
#include "platform/report/ReportDocument.h"

#include "platform/report/ReportExpr.h"

#include <QPageSize>
#include <QXmlStreamReader>
#include <algorithm>

namespace corvane::report {

// ---- nodes ----------------------------------------------------------------------------

bool XmlNode::HasAttr(const QString &n) const {
    return std::any_of(attrs.begin(), attrs.end(), [&](const auto &a) { return a.first == n; });
}

// The default stands in for a missing attribute only; one that is present but empty comes back as
// an empty string.
QString XmlNode::Attr(const QString &n, const QString &def) const {
    for (const auto &a : attrs)
        if (a.first == n) return a.second;
    return def;
}

void XmlNode::SetAttr(const QString &n, const QString &value) {
    // Replacing in place keeps the attribute's position, so an edited template is saved in its old
    // order. The return right after removeAt also means the shifted list is not walked further.
    for (qsizetype i = 0; i < attrs.size(); ++i) {
        if (attrs[i].first != n) continue;
        if (value.isEmpty()) attrs.removeAt(i);
        else attrs[i].second = value;
        return;
    }
    if (!value.isEmpty()) attrs.append({n, value});
}

double XmlNode::Num(const QString &n, double def) const {
    bool ok = false;
    const double v = Attr(n).trimmed().toDouble(&ok);
    return ok ? v : def;
}

// Stores the value rounded to two decimals, so 12.346 reads back as 12.35. FormatMm does not
// return an empty string, so this cannot remove the attribute the way SetAttr with an empty value
// does.
void XmlNode::SetNum(const QString &n, double v) { SetAttr(n, FormatMm(v)); }

// Joins the direct text children only; text inside nested elements is not collected.
QString XmlNode::InnerText() const {
    QString t;
    for (const auto &c : children)
        if (c->type == Text) t += c->text;
    return t;
}

void XmlNode::SetInnerText(const QString &t) {
    // Removes the text children wherever they stand and keeps elements and comments. The new text
    // then goes in at index 0, ahead of nested elements; an empty string just leaves the element
    // without text.
    children.erase(std::remove_if(children.begin(), children.end(), [](const auto &c) { return c->type == Text; }), children.end());
    if (t.isEmpty()) return;
    auto n = std::make_unique<XmlNode>();
    n->type = Text;
    n->text = t;
    Insert(std::move(n), 0);
}

// Returns a snapshot of borrowed pointers. Adding children does not disturb a loop over it, but a
// pointer dies with its node.
std::vector<XmlNode *> XmlNode::Elements() const {
    std::vector<XmlNode *> out;
    for (const auto &c : children)
        if (c->type == Element) out.push_back(c.get());
    return out;
}

// Takes ownership. A negative index, or one at or past the end, appends. The returned pointer
// stays good when the vector grows, since the nodes themselves sit on the heap.
XmlNode *XmlNode::Insert(std::unique_ptr<XmlNode> child, int index) {
    child->parent = this;
    XmlNode *raw = child.get();
    if (index < 0 || index >= int(children.size())) children.push_back(std::move(child));
    else children.insert(children.begin() + index, std::move(child));
    return raw;
}

// Hands ownership to the caller with the parent link cleared; dropping the result destroys the
// node and its whole subtree. A node that is not a direct child gives nullptr and changes nothing.
std::unique_ptr<XmlNode> XmlNode::Take(XmlNode *child) {
    const int i = IndexOf(child);
    if (i < 0) return nullptr;
    std::unique_ptr<XmlNode> out = std::move(children[size_t(i)]);
    children.erase(children.begin() + i);
    out->parent = nullptr;
    return out;
}

// The index counts text and comment nodes as well, so it fits Insert but not positions in the list
// from Elements().
int XmlNode::IndexOf(const XmlNode *child) const {
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) return int(i);
    return -1;
}

QString FormatMm(double v) {
    QString s = QString::number(v, 'f', 2);
    // Zeros are cut only behind a decimal point: "12.50" becomes "12.5", and "100.00" shrinks to
    // "100." and then "100", because the loop stops at the point before it can eat the zeros of
    // the whole part.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    // A tiny negative such as -0.001 is formatted as "-0.00", which the trimming leaves as "-0".
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// ---- reading and writing --------------------------------------------------------------

namespace {

QString EscText(const QString &s) {
    QString o;
    o.reserve(s.size());
    // One pass over the source characters, so the ampersands of the entities added here are not
    // escaped a second time.
    for (const QChar c : s) {
        if (c == QLatin1Char('&')) o += QLatin1String("&amp;");
        else if (c == QLatin1Char('<')) o += QLatin1String("&lt;");
        else if (c == QLatin1Char('>')) o += QLatin1String("&gt;");
        else o += c;
    }
    return o;
}

QString EscAttr(const QString &s) {
    // EscText has to run first, otherwise it would turn the ampersand of "&quot;" into "&amp;".
    // Line breaks and tabs become character references because an XML parser turns raw ones inside
    // an attribute into spaces.
    QString o = EscText(s);
    o.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    o.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    o.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    o.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    return o;
}

void Write(const XmlNode &n, int depth, QString &out) {
    const QString ind(depth * 2, QLatin1Char(' '));
    if (n.type == XmlNode::Comment) {
        // Comment text goes out as it was read, since XML knows no escapes inside a comment.
        out += ind + QLatin1String("<!--") + n.text + QLatin1String("-->\n");
        return;
    }
    if (n.type == XmlNode::Text) {
        // Reached for text that has an element or comment beside it; it gets its own indented
        // line, so the blanks around it are not kept.
        out += ind + EscText(n.text.trimmed()) + QLatin1Char('\n');
        return;
    }
    out += ind + QLatin1Char('<') + n.name;
    for (const auto &a : n.attrs) out += QLatin1Char(' ') + a.first + QLatin1String("=\"") + EscAttr(a.second) + QLatin1Char('"');
    if (n.children.empty()) {
        out += QLatin1String("/>\n");
        return;
    }
    // An element holding nothing but text is written on one line without trimming. Indenting it
    // would add line breaks to the text on the next load.
    const bool onlyText = std::all_of(n.children.begin(), n.children.end(), [](const auto &c) { return c->type == XmlNode::Text; });
    if (onlyText) {
        out += QLatin1Char('>') + EscText(n.InnerText()) + QLatin1String("</") + n.name + QLatin1String(">\n");
        return;
    }
    out += QLatin1String(">\n");
    for (const auto &c : n.children) Write(*c, depth + 1, out);
    out += ind + QLatin1String("</") + n.name + QLatin1String(">\n");
}

// Drops the blanks between elements (the writer indents again).
void DropBlanks(XmlNode &n) {
    // Despite its name this is also true when the only non-text child is a comment. An element
    // with text alone keeps even blank text, so a text object made of spaces survives. Elsewhere
    // the indentation read from the file has to go, or Write would put each blank out as an extra
    // empty line on every save.
    const bool hasElements = std::any_of(n.children.begin(), n.children.end(), [](const auto &c) { return c->type != XmlNode::Text; });
    if (hasElements)
        n.children.erase(std::remove_if(n.children.begin(), n.children.end(),
                                        [](const auto &c) { return c->type == XmlNode::Text && c->text.trimmed().isEmpty(); }),
                         n.children.end());
    for (auto &c : n.children)
        if (c->type == XmlNode::Element) DropBlanks(*c);
}

}  // namespace

// Keeps the open elements in a stack, innermost last: a start tag hangs a node on the top entry
// and pushes it, an end tag pops. The stack only borrows; the nodes belong to top_ or to their
// parent.
TemplateDocument::TemplateDocument(const QString &xml) {
    QXmlStreamReader x(xml);
    std::vector<XmlNode *> stack;
    // DropBlanks and Write call themselves once per level, so this limit also bounds their
    // recursion. With 400 elements open, the next start tag is refused.
    constexpr int kMaxDepth = 400;
    while (!x.atEnd()) {
        x.readNext();
        if (x.hasError()) break;
        switch (x.tokenType()) {
        case QXmlStreamReader::StartElement: {
            // An empty stack with root_ already set means the root has been closed, so this tag
            // would start a second one.
            if (stack.empty() && root_) throw ReportError(QStringLiteral("%1: %2").arg(ReportText("riga").arg(x.lineNumber()), ReportText("secondaRadice")));
            if (int(stack.size()) >= kMaxDepth) throw ReportError(QStringLiteral("%1: %2").arg(ReportText("riga").arg(x.lineNumber()), ReportText("troppoProfondo")));
            auto n = std::make_unique<XmlNode>();
            n->name = x.name().toString();
            for (const QXmlStreamAttribute &a : x.attributes()) n->attrs.append({a.qualifiedName().toString(), a.value().toString()});
            // The plain pointer is taken before the move empties n; the stack and root_ need it
            // afterwards.
            XmlNode *raw = n.get();
            if (stack.empty()) {
                top_.push_back(std::move(n));
                root_ = raw;
            } else {
                stack.back()->Insert(std::move(n));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Characters outside the root, such as line breaks between top-level comments, are not
            // kept.
            if (!stack.empty()) {
                auto n = std::make_unique<XmlNode>();
                n->type = XmlNode::Text;
                n->text = x.text().toString();
                // adjacent pieces (text, CDATA) are one text
                if (!stack.back()->children.empty() && stack.back()->children.back()->type == XmlNode::Text)
                    stack.back()->children.back()->text += n->text;
                else
                    stack.back()->Insert(std::move(n));
            }
            break;
        case QXmlStreamReader::Comment: {
            auto n = std::make_unique<XmlNode>();
            n->type = XmlNode::Comment;
            n->text = x.text().toString();
            if (stack.empty()) {
                // Comments ahead of the root are kept in top_ and written before it by ToXml; once
                // the root exists, a comment outside it is dropped.
                if (!root_) top_.push_back(std::move(n));
            } else {
                stack.back()->Insert(std::move(n));
            }
            break;
        }
        // The XML declaration, processing instructions and the like leave no node; ToXml writes a
        // declaration of its own.
        default:
            break;
        }
    }
    // Input that ends with elements still open is a reader error as well, so a half-built tree
    // does not get past this point.
    if (x.hasError()) throw ReportError(QStringLiteral("%1: %2").arg(ReportText("riga").arg(x.lineNumber()), x.errorString()));
    // The null test comes first because a document without a root has nothing to compare. The
    // format attribute tells a template from other XML with a "report" root; the version attribute
    // is not looked at here.
    if (!root_ || root_->name != QLatin1String("report") || root_->Attr(QStringLiteral("format")) != QLatin1String("corvane-report"))
        throw ReportError(ReportText("nonTemplate"));
    DropBlanks(*root_);
}

// The root name and format attribute must match what the constructor checks, or a new template
// could not be opened.
QString TemplateDocument::NewTemplate() {
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<report format=\"corvane-report\" version=\"1\">\n"
        "  <page paper=\"A4\" orientation=\"portrait\" margins=\"10\" font=\"Arial\" size=\"10\"/>\n"
        "</report>\n");
}

QString TemplateDocument::ToXml() const {
    // The declaration names UTF-8 while the result is a QString, so the caller has to store it in
    // that encoding.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    for (const auto &n : top_) Write(*n, 0, out);
    return out;
}

XmlNode *TemplateDocument::Page() {
    for (XmlNode *e : root_->Elements())
        if (e->name == QLatin1String("page")) return e;
    auto n = std::make_unique<XmlNode>();
    n->name = QStringLiteral("page");
    // Skips leading comments so that the new page element lands in front of the first element, or
    // at the end when there is none.
    int at = 0;
    while (at < int(root_->children.size()) && root_->children[size_t(at)]->type != XmlNode::Element) ++at;
    return root_->Insert(std::move(n), at);
}

// Starts from PageSetup's defaults and overrides only what can be read. Unlike Page(), it does not
// create a missing page element.
PageSetup TemplateDocument::Setup() const {
    PageSetup s;
    const XmlNode *page = nullptr;
    for (XmlNode *e : root_->Elements())
        if (e->name == QLatin1String("page")) page = e;
    if (!page) return s;
    const QString paper = page->Attr(QStringLiteral("paper")).trimmed();
    const int xpos = paper.indexOf(QLatin1Char('x'));
    // A custom size is width, "x", height: "100x150" splits at index 3 into 100 and 150 mm. If
    // either part is not a positive number, the default paper stays.
    if (xpos > 0) {
        bool a = false, b = false;
        const double w = paper.left(xpos).toDouble(&a), h = paper.mid(xpos + 1).toDouble(&b);
        if (a && b && w > 0 && h > 0) s.paper = QSizeF(w, h);
    } else {
        static const std::pair<const char *, QPageSize::PageSizeId> sizes[] = {
            {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
        // Names match without regard to case; an unknown name leaves the default paper.
        for (const auto &p : sizes)
            if (paper.compare(QLatin1String(p.first), Qt::CaseInsensitive) == 0) s.paper = QPageSize(p.second).size(QPageSize::Millimeter);
    }
    s.landscape = page->Attr(QStringLiteral("orientation")).trimmed().toLower() == QLatin1String("landscape");
    // Swaps only paper that is still upright: A4 turns into 297 x 210, while a custom "297x210"
    // marked landscape is left alone.
    if (s.landscape && s.paper.width() < s.paper.height()) s.paper.transpose();
    // One number sets all four sides, four mean left, top, right, bottom, and any other count
    // keeps the defaults. An entry that is not a number counts as 0.
    const QStringList m = page->Attr(QStringLiteral("margins")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (m.size() == 1) s.margins = QMarginsF(m[0].toDouble(), m[0].toDouble(), m[0].toDouble(), m[0].toDouble());
    else if (m.size() == 4) s.margins = QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
    return s;
}

// Family and size fall back to FontDef's defaults, but on a page element a style flag is on only
// when its attribute is exactly "1".
FontDef TemplateDocument::PageFont() const {
    FontDef f;
    for (XmlNode *e : root_->Elements()) {
        if (e->name != QLatin1String("page")) continue;
        if (!e->Attr(QStringLiteral("font")).trimmed().isEmpty()) f.family = e->Attr(QStringLiteral("font")).trimmed();
        f.size = e->Num(QStringLiteral("size"), f.size);
        f.bold = e->Attr(QStringLiteral("bold")) == QLatin1String("1");
        f.italic = e->Attr(QStringLiteral("italic")) == QLatin1String("1");
        f.underline = e->Attr(QStringLiteral("underline")) == QLatin1String("1");
    }
    return f;
}

// ---- bands and objects ----------------------------------------------------------------

namespace {
const QStringList &BandNames() {
    static const QStringList n = {QStringLiteral("pageheader"), QStringLiteral("pagefooter"), QStringLiteral("title"),
                                  QStringLiteral("band"),       QStringLiteral("data"),       QStringLiteral("header"),
                                  QStringLiteral("footer"),     QStringLiteral("group"),      QStringLiteral("summary")};
    return n;
}
const QStringList &ObjectNames() {
    static const QStringList n = {QStringLiteral("text"), QStringLiteral("picture"), QStringLiteral("line"), QStringLiteral("rect")};
    return n;
}
}  // namespace

// Goes by element name alone, wherever the node stands, and accepts nullptr.
bool TemplateDocument::IsBand(const XmlNode *n) { return n && n->type == XmlNode::Element && BandNames().contains(n->name); }
// Needs a band as parent, so a node that is not yet inserted is not an object.
bool TemplateDocument::IsObject(const XmlNode *n) {
    return n && n->type == XmlNode::Element && ObjectNames().contains(n->name) && IsBand(n->parent);
}

namespace {
// Each kind gets its own pass, so the result does not depend on the order in the file. A data band
// holding a footer, a nested data band and a header, in that order, yields header, itself, nested
// band, footer with levels 0, 0, 1, 0.
void AddData(XmlNode *d, int level, std::vector<TemplateDocument::BandRef> &out) {
    for (XmlNode *c : d->Elements())
        if (c->name == QLatin1String("header")) out.push_back({c, level});
    for (XmlNode *c : d->Elements())
        if (c->name == QLatin1String("group")) out.push_back({c, level});
    out.push_back({d, level});
    for (XmlNode *c : d->Elements())
        if (c->name == QLatin1String("data")) AddData(c, level + 1, out);
    for (XmlNode *c : d->Elements())
        if (c->name == QLatin1String("footer")) out.push_back({c, level});
}
}  // namespace

std::vector<TemplateDocument::BandRef> TemplateDocument::Bands() const {
    std::vector<BandRef> out;
    const auto els = root_->Elements();
    for (XmlNode *e : els)
        if (e->name == QLatin1String("pageheader")) out.push_back({e, 0});
    // Titles, plain bands, data bands and summaries keep their file order; only page headers and
    // footers are moved to the ends.
    for (XmlNode *e : els) {
        if (e->name == QLatin1String("data")) AddData(e, 0, out);
        else if (e->name == QLatin1String("title") || e->name == QLatin1String("band") || e->name == QLatin1String("summary"))
            out.push_back({e, 0});
    }
    for (XmlNode *e : els)
        if (e->name == QLatin1String("pagefooter")) out.push_back({e, 0});
    return out;
}

XmlNode *TemplateDocument::DataOf(XmlNode *band) {
    // Climbs from the node itself, so inside nested data bands the innermost one is found. It
    // works for an object in a band too.
    for (XmlNode *n = band; n; n = n->parent)
        if (n->type == XmlNode::Element && n->name == QLatin1String("data")) return n;
    return nullptr;
}

QRectF TemplateDocument::ObjectRect(const XmlNode *o) {
    if (o->name == QLatin1String("line")) {
        const QPointF a(o->Num(QStringLiteral("x1")), o->Num(QStringLiteral("y1"))), b(o->Num(QStringLiteral("x2")), o->Num(QStringLiteral("y2")));
        // Normalizing makes width and height non-negative whichever way the line runs: ends at
        // (50,10) and (20,10) give x 20, width 30, height 0.
        return QRectF(a, b).normalized();
    }
    return QRectF(o->Num(QStringLiteral("x")), o->Num(QStringLiteral("y")), o->Num(QStringLiteral("w")), o->Num(QStringLiteral("h")));
}

void TemplateDocument::SetObjectRect(XmlNode *o, const QRectF &r) {
    if (o->name == QLatin1String("line")) {
        // keeps which end is where: the line is moved and stretched with its box
        const QRectF old = ObjectRect(o);
        // Keeps a coordinate's relative place in the box. A line from x 50 to x 20 has the box 20
        // to 50; moved to x 0 with width 60, its first end becomes (50 - 20) / 30 * 60 = 60 and
        // its second 0, so it still runs right to left. A flat box would divide by zero, so the
        // start of the new one is used.
        auto map = [&](double v, double o0, double ow, double n0, double nw) { return ow > 0 ? n0 + (v - o0) / ow * nw : n0; };
        const double x1 = map(o->Num(QStringLiteral("x1")), old.x(), old.width(), r.x(), r.width());
        // On a flat axis both ends have the same coordinate and map would put them both at the
        // start. Giving the second end the far side lets a level line become a sloping one when
        // its box gains height.
        const double x2 = old.width() > 0 ? map(o->Num(QStringLiteral("x2")), old.x(), old.width(), r.x(), r.width()) : r.x() + r.width();
        const double y1 = map(o->Num(QStringLiteral("y1")), old.y(), old.height(), r.y(), r.height());
        const double y2 = old.height() > 0 ? map(o->Num(QStringLiteral("y2")), old.y(), old.height(), r.y(), r.height()) : r.y() + r.height();
        o->SetNum(QStringLiteral("x1"), x1);
        o->SetNum(QStringLiteral("y1"), y1);
        o->SetNum(QStringLiteral("x2"), x2);
        o->SetNum(QStringLiteral("y2"), y2);
        return;
    }
    o->SetNum(QStringLiteral("x"), r.x());
    o->SetNum(QStringLiteral("y"), r.y());
    // A negative size is stored as 0; the position is not shifted to make up for it.
    o->SetNum(QStringLiteral("w"), std::max(0.0, r.width()));
    o->SetNum(QStringLiteral("h"), std::max(0.0, r.height()));
}

// Adds a band where its kind belongs and returns it, still owned by the tree. On nullptr the tree
// is unchanged, as the refusals come before any Insert.
XmlNode *TemplateDocument::AddBand(const QString &kind, XmlNode *near, const QString &dataset, const QString &condition) {
    auto make = [](const QString &name, double h) {
        auto n = std::make_unique<XmlNode>();
        n->name = name;
        n->SetNum(QStringLiteral("height"), h);
        return n;
    };
    const auto els = root_->Elements();
    auto exists = [&](const char *n) { return std::any_of(els.begin(), els.end(), [&](XmlNode *e) { return e->name == QLatin1String(n); }); };
    // the body band at the top level that holds `near`
    XmlNode *top = near;
    while (top && top->parent != root_) top = top->parent;
    // A null near, or the root itself, has already climbed to nullptr. Page headers and footers
    // are rejected as anchors so that a body band is not placed outside the body.
    if (top && (!IsBand(top) || top->name == QLatin1String("pageheader") || top->name == QLatin1String("pagefooter"))) top = nullptr;
    // Finds where the body starts or ends as an index into all the root's children. With page,
    // pageheader, title, data, pagefooter, the start is 2 (after the last leading element) and the
    // end is 4 (before the first closing one).
    auto bodyIndex = [&](bool atStart) {
        int first = -1, end = -1;
        for (size_t i = 0; i < root_->children.size(); ++i) {
            const XmlNode *c = root_->children[i].get();
            if (c->type != XmlNode::Element) continue;
            if (c->name == QLatin1String("page") || c->name == QLatin1String("variable") || c->name == QLatin1String("pageheader")) {
                first = int(i) + 1;
            } else if (c->name == QLatin1String("pagefooter") || c->name == QLatin1String("summary")) {
                if (end < 0) end = int(i);
            }
        }
        if (atStart) return first < 0 ? 0 : first;
        return end < 0 ? int(root_->children.size()) : end;
    };
    if (kind == QLatin1String("pageheader")) {
        if (exists("pageheader")) return nullptr;
        int at = 0;
        for (size_t i = 0; i < root_->children.size(); ++i) {
            const XmlNode *c = root_->children[i].get();
            if (c->type == XmlNode::Element && (c->name == QLatin1String("page") || c->name == QLatin1String("variable"))) at = int(i) + 1;
        }
        return root_->Insert(make(kind, 20), at);
    }
    if (kind == QLatin1String("pagefooter")) {
        if (exists("pagefooter")) return nullptr;
        return root_->Insert(make(kind, 6));
    }
    // Titles are not limited to one; a new title goes ahead of those already there.
    if (kind == QLatin1String("title")) return root_->Insert(make(kind, 10), bodyIndex(true));
    if (kind == QLatin1String("summary")) {
        // A summary goes to the end of the body, in front of the page footer if there is one.
        int at = int(root_->children.size());
        for (size_t i = 0; i < root_->children.size(); ++i)
            if (root_->children[i]->type == XmlNode::Element && root_->children[i]->name == QLatin1String("pagefooter")) at = int(i);
        return root_->Insert(make(kind, 8), at);
    }
    if (kind == QLatin1String("band") || kind == QLatin1String("data")) {
        auto n = make(kind, kind == QLatin1String("data") ? 5 : 8);
        if (kind == QLatin1String("data")) {
            if (dataset.trimmed().isEmpty()) return nullptr;
            n->SetAttr(QStringLiteral("dataset"), dataset.trimmed());
        }
        // Goes right after the top-level band that holds near, so with near deep inside nested
        // data bands the new band follows the outermost one. A summary is no anchor, which keeps
        // new bands ahead of it.
        const int at = top && top->name != QLatin1String("summary") ? root_->IndexOf(top) + 1 : bodyIndex(false);
        return root_->Insert(std::move(n), at);
    }
    // The remaining kinds live inside a data band, the innermost one around near.
    XmlNode *data = DataOf(near);
    if (!data) return nullptr;
    if (kind == QLatin1String("subdata")) {
        if (dataset.trimmed().isEmpty()) return nullptr;
        auto n = make(QStringLiteral("data"), 5);
        n->SetAttr(QStringLiteral("dataset"), dataset.trimmed());
        // May land behind a footer in the file; Bands() still lists nested data before footers.
        return data->Insert(std::move(n));
    }
    if (kind == QLatin1String("header")) return data->Insert(make(kind, 7), 0);
    if (kind == QLatin1String("footer")) return data->Insert(make(kind, 7));
    if (kind == QLatin1String("group")) {
        auto n = make(kind, 7);
        n->SetAttr(QStringLiteral("condition"), condition.trimmed().isEmpty() ? QStringLiteral("Line") : condition.trimmed());
        // Puts the group behind the last header or group, so Bands() lists it after the existing
        // groups; with neither present it becomes the first child.
        int at = 0;
        for (size_t i = 0; i < data->children.size(); ++i) {
            const XmlNode *c = data->children[i].get();
            if (c->type == XmlNode::Element && (c->name == QLatin1String("header") || c->name == QLatin1String("group"))) at = int(i) + 1;
        }
        return data->Insert(std::move(n), at);
    }
    return nullptr;
}

XmlNode *TemplateDocument::AddObject(XmlNode *band, const QString &kind, const QRectF &r, const QString &content) {
    if (!IsBand(band) || !ObjectNames().contains(kind)) return nullptr;
    auto n = std::make_unique<XmlNode>();
    n->name = kind;
    // A line runs from the rectangle's top left to its bottom right. Sizes are not clamped here,
    // so a negative width makes it run leftwards.
    if (kind == QLatin1String("line")) {
        n->SetNum(QStringLiteral("x1"), r.left());
        n->SetNum(QStringLiteral("y1"), r.top());
        n->SetNum(QStringLiteral("x2"), r.right());
        n->SetNum(QStringLiteral("y2"), r.bottom());
    } else {
        SetObjectRect(n.get(), r);
    }
    if (kind == QLatin1String("picture")) n->SetAttr(QStringLiteral("source"), content.isEmpty() ? QStringLiteral("logo") : content);
    if (kind == QLatin1String("text")) n->SetInnerText(content);
    // objects go before the nested bands of a data band
    int at = -1;
    // Stops at the first nested band, so a new object follows the band's earlier objects. With no
    // nested band, -1 makes Insert append.
    for (size_t i = 0; i < band->children.size(); ++i) {
        if (IsBand(band->children[i].get())) {
            at = int(i);
            break;
        }
    }
    return band->Insert(std::move(n), at);
}

void TemplateDocument::Remove(XmlNode *node) {
    if (!node || !node->parent || node == root_) return;
    // The pointer returned by Take is dropped at once, which destroys the node and everything
    // below it; pointers to them must not be used afterwards.
    node->parent->Take(node);
}

}  // namespace corvane::report
