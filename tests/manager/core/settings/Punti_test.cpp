// The points page of the settings dialog: sets, their points, the set in use.
#include "tests/manager/core/settings/SettingsFixture.h"
#include "tests/support/Clic.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PuntiTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Regionale', 0)");
        regionale = int(S().LastInsertId());
        S().Execute("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) VALUES (1, :i, 30, 40), (2, :i, 20, -1)",
                    {{"i", regionale}});
        Mostra();
        form->PGC_imposta->setCurrentWidget(form->PAG_punteggi);
        tipi = form->STG_tipiPunti;
        punti = form->STG_punti;
    }
    QString P(int r, int c) { return punti->item(r, c)->text(); }
    QString T(int r, int c) { return tipi->item(r, c)->text(); }
    int RigaDi(int id) {
        for (int r = 0; r < tipi->rowCount(); ++r)
            if (form->IdTipo(r) == id) return r;
        return -1;
    }
    QList<QList<int>> Stored(int id) {
        QList<QList<int>> l;
        for (const auto &r : S().Execute("SELECT idx, puntiBatt, puntiFin FROM impostaPunti WHERE idPunti = :i ORDER BY idx",
                                         {{"i", id}})
                                 .rows)
            l << QList<int>{r[0].toInt(), r[1].toInt(), r[2].toInt()};
        return l;
    }
    int regionale = 0;
    QTableWidget *tipi = nullptr, *punti = nullptr;
};

TEST_F(PuntiTest, ShowingListsTheSetsAndThePointsOfTheSelectedOne) {
    ASSERT_EQ(tipi->rowCount(), 2);
    EXPECT_EQ(T(0, 0), "*");
    EXPECT_EQ(T(0, 1), "Default");
    EXPECT_EQ(T(1, 0), " ");
    EXPECT_EQ(T(1, 1), "Regionale");
    EXPECT_TRUE(tipi->isColumnHidden(2));
    EXPECT_TRUE(tipi->item(0, 0)->font().bold());
    EXPECT_EQ(tipi->currentRow(), 0);
    EXPECT_GT(punti->rowCount(), 10);  // the default set
    EXPECT_EQ(P(0, 0), "1");
    EXPECT_FALSE(form->BUT_punti->isEnabled());
    tipi->setCurrentCell(1, 1);
    ASSERT_EQ(punti->rowCount(), 2);
    EXPECT_EQ(P(0, 1), "30");
    EXPECT_EQ(P(0, 2), "40");
    EXPECT_EQ(P(1, 2), "");  // -1: an empty cell
    EXPECT_EQ(punti->item(0, 1)->background().color(), QColor(228, 247, 248));
    EXPECT_EQ(punti->item(1, 1)->background().style(), Qt::NoBrush);
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(PuntiTest, RowsWithGapsStoreTheirRowNumbersAndReloadClosed) {
    form->ACT_addPunti->trigger();
    const int id = form->IdTipo(tipi->currentRow());
    ASSERT_GT(id, regionale);
    EXPECT_EQ(T(tipi->currentRow(), 1), "??");
    ASSERT_EQ(punti->rowCount(), 1);
    EXPECT_FALSE(form->BUT_punti->isEnabled());
    ASSERT_TRUE(Scrivi(punti, 0, 1, "25"));
    EXPECT_TRUE(form->BUT_punti->isEnabled());
    ASSERT_TRUE(Scrivi(punti, 0, 2, "5x0"));  // digits only
    EXPECT_EQ(P(0, 2), "50");
    for (int i = 0; i < 3; ++i) {
        punti->setCurrentCell(punti->rowCount() - 1, 1);
        Tasto(punti, Qt::Key_Down);  // appends on the last row
    }
    ASSERT_EQ(punti->rowCount(), 4);
    EXPECT_EQ(P(3, 0), "4");
    ASSERT_TRUE(Scrivi(punti, 1, 1, "18"));
    ASSERT_TRUE(Scrivi(punti, 3, 1, "1234567"));  // at most 6 digits
    EXPECT_EQ(P(3, 1), "123456");
    ASSERT_TRUE(Scrivi(punti, 3, 2, "2"));
    form->BUT_punti->click();
    EXPECT_FALSE(form->BUT_punti->isEnabled());
    EXPECT_EQ(Stored(id), (QList<QList<int>>{{1, 25, 50}, {2, 18, -1}, {4, 123456, 2}}));
    form->CaricaPunti(id);
    ASSERT_EQ(punti->rowCount(), 3);
    EXPECT_EQ(P(2, 0), "3");
    EXPECT_EQ(P(1, 2), "");
    EXPECT_EQ(P(2, 1), "123456");
}

TEST_F(PuntiTest, InsertAndDeleteKeysRenumberTheRows) {
    tipi->setCurrentCell(1, 1);
    punti->setCurrentCell(0, 1);
    Tasto(punti, Qt::Key_Insert);
    ASSERT_EQ(punti->rowCount(), 3);
    EXPECT_EQ(P(0, 1), "");
    EXPECT_EQ(P(1, 1), "30");
    EXPECT_EQ(P(2, 0), "3");
    EXPECT_TRUE(form->BUT_punti->isEnabled());
    punti->setCurrentCell(1, 1);
    Tasto(punti, Qt::Key_Delete);
    ASSERT_EQ(punti->rowCount(), 2);
    EXPECT_EQ(P(1, 1), "20");
    EXPECT_EQ(P(1, 0), "2");
    form->BUT_punti->click();
    EXPECT_EQ(Stored(regionale), (QList<QList<int>>{{2, 20, -1}}));
}

TEST_F(PuntiTest, DoubleClickMakesTheSetTheOnlyOneInUse) {
    form->STG_tipiPuntiDblClickCell(1);
    EXPECT_EQ(T(0, 0), " ");
    EXPECT_EQ(T(1, 0), "*");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT WHERE inUso"), 1);
    EXPECT_EQ(Count(QString("SELECT inUso FROM impostaPuntiT WHERE idx = %1").arg(regionale)), 1);
}

TEST_F(PuntiTest, MovingAwayFromUnsavedPointsAsks) {
    tipi->setCurrentCell(1, 1);
    ASSERT_TRUE(Scrivi(punti, 0, 1, "99"));
    // Cancel: the selection and the edits stay, the flag goes
    messages().answers = {mrCancel};
    tipi->setCurrentCell(0, 1);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Punteggi modificati!\nConfermi il salvataggio?");
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(tipi->currentRow(), 1);
    EXPECT_EQ(P(0, 1), "99");
    EXPECT_FALSE(form->BUT_punti->isEnabled());
    EXPECT_EQ(Stored(regionale)[0][1], 30);
    // a further edit flags again; Yes saves the old set and moves on
    ASSERT_TRUE(Scrivi(punti, 1, 1, "21"));
    EXPECT_TRUE(form->BUT_punti->isEnabled());
    messages().answers = {mrYes};
    tipi->setCurrentCell(0, 1);
    EXPECT_EQ(tipi->currentRow(), 0);
    EXPECT_EQ(Stored(regionale), (QList<QList<int>>{{1, 99, 40}, {2, 21, -1}}));
    // No drops the edits
    tipi->setCurrentCell(1, 1);
    ASSERT_TRUE(Scrivi(punti, 0, 1, "1"));
    messages().answers = {mrNo};
    tipi->setCurrentCell(0, 1);
    EXPECT_EQ(tipi->currentRow(), 0);
    EXPECT_EQ(Stored(regionale)[0][1], 99);
}

// With the mouse: Cancel on the question keeps the old set highlighted, in the grid and as the
// target of the next save and delete.
TEST_F(PuntiTest, CancelOnAClickedSetKeepsTheOldSetEverywhere) {
    form->resize(1000, 600);
    const int def = form->IdTipo(0);
    ClicCella(tipi, RigaDi(regionale), 1);
    ASSERT_EQ(form->IdTipo(tipi->currentRow()), regionale);
    // a cell edited by keys in the grid
    ASSERT_TRUE(Scrivi(punti, 0, 1, "77"));
    ASSERT_TRUE(form->BUT_punti->isEnabled());
    messages().clear();
    messages().answers = {mrCancel};
    ClicCella(tipi, RigaDi(def), 1);
    QApplication::processEvents();
    ASSERT_EQ(messages().shown.size(), 1);
    const QModelIndexList scelte = tipi->selectionModel()->selectedRows();
    ASSERT_EQ(scelte.size(), 1);
    EXPECT_EQ(form->IdTipo(scelte[0].row()), regionale);
    EXPECT_EQ(form->IdTipo(tipi->currentRow()), regionale);
    EXPECT_EQ(P(0, 1), "77");
    // the next edit and save go to the set shown
    ASSERT_TRUE(Scrivi(punti, 1, 1, "55"));
    QTest::mouseClick(form->BUT_punti, Qt::LeftButton);
    EXPECT_EQ(Stored(regionale), (QList<QList<int>>{{1, 77, 40}, {2, 55, -1}}));
    EXPECT_EQ(Stored(def).size(), 199);
    EXPECT_EQ(Stored(def)[0][1], 200);
    // and the delete names it
    messages().clear();
    messages().answers = {mrNo};
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.endsWith("\nRegionale ?")) << messages().shown[0].text.toStdString();
}

TEST_F(PuntiTest, UnsavedPointsAreAskedForBeforeOkReloadsTheGrid) {
    tipi->setCurrentCell(1, 1);
    ASSERT_TRUE(Scrivi(punti, 0, 1, "77"));
    form->EDI_titolo->setText("x");
    messages().answers = {mrYes};
    form->ACT_ok->trigger();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Punteggi modificati!\nConfermi il salvataggio?");
    EXPECT_EQ(Stored(regionale)[0][1], 77);
    EXPECT_FALSE(form->BUT_punti->isEnabled());
    // Cancel of the dialog with the answer No drops them
    ASSERT_TRUE(Scrivi(punti, 0, 1, "78"));
    messages().answers = {mrNo};
    form->BBT_annullaClick();
    EXPECT_EQ(Stored(regionale)[0][1], 77);
    EXPECT_EQ(P(0, 1), "77");
}

TEST_F(PuntiTest, RenameSaveAsNewAndDelete) {
    tipi->setCurrentCell(1, 1);
    ASSERT_TRUE(Scrivi(tipi, 1, 1, "Nazionale"));
    EXPECT_EQ(S().Execute("SELECT descriz FROM impostaPuntiT WHERE idx = :i", {{"i", regionale}}).rows[0][0].toString(),
              "Nazionale");
    // the points of the grid saved under a new set
    ASSERT_TRUE(Scrivi(punti, 0, 1, "31"));
    form->ACT_savePunti->trigger();
    EXPECT_TRUE(messages().shown.isEmpty());
    ASSERT_EQ(tipi->rowCount(), 3);
    const int copia = form->IdTipo(2);
    EXPECT_EQ(tipi->currentRow(), 2);
    EXPECT_EQ(T(2, 1), "??");
    EXPECT_EQ(Stored(copia), (QList<QList<int>>{{1, 31, 40}, {2, 20, -1}}));
    EXPECT_EQ(Stored(regionale)[0][1], 30);
    // Shift+Del deletes the selected set after the question
    messages().answers = {mrYes};
    form->ACT_delPunti->trigger();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Confermi la cancellazione della combinazione:\n?? ?");
    EXPECT_EQ(tipi->rowCount(), 2);
    EXPECT_TRUE(Stored(copia).isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT"), 2);
    // only on the points page
    form->PGC_imposta->setCurrentWidget(form->PAG_1);
    messages().clear();
    form->ACT_delPunti->trigger();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT"), 2);
    EXPECT_EQ(form->ACT_delPunti->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
}

TEST_F(PuntiTest, NewSetWithUnsavedPointsCanBeCancelled) {
    tipi->setCurrentCell(1, 1);
    ASSERT_TRUE(Scrivi(punti, 0, 1, "55"));
    messages().answers = {mrCancel};
    form->Button2->click();
    EXPECT_EQ(tipi->rowCount(), 2);
    EXPECT_EQ(P(0, 1), "55");
    EXPECT_TRUE(form->BUT_punti->isEnabled());
    messages().answers = {mrYes};
    form->Button2->click();
    EXPECT_EQ(tipi->rowCount(), 3);
    EXPECT_EQ(Stored(regionale)[0][1], 55);
}

// Typed with Tab between the cells: Tab goes from the last cell of a row to the first points
// cell of the next, a new row when the last holds points; Shift+Tab goes back the same way.
TEST_F(PuntiTest, TabGoesRowByRowAndWhatIsTypedIsStored) {
    form->resize(1000, 600);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(form->Button2, Qt::LeftButton, {}, form->Button2->rect().center());  // a new set
    const int id = form->IdTipo(tipi->currentRow());
    ASSERT_GT(id, regionale);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // its name stays "??"
    ASSERT_EQ(punti->rowCount(), 1);
    ClicCella(punti, 0, 1);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == punti; }));
    auto scrivi = [](const QString &testo) {
        for (QChar c : testo) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    };
    for (const char *cella : {"10", "20", "8", "16", "6", "12"}) {
        scrivi(cella);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(waitFor([&] { return punti->currentRow() == 3 && punti->currentColumn() == 1; }))
        << punti->currentRow() << "," << punti->currentColumn();
    EXPECT_EQ(punti->rowCount(), 4);
    EXPECT_EQ(P(3, 0), "4");
    // Tab on the empty last row adds none; Shift+Tab goes back to the last cell of row 3
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(punti->rowCount(), 4);
    EXPECT_EQ(punti->currentRow(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return punti->currentRow() == 2 && punti->currentColumn() == 2; }))
        << punti->currentRow() << "," << punti->currentColumn();
    scrivi("14");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(P(0, 0), "1");  // the positions are never typed over
    QTest::mouseClick(form->BUT_punti, Qt::LeftButton, {}, form->BUT_punti->rect().center());
    EXPECT_EQ(Stored(id), (QList<QList<int>>{{1, 10, 20}, {2, 8, 16}, {3, 6, 14}}));
    EXPECT_FALSE(form->BUT_punti->isEnabled());
}

// A cell being typed is stored by the keys that act on the grid from it: Insert keeps it in its
// row, now one lower; Up on the first row keeps the editor open but flags the points unsaved, and
// the save stores it.
TEST_F(PuntiTest, InsertAndUpWithATypedCellStoreIt) {
    form->resize(1000, 600);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Caso {
        const char *nome;
        QStringList tasti;  // text typed, or "Tab", "Ins", "Up"
        QList<QList<int>> salvati;
        QStringList griglia;  // heat and final points of the grid's rows after the keys
    } casi[] = {
        {"two cells, Insert", {"10", "Tab", "20", "Ins"}, {{2, 10, 20}}, {"", "", "10", "20"}},
        {"one cell, Insert", {"10", "Ins"}, {{2, 10, -1}}, {"", "", "10", ""}},
        {"one cell, Up", {"10", "Up"}, {{1, 10, -1}}, {"10", ""}},
        {"two cells, Up", {"10", "Tab", "20", "Up"}, {{1, 10, 20}}, {"10", "20"}},
    };
    for (const Caso &c : casi) {
        QTest::mouseClick(form->Button2, Qt::LeftButton, {}, form->Button2->rect().center());  // a new set
        ASSERT_TRUE(messages().shown.isEmpty()) << c.nome;
        const int id = form->IdTipo(tipi->currentRow());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // its name stays "??"
        ASSERT_EQ(punti->rowCount(), 1) << c.nome;
        ClicCella(punti, 0, 1);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == punti; })) << c.nome;
        for (const QString &t : c.tasti) {
            QWidget *w = QApplication::focusWidget();
            if (t == "Tab") QTest::keyClick(w, Qt::Key_Tab);
            else if (t == "Ins") QTest::keyClick(w, Qt::Key_Insert);
            else if (t == "Up") QTest::keyClick(w, Qt::Key_Up);
            else
                for (QChar ch : t) QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        }
        EXPECT_TRUE(form->BUT_punti->isEnabled()) << c.nome;
        QTest::mouseClick(form->BUT_punti, Qt::LeftButton, {}, form->BUT_punti->rect().center());
        EXPECT_FALSE(form->BUT_punti->isEnabled()) << c.nome;
        EXPECT_EQ(Stored(id), c.salvati) << c.nome;
        QStringList griglia;
        for (int r = 0; r < punti->rowCount(); ++r) griglia << P(r, 1) << P(r, 2);
        EXPECT_EQ(griglia.join('|'), c.griglia.join('|')) << c.nome;
    }
}

}  // namespace
