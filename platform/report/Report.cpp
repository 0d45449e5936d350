/*
 * Turns a band template and its datasets into pages. Report holds the inputs: the parsed template,
 * variables, datasets, value handler and functions. Prepare hands them to a Preparer made for that
 * one run, which walks the template's bands, evaluates their objects and appends the results to
 * the open page. When a band does not fit, the page is closed with its footer and the next one
 * begins with the page header and the bands marked for reprinting. Expressions call back into the
 * Preparer for names, fields and functions, so what they yield depends on the page and row reached
 * at that moment. A template must be loaded before Prepare.
 */
#include "platform/report/Report.h"

#include "platform/db/DataSet.h"
#include "platform/report/ReportTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdint>

namespace corvane::report {

// ---- datasets -------------------------------------------------------------------------

void DbReportDataSet::Names() {
    const QStringList &cols = ds_->FieldNames();
    // The names are made again only when the column list differs, so a lookup on an unchanged
    // dataset costs one list comparison.
    if (cols == cols_ && !names_.isEmpty()) return;
    cols_ = cols;
    names_.clear();
    index_.clear();
    for (int i = 0; i < cols.size(); ++i) {
        QString name = cols[i];
        // Lookups ignore case, so names that differ only in case count as repeats. Columns "id",
        // "ID", "id" become "id", "ID_1", "id_2": the third tries "id_1" first and finds it taken.
        for (int k = 1; index_.contains(name.toLower()); ++k) name = cols[i] + QStringLiteral("_%1").arg(k);
        index_.insert(name.toLower(), i);
        names_ << name;
    }
}

// A dataset that is not active is left alone here and in Next, and Eof reports true for it, so its
// band prints no rows.
void DbReportDataSet::First() {
    if (ds_->Active()) ds_->First();
}
void DbReportDataSet::Next() {
    if (ds_->Active()) ds_->Next();
}
bool DbReportDataSet::Eof() { return !ds_->Active() || ds_->Eof(); }

bool DbReportDataSet::Value(const QString &field, QVariant &value) {
    Names();
    const auto it = index_.constFind(field.toLower());
    if (it == index_.constEnd()) return false;
    // A known field without a current row answers true with a null value. False is kept for
    // unknown fields, because Preparer::Name then goes on to look in the enclosing bands.
    value = QVariant();
    if (ds_->Active() && !ds_->Eof()) value = ds_->Data().rows[static_cast<size_t>(ds_->RecNo())].value(*it);
    return true;
}

QStringList DbReportDataSet::FieldNames() {
    Names();
    if (!names_.isEmpty() || ds_->Active()) return names_;
    auto *q = dynamic_cast<db::Query *>(ds_);
    if (!q || !q->session()) return names_;
    // The query is run on a copy, so that asking for the names does not open ds_ or set parameters
    // on it.
    db::Query copy(*q);
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = param.globalMatch(q->Sql()); it.hasNext();) {
        const QString n = it.next().captured(1);
        // Parameters the copy already has are left as they are; the rest become null.
        if (!copy.ParamsRef().Find(n)) copy.SetParam(n, QVariant());
    }
    try {
        copy.Open();
    } catch (const std::exception &) {
        // names_ is empty at this point, so a query that fails to run yields an empty list instead
        // of an error.
        return names_;
    }
    // Repeats are numbered by the same rule as in Names(), so the names listed here are the ones
    // Value() answers to once the query is open with these columns. The cached names are not
    // touched.
    QStringList names;
    QSet<QString> seen;
    for (const QString &c : copy.FieldNames()) {
        QString name = c;
        for (int k = 1; seen.contains(name.toLower()); ++k) name = c + QStringLiteral("_%1").arg(k);
        seen.insert(name.toLower());
        names << name;
    }
    return names;
}

// ---- report ---------------------------------------------------------------------------

Report::Report() = default;
Report::~Report() = default;

void Report::LoadFromFile(const QString &path) {
    QFile f(path);
    if (!f.exists()) throw TemplateError(path, ReportText("templateMancante"));
    if (!f.open(QIODevice::ReadOnly)) throw TemplateError(path, f.errorString());
    // Errors thrown above leave the template loaded before in place; a parse error in LoadFromText
    // drops it.
    LoadFromText(QString::fromUtf8(f.readAll()), path);
}

void Report::LoadFromText(const QString &xml, const QString &sourceName) {
    try {
        tpl_ = ParseTemplate(xml);
    } catch (const ReportError &e) {
        // After a failed parse Loaded() is false, so Prepare refuses to run instead of printing
        // the previous template.
        tpl_.reset();
        throw TemplateError(sourceName, e.message());
    }
    source_ = sourceName;
}

QString Report::Check(const QString &xml, const QString &sourceName) {
    try {
        ParseTemplate(xml);
    } catch (const ReportError &e) {
        return QStringLiteral("%1: %2").arg(sourceName, e.message());
    }
    return QString();
}

void Report::SetVariable(const QString &n, const QString &expression) {
    // Setting a name again, in whatever case, replaces the expression but keeps the first spelling
    // and the place in the list.
    for (auto &v : vars_) {
        if (v.first.compare(n, Qt::CaseInsensitive) == 0) {
            v.second = expression;
            return;
        }
    }
    vars_.emplace_back(n, expression);
}

QString Report::Variable(const QString &n) const {
    for (const auto &v : vars_)
        if (v.first.compare(n, Qt::CaseInsensitive) == 0) return v.second;
    return QString();
}

void Report::SetDataSet(const QString &n, ReportDataSet *dataset) {
    // Both maps use the lower-case name as key and must change together. A null dataset removes
    // the entry.
    if (dataset) {
        datasets_[n.toLower()] = dataset;
        dsNames_[n.toLower()] = n;
    } else {
        datasets_.erase(n.toLower());
        dsNames_.erase(n.toLower());
    }
}

QStringList Report::DataSetNames() const {
    QStringList out;
    // The order is that of the lower-case names, not the order in which the datasets were set.
    for (const auto &d : dsNames_) out << d.second;
    return out;
}

ReportDataSet *Report::DataSet(const QString &n) const {
    const auto it = datasets_.find(n.toLower());
    return it == datasets_.end() ? nullptr : it->second;
}

// ---- preparation ----------------------------------------------------------------------

namespace {
constexpr int kMaxPages = 20000;
constexpr int kMaxDepth = 32;
}  // namespace

// Lays out one report, once: Run moves the result out. page_ is the open page and y_ the place for
// the next band on it; stack_ holds the data bands now running, outermost first.
class Preparer : public ExprContext {
public:
    Preparer(Report &r, const PageSetup *page)
        : r_(r), t_(*r.tpl_), paper_(page ? page->paper : t_.paper), landscape_(page ? page->landscape : t_.landscape),
          margins_(page ? page->margins : t_.margins) {
        for (const auto &v : r.vars_) PrintVar(v.first, v.second);  // report bad ones before starting
    }

    PreparedReport Run() {
        out_.name = r_.name;
        out_.paper = paper_;
        out_.landscape = landscape_;
        out_.margins = margins_;
        // There is no earlier page to close yet, so this only opens page 1.
        NewPage(false);
        for (const BandDef &b : t_.body) {
            if (b.kind == BandDef::Data) RunData(b);
            else EmitBand(b);
        }
        // NewPage closes the page before it, so the last one has to be closed here. A template
        // without body bands still gives one page.
        FinishPage();
        return std::move(out_);
    }

    // ExprContext
    QVariant Name(const QString &name) override {
        // the print's variables are read as they stand now: a dataset may set them while it runs
        for (const auto &v : r_.vars_)
            if (v.first.compare(name, Qt::CaseInsensitive) == 0) return Nested(PrintVar(v.first, v.second));
        // The order of these tests decides which name wins: print variables, template variables,
        // Page, TotalPages, Line, dataset fields, then the handler. A column called "Page" is
        // therefore reached only through Field().
        for (const auto &v : t_.variables)
            if (v.first.compare(name, Qt::CaseInsensitive) == 0) return Nested(*v.second);
        if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0) return static_cast<qlonglong>(pageNo_);
        // The total is not known until the last page is laid out, so a marker stands in for the
        // number.
        if (name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0) return TotalPagesMarker();
        // levels_ narrows the view while a band is printed again: with three bands running and
        // levels_ at 1, only the outermost one's Line and fields are seen.
        const size_t levels = std::min(stack_.size(), levels_);
        if (name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            return static_cast<qlonglong>(levels == 0 ? 0 : stack_[levels - 1].line);
        // The innermost band is asked first, so its fields hide those of the same name in the
        // bands around it.
        for (size_t i = levels; i-- > 0;) {
            QVariant v;
            if (stack_[i].ds->Value(name, v)) return v;
        }
        QVariant v;
        if (r_.handler_ && r_.handler_(name, v)) return v;
        throw ReportError(ReportText("nomeIgnoto").arg(name));
    }
    QVariant Field(const QString &dataset, const QString &field) override {
        // This reads whatever row the dataset stands on, whether or not a band is running over it.
        const auto it = r_.datasets_.find(dataset.toLower());
        if (it == r_.datasets_.end()) throw ReportError(ReportText("datasetIgnoto").arg(dataset));
        QVariant v;
        if (!it->second->Value(field, v))
            throw ReportError(ReportText("campoIgnoto").arg(dataset, field));
        return v;
    }
    QVariant Call(const QString &function, const QVariantList &args) override {
        // Registered functions come before the built-in ones, so registering a built-in name
        // replaces it.
        const auto it = r_.functions_.find(function.toLower());
        if (it != r_.functions_.end()) return it->second(args);
        QVariant v;
        if (BuiltinFunction(function, args, v)) return v;
        throw ReportError(ReportText("funzioneIgnota").arg(function));
    }

private:
    // State of one running data band. line counts the rows that passed the filter, not those read.
    struct Level {
        ReportDataSet *ds;
        int line;
        const BandDef *band;
        // the groups' values of the last row, by the group's place among the band's groups
        std::vector<QVariant> groups;
        // what a new page may print again: the header once printed, the groups printed for
        // the values they hold
        bool headerShown = false;
        std::vector<char> groupShown;
    };

    // Where the layout stood, to lay a kept row out again on a new page.
    struct Mark {
        // Sizes are enough for the lists, since layout only appends to them and Restore cuts them
        // back. The level is copied whole because its values are overwritten. Dataset positions
        // are not kept: RunRow does not advance the row's own dataset, and nested bands start
        // again with First().
        size_t pages, items, outline, breaks;
        int pageNo;
        double y, bandTop;
        bool atTop;
        Level level;
    };

    const Expr &PrintVar(const QString &name, const QString &text) {
        // The key is the expression text, so a variable changed during the run is parsed again
        // under its new text. References handed out stay valid while nested variables add entries,
        // as std::map does not move its elements.
        auto it = printVars_.find(text);
        if (it == printVars_.end()) {
            try {
                it = printVars_.emplace(text, Expr::Parse(text)).first;
            } catch (const ReportError &e) {
                throw TemplateError(r_.source_, QStringLiteral("%1 [%2]: %3").arg(name, text, e.message()));
            }
        }
        return it->second;
    }

    QVariant Nested(const Expr &e) {
        // Two variables that refer to each other would recurse without end; the 33rd nested entry
        // throws instead.
        if (++depth_ > kMaxDepth) {
            depth_ = 0;
            throw ReportError(ReportText("variabiliCircolari"));
        }
        QVariant v = e.Evaluate(*this);
        --depth_;
        return v;
    }

    QVariant Eval(const Expr &e) {
        try {
            // An exception inside Nested skips its decrement, so the count starts from zero for
            // every expression evaluated from the layout.
            depth_ = 0;
            return e.Evaluate(*this);
        } catch (const ReportError &err) {
            throw TemplateError(r_.source_, QStringLiteral("[%1]: %2").arg(e.Text(), err.message()));
        }
    }

    // Builds the band's items with positions relative to the band. height starts at the template's
    // value and only grows: a band 20 high with a text at 5 that wraps to 30 ends at 35. Hidden
    // objects and pictures without an image add nothing.
    std::vector<PageItem> EvalObjects(const BandDef &b, double &height) {
        std::vector<PageItem> items;
        height = b.height;
        for (const ObjectDef &o : b.objects) {
            if (o.visible && !ToBool(Eval(*o.visible))) continue;
            PageItem it;
            it.kind = o.kind;
            it.rect = o.rect;
            it.color = o.color;
            it.fill = o.fill;
            it.frame = o.frame;
            it.lineWidth = o.lineWidth;
            it.p1 = o.p1;
            it.p2 = o.p2;
            if (o.kind == PageItem::Text) {
                QString text;
                for (const TextPart &p : o.parts) text += p.expr ? ToText(Eval(*p.expr)) : p.literal;
                it.text = text;
                it.font = o.font;
                it.align = o.align;
                it.wrap = o.wrap;
                // The highlight is applied before the text is measured, because bold may change
                // how it wraps.
                if (o.highlight && ToBool(Eval(*o.highlight))) {
                    it.color = o.hlColor;
                    it.fill = o.hlFill;
                    if (o.hlBold) it.font.bold = true;
                }
                if (o.wrap && !text.isEmpty()) {
                    const QSizeF s = MeasureText(it.font, text, o.rect.width(), true);
                    if (s.height() > it.rect.height()) it.rect.setHeight(s.height());
                }
            } else if (o.kind == PageItem::Picture) {
                // The source may give an image, encoded image bytes, or otherwise text taken as a
                // file path.
                const QVariant v = Eval(*o.source);
                if (v.typeId() == QMetaType::QImage) it.image = v.value<QImage>();
                else if (v.typeId() == QMetaType::QByteArray) it.image = QImage::fromData(v.toByteArray());
                else {
                    const QString path = ToText(v);
                    if (!path.isEmpty() && QFileInfo(path).isFile()) it.image = QImage(path);
                }
                if (it.image.isNull()) continue;
            }
            height = std::max(height, it.rect.bottom());
            items.push_back(std::move(it));
        }
        return items;
    }

    // Moves the items from band coordinates to the page. Their contents are moved out, so the
    // caller must not read them afterwards.
    void Place(std::vector<PageItem> &items, double top) {
        const QPointF off(margins_.left(), top);
        for (PageItem &it : items) {
            it.rect.translate(off);
            it.p1 += off;
            it.p2 += off;
            page_.items.push_back(std::move(it));
        }
    }

    double FooterHeight() const { return t_.pageFooter ? t_.pageFooter->height : 0; }
    // The lowest y a band may reach: with paper 297 high, bottom margin 10 and footer 15 it is
    // 272.
    double Limit() const { return paper_.height() - margins_.bottom() - FooterHeight(); }

    // false when the band is left out.
    bool EmitBand(const BandDef &b) {
        // Visibility is decided first, so a hidden band does not force a page break.
        if (b.visible && !ToBool(Eval(*b.visible))) return false;
        if (b.newPage && !atTop_) NewPage(true, false);
        double h = 0;
        std::vector<PageItem> items = EvalObjects(b, h);
        // The small tolerance absorbs rounding in the summed heights. At the top of a page the
        // band is placed even if it is too high, since a further page would offer no more room.
        if (y_ + h > Limit() + 1e-6 && !atTop_) {
            NewPage(true, true);
            // The items are built again because the page number, and with it texts and heights,
            // may have changed.
            items = EvalObjects(b, h);
        }
        bandTop_ = y_;
        // The text must be collected before Place, which moves it out of the items. RowHead uses
        // it for the outline.
        bandText_.clear();
        for (const PageItem &it : items)
            if (it.kind == PageItem::Text && !it.text.trimmed().isEmpty())
                bandText_ += (bandText_.isEmpty() ? QString() : QStringLiteral(" ")) + it.text.trimmed();
        Place(items, y_);
        y_ += h;
        atTop_ = false;
        return true;
    }

    void RunData(const BandDef &b) {
        const auto it = r_.datasets_.find(b.dataset.toLower());
        if (it == r_.datasets_.end())
            throw TemplateError(r_.source_, ReportText("datasetIgnoto").arg(b.dataset));
        ReportDataSet *ds = it->second;
        ds->First();
        stack_.push_back({ds, 0, &b});
        bool first = true;
        while (!ds->Eof()) {
            // The band is already on the stack, so the filter can read the row's fields; Line
            // still holds the count of rows accepted before this one.
            if (!b.filter || ToBool(Eval(*b.filter))) {
                ++stack_.back().line;
                // At the top of a page a new page would gain nothing, so the row simply flows.
                // Inside a row being tried, the outer try decides alone.
                if (!b.keepTogether || atTop_ || trials_ > 0) RunRow(b, first);
                else KeptRow(b, first);
                first = false;
            }
            ds->Next();
        }
        // With no accepted row, neither header nor footer is printed.
        if (!first) {
            // the rows are over: a page the footer starts prints nothing of them again
            stack_.back().headerShown = false;
            stack_.back().groupShown.clear();
            for (const BandDef &c : b.children)
                if (c.kind == BandDef::Footer) EmitBand(c);
        }
        stack_.pop_back();
    }

    // One row of a data band: its header before the first row, the groups whose value changed,
    // the band itself and its nested data bands. Nested bands recurse through here: the frame
    // stays small.
    void RunRow(const BandDef &b, bool first) {
        const int groups = RowHead(b, first);
        EmitBand(b);
        // Shifts the outline levels of nested bands: under a band with two groups, a nested band's
        // first group gets level 3.
        groupBase_ += groups;
        for (const BandDef &c : b.children)
            if (c.kind == BandDef::Data) RunData(c);
        groupBase_ -= groups;
    }

    // The header before the first row and the groups whose value changed; the band's count of
    // groups.
    int RowHead(const BandDef &b, bool first) {
        const size_t lv = stack_.size() - 1;
        if (first) {
            for (const BandDef &c : b.children)
                if (c.kind == BandDef::Header && EmitBand(c)) stack_[lv].headerShown = true;
        }
        size_t gi = 0;
        // Once one group changes, those after it print as well. With groups region and city, going
        // from (North, Rome) to (South, Rome) prints both headings, although the city reads the
        // same. Values are compared as text.
        bool changed = first;
        for (const BandDef &c : b.children) {
            if (c.kind != BandDef::Group) continue;
            const QVariant v = Eval(*c.condition);
            std::vector<QVariant> &groups = stack_[lv].groups;
            if (gi >= groups.size()) groups.push_back(QVariant());
            if (!changed && ToText(v) != ToText(groups[gi])) changed = true;
            groups[gi] = v;
            if (changed) {
                std::vector<char> &shown = stack_[lv].groupShown;
                shown.resize(std::max(shown.size(), gi + 1));
                // The flags from this group inwards are cleared before the heading is placed. If
                // the heading itself starts a new page, Reprint then leaves out both this heading
                // and the outdated inner ones.
                std::fill(shown.begin() + static_cast<std::ptrdiff_t>(gi), shown.end(), 0);
                if (EmitBand(c)) {
                    // Reached only when the heading was really printed. The count of finished
                    // pages is the zero-based index of the open one.
                    stack_[lv].groupShown[gi] = 1;
                    // the outline names a group as its heading reads on the page
                    out_.outline.push_back({bandText_.isEmpty() ? ToText(v) : bandText_, static_cast<int>(out_.pages.size()),
                                            bandTop_, static_cast<int>(gi) + 1 + groupBase_});
                }
            }
            ++gi;
        }
        return static_cast<int>(gi);
    }

    // A row kept on one page: tried where it stands; when it runs over the page, tried on a new
    // page; when it runs over that too, it flows from where it stood.
    void KeptRow(const BandDef &b, bool first) {
        const Mark m = Save();
        if (TryRow(b, first, m)) return;
        Restore(m);
        NewPage(true, true);
        if (TryRow(b, first, Save())) return;
        // Also drops the page begun for the second try, so the row flows from its first position.
        Restore(m);
        RunRow(b, first);
    }

    // Lays a row out as a try: kept rows inside it are not tried again. false when a band of
    // it did not fit on the page it was on at `m`.
    bool TryRow(const BandDef &b, bool first, const Mark &m) {
        ++trials_;
        RunRow(b, first);
        --trials_;
        // Only the first break after the mark counts, as later ones fall on other pages. With
        // m.breaks at 2, breaks_ of 0, 1, 0 passes, since that break was asked for by a band; 0,
        // 1, 1 fails.
        return breaks_.size() <= m.breaks || !breaks_[m.breaks];
    }

    Mark Save() const {
        return {out_.pages.size(), page_.items.size(), out_.outline.size(), breaks_.size(), pageNo_, y_, bandTop_, atTop_,
                stack_.back()};
    }

    // Back to `m`: the pages begun since are dropped, the page then open is open again.
    void Restore(const Mark &m) {
        if (out_.pages.size() > m.pages) {
            // The page open at the mark has been finished since, so it is taken back from the
            // output. This must come before the items are cut, which also removes the footer added
            // when it was closed.
            page_ = std::move(out_.pages[m.pages]);
            out_.pages.erase(out_.pages.begin() + static_cast<std::ptrdiff_t>(m.pages), out_.pages.end());
        }
        page_.items.erase(page_.items.begin() + static_cast<std::ptrdiff_t>(m.items), page_.items.end());
        out_.outline.erase(out_.outline.begin() + static_cast<std::ptrdiff_t>(m.outline), out_.outline.end());
        breaks_.resize(m.breaks);
        pageNo_ = m.pageNo;
        y_ = m.y;
        bandTop_ = m.bandTop;
        atTop_ = m.atTop;
        stack_.back() = m.level;
    }

    // Header and group bands of the data bands being printed that a new page prints again,
    // outermost first, each with the names of its own band and those around it. A group prints
    // again while the row holds the value it was printed for.
    void Reprint() {
        for (size_t i = 0; i < stack_.size(); ++i) {
            const Level &l = stack_[i];
            size_t gi = 0;
            for (const BandDef &c : l.band->children) {
                const bool group = c.kind == BandDef::Group;
                const size_t g = group ? gi++ : 0;
                if (!c.reprint) continue;
                // A group needs its own shown flag; among the other kinds only a header already
                // printed qualifies.
                if (group ? g >= l.groupShown.size() || !l.groupShown[g] : c.kind != BandDef::Header || !l.headerShown) continue;
                levels_ = i + 1;
                // When KeptRow starts a page before the row's headings are laid out, the dataset
                // is already on the new row while groups still holds the previous values. A
                // differing group is skipped here, as RowHead will print its new heading.
                if (group && ToText(Eval(*c.condition)) != ToText(l.groups[g])) {
                    levels_ = SIZE_MAX;
                    continue;
                }
                if (!c.visible || ToBool(Eval(*c.visible))) {
                    double h = 0;
                    // Placed directly and not through EmitBand, which could start another page
                    // from within NewPage.
                    std::vector<PageItem> items = EvalObjects(c, h);
                    Place(items, y_);
                    y_ += h;
                }
                levels_ = SIZE_MAX;
            }
        }
    }

    void FinishPage() {
        if (t_.pageFooter) {
            double h = 0;
            std::vector<PageItem> items = EvalObjects(*t_.pageFooter, h);
            // The footer is set by its template height, the same one Limit() reserves.
            Place(items, paper_.height() - margins_.bottom() - t_.pageFooter->height);
        }
        out_.pages.push_back(std::move(page_));
        page_ = PreparedPage();
    }

    // `overflow`: the page ends because a band does not fit on it.
    void NewPage(bool finish, bool overflow = false) {
        if (finish) {
            // The old page is closed before pageNo_ goes up, so its footer still reads its own
            // number.
            FinishPage();
            breaks_.push_back(overflow ? 1 : 0);
        }
        if (++pageNo_ > kMaxPages) throw ReportError(QStringLiteral("%1: more than %2 pages").arg(r_.source_).arg(kMaxPages));
        y_ = margins_.top();
        if (t_.pageHeader && (!t_.pageHeader->visible || ToBool(Eval(*t_.pageHeader->visible)))) {
            double h = 0;
            std::vector<PageItem> items = EvalObjects(*t_.pageHeader, h);
            Place(items, y_);
            y_ += h;
        }
        Reprint();
        // Set last, so the page header and reprinted bands do not count as content: the next band
        // is placed below them whatever its height.
        atTop_ = true;
    }

    Report &r_;
    const TemplateDef &t_;
    QSizeF paper_;
    bool landscape_;
    QMarginsF margins_;
    std::map<QString, Expr> printVars_;  // parsed by text
    std::vector<Level> stack_;
    PreparedReport out_;
    // The open page; it joins out_.pages only in FinishPage.
    PreparedPage page_;
    int pageNo_ = 0;
    // Measured from the top edge of the paper, margin included.
    double y_ = 0;
    bool atTop_ = true;
    int depth_ = 0;
    double bandTop_ = 0;
    QString bandText_;  // texts of the band placed last
    int groupBase_ = 0;  // groups of the enclosing data bands
    std::vector<char> breaks_;  // each page break so far: 1 when a band did not fit
    int trials_ = 0;            // kept rows being tried: the kept rows inside them are not tried apart
    size_t levels_ = SIZE_MAX;  // data bands whose names are read (a band printed again reads its own)
};

PreparedReport Report::Prepare(const PageSetup *page) {
    if (!tpl_) throw ReportError(QStringLiteral("no template loaded"));
    // A new Preparer for each call means page count, groups and parsed variables start afresh.
    return Preparer(*this, page).Run();
}

}  // namespace corvane::report
