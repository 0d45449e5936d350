// Preview window: navigator, outline, find, zoom, page setup, exports, save and load, driven
// with real key presses and mouse clicks.
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "tests/support/pdftools.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::report;

namespace {

// A dataset held in memory. A test fills rows before preparing; cur is the reading position and
// may stand one past the last row, which is what Eof reports.
class Rows : public ReportDataSet {
public:
    std::vector<QVariantMap> rows;
    int cur = 0;
    void First() override { cur = 0; }
    void Next() override { ++cur; }
    bool Eof() override { return cur >= int(rows.size()); }
    bool Value(const QString &f, QVariant &v) override {
        // Past the last row a field still counts as known if the first row has it, but v is not
        // set. With no rows at all every field is unknown.
        if (Eof()) return !rows.empty() && rows[0].contains(f);
        const auto it = rows[size_t(cur)].find(f);
        if (it == rows[size_t(cur)].end()) return false;
        v = *it;
        return true;
    }
};

// Gives a test an empty folder of its own, so files left by an earlier run cannot satisfy a check.
// A second call with the same name deletes what the test has written so far.
QString Dir(const QString &name) {
    const QString d = test::tempDir() + QStringLiteral("/preview_") + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

// 90 drivers in 3 categories, a group band per category and a picture in the page header.
struct Fixture {
    Rows drivers;
    Report report;
    QString logo;
    // The report is given the address of the drivers member and reads the rows later, in Prepare.
    // A Fixture must therefore stay in place and outlive each preparation. The picture is saved
    // before the template that refers to it is loaded.
    explicit Fixture(const QString &dir) {
        // The integer division puts 30 drivers in each category: 1 to 30 give Cat1, 31 gives 30 /
        // 30 + 1 = 2, and 90 gives 89 / 30 + 1 = 3. Numbers are padded to three digits, so "Driver
        // 001" is not also the start of another name.
        for (int i = 1; i <= 90; ++i)
            drivers.rows.push_back({{"cat", QStringLiteral("Cat%1").arg((i - 1) / 30 + 1)}, {"nome", QStringLiteral("Driver %1").arg(i, 3, 10, QLatin1Char('0'))}});
        logo = dir + QStringLiteral("/logo.png");
        // The HTML export test expects this 40 x 20 size again in the picture it writes.
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.save(logo);
        report.SetTextVariable(QStringLiteral("logo"), logo);
        report.SetDataSet(QStringLiteral("drivers"), &drivers);
        report.LoadFromText(QStringLiteral(
                                "<report format=\"corvane-report\" version=\"1\"><page paper=\"A4\" margins=\"10\" font=\"Arial\" size=\"10\"/>"
                                "<pageheader height=\"20\"><picture x=\"150\" y=\"0\" w=\"40\" h=\"18\" source=\"logo\"/>"
                                "<text x=\"0\" y=\"0\" w=\"140\" h=\"8\" size=\"14\" bold=\"1\">Entry list</text></pageheader>"
                                "<data dataset=\"drivers\" height=\"7\"><group condition=\"drivers.cat\" height=\"9\">"
                                "<text x=\"0\" y=\"1\" w=\"100\" h=\"7\" bold=\"1\">Category [drivers.cat]</text></group>"
                                "<text x=\"0\" y=\"0\" w=\"100\" h=\"7\">[drivers.nome]</text></data>"
                                "<pagefooter height=\"6\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\" align=\"right\">Page [Page]/[TotalPages]</text></pagefooter>"
                                "</report>"),
                            QStringLiteral("list.fr3"));
        // The preview proposes this name as the file name of a PDF, and it is also checked after a
        // prepared report is saved and loaded.
        report.name = QStringLiteral("Entry list");
    }
};

// Finds the first page, counted from 0, that has an item with exactly this text; part of an item's
// text does not match. Returns -1 if there is none, so callers must check before using the result
// as an index.
int PageOf(const PreparedReport &r, const QString &text) {
    for (int p = 0; p < r.PageCount(); ++p)
        if (r.PageTexts(p).contains(text)) return p;
    return -1;
}

// Activating the window matters as much as showing it, because the key presses below depend on
// keyboard focus. A failed ASSERT returns from this helper only, not from the test.
void Show(QWidget &w, QSize size = QSize(1024, 657)) {
    w.resize(size);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QApplication::processEvents();
}

// Sends the key where a user's would go: to the focused widget if it belongs to this window,
// otherwise to the window itself. The same key can thus act differently depending on what the test
// focused before.
void Key(QWidget &w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == &w ? QApplication::focusWidget() : &w;
    QTest::keyClick(target, Qt::Key(key), mods);
}

// Mean difference of two pictures in grey (0 same, 255 opposite).
double Difference(const QImage &a, const QImage &b) {
    const QSize s = a.size();
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8).scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int r = 0; r < s.height(); ++r) {
        const uchar *p = x.constScanLine(r), *q = y.constScanLine(r);
        for (int c = 0; c < s.width(); ++c) sum += std::abs(int(p[c]) - int(q[c]));
    }
    return sum / (s.width() * s.height());
}

}  // namespace

TEST(ReportPreview, NavigatorOutlineFindAndZoomFromKeysAndMouse) {
    Fixture f(Dir(QStringLiteral("nav")));
    const PreparedReport r = f.report.Prepare();
    ASSERT_GE(r.PageCount(), 3);
    PreviewWindow w(r, {});
    Show(w);

    // outline: the pages, then the groups of the template
    QTreeWidget *o = w.TRV_struttura;
    // One entry for the pages and one for each of the three categories.
    ASSERT_GE(o->topLevelItemCount(), 4);
    QTreeWidgetItem *pages = o->topLevelItem(0);
    // Expected texts are Italian wherever a test sets no language, so these tests rely on Italian
    // being the active one.
    EXPECT_EQ(pages->text(0), QStringLiteral("Pagine"));
    ASSERT_EQ(pages->childCount(), r.PageCount());
    EXPECT_EQ(pages->child(2)->text(0), QStringLiteral("Pagina 3"));
    // a group reads as its heading on the page
    EXPECT_EQ(o->topLevelItem(1)->text(0), QStringLiteral("Category Cat1"));
    EXPECT_EQ(o->topLevelItem(3)->text(0), QStringLiteral("Category Cat3"));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // tree. The child at index 2 reads "Pagina 3" and leads to page 2, counted from 0.
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, o->visualItemRect(pages->child(2)).center());
    EXPECT_EQ(w.CurrentPage(), 2);
    const int cat3 = PageOf(r, QStringLiteral("Category Cat3"));
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, o->visualItemRect(o->topLevelItem(3)).center());
    EXPECT_EQ(w.CurrentPage(), cat3);

    // navigator
    w.VIS_pagina->setFocus();
    Key(w, Qt::Key_Home);
    EXPECT_EQ(w.CurrentPage(), 0);
    // The box shows pages from 1, while CurrentPage counts from 0.
    EXPECT_EQ(w.SPN_pagina->value(), 1);
    Key(w, Qt::Key_PageDown);
    EXPECT_EQ(w.CurrentPage(), 1);
    Key(w, Qt::Key_End);
    EXPECT_EQ(w.CurrentPage(), r.PageCount() - 1);
    Key(w, Qt::Key_PageUp);
    EXPECT_EQ(w.CurrentPage(), r.PageCount() - 2);
    Key(w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(w.SPN_pagina));
    // The digit is typed without clearing the box first, so page 1 is reached only if Ctrl+G
    // leaves the old number ready to be replaced.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.CurrentPage(), 0);

    // find: the page holding the name, the match marked; F3 moves on
    const int page77 = PageOf(r, QStringLiteral("Driver 077"));
    // Above 0 rules out both "not found" and the first page, where the window stands now; the
    // search has to move to pass.
    ASSERT_GT(page77, 0);
    Key(w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), w.EDI_cerca);
    // Typed in lower case on purpose: the search must find "Driver 077" regardless of case.
    QTest::keyClicks(w.EDI_cerca, QStringLiteral("driver 077"));
    QTest::keyClick(w.EDI_cerca, Qt::Key_Return);
    EXPECT_EQ(w.CurrentPage(), page77);
    EXPECT_EQ(w.MatchPage(), page77);
    // MatchItem is an index into the items of MatchPage, so the two are only meaningful together.
    EXPECT_EQ(r.pages[size_t(page77)].items[size_t(w.MatchItem())].text, QStringLiteral("Driver 077"));
    EXPECT_FALSE(w.MatchRect().isEmpty());
    EXPECT_TRUE(w.Status().contains(QString::number(page77 + 1)));
    w.EDI_cerca->selectAll();
    QTest::keyClicks(w.EDI_cerca, QStringLiteral("Category"));
    QTest::keyClick(w.EDI_cerca, Qt::Key_Return);
    // Two headings can share a page: a category takes 9 + 30 x 7 = 219 of height, and A4 less
    // margins, header and footer leaves 297 - 20 - 20 - 6 = 251. One F3 could therefore stay on
    // the same page, so the test presses it twice before comparing pages.
    const int first = w.MatchPage();
    Key(w, Qt::Key_F3);
    Key(w, Qt::Key_F3);
    EXPECT_NE(w.MatchPage(), first);  // three categories, one after the other
    w.EDI_cerca->selectAll();
    QTest::keyClicks(w.EDI_cerca, QStringLiteral("nobody"));
    QTest::keyClick(w.EDI_cerca, Qt::Key_Return);
    // A failed search also drops the earlier match instead of leaving it marked.
    EXPECT_EQ(w.MatchPage(), -1);
    EXPECT_EQ(w.Status(), QStringLiteral("\"nobody\" non trovato"));

    // zoom
    w.VIS_pagina->setFocus();
    Key(w, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(w.Mode(), PreviewWindow::ZoomMode::WholePage);
    // One pixel of tolerance for rounding the scaled page to whole pixels.
    EXPECT_LE(w.VIS_pagina->height(), w.SCR_pagina->viewport()->height() + 1);
    const double whole = w.Zoom();
    Key(w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(w.Mode(), PreviewWindow::ZoomMode::Factor);
    // One step multiplies the current zoom by 1.25, starting from the whole-page zoom, and turns
    // the fitted mode into a fixed factor.
    EXPECT_NEAR(w.Zoom(), whole * 1.25, 1e-9);
    Key(w, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.Mode(), PreviewWindow::ZoomMode::PageWidth);
    w.CMB_zoom->setFocus();
    w.CMB_zoom->setCurrentIndex(4);  // 100%
    EXPECT_DOUBLE_EQ(w.Zoom(), 1.0);

    // the outline goes and comes back
    Key(w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(w.TRV_struttura->isVisible());
    Key(w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(w.TRV_struttura->isVisible());

    // Esc closes
    w.VIS_pagina->setFocus();
    Key(w, Qt::Key_Escape);
    // The window may close only after further events have run, so the test waits instead of
    // checking at once.
    EXPECT_TRUE(test::waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

// With the page box holding the focus the page keys still move one page and stop at the ends.
TEST(ReportPreview, PageKeysAfterGoToPageNeverWrap) {
    Fixture f(Dir(QStringLiteral("wrap")));
    const PreparedReport r = f.report.Prepare();
    const int last = r.PageCount() - 1;
    ASSERT_GE(last, 2);
    PreviewWindow w(r, {});
    Show(w);
    Key(w, Qt::Key_End);
    ASSERT_EQ(w.CurrentPage(), last);
    Key(w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(w.SPN_pagina));
    // The spin box has the focus here, so this key reaches the box and not the page. On the last
    // page it must neither wrap to the first nor change the number shown.
    Key(w, Qt::Key_PageDown);
    EXPECT_EQ(w.CurrentPage(), last);
    EXPECT_EQ(w.SPN_pagina->value(), last + 1);
    Key(w, Qt::Key_PageUp);
    EXPECT_EQ(w.CurrentPage(), last - 1);
    Key(w, Qt::Key_Home);  // the box's own caret key
    // Home has just moved the caret to the front of the number. Ctrl+G is pressed again so that
    // the typed 1 replaces the number instead of being inserted before it.
    Key(w, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w.CurrentPage(), 0);
    Key(w, Qt::Key_PageUp);
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_EQ(w.SPN_pagina->value(), 1);
    Key(w, Qt::Key_PageDown);
    EXPECT_EQ(w.CurrentPage(), 1);
}

// A print without a PDF name: the quick export asks for one (the report's name proposed in the
// folder given), writes there and keeps it; a cancelled question writes nothing.
TEST(ReportPreview, QuickExportWithoutANameAsksForIt) {
    const QString dir = Dir(QStringLiteral("quickname"));
    Fixture f(dir);
    const PreparedReport r = f.report.Prepare();
    // A name that is only the extension has to be treated like an empty one. Otherwise a hidden
    // file called ".pdf" would be written.
    for (const QString &nome : {QString(), QStringLiteral(".pdf")}) {
        SCOPED_TRACE(nome.toStdString());
        PreviewOptions opt;
        opt.quickPdf = nome;
        opt.folder = dir;
        PreviewWindow w(r, opt);
        Show(w);
        auto &log = test::messages();
        // The log is shared by all tests and windows. fileAnswers is the queue of replies to file
        // questions, and files records the questions asked, so both must start empty for the
        // counts below.
        log.clear();
        log.fileAnswers << QString();  // cancelled
        Key(w, Qt::Key_E, Qt::ControlModifier);
        ASSERT_EQ(log.files.size(), 1);
        EXPECT_EQ(log.files[0].kind, FileChoice::Save);
        EXPECT_EQ(log.files[0].directory, QDir(dir).filePath(QStringLiteral("Entry list.pdf")));
        // Hidden files are listed too, so a stray ".pdf" would be noticed.
        EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden).isEmpty());
        const QString scelto = dir + QStringLiteral("/scelto.pdf");
        log.fileAnswers << scelto;
        Key(w, Qt::Key_E, Qt::ControlModifier);
        ASSERT_EQ(log.files.size(), 2);
        EXPECT_EQ(test::pdfPages(scelto), r.PageCount());
        EXPECT_EQ(w.Status(), QStringLiteral("Scritto: ") + QDir::toNativeSeparators(scelto));
        // With the file removed, its return proves that the next export wrote it, and the
        // unchanged count of questions proves that the chosen name was remembered.
        QFile::remove(scelto);
        Key(w, Qt::Key_E, Qt::ControlModifier);  // the name is kept
        EXPECT_EQ(log.files.size(), 2);
        EXPECT_TRUE(QFile::exists(scelto));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/.pdf")));
        // A relative name would end up in the working directory, so that is checked besides the
        // export folder.
        EXPECT_FALSE(QFile::exists(QStringLiteral(".pdf")));
        QFile::remove(scelto);
    }
}

// Exports that cannot be written say what, which file and why, in the program's language.
TEST(ReportPreview, ExportsThatCannotBeWrittenSayWhichFileAndWhy) {
    const QString dir = Dir(QStringLiteral("notwritten"));
    Fixture f(dir);
    const PreparedReport r = f.report.Prepare();
    // Folders that carry the names of export files give the second kind of failure. The first kind
    // comes from "manca", a folder that is never created.
    QDir().mkpath(dir + QStringLiteral("/cartella.pdf"));
    QDir().mkpath(dir + QStringLiteral("/cartella.html"));
    const QString manca = dir + QStringLiteral("/manca");
    const struct {
        int lingua;
        int key;
        QString file;
        QString atteso;
    } casi[] = {
        {kItaliano, Qt::Key_E, manca + QStringLiteral("/a.pdf"),
         QStringLiteral("Impossibile scrivere il file PDF\n%1/a.pdf\nla cartella %1 non esiste.").arg(manca)},
        {kEnglish, Qt::Key_E, manca + QStringLiteral("/a.pdf"),
         QStringLiteral("The PDF file could not be written\n%1/a.pdf\nthe folder %1 does not exist.").arg(manca)},
        {kItaliano, Qt::Key_E, dir + QStringLiteral("/cartella.pdf"),
         QStringLiteral("Impossibile scrivere il file PDF\n%1/cartella.pdf\ncon questo nome esiste una cartella.").arg(dir)},
        {kEnglish, Qt::Key_H, dir + QStringLiteral("/cartella.html"),
         QStringLiteral("The HTML file could not be written\n%1/cartella.html\na folder has this name.").arg(dir)},
        {kItaliano, Qt::Key_H, manca + QStringLiteral("/a.html"),
         QStringLiteral("Impossibile scrivere il file HTML\n%1/a.html\nla cartella %1 non esiste.").arg(manca)},
        {kItaliano, Qt::Key_I, manca + QStringLiteral("/a.png"),
         QStringLiteral("Impossibile scrivere l'immagine PNG\n%1/a_1.png\nla cartella %1 non esiste.").arg(manca)},
        {kEnglish, Qt::Key_I, manca + QStringLiteral("/a.png"),
         QStringLiteral("The PNG picture could not be written\n%1/a_1.png\nthe folder %1 does not exist.").arg(manca)},
    };
    PreviewWindow w(r, {});
    Show(w);
    auto &log = test::messages();
    for (const auto &c : casi) {
        SCOPED_TRACE(c.atteso.toStdString());
        // The language changes while the window stays open, so messages have to be worded when the
        // export fails, not when the window is built.
        const test::InLanguage lingua(c.lingua);
        log.clear();
        log.fileAnswers << c.file;
        // With Shift the export asks for a file and takes the answer queued above.
        Key(w, c.key, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(log.shown.size(), 1);
        // Compared as standard strings so that a failure prints readable text.
        EXPECT_EQ(log.shown[0].text.toStdString(), c.atteso.toStdString());
    }
    // a file that is no prepared report
    const QString bad = dir + QStringLiteral("/bad.crp");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("nothing");
    // Closed first, so the window reads the complete content.
    b.close();
    for (const auto &[lingua, atteso] : {std::pair{kItaliano, QStringLiteral("%1: non è un rapporto preparato")},
                                         std::pair{kEnglish, QStringLiteral("%1: not a prepared report")}}) {
        const test::InLanguage l(lingua);
        log.clear();
        log.fileAnswers << bad;
        Key(w, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(log.shown.size(), 1);
        EXPECT_EQ(log.shown[0].text, atteso.arg(bad));
    }
    log.clear();
}

// The window opens within the screen it shows on.
TEST(ReportPreview, OpensWithinTheScreen) {
    Fixture f(Dir(QStringLiteral("screen")));
    PreviewWindow w(f.report.Prepare(), {});
    // The size is checked before any call to Show, which would set a size of its own.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.width(), room.width());
    EXPECT_LE(w.height(), room.height());
    // larger than the page at its size on a big screen, most of a laptop's
    EXPECT_GE(w.width(), std::min(1400, room.width() * 8 / 10));
    EXPECT_GE(w.height(), std::min(1000, room.height() * 8 / 10));
}

TEST(ReportPreview, ExportsAndAPreparedReportSavedAndLoaded) {
    const QString dir = Dir(QStringLiteral("export"));
    Fixture f(dir);
    const PreparedReport r = f.report.Prepare();
    PreviewOptions opt;
    // A complete PDF name lets Ctrl+E write without asking.
    opt.quickPdf = dir + QStringLiteral("/quick.pdf");
    opt.pdfInfo = {QStringLiteral("Corvane race results"), QStringLiteral("Corvane"), QStringLiteral("PDF export"), QStringLiteral("Corvane")};
    PreviewWindow w(r, opt);
    Show(w);
    auto &log = test::messages();
    log.clear();

    // PDF: the same texts as the pages
    log.fileAnswers << dir + QStringLiteral("/list.pdf");
    Key(w, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(log.files.size(), 1);
    EXPECT_EQ(log.files[0].kind, FileChoice::Save);
    const QString text = test::pdfText(dir + QStringLiteral("/list.pdf"));
    EXPECT_EQ(test::pdfPages(dir + QStringLiteral("/list.pdf")), r.PageCount());
    for (const char *t : {"Entry list", "Driver 001", "Driver 090", "Category Cat2"}) EXPECT_TRUE(text.contains(QLatin1String(t))) << t;
    // Both markers are %1, so a single arg fills the two of them. With three pages the text sought
    // is "Page 3/3", found on the last page.
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1/%1").arg(r.PageCount())));
    EXPECT_EQ(test::pdfInfo(dir + QStringLiteral("/list.pdf"), QStringLiteral("Title")), QStringLiteral("Corvane race results"));

    // quick export: to the print's PDF file, no dialog
    Key(w, Qt::Key_E, Qt::ControlModifier);
    // Still one question, the one from the export with Shift.
    EXPECT_EQ(log.files.size(), 1);
    EXPECT_EQ(test::pdfText(opt.quickPdf), text);

    // HTML: one file, its picture a PNG file beside it
    log.fileAnswers << dir + QStringLiteral("/list.html");
    Key(w, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QFile html(dir + QStringLiteral("/list.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString h = QString::fromUtf8(html.readAll());
    for (int p = 0; p < r.PageCount(); ++p)
        for (QString t : r.PageTexts(p)) EXPECT_TRUE(h.contains(t.toHtmlEscaped())) << t.toStdString();
    EXPECT_EQ(h.count(QStringLiteral("class=\"page\"")), r.PageCount());
    // The picture folder is named after the HTML file, and the link is relative, so the two can be
    // moved together.
    EXPECT_TRUE(h.contains(QStringLiteral("src=\"list_files/picture1.png\"")));
    const QImage pic(dir + QStringLiteral("/list_files/picture1.png"));
    EXPECT_EQ(pic.size(), QSize(40, 20));
    EXPECT_EQ(QDir(dir + QStringLiteral("/list_files")).entryList(QDir::Files).size(), 1);  // one file for the picture of every page

    // pictures: one PNG per page, each the page of the PDF
    log.fileAnswers << dir + QStringLiteral("/list.png");
    Key(w, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    bool ok = false;
    // The exported PDF is drawn again at 150 dots per inch by a separate tool, as a reference for
    // the PNG files. The close match of sizes below holds only if the export uses about the same
    // resolution.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), dir + QStringLiteral("/list.pdf"),
                                               dir + QStringLiteral("/ref")}, &ok);
    ASSERT_TRUE(ok);
    // Sorted by name, so that refs[p] is page p.
    QStringList refs = QDir(dir).entryList({QStringLiteral("ref*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(refs.size(), r.PageCount());
    for (int p = 0; p < r.PageCount(); ++p) {
        const QImage png(dir + QStringLiteral("/list_%1.png").arg(p + 1));
        ASSERT_FALSE(png.isNull()) << p;
        const QImage ref(dir + QLatin1Char('/') + refs[p]);
        EXPECT_LE(std::abs(png.width() - ref.width()), 2);
        EXPECT_LE(std::abs(png.height() - ref.height()), 2);
        // The sizes may differ by up to 2 pixels, so the reference is scaled to the picture before
        // comparing. The result is a mean grey difference from 0 to 255.
        const double same = Difference(png, ref.scaled(png.size()));
        EXPECT_LT(same, 3.0) << p;
        // the renderers differ less than the pages do: the nearest page of the PDF is this one
        for (int q = 0; q < r.PageCount(); ++q) {
            if (q == p) continue;
            const QImage other(dir + QLatin1Char('/') + refs[q]);
            EXPECT_LT(same, Difference(png, other.scaled(png.size()))) << p << " " << q;
        }
    }
    // Exactly one picture per page: no file follows the last.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/list_%1.png").arg(r.PageCount() + 1)));

    // save, and load into another window without the data
    log.fileAnswers << dir + QStringLiteral("/list.crp");
    Key(w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/list.crp")));
    // This window starts with an empty report and no way to prepare one, so everything checked in
    // it has to come from the loaded file.
    PreviewWindow w2(PreparedReport{}, {});
    Show(w2);
    EXPECT_EQ(w2.Report().PageCount(), 0);
    log.fileAnswers << dir + QStringLiteral("/list.crp");
    Key(w2, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(w2.Report().PageCount(), r.PageCount());
    for (int p = 0; p < r.PageCount(); ++p) {
        EXPECT_EQ(w2.Report().PageTexts(p), r.PageTexts(p));
        // The counts must match before the items are compared by index.
        ASSERT_EQ(w2.Report().pages[size_t(p)].items.size(), r.pages[size_t(p)].items.size());
        for (size_t i = 0; i < r.pages[size_t(p)].items.size(); ++i) {
            const PageItem &a = r.pages[size_t(p)].items[i], &b = w2.Report().pages[size_t(p)].items[i];
            EXPECT_EQ(a.rect, b.rect);
            EXPECT_EQ(a.font.size, b.font.size);
            EXPECT_EQ(a.image.isNull(), b.image.isNull());
        }
    }
    // The outline is rebuilt on loading: one entry per page, plus the three groups, which must
    // therefore be stored in the file too.
    EXPECT_EQ(w2.TRV_struttura->topLevelItem(0)->childCount(), r.PageCount());
    EXPECT_EQ(w2.TRV_struttura->topLevelItemCount(), 4);
    EXPECT_EQ(w2.Report().name, QStringLiteral("Entry list"));

    // a file that is no prepared report: said, the pages stay
    QFile bad(dir + QStringLiteral("/bad.crp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain string would end.
    // It is 24 for the heading with its newline, 4 bytes, 7 for "garbage" and 1 for the closing
    // zero: 36.
    bad.write("CORVANE-PREPARED-REPORT\n\x00\x00\x00\x01garbage", 36);
    bad.close();
    log.clear();
    log.fileAnswers << bad.fileName();
    Key(w2, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(log.shown.size(), 1);
    EXPECT_TRUE(log.shown[0].text.contains(QStringLiteral("bad.crp")));
    // A failed load must leave the report already shown untouched.
    EXPECT_EQ(w2.Report().PageCount(), r.PageCount());
    log.clear();
}

TEST(ReportPreview, PageSetupPreparesAgainOnTheNewPaper) {
    Fixture f(Dir(QStringLiteral("setup")));
    const PreparedReport r = f.report.Prepare();
    PreviewOptions opt;
    int prepared = 0;
    // Stands in for the program that owns the data: the window calls it with the new page setup
    // and shows what it returns. The lambda refers to f and prepared, which are declared before
    // the window and so outlive it.
    opt.prepare = [&](const PageSetup &s) {
        ++prepared;
        return f.report.Prepare(&s);
    };
    PreviewWindow w(r, opt);
    Show(w);
    bool seen = false;
    // The dialog is modal and runs its own event loop, so the key press below does not return
    // until it closes. The timer has to be queued beforehand; it fires inside that loop, changes
    // the settings and confirms them.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<PageSetupDialog *>(QApplication::activeModalWidget());
        // If no dialog came up, seen stays false and the check after the key press fails.
        if (!d) return;
        seen = true;
        EXPECT_EQ(d->CMB_carta->currentText(), QStringLiteral("A4"));
        QTest::mouseClick(d->RAD_orizzontale, Qt::LeftButton);
        d->SPN_sx->setValue(20);
        QTest::keyClick(d, Qt::Key_Return);
    });
    Key(w, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(seen);
    // One confirmation must prepare the report once, not once for every changed field.
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(w.Report().landscape);
    EXPECT_GT(w.Report().paper.width(), w.Report().paper.height());
    EXPECT_GT(w.Report().PageCount(), r.PageCount());  // less room for the rows
    EXPECT_DOUBLE_EQ(w.Report().margins.left(), 20);
    // the name's text moved with the left margin
    const int p = PageOf(w.Report(), QStringLiteral("Driver 001"));
    for (const PageItem &it : w.Report().pages[size_t(p)].items)
        if (it.text == QStringLiteral("Driver 001")) EXPECT_DOUBLE_EQ(it.rect.left(), 20);

    // without the data the items move on the new paper
    PreparedReport moved = r;
    // Shift moves items by the change in the margins, in the order left, top, right, bottom. Left
    // goes from 10 to 15 and top from 10 to 12, so items move by 5 and 2. The rows are not divided
    // into pages again, and the page count stays.
    moved.Shift({QSizeF(297, 210), true, QMarginsF(15, 12, 10, 10)});
    EXPECT_EQ(moved.PageCount(), r.PageCount());
    EXPECT_DOUBLE_EQ(moved.pages[0].items[0].rect.left(), r.pages[0].items[0].rect.left() + 5);
    EXPECT_DOUBLE_EQ(moved.pages[0].items[0].rect.top(), r.pages[0].items[0].rect.top() + 2);
}

TEST(ReportPreview, ScreenshotsInBothLanguages) {
    Fixture f(Dir(QStringLiteral("shots")));
    const PreparedReport r = f.report.Prepare();
    // Pictures are saved only when this variable names a folder. Without it the windows are still
    // opened and checked in both languages and sizes.
    const QString out = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    for (int lang : {kItaliano, kEnglish}) {
        Lang().SetActive(lang);
        for (const QSize s : {QSize(1024, 657), QSize(1280, 800)}) {
            PreviewWindow w(r, {});
            Show(w, s);
            w.ShowPage(1);
            QApplication::processEvents();
            EXPECT_EQ(w.CurrentPage(), 1);
            if (!out.isEmpty()) w.grab().save(QStringLiteral("%1/preview_%2_%3.png").arg(out, lang == kItaliano ? QStringLiteral("it") : QStringLiteral("en")).arg(s.width()));
        }
    }
    // SetActive has no scope of its own, so Italian is put back by hand for the tests that expect
    // it.
    Lang().SetActive(kItaliano);
}

// A full disk: the export folder on a small tmpfs, in a mount namespace of the test's own (the
// test runs itself again under unshare). The message says the disk is full; an earlier file of
// that name stays as it was.
TEST(ReportPreview, ExportOnAFullDiskSaysSo) {
    // The variable tells the two runs apart. Without it this process only starts the second run
    // and judges its output; with it the export is really tried. It also keeps the second run from
    // starting a third.
    if (qEnvironmentVariableIsEmpty("CORVANE_EXPORT_TMPFS")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_EXPORT_TMPFS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        // Root needs only a new mount namespace. Another user also needs -r, which maps the user
        // to root in a new user namespace and so permits the mount.
        QStringList args = getuid() == 0 ? QStringList{QStringLiteral("-m")} : QStringList{QStringLiteral("-r"), QStringLiteral("-m")};
        // Private propagation keeps the mount from showing outside the new namespace. The filter
        // limits the second run to this one test.
        args << QStringLiteral("--propagation") << QStringLiteral("private") << QCoreApplication::applicationFilePath()
             << QStringLiteral("--gtest_filter=ReportPreview.ExportOnAFullDiskSaysSo");
        p.start(QStringLiteral("unshare"), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        // This must stay the same text as the skip message after the mount below; it turns a skip
        // in the second run into a skip here.
        if (out.contains(QLatin1String("no tmpfs mount here"))) GTEST_SKIP() << "no mount namespace here";
        // The output is searched for the passed line, because a run that skipped or matched no
        // test would not print it.
        ASSERT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    const QString dir = Dir(QStringLiteral("fulldisk"));
    Fixture f(dir);
    const PreparedReport r = f.report.Prepare();
    const QString pieno = dir + QStringLiteral("/pieno");
    QDir().mkpath(pieno);
    // 16 KB hold the short earlier file but not the exported PDF, so the write runs out of room
    // partway.
    if (mount("tmpfs", QFile::encodeName(pieno).constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs mount here";
    const QString file = pieno + QStringLiteral("/lista.pdf");
    {
        // The block closes the file, so its content is in place before the export tries to replace
        // it.
        QFile prima(file);
        ASSERT_TRUE(prima.open(QIODevice::WriteOnly));
        prima.write("earlier");
    }
    PreviewWindow w(r, {});
    Show(w);
    auto &log = test::messages();
    for (const auto &[lingua, motivo] : {std::pair{kItaliano, QStringLiteral("Impossibile scrivere il file PDF\n%1\ndisco pieno.")},
                                         std::pair{kEnglish, QStringLiteral("The PDF file could not be written\n%1\nthe disk is full.")}}) {
        const test::InLanguage l(lingua);
        log.clear();
        log.fileAnswers << file;
        Key(w, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(log.shown.size(), 1);
        EXPECT_EQ(log.shown[0].text, motivo.arg(file));
        // The old content is read back after each failure. An export that emptied the target
        // before writing the new one would fail here.
        QFile dopo(file);
        ASSERT_TRUE(dopo.open(QIODevice::ReadOnly));
        EXPECT_EQ(dopo.readAll(), QByteArray("earlier"));
    }
    log.clear();
    // Reached only when no ASSERT has returned early; otherwise the mount goes away with the
    // namespace when the process ends.
    umount(QFile::encodeName(pieno).constData());
}
