// The heats and practice ranking window on a real race database, offscreen.
#include "manager/rankings/forms/FormClassifica.h"
#include "manager/rankings/forms/FormSceltaClass.h"
#include "manager/rankings/forms/FormClassFin.h"
#include "manager/rankings/forms/Agganci.h"
#include "tests/manager/rankings/RankFixture.h"
#include "tests/support/Acceleratori.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

// Drives the ranking window as a user would: set method, runs and valid runs in the combo boxes,
// choose a category, then look at the grid, the actions and the stored rows behind them. SetUp
// stores a small category with results, Open shows the window for heats (finale 0) or practice
// (finale 2), and Choose brings up the ranking. The combo boxes have to be set before Choose,
// since it ranks with the settings of that moment. Notices and file questions are answered from
// messages(), so a reply must be queued before the step that asks. The accelerator test at the end
// works without race data.
class FormClass : public RankFixture {
protected:
    // Both runs give the drivers 10, 9 and 8 laps in the same time, so the expected order is D0,
    // D1, D2 and the points per run are 25, 20 and 16.
    void SetUp() override {
        RankFixture::SetUp();
        cat = Cat("A");
        for (int i = 0; i < 3; ++i) d.push_back(Driver(QStringLiteral("D%1").arg(i), cat));
        Heat(1, 0, cat, d);
        for (int r = 1; r <= 2; ++r)
            for (int k = 0; k < 3; ++k) Result(1, r, 0, d[k], 10 - k, T(5, 0));
        SetPoints({25, 20, 16});
    }
    // The window is destroyed first, so that it no longer exists while the fixture takes itself
    // down.
    void TearDown() override {
        form.reset();
        RankFixture::TearDown();
    }
    void Open(int finale = 0) {
        form = std::make_unique<TFormClassifica>();
        // Set before show(), so that the window already knows its kind of ranking when it appears.
        form->finale = finale;
        form->show();
        // A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
    }
    // No popup is opened here, so the handler for its closing is called by hand after the index is
    // set. A category missing from the list gives index -1, which clears the selection.
    void Choose(int categ) {
        form->DBL_cat->setCurrentIndex(form->DBL_cat->findData(categ));
        form->DBL_catCloseUp();
    }
    // A grid position without an item reads as empty text instead of dereferencing null.
    QString Cell(int r, int c) {
        QTableWidgetItem *it = form->STG_class->item(r, c);
        return it ? it->text() : QString();
    }
    std::unique_ptr<TFormClassifica> form;
    int cat = 0;
    // Drivers in their expected finishing order, so d[0] is the winner of both runs.
    std::vector<int> d;
};

TEST_F(FormClass, ShowsStoredOrComputesAndRecalculates) {
    Open();
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(true);
    // The list starts at one run, so index 1 means two runs; index 0 of the valid runs below means
    // one.
    form->CBX_nProve->setCurrentIndex(1);
    form->CBX_valide->setCurrentIndex(0);
    Choose(cat);
    ASSERT_EQ(form->STG_class->rowCount(), 3);
    EXPECT_EQ(Cell(0, 1), "D0");
    // One valid run out of two counts, hence 25 and not 50.
    EXPECT_EQ(Cell(0, 3), "25");
    EXPECT_TRUE(form->ACT_stampa->isEnabled());
    EXPECT_TRUE(form->ACT_finali->isEnabled());
    // the CSV export: every row of the grid, then the closing notice
    ASSERT_TRUE(form->ACT_esporta->isEnabled());
    // Drops earlier notices, so that the comparison after the export sees its closing notice
    // alone.
    messages().clear();
    // The answer carries no extension, yet the file is read back as classifica.csv.
    messages().fileAnswers << tempDir() + "/classifica";
    form->ACT_esporta->trigger();
    QFile csv(tempDir() + "/classifica.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList righe = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // One heading line plus three drivers, which is why the winner is at index 1.
    ASSERT_EQ(righe.size(), 4);
    EXPECT_TRUE(righe[1].startsWith("1,D0,")) << righe[1].toStdString();
    EXPECT_TRUE(righe[3].startsWith("3,D2,")) << righe[3].toStdString();
    EXPECT_TRUE(righe[1].split(',').contains("25")) << righe[1].toStdString();
    EXPECT_EQ(messages().texts(), QStringList{dataB->Testo("FineOpe")});
    // a later result does not change the stored ranking shown; Ricalcola does
    S().Execute("UPDATE gara SET giriCC = 20 WHERE nomeid = :P", {{"P", d[2]}});
    // Method, runs and category are unchanged, so the stored ranking is found and shown again
    // although D2 now has 20 corrected laps.
    Choose(cat);
    EXPECT_EQ(Cell(0, 1), "D0");
    // The new calculation reads giriCC, the only column changed, and D2 moves from last to first.
    form->BUT_classifica->click();
    EXPECT_EQ(Cell(0, 1), "D2");
}

TEST_F(FormClass, EnablingTableAndChoices) {
    Open();
    form->CBX_classifica->setCurrentIndex(8);
    form->CBX_classificaChange(true);
    EXPECT_TRUE(form->CBX_giriCons->isEnabled());
    EXPECT_EQ(form->CBX_giriCons->currentIndex(), 0);
    EXPECT_FALSE(form->CBX_valide->isEnabled());
    // Index -1 leaves the disabled box blank, so it shows no number of valid runs for a method
    // that does not use it.
    EXPECT_EQ(form->CBX_valide->currentIndex(), -1);
    // "All" turns into "9 manche" for method 0
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(true);
    form->CBX_nProve->setCurrentIndex(9);
    // The handler is called explicitly after the index is set; it is what moves the choice from 9
    // to 8.
    form->CBX_nProveChange();
    EXPECT_EQ(form->CBX_nProve->currentIndex(), 8);
    EXPECT_TRUE(form->ACT_penalty->isEnabled());
    // method 2 at "5 manche": 3 valid runs
    form->CBX_classifica->setCurrentIndex(2);
    form->CBX_classificaChange(true);
    form->CBX_nProve->setCurrentIndex(4);
    form->CBX_nProveChange();
    EXPECT_EQ(form->CBX_valide->currentIndex(), 2);
    // The setting keeps the list index and not the number of runs: "5 manche" is stored as 4.
    EXPECT_EQ(dataB->LeggiImpo("classNProve", ""), "4");
}

TEST_F(FormClass, FewerRunsThanValidAskedAndNoLeavesGridEmpty) {
    Open();
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(false);
    // Index 2 is three runs and index 3 below is four valid ones, so more valid runs are asked for
    // than there are runs.
    form->CBX_nProve->setCurrentIndex(2);
    form->CBX_valide->setCurrentIndex(3);
    messages().clear();
    // Queued before Choose, because the question comes up while the category is being handled.
    messages().answers = {mrNo};
    Choose(cat);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith("n. di prove utilizzate minore delle prove valide."));
    // An empty grid still has one blank row, so a row count of 1 does not mean that a driver is
    // listed.
    EXPECT_EQ(form->STG_class->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), "");
}

TEST_F(FormClass, CorrectedRowsOrangeAndAllCategories) {
    // Only the correction text is written, and giriCC stays as it was. D1 therefore keeps second
    // place and is found in row 1.
    S().Execute("UPDATE gara SET corrGiri = '+1' WHERE nomeid = :P AND prova = 2", {{"P", d[1]}});
    Open();
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(false);
    // Two runs have to be counted here, since the correction belongs to run 2.
    form->CBX_nProve->setCurrentIndex(1);
    form->CBX_valide->setCurrentIndex(0);
    Choose(cat);
    ASSERT_EQ(form->STG_class->rowCount(), 3);
    EXPECT_EQ(form->STG_class->item(1, 0)->background().color(), QColor(255, 128, 0));
    EXPECT_NE(form->STG_class->item(0, 0)->background().color(), QColor(255, 128, 0));
    // "-ALL-": shown and printable, but no builders or publishing
    Choose(0);
    EXPECT_EQ(form->STG_class->rowCount(), 3);
    EXPECT_TRUE(form->ACT_stampa->isEnabled());
    EXPECT_FALSE(form->ACT_finali->isEnabled());
    EXPECT_FALSE(form->ACT_pubblica->isEnabled());
    EXPECT_FALSE(form->ACT_superpole->isEnabled());
}

TEST_F(FormClass, UnreadableSettingsGiveFirstItem) {
    // Three kinds of bad value: not a number, past the end of the list, and negative. They are
    // written before Open, so the window meets them when it fills its boxes.
    dataB->ScriviImpo("classTipo", "abc");
    dataB->ScriviImpo("classNProve", "77");
    dataB->ScriviImpo("classNValide", "-2");
    Open();
    EXPECT_EQ(form->CBX_classifica->currentIndex(), 0);
    EXPECT_EQ(form->CBX_nProve->currentIndex(), 0);
    EXPECT_EQ(form->CBX_valide->currentIndex(), 0);
}

TEST_F(FormClass, PracticeTreeAndGroups) {
    std::vector<int> p;
    // With 23 drivers, groups of ten leave a short last group of three, so the handling of the
    // remainder is covered too.
    for (int i = 0; i < 23; ++i) p.push_back(Driver(QStringLiteral("P%1").arg(i), cat));
    Heat(7, 2, cat, p);
    for (int k = 0; k < 23; ++k) {
        Result(7, 1, 2, p[k], 30 - k, T(5, 0));
        Result(7, 2, 2, p[k], 30 - k, T(5, 0));
    }
    Open(2);
    form->resize(1000, 900);
    form->CBX_classifica->setCurrentIndex(3);
    form->CBX_classificaChange(false);
    form->CBX_nProve->setCurrentIndex(1);
    Choose(cat);
    ASSERT_EQ(form->STG_class->rowCount(), 23);
    // the last ticked run of a category stays ticked
    QTreeWidgetItem *nodo = form->TRV_batt->topLevelItem(0);
    ASSERT_TRUE(nodo);
    ASSERT_EQ(nodo->childCount(), 2);
    // Unticking a run clears flClass on its rows in gara, one for each of the 23 drivers.
    nodo->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara WHERE finale = 2 AND prova = 1 AND flClass = 0"), 23);
    nodo->child(1)->setCheckState(0, Qt::Unchecked);
    // The box springs back, and the query below shows that no row of run 2 was touched either.
    EXPECT_EQ(nodo->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara WHERE finale = 2 AND prova = 2 AND flClass = 0"), 0);
    // Both runs are ticked again and the category chosen anew, so the group steps start from a
    // full ranking.
    nodo->child(0)->setCheckState(0, Qt::Checked);
    Choose(cat);
    // groups: press on the heading, drag to row 10
    QWidget *testa = form->STG_class->horizontalHeader()->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), testa->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(testa, &press);
    ASSERT_TRUE(form->ModoGruppi());
    form->TrascinaA(10);
    // Dragging to 10 sets the group size, which is repeated down the grid: 10 + 10 + 3 = 23.
    EXPECT_EQ(form->Gruppi(), (std::vector<int>{10, 10, 3}));
    // the group column has no heading of its own, and its sizes stand at 90 degrees
    EXPECT_EQ(form->STG_class->model()->headerData(1, Qt::Horizontal).toString(), QString());
    // The group column is inserted at index 1, so the surname moves from 1 to 2 for as long as
    // group mode lasts.
    EXPECT_EQ(form->STG_class->model()->headerData(2, Qt::Horizontal).toString(), "Cognome");
    {
        // Lets pending layout and paint events run before the cell is grabbed.
        QApplication::processEvents();
        const QRect cella = form->STG_class->visualRect(form->STG_class->model()->index(0, 1));
        const QImage img = form->STG_class->viewport()->grab(cella).toImage();
        // Grows into the box around all dark pixels of the cell. Two digits side by side are
        // normally wider than high, so a box higher than wide shows that the text is turned.
        QRect inchiostro;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 80) inchiostro |= QRect(x, y, 1, 1);
        ASSERT_FALSE(inchiostro.isEmpty());
        EXPECT_GT(inchiostro.height(), inchiostro.width()) << "\"10\" is not written vertically";
    }
    // a language switch leaves group mode with the headings in their places
    Lang().SetActive(kEnglish);
    // Leaving group mode takes the extra column away, so the surname is expected at index 1 again,
    // now with its English heading.
    EXPECT_FALSE(form->ModoGruppi());
    EXPECT_EQ(form->STG_class->model()->headerData(1, Qt::Horizontal).toString(), "Surname");
    EXPECT_EQ(form->STG_class->model()->headerData(2, Qt::Horizontal).toString(), "Name");
    Lang().SetActive(kItaliano);
    // The language switch ended group mode, so the ranking is chosen and the heading pressed again
    // before the next drag.
    Choose(cat);
    QApplication::sendEvent(testa, &press);
    form->TrascinaA(10);
    form->ClickRiga(10);
    // The click moves one border only: the first group gives a row to the second, and the third
    // keeps its size.
    EXPECT_EQ(form->Gruppi(), (std::vector<int>{9, 11, 3}));
    // Back to 10, 10, 3, so that the key starts from even groups.
    form->TrascinaA(10);
    form->TastoGruppi(Qt::Key_Up, true);
    // Here the first group loses a row, the second keeps its size and the last one takes up the
    // difference; the sum stays 23.
    EXPECT_EQ(form->Gruppi(), (std::vector<int>{9, 10, 4}));
    form->TastoGruppi(Qt::Key_Escape, false);
    EXPECT_TRUE(form->Gruppi().empty());
    EXPECT_FALSE(form->ModoGruppi());
    // the surname column drawn as before
    EXPECT_EQ(form->STG_class->itemDelegateForColumn(1), nullptr);
}

// "Crea Finali" / "Creazione Batterie" look as their action is and run it on a click.
TEST_F(FormClass, CreateButtonFollowsItsAction) {
    int finali = 0, batterie = 0;
    // The hooks are shared by the whole program, so the earlier ones are kept and put back at the
    // end. The replacements hold references to the local counters and must not outlive this test.
    const auto primaF = AgganciClassifica().AutoFinali;
    const auto primaB = AgganciClassifica().SceltaBatt;
    AgganciClassifica().AutoFinali = [&](int, int, int, int, int) { ++finali; };
    AgganciClassifica().SceltaBatt = [&](int &) {
        ++batterie;
        return -1;
    };
    Open();
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(false);
    form->CBX_nProve->setCurrentIndex(1);
    // No category has been chosen yet, so there is no ranking to build from.
    EXPECT_FALSE(form->BUT_crea->isEnabled());
    EXPECT_EQ(form->BUT_crea->text(), form->ACT_finali->text());
    Choose(0);  // "-ALL-": shown, nothing to build
    EXPECT_FALSE(form->ACT_finali->isEnabled());
    EXPECT_FALSE(form->BUT_crea->isEnabled());
    Choose(cat);
    ASSERT_TRUE(form->ACT_finali->isEnabled());
    EXPECT_TRUE(form->BUT_crea->isEnabled());
    // The command panel is shown and given its proper size so that the simulated click lands on a
    // visible button.
    form->PAN_comandi->show();
    form->PAN_comandi->adjustSize();
    QTest::mouseClick(form->BUT_crea, Qt::LeftButton);
    EXPECT_EQ(finali, 1);
    // practice: the heats builder's action
    form->hide();
    form->finale = 2;
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
    EXPECT_EQ(form->BUT_crea->text(), form->ACT_batterie->text());
    EXPECT_FALSE(form->BUT_crea->isEnabled());
    AgganciClassifica().AutoFinali = primaF;
    AgganciClassifica().SceltaBatt = primaB;
    // The button stayed disabled in practice and was not clicked, so the heats hook must not have
    // run.
    EXPECT_EQ(batterie, 0);
}

// A meeting whose set in use has no points: the start adds "Default" as the one set in use, and
// a practice ranked by free points gives each place Default's points, and only those.
TEST_F(FormClass, PracticeRankedAfterTheStartScoresByTheOneSetInUse) {
    SetPoints({});
    // The set is in use but has no rows of points, which is the state the start has to deal with.
    S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Club', true)");
    std::vector<int> p;
    for (int i = 0; i < 8; ++i) p.push_back(Driver(QStringLiteral("Q%1").arg(i), cat));
    Heat(5, 2, cat, p);
    // Laps fall from 20 to 13, so the ranking must come out in the order of p.
    for (int k = 0; k < 8; ++k) Result(5, 1, 2, p[k], 20 - k, T(5, 0));
    // the program starts again on this database
    calc.reset();
    dm.reset();
    dataB.reset();
    ASSERT_TRUE(Start());
    dm = std::make_unique<TDM_class>(S());
    const db::Result inUso = S().Execute("SELECT descriz FROM impostaPuntiT WHERE inUso");
    ASSERT_EQ(inUso.rows.size(), 1u);
    EXPECT_EQ(inUso.rows[0][0].toString(), "Default");
    Open(2);
    form->CBX_classifica->setCurrentIndex(0);  // free points
    form->CBX_classificaChange(false);
    Choose(cat);
    QTest::mouseClick(form->BUT_classifica, Qt::LeftButton, {}, form->BUT_classifica->rect().center());
    EXPECT_TRUE(form->PAN_punteggio->text().contains("Default")) << form->PAN_punteggio->text().toStdString();
    EXPECT_FALSE(form->PAN_punteggio->text().contains("Club")) << form->PAN_punteggio->text().toStdString();
    std::vector<int> ordine, punti;
    for (const auto &r : S().Execute("SELECT nomeid, punti FROM classif WHERE finale = 2 AND categ = :Pc AND tipo = 0 ORDER BY posiz",
                                     {{"Pc", cat}})
                             .rows) {
        ordine.push_back(r[0].toInt());
        punti.push_back(r[1].toInt());
    }
    EXPECT_EQ(ordine, p);
    // The winner gets 200, second place 198, and each later place one point less. Points from
    // another set mixed in would shift these values.
    EXPECT_EQ(punti, (std::vector<int>{200, 198, 197, 196, 195, 194, 193, 192}));
}

// The points set in use is written on a light cyan background.
TEST_F(FormClass, PointsSetOnLightCyan) {
    Open();
    form->CBX_classifica->setCurrentIndex(0);
    form->CBX_classificaChange(false);
    ASSERT_TRUE(form->PAN_punteggio->isVisible());
    // The panel is rendered to an image, so the colour is checked as it is painted.
    const QImage img = form->PAN_punteggio->grab().toImage();
    int ciano = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == QColor(0x80, 0xFF, 0xFF)) ++ciano;
    // Letters cover part of the panel and blend at their edges, so a minimum of exact matches is
    // asked for and not a full area.
    EXPECT_GT(ciano, 50) << form->PAN_punteggio->text().toStdString();
}

TEST_F(FormClass, RankingChoice) {
    TFormSceltaClass s;
    int fin = -1;
    s.impostaFinale = [&](int f) { fin = f; };
    // Scegli returns only after a choice, so the click is queued beforehand and runs once its
    // event loop is turning.
    QTimer::singleShot(0, &s, [&] { s.SPB_libere->click(); });
    EXPECT_EQ(s.Scegli(), 4);
    // The practice button also reports finale 2 through the callback, besides the returned 4.
    EXPECT_EQ(fin, 2);
    QTimer::singleShot(0, &s, [&] { s.SPB_finale->click(); });
    EXPECT_EQ(s.Scegli(), 5);
    QTimer::singleShot(0, &s, [&] { s.close(); });
    // Closing the window without a choice gives -1.
    EXPECT_EQ(s.Scegli(), -1);
}

}  // namespace

// Every accelerator of the two ranking windows (their command panels included) names one
// control, in both languages.
TEST(RankingAccelerators, UniqueInBothLanguages) {
    manager::TFormClassifica classifica;
    manager::TFormClassFin finale;
    // Loads the captions of the ranking window separately, so the test can fetch one that the
    // window is not showing at the moment.
    LangTable testi(QStringLiteral("TFormClassifica"));
    testi.AddFile(QStringLiteral(":/lang/FormClassifica.lang"));
    for (int lingua : {kItaliano, kEnglish}) {
        // The windows already exist at this point, so their captions have to change along with the
        // language.
        Lang().SetActive(lingua);
        // The duplicates are joined into one text, so a failure prints the clashing entries; an
        // empty text means there are none.
        EXPECT_EQ(test::AcceleratoriDoppi(&classifica).join(QStringLiteral(" | ")).toStdString(), "") << lingua;
        EXPECT_EQ(test::AcceleratoriDoppi(&finale).join(QStringLiteral(" | ")).toStdString(), "") << lingua;
        // only-run mode shows the other caption on the same button
        classifica.LAB_dopo->setText(testi.Text(QStringLiteral("classSolo")));
        EXPECT_EQ(test::AcceleratoriDoppi(&classifica).join(QStringLiteral(" | ")).toStdString(), "") << lingua;
    }
    // The active language is shared, so Italian is restored for the tests that follow.
    Lang().SetActive(kItaliano);
}
