// Report engine: templates, expressions, datasets, pages, PDF and mapped printers.
#include "platform/Registry.h"
#include "platform/db/DataSet.h"
#include "platform/db/LocalSession.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportOutput.h"
#include "tests/support/PagineSalvate.h"
#include "tests/support/pdftools.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::report;

namespace {

// Rows held in memory.
class RowsDataSet : public ReportDataSet {
public:
    std::vector<QVariantMap> rows;
    // Position in `rows`. It may run past the end, and Eof() then holds until the next First().
    int cur = 0;
    // Counts rewinds, so a test can prove how often the engine started the dataset again.
    int firsts = 0;
    void First() override {
        cur = 0;
        ++firsts;
    }
    // No bound check is needed here, because Eof() compares with >= and Value() tests Eof() before
    // it indexes.
    void Next() override { ++cur; }
    bool Eof() override { return cur >= static_cast<int>(rows.size()); }
    // False means that the row has no such field. Past the last row a field known to the first row
    // still gives true, but `v` keeps what the caller put in it, so true alone does not prove that
    // a value was written. With no rows at all the answer is false.
    bool Value(const QString &f, QVariant &v) override {
        if (Eof()) return rows.empty() ? false : rows[0].contains(f);
        const auto it = rows[static_cast<size_t>(cur)].find(f);
        if (it == rows[static_cast<size_t>(cur)].end()) return false;
        v = *it;
        return true;
    }
};

// Empties the directory before creating it, so files left by an earlier run cannot satisfy a test.
// A second call with the same name therefore deletes what the first one's user wrote there.
QString Dir(const QString &name) {
    const QString d = test::tempDir() + QStringLiteral("/report_") + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

// The first three members are read back from the PDF as Title, Author and Subject, in that order.
const PdfInfo kInfo{QStringLiteral("Corvane race results"), QStringLiteral("Corvane"), QStringLiteral("PDF export"),
                    QStringLiteral("Corvane")};

// The default page is A4 with 10 mm margins, which leaves 190 by 277 mm. That is why full-width
// texts in the templates are 190 wide. Pass `page` to lay out on other paper.
QString Tpl(const QString &body, const QString &page = QStringLiteral("<page paper=\"A4\" margins=\"10\"/>")) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"corvane-report\" version=\"1\">") +
           page + body + QStringLiteral("</report>");
}

// All texts of a prepared report, page by page, in drawing order.
QStringList Texts(const PreparedReport &r) {
    // The list is flat: page breaks are lost and items of other kinds, such as lines, are left
    // out. Tests that care about the page use PageTexts() instead.
    QStringList out;
    for (const auto &p : r.pages)
        for (const auto &it : p.items)
            if (it.kind == PageItem::Text) out << it.text;
    return out;
}

// Categories, each with its drivers, grouped by zone: 120 drivers in all.
struct Meeting {
    // A Report is given pointers to these two, so the Meeting has to outlive its Prepare() calls.
    RowsDataSet cats, drivers;
    Meeting() {
        // Equal zones stand next to each other. A group starts when its condition changes from one
        // row to the next, so an unsorted list would print a zone's heading more than once.
        const char *zones[] = {"North", "North", "South", "South", "West", "West"};
        for (int c = 1; c <= 6; ++c)
            cats.rows.push_back({{"num", c}, {"descriz", QStringLiteral("Cat%1").arg(c)}, {"zona", QString::fromLatin1(zones[c - 1])}});
        // Integer division gives twenty drivers to a category: driver 20 has (20 - 1) / 20 + 1 =
        // 1, driver 21 has 2 and driver 120 has 6. The number is padded to three digits so that
        // searching for one driver cannot find another, as "Driver 1" would find "Driver 10".
        for (int i = 1; i <= 120; ++i)
            drivers.rows.push_back({{"cat", (i - 1) / 20 + 1}, {"nome", QStringLiteral("Driver %1").arg(i, 3, 10, QLatin1Char('0'))}, {"n", i}});
    }
};

// The band on `piloti` sits inside the band on `cat`, and its filter picks the drivers of the
// current category, so the drivers are scanned once per category. Quotes and > inside attributes
// and texts are written as entities because the template is XML. [TotalPages] is known only when
// the whole layout is done, yet it is printed on page 1 too.
const QString kMeetingTemplate = Tpl(QStringLiteral(
    "<pageheader height=\"12\"><text x=\"0\" y=\"0\" w=\"190\" h=\"8\" size=\"14\" bold=\"1\">Entry list [titolo]</text>"
    "<line x1=\"0\" y1=\"10\" x2=\"190\" y2=\"10\"/></pageheader>"
    "<data dataset=\"cat\" height=\"7\">"
    "  <group condition=\"zona\" height=\"8\"><text x=\"0\" y=\"1\" w=\"100\" h=\"6\" bold=\"1\">Zone [cat.&quot;zona&quot;]</text></group>"
    "  <text x=\"0\" y=\"0\" w=\"100\" h=\"6\" italic=\"1\">Category [cat.descriz]</text>"
    "  <data dataset=\"piloti\" height=\"5\" filter=\"piloti.cat = cat.num\">"
    "    <header height=\"5\"><text x=\"5\" y=\"0\" w=\"60\" h=\"5\">Drivers of [cat.descriz]</text></header>"
    "    <text x=\"5\" y=\"0\" w=\"20\" h=\"5\" align=\"right\">[Line].</text>"
    "    <text x=\"30\" y=\"0\" w=\"80\" h=\"5\" highlight=\"piloti.n mod 10 = 0\" hlbold=\"1\">[nome]</text>"
    "    <footer height=\"6\"><text x=\"5\" y=\"0\" w=\"80\" h=\"5\">End of [cat.descriz]</text></footer>"
    "  </data>"
    "</data>"
    "<summary height=\"10\"><text x=\"0\" y=\"2\" w=\"100\" h=\"6\">Total [IIF(1 &gt; 0, 120, 0)] drivers</text></summary>"
    "<pagefooter height=\"6\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\" align=\"center\">Page [Page]/[TotalPages]</text></pagefooter>"));

}  // namespace

// Follows one report through the whole chain: template and datasets to prepared pages, pages to
// PDF, then the PDF read back by outside tools for its information, fonts, text and page images.
TEST(ReportEngine, NestedGroupedReportToPdf) {
    Meeting m;
    Report r;
    r.LoadFromText(kMeetingTemplate, QStringLiteral("fixture.fr3"));
    r.SetDataSet(QStringLiteral("cat"), &m.cats);
    r.SetDataSet(QStringLiteral("piloti"), &m.drivers);
    // The quotes in the value must come out as they are: a text variable is plain text, not an
    // expression to parse.
    r.SetTextVariable(QStringLiteral("titolo"), QStringLiteral("Spring \"Cup\""));
    r.name = QStringLiteral("Entry list");
    const PreparedReport prep = r.Prepare();
    // Three pages or more, so that page headers, page numbers and bands crossing a page break are
    // really exercised.
    ASSERT_GE(prep.PageCount(), 3);
    EXPECT_EQ(m.drivers.firsts, 6);  // the nested band starts again for each category

    const QString dir = Dir(QStringLiteral("nested"));
    const QString pdf = dir + QStringLiteral("/out.pdf");
    ExportPdf(prep, pdf, kInfo);
    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Corvane race results"));
    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Author")), QStringLiteral("Corvane"));
    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Subject")), QStringLiteral("PDF export"));
    EXPECT_EQ(test::pdfPages(pdf), prep.PageCount());

    const QStringList fonts = test::pdfFonts(pdf);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &f : fonts) {
        const QStringList cols = f.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Counting from the end avoids the font type, which can contain blanks and would shift an
        // index taken from the front. The object ID fills two columns, number and generation, so
        // uni, sub and emb are the third, fourth and fifth from the end.
        ASSERT_GE(cols.size(), 5) << f.toStdString();
        // columns from the end: obj ID, uni, sub, emb
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "not embedded: " << f.toStdString();
    }

    const QString text = test::pdfText(pdf);
    // Form feeds separate the pages in the extracted text. Skipping empty parts drops the empty
    // piece after a closing form feed.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Must stop the test when it fails, since the loop below indexes `pages` up to the page count.
    ASSERT_GE(pages.size(), prep.PageCount());
    const QString total = QString::number(prep.PageCount());
    for (int p = 0; p < prep.PageCount(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Entry list Spring \"Cup\""))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1/%2").arg(p + 1).arg(total))) << p;
    }
    // Starts below 0 so that a match at the very beginning would count. A driver that is not found
    // gives -1, which is never greater than `last`, so this one check catches both missing and
    // misplaced drivers.
    int last = -1;
    for (int i = 1; i <= 120; ++i) {
        const int at = text.indexOf(QStringLiteral("Driver %1").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_GT(at, last) << "driver " << i << " out of order";
        last = at;
    }
    // groups print on a change only; headers and footers once per category
    EXPECT_EQ(text.count(QStringLiteral("Zone North")), 1);
    // Categories 3 and 4 are both South, yet the heading appears once.
    EXPECT_EQ(text.count(QStringLiteral("Zone South")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Drivers of Cat3")), 1);
    EXPECT_EQ(text.count(QStringLiteral("End of Cat")), 6);
    EXPECT_LT(text.indexOf(QStringLiteral("Zone South")), text.indexOf(QStringLiteral("Category Cat3")));
    // Category 3 holds drivers 41 to 60, so the last of them has to come before its footer.
    EXPECT_LT(text.indexOf(QStringLiteral("Driver 060")), text.indexOf(QStringLiteral("End of Cat3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total 120 drivers")));
    EXPECT_TRUE(text.contains(QStringLiteral("20.")));

    bool ok = false;
    // The low resolution keeps this quick: only the number of images matters, as a sign that
    // another program can render each page.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf, dir + QStringLiteral("/pg")}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("pg*.png")}, QDir::Files).size(), prep.PageCount());
}

// The meeting's template, which keeps no row together and prints no band again, lays out the
// pages it laid out before rows could be kept together.
TEST(ReportEngine, ATemplateWithoutKeptRowsPrintsThePagesItPrintedBefore) {
    Meeting m;
    Report r;
    r.LoadFromText(kMeetingTemplate, QStringLiteral("fixture.fr3"));
    r.SetDataSet(QStringLiteral("cat"), &m.cats);
    r.SetDataSet(QStringLiteral("piloti"), &m.drivers);
    r.SetTextVariable(QStringLiteral("titolo"), QStringLiteral("Spring \"Cup\""));
    // The expected pages are read from a data file in the source tree, so a wanted change of
    // layout means that file must change with it.
    const QList<QStringList> before = test::ReadPages(QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/report/data/meeting.pagine"));
    // Checked before the comparison, so a data file that is missing or cut short fails here and
    // not as a confusing difference between pages.
    ASSERT_EQ(before.size(), 3);
    const PreparedReport prep = r.Prepare();
    EXPECT_EQ(test::PagesOf(prep), before);
    // One entry for each zone heading, North, South and West, not one for each of the six
    // categories.
    EXPECT_EQ(prep.outline.size(), 3u);
}

namespace {

// Drivers by zone, each with his runs: `runs(n)` runs for driver n.
struct Ranking {
    RowsDataSet drivers, runs;
    // The first count / 2 drivers are North, rounded down: of 45, drivers 1 to 22 are North and 23
    // to 45 South. `runsOf` is called again at each step of the inner loop, so it has to give the
    // same number for the same driver. A result of 0 leaves the driver without runs.
    Ranking(int count, const std::function<int(int)> &runsOf) {
        for (int n = 1; n <= count; ++n) {
            drivers.rows.push_back({{"n", n}, {"nome", QStringLiteral("D%1").arg(n, 2, 10, QLatin1Char('0'))},
                                    {"zona", n <= count / 2 ? QStringLiteral("North") : QStringLiteral("South")}});
            for (int k = 1; k <= runsOf(n); ++k) runs.rows.push_back({{"pid", n}, {"k", k}});
        }
    }
    // Each argument is a piece of attribute text put into one band: the drivers' row, its heading
    // and its zone group. Empty strings leave the band as it is by default. A new Report is built
    // per call, so one Ranking can be printed several ways and the results compared.
    PreparedReport Print(const QString &attrs, const QString &headerAttrs, const QString &groupAttrs) {
        Report r;
        // The driver's row prints [Page] beside the name, which records in the text itself which
        // page the engine believed it was on. The three-argument arg() replaces all markers in one
        // pass, so a percent sign inside an argument is not taken for a marker.
        r.LoadFromText(Tpl(QStringLiteral(
                               "<pageheader height=\"12\"><text x=\"0\" y=\"0\" w=\"190\" h=\"8\">Ranking</text></pageheader>"
                               "<data dataset=\"piloti\" height=\"5\" %1>"
                               "  <header height=\"5\" %2><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">Pos Driver [Line]</text></header>"
                               "  <group condition=\"zona\" height=\"6\" %3><text x=\"0\" y=\"0\" w=\"100\" h=\"6\">Zone [zona]</text></group>"
                               "  <text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[nome] p[Page]</text>"
                               "  <data dataset=\"manche\" height=\"5\" filter=\"manche.pid = piloti.n\">"
                               "    <text x=\"20\" y=\"0\" w=\"100\" h=\"5\">run [manche.k] of [nome]</text>"
                               "  </data>"
                               "</data>"
                               "<pagefooter height=\"6\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">Page [Page]</text></pagefooter>")
                               .arg(attrs, headerAttrs, groupAttrs)),
                       QStringLiteral("ranking.fr3"));
        r.SetDataSet(QStringLiteral("piloti"), &drivers);
        r.SetDataSet(QStringLiteral("manche"), &runs);
        return r.Prepare();
    }
};

bool IsRun(const QString &t) { return t.startsWith(QLatin1String("run ")); }
// The " p" comes from the page number printed after the name, as in "D07 p1". A run such as "run 2
// of D07" starts with another letter, so no text passes both tests.
bool IsDriver(const QString &t) { return t.startsWith(QLatin1Char('D')) && t.contains(QLatin1String(" p")); }

}  // namespace

TEST(ReportEngine, KeptRowsStayWithTheirRunsAndHeadingsStartEveryPage) {
    // 45 drivers with three runs: 20 mm each, about twelve to a page
    Ranking k(45, [](int) { return 3; });
    const PreparedReport p = k.Print(QStringLiteral("keeptogether=\"1\""), QStringLiteral("reprint=\"1\""), QStringLiteral("reprint=\"1\""));
    // Header, footer, heading and zone take 12 + 6 + 5 + 6 = 29 mm of the 277 available. The
    // remaining 248 mm hold twelve blocks of 20 mm, so 45 drivers need four pages.
    ASSERT_GE(p.PageCount(), 4);
    QStringList drivers;
    for (int page = 0; page < p.PageCount(); ++page) {
        SCOPED_TRACE(page + 1);
        const QStringList t = p.PageTexts(page);
        // The fixed places read below are page header, heading, zone, first driver and, at the
        // end, the page footer, so a shorter page must stop the test here.
        ASSERT_GE(t.size(), 5);
        EXPECT_EQ(t[0], QStringLiteral("Ranking"));
        // the heading again on each page, with the names of its own band
        EXPECT_TRUE(t[1].startsWith(QLatin1String("Pos Driver "))) << t[1].toStdString();
        // the zone of the page's first driver once, printed again or because it begins
        EXPECT_TRUE(t[2].startsWith(QLatin1String("Zone "))) << t[2].toStdString();
        // A zone that begins exactly at the top of a page could be printed twice, once as a
        // reprint and once as a new group. The driver has to follow directly.
        EXPECT_NE(t[3], t[2]);
        EXPECT_TRUE(IsDriver(t[3])) << t[3].toStdString();
        // Both are reset for each page. A run carried over from the page before therefore meets an
        // empty `driver` and fails the assertion in the loop.
        QString driver;
        int runs = 0;
        for (const QString &x : t) {
            if (IsDriver(x)) {
                // Meeting the next driver closes the one before, whose three runs must all have
                // been seen on this page.
                if (!driver.isEmpty()) EXPECT_EQ(runs, 3) << driver.toStdString();
                driver = x.section(QLatin1Char(' '), 0, 0);
                drivers << driver;
                runs = 0;
                EXPECT_EQ(x.section(QLatin1Char(' '), 1), QStringLiteral("p%1").arg(page + 1));  // [Page] where it printed
            } else if (IsRun(x)) {
                ASSERT_FALSE(driver.isEmpty()) << "a run before its driver: " << x.toStdString();
                EXPECT_TRUE(x.endsWith(QLatin1String(" of ") + driver)) << x.toStdString();
                ++runs;
            }
        }
        // The last driver of a page has no successor to close him, so his runs are checked after
        // the loop.
        EXPECT_EQ(runs, 3) << driver.toStdString();
        EXPECT_EQ(t.last(), QStringLiteral("Page %1").arg(page + 1));
    }
    // A driver printed again after a page break would push this above 45, and one left out would
    // pull it below.
    EXPECT_EQ(drivers.size(), 45);
    EXPECT_EQ(drivers.last(), QStringLiteral("D45"));
    // a group printed again is no new entry of the outline
    ASSERT_EQ(p.outline.size(), 2u);
    EXPECT_EQ(p.outline[1].text, QStringLiteral("Zone South"));

    // without the properties the runs of a driver run over to the next page, under no heading
    const PreparedReport old = k.Print(QString(), QString(), QString());
    bool split = false;
    // Starts at the second page, because the first one has its heading in any case.
    for (int page = 1; page < old.PageCount(); ++page) {
        const QStringList t = old.PageTexts(page);
        EXPECT_NE(t.value(1).left(10), QStringLiteral("Pos Driver"));
        // Index 1 is the first text under the page header. A run there belongs to a driver whose
        // row stayed on an earlier page. One such page is enough, so the flag stays set.
        split = split || IsRun(t.value(1));
    }
    EXPECT_TRUE(split);
}

TEST(ReportEngine, AKeptRowTallerThanAPageFlowsFromWhereItStands) {
    // driver 3 has 80 runs (405 mm): no page holds him
    Ranking k(8, [](int n) { return n == 3 ? 80 : 3; });
    // The group gets no reprint attribute here, so on later pages nothing stands between the
    // heading and the first continued run.
    const PreparedReport p = k.Print(QStringLiteral("keeptogether=\"1\""), QStringLiteral("reprint=\"1\""), QString());
    const QStringList first = p.PageTexts(0);
    // Drivers 1 and 2 take only 40 mm, so driver 3 starts below them on page 1. Moving him to a
    // new page would waste the rest of this one without making him fit.
    ASSERT_TRUE(first.contains(QStringLiteral("D03 p1")));
    EXPECT_TRUE(first.contains(QStringLiteral("run 1 of D03")));
    const QStringList second = p.PageTexts(1);
    EXPECT_TRUE(second[1].startsWith(QLatin1String("Pos Driver"))) << second[1].toStdString();
    EXPECT_TRUE(IsRun(second[2])) << second[2].toStdString();  // his runs go on, under the heading
    // every run once, in order, then the next driver whole
    QStringList all;
    for (int page = 0; page < p.PageCount(); ++page) all << p.PageTexts(page);
    // Counting in a QStringList compares whole strings, so "run 1 of D03" does not also count "run
    // 11 of D03".
    for (int r = 1; r <= 80; ++r) EXPECT_EQ(all.count(QStringLiteral("run %1 of D03").arg(r)), 1) << r;
    for (int page = 0; page < p.PageCount(); ++page) {
        const QStringList t = p.PageTexts(page);
        // The anchor finds only the driver's own row, since his runs have the name at the end.
        // Pages without that row give -1 and are passed over.
        const int at = t.indexOf(QRegularExpression(QStringLiteral("^D04 ")));
        // Runs print in order after the row, so the third one on the same page means the block was
        // not split.
        if (at >= 0) EXPECT_TRUE(t.contains(QStringLiteral("run 3 of D04"))) << "page " << page + 1;
    }
}

TEST(ReportEngine, PageListAndCopiesOnAMappedPrinter) {
    RowsDataSet rows;
    for (int i = 1; i <= 12; ++i) rows.rows.push_back({{"n", i}});
    Report r;
    // Each row starts a new page, so page n carries "Sheet n" and the printed pages can be told
    // apart. Twelve rows give exactly twelve pages, with no blank one in front.
    r.LoadFromText(Tpl(QStringLiteral("<data dataset=\"rows\" height=\"10\" newpage=\"1\"><text x=\"0\" y=\"0\" w=\"50\" h=\"8\">Sheet [n]</text></data>")),
                   QStringLiteral("pages.fr3"));
    r.SetDataSet(QStringLiteral("rows"), &rows);
    const PreparedReport prep = r.Prepare();
    ASSERT_EQ(prep.PageCount(), 12);

    const QString dir = Dir(QStringLiteral("printer"));
    const QString file = dir + QStringLiteral("/lab.pdf");
    // Under this key of the current profile a value's name is a printer name and its data is the
    // PDF file that printing to it writes. The mapped name is then listed among the printers.
    const RegKey map = RegKey::Sub(CurrentProfile().key + QStringLiteral("/StampantiFile"));
    map.WriteString(QStringLiteral("Lab Printer"), file);
    EXPECT_TRUE(PrinterNames().contains(QStringLiteral("Lab Printer")));

    // Pages 1 and 3 and the eight from 5 to 12 make ten. The blank separates entries just as the
    // comma does. The last member becomes the Title of the PDF.
    PrintJob job{QStringLiteral("Lab Printer"), 1, QStringLiteral("1,3 5-12"), QStringLiteral("Sheets")};
    PrintReport(prep, job);
    EXPECT_EQ(test::pdfPages(file), 10);
    const QStringList pages = test::pdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 10);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Sheet 1")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Sheet 3")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Sheet 5")));
    EXPECT_TRUE(pages[9].contains(QStringLiteral("Sheet 12")));
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Title")), QStringLiteral("Sheets"));

    job.copies = 2;
    PrintReport(prep, job);
    // Two copies of ten pages. The file is replaced by each job: added to the first print it would
    // have 30.
    EXPECT_EQ(test::pdfPages(file), 20);
    job.copies = 0;  // counts as 1
    // Without a list the job prints all pages of the report.
    job.pages.clear();
    PrintReport(prep, job);
    EXPECT_EQ(test::pdfPages(file), 12);

    job.printer = QStringLiteral("No Such Printer");
    EXPECT_THROW(PrintReport(prep, job), ReportError);
    // The mapping is stored in the profile and does not go away with `map`, so it is removed
    // before other tests list the printers.
    map.DeleteValue(QStringLiteral("Lab Printer"));
}

// Lists are written with pages from 1, while the result holds indexes from 0. A number past the
// end is no error: "4-9" of five pages gives the indexes 3 and 4, and "7" gives none. What cannot
// be read as pages throws: letters, a range running backwards and page 0.
TEST(ReportEngine, PageLists) {
    struct Case {
        const char *list;
        int count;
        std::vector<int> pages;
    } cases[] = {
        {"", 3, {0, 1, 2}},
        {"1,3 5-12", 12, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"2", 3, {1}},
        {" 2 - 3 ", 5, {1, 2}},
        {"4-9", 5, {3, 4}},
        {"7", 5, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(ParsePageList(QString::fromLatin1(c.list), c.count), c.pages) << c.list;
    for (const char *bad : {"a", "3-1", "0", "1,,x"}) EXPECT_THROW(ParsePageList(QString::fromLatin1(bad), 5), ReportError) << bad;
}

namespace {
// Smallest context that can serve an expression: names come from a map and functions from the
// built-in ones alone, so the expression code is tested without a report or a dataset.
class MapContext : public ExprContext {
public:
    QVariantMap names;
    QVariant Name(const QString &n) override {
        if (!names.contains(n)) throw ReportError(QStringLiteral("unknown name"));
        return names.value(n);
    }
    // Qualified fields share the map with plain names under the key "dataset.field", such as
    // "gara.posiz". Unlike Name(), a missing one gives an invalid QVariant and no exception.
    QVariant Field(const QString &d, const QString &f) override { return names.value(d + QLatin1Char('.') + f); }
    QVariant Call(const QString &f, const QVariantList &a) override {
        QVariant v;
        // BuiltinFunction() reports an unknown name by returning false, which becomes an error
        // here so that a misspelt function cannot pass as an empty value.
        if (!BuiltinFunction(f, a, v)) throw ReportError(QStringLiteral("unknown function"));
        return v;
    }
};
}  // namespace

TEST(ReportEngine, Expressions) {
    MapContext ctx;
    ctx.names = {{"a", 7}, {"t", QStringLiteral("1")}, {"s", QStringLiteral("abc")}, {"gara.posiz", 3}, {"gara.nome", QStringLiteral("Rossi")}};
    // Expected values are the printed text, so a true comparison reads "1". Some cases fix a
    // choice: `t` is text yet equals the number 1, while `s` + 1 joins. IIF evaluates only the
    // branch it takes, or 1 / 0 would throw. Unary minus binds before +, giving -7 + 1 = -6. Copy
    // counts from 1 and stops at the end of the string, so 'xyz' from 2 gives "yz".
    const std::pair<const char *, const char *> cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3.5"},
        {"7 div 2", "3"},
        {"7 mod 4", "3"},
        {"-a + 1", "-6"},
        {"\"He said \"\"hi\"\"\"", "He said \"hi\""},
        {"'it''s'", "it's"},
        {"s + 1", "abc1"},
        {"t = 1", "1"},
        {"t <> 1", "0"},
        {"\"b\" > \"a\"", "1"},
        {"IIF(a > 5, 'big', 'small')", "big"},
        {"IIF(t = 0, 1 / 0, 'safe')", "safe"},
        {"not (a = 7) or s = 'abc'", "1"},
        {"a >= 7 and a <= 7", "1"},
        {"gara.\"posiz\" + 1", "4"},
        {"gara.nome", "Rossi"},
        {"UpperCase(s) + Copy('xyz', 2, 5)", "ABCyz"},
        {"Length(Trim('  ab '))", "2"},
        {"FormatFloat('0.00', 2.5)", "2.50"},
        {"Pos('c', s)", "3"},
        {"Round(2.6)", "3"},
        {"IsEmpty('  ')", "1"},
    };
    for (const auto &c : cases) {
        const Expr e = Expr::Parse(QString::fromUtf8(c.first));
        EXPECT_EQ(ToText(e.Evaluate(ctx)), QString::fromUtf8(c.second)) << c.first;
    }
    // These have to fail in Parse() already, with no context at hand, which lets a template be
    // refused when it is loaded.
    for (const char *bad : {"1 +", "(1", "'open", "a b", "1 $ 2", ""}) EXPECT_THROW(Expr::Parse(QString::fromLatin1(bad)), ReportError) << bad;
    // These are well formed and fail on their values: `nope` is refused by MapContext::Name() and
    // Nope(1) by MapContext::Call(), the other two by the operators.
    for (const char *bad : {"nope", "1 / 0", "s * 2", "Nope(1)"})
        EXPECT_THROW(Expr::Parse(QString::fromLatin1(bad)).Evaluate(ctx), ReportError) << bad;
}

TEST(ReportEngine, NamesResolveInOrderAndUnknownOnesNameTheTemplate) {
    RowsDataSet rows;
    // The field `nome` has the same name as a template variable, so the printed line shows which
    // of the two wins. `solo` exists only as a field.
    rows.rows.push_back({{"nome", QStringLiteral("field")}, {"solo", QStringLiteral("only field")}});
    Report r;
    r.LoadFromText(Tpl(QStringLiteral("<variable name=\"nome\" value=\"'template'\"/><variable name=\"mine\" value=\"'own'\"/>"
                                      "<data dataset=\"d\" height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">[nome]|[mine]|[solo]|[altro]|[Fn(2)]</text></data>")),
                   QStringLiteral("names.fr3"));
    r.SetDataSet(QStringLiteral("d"), &rows);
    // Returning false tells the engine that the handler does not know the name. Here it answers
    // for `altro` alone, which is neither a variable nor a field.
    r.SetValueHandler([](const QString &n, QVariant &v) {
        if (n != QLatin1String("altro")) return false;
        v = QStringLiteral("handler");
        return true;
    });
    // The result, 2 * 10 = 20, shows that the argument reaches the function evaluated. value(0)
    // yields an invalid QVariant when no argument is given, which counts as 0.
    r.RegisterFunction(QStringLiteral("Fn"), [](const QVariantList &a) { return QVariant(a.value(0).toInt() * 10); });
    EXPECT_EQ(Texts(r.Prepare()), QStringList{QStringLiteral("template|own|only field|handler|20")});
    // Set in capitals, it still replaces `nome`, so variable names ignore case. The order shown is
    // print variable, then template variable, then field.
    r.SetTextVariable(QStringLiteral("NOME"), QStringLiteral("print"));
    EXPECT_EQ(Texts(r.Prepare()), QStringList{QStringLiteral("print|own|only field|handler|20")});
    // loading again keeps the print's variables
    r.LoadFromText(Tpl(QStringLiteral("<variable name=\"nome\" value=\"'other'\"/><band height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">[nome]</text></band>")),
                   QStringLiteral("names.fr3"));
    EXPECT_EQ(Texts(r.Prepare()), QStringList{QStringLiteral("print")});

    r.LoadFromText(Tpl(QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">[missing + 1]</text></band>")), QStringLiteral("names.fr3"));
    // Caught by hand because the message matters: it has to give the template, the whole bracketed
    // expression and the name that was not found.
    try {
        r.Prepare();
        FAIL() << "unknown name accepted";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("names.fr3"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("[missing + 1]"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing"))) << e.message().toStdString();
    }
    // A template may name a dataset that is not registered, since datasets are set apart from
    // loading. The error comes from Prepare().
    r.LoadFromText(Tpl(QStringLiteral("<data dataset=\"nothere\" height=\"5\"/>")), QStringLiteral("names.fr3"));
    EXPECT_THROW(r.Prepare(), ReportError);
}

TEST(ReportEngine, TemplatesNotInTheFormatAreRefusedNamingTheFile) {
    // The reasons compared below are English texts, so the language is fixed for as long as this
    // object lives.
    const test::InLanguage inglese(kEnglish);
    Report r;
    // Each pair is a template and a piece of the reason its error must contain.
    const std::pair<const char *, const char *> bad[] = {
        {"<?xml version=\"1.0\"?><TfrxReport Version=\"4\"/>", "not a Corvane report template"},
        {"not xml at all", ""},
        {"<report format=\"corvane-report\"><band height=\"x\"/></report>", "not a number"},
        {"<report format=\"corvane-report\"><band><text>[a +]</text></band></report>", "[a +]"},
        {"<report format=\"corvane-report\"><band><circle/></band></report>", "circle"},
        {"<report format=\"corvane-report\"><data height=\"5\"/></report>", "dataset"},
        {"<report format=\"corvane-report\"><band>", ""},
    };
    for (const auto &b : bad) {
        try {
            // The path need not exist: for LoadFromText() it is only the name put at the front of
            // the message.
            r.LoadFromText(QString::fromLatin1(b.first), QStringLiteral("/x/Rgara.fr3"));
            ADD_FAILURE() << "accepted: " << b.first;
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("/x/Rgara.fr3:"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(b.second))) << e.message().toStdString();
        }
        // The same Report goes through all the cases, and after each refusal it must not count as
        // loaded.
        EXPECT_FALSE(r.Loaded());
    }
    // Dir() has just emptied the directory, so the file cannot be there.
    EXPECT_THROW(r.LoadFromFile(Dir(QStringLiteral("missing")) + QStringLiteral("/none.fr3")), ReportError);
}

TEST(ReportEngine, QueryColumnsThatRepeatGetASuffixAndBandsStartAgain) {
    db::LocalSession s(QStringLiteral("T"));
    s.Open(Dir(QStringLiteral("query")) + QStringLiteral("/t.db"));
    s.Execute(QStringLiteral("CREATE TABLE a (posiz INTEGER, nome TEXT)"));
    s.Execute(QStringLiteral("INSERT INTO a VALUES (1, 'Rossi'), (2, 'Bianchi')"));
    db::Query q(&s);
    // The table is joined to itself so that each row meets the other one: for posiz 1 the partner
    // is 3 - 1 = 2, and for 2 it is 1. Both columns are called posiz, but their values differ, so
    // a mix-up would show in the print.
    q.SetSql(QStringLiteral("SELECT a.posiz, a.nome, b.posiz FROM a LEFT JOIN a b ON b.posiz = 3 - a.posiz ORDER BY a.posiz"));
    q.Open();
    DbReportDataSet ds(&q);
    EXPECT_EQ(ds.FieldNames(), (QStringList{QStringLiteral("posiz"), QStringLiteral("nome"), QStringLiteral("posiz_1")}));
    Report r;
    // Two bands in turn read one dataset, the second naming it in capitals. The second prints rows
    // only if the name is matched without regard to case and the query is rewound after the first
    // band has run to its end.
    r.LoadFromText(Tpl(QStringLiteral("<data dataset=\"gara\" height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">[posiz]-[gara.&quot;posiz_1&quot;] [nome]</text></data>"
                                      "<data dataset=\"GARA\" height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">again [nome]</text></data>")),
                   QStringLiteral("q.fr3"));
    r.SetDataSet(QStringLiteral("gara"), &ds);
    EXPECT_EQ(Texts(r.Prepare()), (QStringList{QStringLiteral("1-2 Rossi"), QStringLiteral("2-1 Bianchi"), QStringLiteral("again Rossi"),
                                               QStringLiteral("again Bianchi")}));
    q.Close();
    EXPECT_EQ(Texts(r.Prepare()), QStringList());  // a closed query has no rows
}

TEST(ReportEngine, WrappedTextGrowsItsBandAndBandsMoveToTheNextPage) {
    // Prepares the same three bands around a given text. Only the first can grow, and the position
    // of the second shows by how much.
    auto layout = [](const QString &text) {
        Report r;
        r.LoadFromText(Tpl(QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\" wrap=\"1\">%1</text></band>"
                                          "<band height=\"5\" visible=\"1 = 1\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\">after</text></band>"
                                          "<band height=\"5\" visible=\"1 = 0\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\">hidden</text></band>")
                               .arg(text)),
                       QStringLiteral("wrap.fr3"));
        return r.Prepare();
    };
    const PreparedReport shortText = layout(QStringLiteral("short"));
    const PreparedReport longText = layout(QStringLiteral("a long text that needs several lines in a box thirty millimetres wide"));
    // Two items from three bands: the one whose condition is false leaves nothing behind.
    ASSERT_EQ(shortText.pages[0].items.size(), 2u);
    // The 10 mm margin plus the first band's 5 mm. A short text leaves the band at its set height.
    EXPECT_DOUBLE_EQ(shortText.pages[0].items[1].rect.top(), 15.0);
    EXPECT_GT(longText.pages[0].items[0].rect.height(), 10.0);
    // The second band is pushed down by the real height of the first: 10 mm of margin and more
    // than 10 mm of text.
    EXPECT_GT(longText.pages[0].items[1].rect.top(), 20.0);

    // a band that does not fit moves on; landscape paper is wider than tall
    Report r;
    // Landscape A4 has 210 - 20 = 190 mm of usable height, so one band of 150 mm fits and two do
    // not.
    r.LoadFromText(Tpl(QStringLiteral("<band height=\"150\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\">one</text></band>"
                                      "<band height=\"150\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\">two [Page]</text></band>"),
                       QStringLiteral("<page paper=\"A4\" orientation=\"landscape\" margins=\"10\"/>")),
                   QStringLiteral("move.fr3"));
    const PreparedReport moved = r.Prepare();
    EXPECT_EQ(moved.PageCount(), 2);
    EXPECT_GT(moved.paper.width(), moved.paper.height());
    // [Page] gives 2, so the text is evaluated for the page the band ends up on, not for the one
    // where it did not fit.
    EXPECT_EQ(Texts(moved), (QStringList{QStringLiteral("one"), QStringLiteral("two 2")}));
}

TEST(ReportEngine, DesignerSavesOnlyATemplateThatLoads) {
    const QString file = Dir(QStringLiteral("designer")) + QStringLiteral("/Rtest.fr3");
    const QString good = Tpl(QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"30\" h=\"5\">[titolo]</text></band>"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(good.toUtf8());
    f.close();
    QString previewed;
    // The callback stands in for the preview window and keeps the XML it is handed. As long as
    // `previewed` is empty, no preview was started.
    ReportDesigner d(file, [&](const QString &xml, const QString &) { previewed = xml; });
    // the designer writes the template in its own layout: the same elements and attributes
    EXPECT_EQ(d.Text(), TemplateDocument(good).ToXml());
    // Rewriting the template in the designer's layout on opening does not count as a change by the
    // user.
    EXPECT_FALSE(d.Modificato());
    // Messages are collected in one shared list, so it is emptied first to make the count below
    // belong to this save alone.
    test::messages().clear();
    d.SetText(QStringLiteral("<report format=\"corvane-report\"><band height=\"oops\"/></report>"));
    EXPECT_FALSE(d.Salva());
    ASSERT_EQ(test::messages().shown.size(), 1);
    EXPECT_TRUE(test::messages().shown[0].text.contains(QStringLiteral("Rtest.fr3")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A refused save must leave the file exactly as it was, byte for byte in the layout of `good`
    // and not in the designer's.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), good);
    // Closed here because the same QFile is opened again after the good save, and opening one that
    // is already open fails.
    f.close();
    d.Anteprima();
    EXPECT_TRUE(previewed.isEmpty());

    const QString changed = Tpl(QStringLiteral("<band height=\"6\"/>"));
    d.SetText(changed);
    EXPECT_TRUE(d.Salva());
    // With a template that loads, the preview gets the text in the same form as the file does.
    d.Anteprima();
    EXPECT_EQ(previewed, TemplateDocument(changed).ToXml());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), TemplateDocument(changed).ToXml());
    test::messages().clear();
}

TEST(ReportEngine, PdfInfoUpdateKeepsTheFileReadable) {
    Report r;
    // Accented letters in the page and in the title, because the two are stored in different ways
    // in a PDF and either could lose them.
    r.LoadFromText(Tpl(QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">Città è più</text></band>")), QStringLiteral("info.fr3"));
    const QString pdf = Dir(QStringLiteral("info")) + QStringLiteral("/i.pdf");
    const PdfInfo info{QStringLiteral("Titolo àè"), QStringLiteral("Corvane"), QStringLiteral("PDF export"), QStringLiteral("Corvane")};
    ExportPdf(r.Prepare(), pdf, info);
    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Titolo àè"));
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Città è più")));
    // a file that cannot be written is reported and the earlier one stays
    const QString blocked = Dir(QStringLiteral("info_dir")) + QStringLiteral("/sub");
    // A directory stands where the PDF should go, which makes the write fail on any system without
    // touching permissions. It must still be there afterwards.
    QDir().mkpath(blocked);
    EXPECT_THROW(ExportPdf(r.Prepare(), blocked, info), ReportError);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// A template that does not load names its line and the reason in the program's language, the
// XML parser's own texts through Qt's translation of that language.
TEST(ReportEngine, TemplateErrorsInTheProgramsLanguage) {
    const char *xml = "<report format=\"corvane-report\">\n<band height=\"5\">\n</report>";
    const char *colore = "<report format=\"corvane-report\">\n<band height=\"5\">\n<rect color=\"nocolour\"/></band></report>";
    const struct {
        int lingua;
        const char *testo;
        QString atteso;
    } casi[] = {
        {kItaliano, xml, QStringLiteral("/x/RClassFin.fr3: riga 3: Apertura e chiusura del tag non corrispondenti.")},
        {kEnglish, xml, QStringLiteral("/x/RClassFin.fr3: line 3: Opening and ending tag mismatch.")},
        {kItaliano, colore, QStringLiteral("/x/RClassFin.fr3: riga 3: colore \"nocolour\" sconosciuto")},
        {kEnglish, colore, QStringLiteral("/x/RClassFin.fr3: line 3: colour \"nocolour\" not known")},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.atteso.toStdString());
        const test::InLanguage l(c.lingua);
        // Qt's texts are loaded apart from the program's language. Without them the parser's
        // reason could not match, so the test is skipped and does not fail.
        if (!LoadQtTranslation(c.lingua)) GTEST_SKIP() << "Qt's translation is not installed";
        Report r;
        try {
            r.LoadFromText(QString::fromUtf8(c.testo), QStringLiteral("/x/RClassFin.fr3"));
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError &e) {
            EXPECT_EQ(e.message(), c.atteso);
            EXPECT_EQ(e.source(), QStringLiteral("/x/RClassFin.fr3"));
        }
    }
    // Leaves Qt's own texts in English for the tests that follow, whatever the last case loaded.
    LoadQtTranslation(kEnglish);
}
