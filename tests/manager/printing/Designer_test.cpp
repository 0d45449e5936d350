// The preview of a ranking print and the report designer opened by "Personalizza", on the
// shipped template and a meeting's stored ranking, driven with real mouse and key events.
#include "manager/core/db/DataB.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPreview.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

namespace {

// Follows a ranking print through the preview window and the report designer, and judges the
// result by the files that come out. Handlers installed before a print or an edit receive the
// window or dialog and drive it with key and mouse events, while the test body waits for the call
// to return. The helpers turn a PDF into words with positions and compare page images, so a change
// made in the designer can be measured on paper. The fixture fills a ranking of 45 drivers that
// runs over several pages. Flags and lists captured by the handlers carry their findings back to
// the test body.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// Words of a PDF with their boxes (points from the page's top left corner).
QList<Word> Words(const QString &pdf) {
    bool ok = false;
    const QString html = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &ok);
    QList<Word> out;
    if (!ok) return out;
    static const QRegularExpression w(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QStringList pages = html.split(QStringLiteral("<page "));
    // The piece before the first "<page " is the preamble, so the pages start at index 1 and are
    // stored counting from 0.
    for (int p = 1; p < pages.size(); ++p)
        for (auto it = w.globalMatch(pages[p]); it.hasNext();) {
            const auto m = it.next();
            out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble(), p - 1});
        }
    return out;
}

// Looks for an exact, whole word in the order the tool lists them. A title of several words is
// therefore found by its first one, "Gran".
std::optional<Word> FirstWord(const QList<Word> &words, const QString &text) {
    for (const Word &w : words)
        if (w.text == text) return w;
    return std::nullopt;
}

// Mean difference in grey level per pixel, from 0 for equal images to 255. Two pixels that differ
// by 10 and 0 give 5. The second image is stretched to the size of the first, so images of
// different resolution can be compared. The first must not be null, since its area is the divisor.
double Difference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(x.size());
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        // Each row is fetched on its own because image rows may be padded beyond their width.
        const uchar *p = x.constScanLine(r), *q = y.constScanLine(r);
        for (int c = 0; c < x.width(); ++c) sum += std::abs(int(p[c]) - int(q[c]));
    }
    return sum / (x.width() * x.height());
}

// Waits until the window is exposed and then activates it, since the shortcuts and clicks that
// follow need a window that is shown and can hold the focus. A failed wait ends this helper but
// not its caller.
void Show(QWidget &w) {
    w.resize(1024, 657);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QApplication::processEvents();
}

}  // namespace

class DesignerPrintTest : public test::PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        s_impo.titolo = QStringLiteral("Gran Premio Corvane");
        s_impo.titolo2 = QStringLiteral("Round 3");
        LongRanking();
        // PrintPdf expects an empty message list, so whatever the preparation left there is
        // cleared.
        messages().clear();
    }
    void TearDown() override {
        // The handler captures locals of the finished test, so it is removed before the base class
        // takes down the form.
        report::SetPreviewWindowHandler(nullptr);
        PrintFixture::TearDown();
    }
    // Prints the heat ranking to a PDF and returns its path. It checks the whole message list, so
    // a message left by an earlier step also fails here.
    QString PrintPdf(const QString &name) {
        form->StampaClassBatt(Pdf(name));
        EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
        return out + QLatin1Char('/') + name;
    }
};

TEST_F(DesignerPrintTest, RankingPreviewExportsFindsOutlinesSavesAndLoads) {
    const QString printed = PrintPdf(QStringLiteral("print.pdf"));
    const QString printedText = Text(printed);
    const int pages = test::pdfPages(printed);
    ASSERT_GE(pages, 3);
    // Sets up a print target named "Ufficio" and keeps the path where its output lands. The print
    // options further down address it as "sys_Ufficio".
    const QString paper = Printer(QStringLiteral("Ufficio"), 1, 0);
    bool driven = false;
    report::SetPreviewWindowHandler([&](report::PreviewWindow &w) {
        // A failed ASSERT inside the handler leaves only the handler, and a window that never
        // opens runs nothing at all. The flag lets the test body notice the second case.
        driven = true;
        Show(w);
        auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            // Keys go to the widget that has the focus, as they would for a user, and to the
            // window itself if none has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key(k), m);
        };
        const report::PreparedReport &r = w.Report();
        ASSERT_EQ(r.PageCount(), pages);
        // the outline lists the pages
        ASSERT_EQ(w.TRV_struttura->topLevelItem(0)->childCount(), pages);
        EXPECT_EQ(w.TRV_struttura->topLevelItem(0)->child(pages - 1)->text(0), QStringLiteral("Pagina %1").arg(pages));
        // find: the page holding a driver's name
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(w.EDI_cerca, QStringLiteral("Pilota44"));
        QTest::keyClick(w.EDI_cerca, Qt::Key_Return);
        // With 45 drivers in the ranking, the 44th is on the last page, so the search must also
        // have turned the pages.
        EXPECT_EQ(w.CurrentPage(), pages - 1);
        EXPECT_TRUE(r.pages[size_t(pages - 1)].items[size_t(w.MatchItem())].text == QStringLiteral("Pilota44"));
        // Saves a picture only when the environment variable names a directory; the test result
        // does not depend on it.
        if (const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOTS"); !shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/preview_ranking_find.png"));
        // exports
        messages().fileAnswers << out + QStringLiteral("/prev.pdf") << out + QStringLiteral("/prev.html") << out + QStringLiteral("/prev.png")
                               << out + QStringLiteral("/prev.crp");
        key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        key(Qt::Key_S, Qt::ControlModifier);
        key(Qt::Key_E, Qt::ControlModifier);  // quick export to the print's PDF file
        key(Qt::Key_P, Qt::ControlModifier);  // print on the print's printer
        EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
        // a prepared report saved and loaded shows the same pages
        report::PreviewWindow again(report::PreparedReport{}, {});
        Show(again);
        messages().fileAnswers << out + QStringLiteral("/prev.crp");
        QTest::keyClick(&again, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(again.Report().PageCount(), pages);
        for (int p = 0; p < pages; ++p) EXPECT_EQ(again.Report().PageTexts(p), r.PageTexts(p));
        QFile html(out + QStringLiteral("/prev.html"));
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        const QString h = QString::fromUtf8(html.readAll());
        for (int p = 0; p < pages; ++p)
            for (const QString &t : r.PageTexts(p)) EXPECT_TRUE(h.contains(t.toHtmlEscaped())) << t.toStdString();
        again.close();
        // The second window had been active, so the first is brought back before it gets the
        // Escape key.
        w.activateWindow();
        QApplication::processEvents();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(test::waitFor([&] { return !w.isVisible(); }));
    });
    TFormStampe::TPrintOptions o;
    o.anteprima = true;
    o.filePDF = out + QStringLiteral("/quick.pdf");
    o.stampante = QStringLiteral("sys_Ufficio");
    o.copie = 1;
    form->StampaClassBatt(o);
    ASSERT_TRUE(driven);
    // every output holds the print's texts
    EXPECT_EQ(Text(out + QStringLiteral("/prev.pdf")), printedText);
    EXPECT_EQ(Text(out + QStringLiteral("/quick.pdf")), printedText);
    EXPECT_EQ(Text(paper), printedText);
    EXPECT_TRUE(printedText.contains(QStringLiteral("Gran Premio Corvane")));
    EXPECT_TRUE(printedText.contains(QRegularExpression(QStringLiteral("Pilota45\\s+Nome"))));
    bool ok = false;
    // Draws the directly printed PDF at 150 dpi as the reference for the exported page images.
    // pdftoppm pads its page numbers with zeros, so sorting by name keeps the pages in order.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), printed, out + QStringLiteral("/ref")}, &ok);
    ASSERT_TRUE(ok);
    const QStringList refs = QDir(out).entryList({QStringLiteral("ref*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(refs.size(), pages);
    for (int p = 0; p < pages; ++p) {
        const QImage png(out + QStringLiteral("/prev_%1.png").arg(p + 1));
        ASSERT_FALSE(png.isNull());
        const double same = Difference(png, QImage(out + QLatin1Char('/') + refs[p]));
        EXPECT_LT(same, 8.0);
        for (int q = 0; q < pages; ++q)
            if (q != p) EXPECT_LT(same, Difference(png, QImage(out + QLatin1Char('/') + refs[q]))) << p << " " << q;
    }
}

TEST_F(DesignerPrintTest, DesignerMovesTheTitleChangesItsSizeAddsAFieldAndThePrintShowsIt) {
    const QList<Word> before = Words(PrintPdf(QStringLiteral("before.pdf")));
    const auto titleBefore = FirstWord(before, QStringLiteral("Gran"));
    ASSERT_TRUE(titleBefore);
    // No nation is printed yet, so each "ITA" counted after the edit comes from the field added
    // here.
    EXPECT_FALSE(FirstWord(before, QStringLiteral("ITA")));
    bool driven = false;
    SetGestoreModale([&](QDialog &dlg) {
        auto *d = qobject_cast<report::ReportDesigner *>(&dlg);
        // Another kind of dialog is dismissed, which leaves the flag unset and fails the test
        // after the call.
        if (!d) return int(QDialog::Rejected);
        driven = true;
        Show(*d);
        // the print's datasets and their fields, the print's and the common variables
        QTreeWidget *t = d->TRV_campi;
        EXPECT_FALSE(t->findItems(QStringLiteral("classBatt"), Qt::MatchExactly).isEmpty());
        EXPECT_FALSE(t->findItems(QStringLiteral("classProva"), Qt::MatchExactly).isEmpty());
        EXPECT_FALSE(t->findItems(QStringLiteral("soloProva"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        EXPECT_FALSE(t->findItems(QStringLiteral("titolo1"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        QTreeWidgetItem *batt = t->findItems(QStringLiteral("classBatt"), Qt::MatchExactly).value(0);
        QTreeWidgetItem *naz = nullptr;
        for (int i = 0; batt && i < batt->childCount(); ++i)
            if (batt->child(i)->text(0) == QStringLiteral("naz")) naz = batt->child(i);
        // The handler returns a value, so ASSERT cannot be used directly in it. Each needed object
        // is checked with EXPECT and followed by an early return.
        EXPECT_TRUE(naz) << "the ranking query's columns";
        if (!naz) return int(QDialog::Rejected);

        // drag the title 10 mm down
        report::XmlNode *title = nullptr;
        // Finds the title by its content, through all bands, so the test does not depend on its
        // place in the template.
        for (const auto &b : d->Document().Bands())
            for (report::XmlNode *o : b.node->Elements())
                if (o->InnerText() == QStringLiteral("[titolo1]")) title = o;
        EXPECT_TRUE(title);
        if (!title) return int(QDialog::Rejected);
        auto *canvas = reinterpret_cast<QWidget *>(d->Canvas());
        const QRectF r = d->Canvas()->ObjectRect(title);
        const QPoint from(int(r.x() + 20), int(r.center().y()));
        // The point has to lie in the visible part of the page before the mouse is pressed there.
        d->SCR_pagina->ensureVisible(from.x(), from.y(), 50, 150);
        // The canvas scale is in pixels per millimetre: at a scale of 4, the 10 mm would be 40
        // pixels.
        const int dy = int(std::lround(10 * d->Canvas()->Scale()));
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + QPoint(0, dy / 2));
        // Both moves are measured from the same start, so the title must end at the full distance
        // and not at the sum of the two.
        QTest::mouseMove(canvas, from + QPoint(0, dy));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(0, dy));
        EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("10"));
        // its font size in the property panel
        auto *size = d->PAN_proprieta->findChild<QDoubleSpinBox *>(QStringLiteral("PRP_size"));
        EXPECT_TRUE(size);
        if (!size) return int(QDialog::Rejected);
        QTest::mouseClick(size, Qt::LeftButton);
        // Selects the old value so that the typed digits replace it, and Return then commits the
        // new one.
        QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(size, QStringLiteral("18"));
        QTest::keyClick(size, Qt::Key_Return);
        EXPECT_EQ(title->Attr(QStringLiteral("size")), QStringLiteral("18"));
        // a field of the results: the driver's nation, beside the notes
        t->scrollToItem(naz);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(naz).center());
        report::XmlNode *field = d->Selected();
        EXPECT_TRUE(field && field->InnerText() == QStringLiteral("[classBatt.\"naz\"]"));
        if (!field) return int(QDialog::Rejected);
        // Only as a child of the classBatt data band is the field repeated for each driver; in a
        // page heading it would not be.
        EXPECT_EQ(field->parent->Attr(QStringLiteral("dataset")), QStringLiteral("classBatt"));
        // at the right end of the row, where the notes leave room: place and width in the panel
        auto type = [&](const char *name, const QString &v) {
            auto *s = d->PAN_proprieta->findChild<QDoubleSpinBox *>(QLatin1String(name));
            ASSERT_TRUE(s) << name;
            QTest::mouseClick(s, Qt::LeftButton);
            QTest::keyClick(s, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(s, v);
            QTest::keyClick(s, Qt::Key_Return);
        };
        // 176 plus a width of 14 reaches 190, the right end of the row.
        type("PRP_x", QStringLiteral("176"));
        type("PRP_w", QStringLiteral("14"));
        EXPECT_EQ(field->Attr(QStringLiteral("x")), QStringLiteral("176"));
        EXPECT_EQ(field->Attr(QStringLiteral("w")), QStringLiteral("14"));
        d->Canvas()->setFocus();
        QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
        // Saving must clear the modified state, otherwise closing the dialog could still concern
        // unsaved work.
        EXPECT_FALSE(d->Modificato());
        return int(QDialog::Accepted);
    });
    form->Action_ReportEditExecute(3);
    ASSERT_TRUE(driven);
    EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");

    const QList<Word> after = Words(PrintPdf(QStringLiteral("after.pdf")));
    const auto titleAfter = FirstWord(after, QStringLiteral("Gran"));
    ASSERT_TRUE(titleAfter);
    constexpr double kPt = 72 / 25.4;
    // the top of the title's line moved 10 mm; its glyphs grew with the size (14 -> 18 pt)
    const double topBefore = titleBefore->yMin, topAfter = titleAfter->yMin;
    // 10 mm are 10 * 72 / 25.4 = 28.35 points, with 2 points allowed for the change in glyph
    // height.
    EXPECT_NEAR(topAfter - topBefore, 10 * kPt, 2.0);
    // The word box should grow by 18 / 14 = 1.286.
    EXPECT_NEAR((titleAfter->yMax - titleAfter->yMin) / (titleBefore->yMax - titleBefore->yMin), 18.0 / 14.0, 0.08);
    // The drag was purely vertical, so the left edge stays where it was.
    EXPECT_NEAR(titleAfter->xMin, titleBefore->xMin, 0.5);
    // the new field: the nation on every driver's row, at its place
    int ita = 0;
    for (const Word &w : after)
        if (w.text == QStringLiteral("ITA")) {
            ++ita;
            // The expected edge is the left margin of 10 mm, the field's x of 176 and an inset of
            // 0.5, together 186.5 mm or about 528.7 points.
            EXPECT_NEAR(w.xMin, (10 + 176 + 0.5) * kPt, 1.5);
        }
    // One nation for each of the 45 drivers, which also shows that the field is repeated on all
    // pages.
    EXPECT_EQ(ita, 45);
    EXPECT_TRUE(Text(out + QStringLiteral("/after.pdf")).contains(QRegularExpression(QStringLiteral("Pilota01\\s+Nome"))));
}

TEST_F(DesignerPrintTest, UnchangedOpenAndSavePrintsTheSameAndThePreviewShowsThePrintsData) {
    // This print also provides the data that the designer's preview shows later.
    const QString textBefore = Text(PrintPdf(QStringLiteral("before.pdf")));
    QStringList previewed;
    report::SetPreviewHandler([&](const report::PreparedReport &r) { previewed = test::PageTexts(r); });
    SetGestoreModale([&](QDialog &dlg) {
        auto *d = qobject_cast<report::ReportDesigner *>(&dlg);
        if (!d) return int(QDialog::Rejected);
        Show(*d);
        auto *canvas = reinterpret_cast<QWidget *>(d->Canvas());
        canvas->setFocus();
        // preview: the template on the last print's ranking
        QTest::keyClick(canvas, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
        return int(QDialog::Accepted);
    });
    form->Action_ReportEditExecute(3);
    // The entries must match a whole text item, so the names come from real ranking rows and not
    // from field names in the template.
    EXPECT_TRUE(previewed.contains(QStringLiteral("Pilota45")));
    EXPECT_TRUE(previewed.contains(QStringLiteral("Nome")));
    EXPECT_TRUE(previewed.contains(QStringLiteral("Gran Premio Corvane")));
    EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
    QFile f(Docs() + QStringLiteral("RClassBat.fr3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file is compared with the shipped template after a pass through the same reader
    // and writer. Differences in layout between the raw file and the written XML therefore do not
    // count, but a changed element or attribute does.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), report::TemplateDocument(QString::fromUtf8([] {
                                                   QFile s(QStringLiteral(":/templates/RClassBat.fr3"));
                                                   return s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray();
                                               }()))
                                                   .ToXml());
    EXPECT_EQ(Text(PrintPdf(QStringLiteral("after.pdf"))), textBefore);
}

// The designer's preview before any print of its template shows nothing of another print and
// says that there is no print yet.
TEST_F(DesignerPrintTest, PreviewBeforeAnyPrintSaysSo) {
    // Stands for a value that another print left in the form. The preview must neither show it
    // nor, as the last lines check, overwrite it.
    form->categoria = QStringLiteral("Buggy");  // left by a print of another template
    QStringList testi;
    QString stato;
    report::SetPreviewWindowHandler([&](report::PreviewWindow &w) {
        testi = test::PageTexts(w.Report());
        stato = w.Status();
    });
    SetGestoreModale([&](QDialog &dlg) {
        auto *d = qobject_cast<report::ReportDesigner *>(&dlg);
        if (!d) return int(QDialog::Rejected);
        Show(*d);
        auto *canvas = reinterpret_cast<QWidget *>(d->Canvas());
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_P, Qt::ControlModifier);
        return int(QDialog::Rejected);
    });
    // Opens a different template from the other tests, which use 3, and nothing has been printed
    // with it in this test.
    form->Action_ReportEditExecute(2);
    // The page still has its fixed content, so the search for "Buggy" below runs on real text and
    // not on an empty list.
    ASSERT_FALSE(testi.isEmpty());
    EXPECT_FALSE(testi.join(QLatin1Char('|')).contains(QLatin1String("Buggy"))) << testi.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stato, QStringLiteral("Nessuna stampa finora con questo layout: l'anteprima lo mostra senza dati."));
    EXPECT_EQ(form->categoria, QStringLiteral("Buggy"));
    EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
}

// The mark of a corrected run has its legend on every page, in the meeting's language; heat
// and practice rankings of one category print under names of their own.
TEST_F(DesignerPrintTest, CorrectedRunMarkHasItsLegendAndPracticeItsOwnName) {
    // One corrected run is enough: the mark belongs to a single driver, but the legend is expected
    // on all pages.
    Exec(QStringLiteral("UPDATE classProva SET flCorr = 1 WHERE nomeid = 101 AND prova = 2"));
    for (const auto &[lingua, legenda] : {std::pair{kItaliano, "* manche con correzione di giri o tempo"},
                                          std::pair{kEnglish, "* run with a lap or time correction"}}) {
        SCOPED_TRACE(legenda);
        // Lives for one turn of the loop, so the print below is made in the language under test.
        const test::InLanguage l(lingua);
        const QString pdf = PrintPdf(QStringLiteral("legenda.pdf"));
        const int pagine = test::pdfPages(pdf);
        ASSERT_GE(pagine, 2);
        const QString testo = Text(pdf);
        // Counting the legend against the number of pages catches both a page without it and a
        // page that repeats it. At least two pages are required above, so that the count says
        // something about following pages.
        EXPECT_EQ(testo.count(QString::fromUtf8(legenda)), pagine) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral(" *"))) << testo.toStdString();
    }
    EXPECT_EQ(form->FRX_classBat.report.name, QStringLiteral("Buggy CLASS R3"));
    Exec(QStringLiteral("UPDATE classif SET finale = 2"));
    // The stored rows and the form's selection must both say 2, or the print would look for rows
    // that are not there.
    form->classFinale = 2;
    PrintPdf(QStringLiteral("libere.pdf"));
    // The name differs from the heat ranking's by "PRACTICE", so the two rankings of one category
    // do not share a name.
    EXPECT_EQ(form->FRX_classBat.report.name, QStringLiteral("Buggy PRACTICE CLASS R3"));
}
