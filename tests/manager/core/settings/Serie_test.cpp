// The transponder series dialog: editing rules, storing on OK, the rented transponders rebuilt
// whenever it closes.
#include "manager/core/settings/FormImpostaTranspGen.h"
#include "tests/manager/core/settings/SettingsFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include "platform/Lang.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Drives the generic transponder dialog against a database holding three positions and one series
// label. Each test shows the dialog, edits cells through their real editors, closes it by OK,
// close or reject, then compares the grid with what is stored. Three places must agree: the
// impostaTranspGen table, the colorTransp settings mirrored in dlg->colori, and transpRic, which
// is rebuilt from the stored values at closing.
class SerieTest : public SettingsFixture {
protected:
    // The rows go in before the dialog is built. They cover a negative number, zeros, and a label
    // for series 3 only, so both labelled and unlabelled series get tested.
    void SetUp() override {
        SettingsFixture::SetUp();
        ScriviImpo(S(), "colorTransp3", "Rosso");
        S().Execute("INSERT INTO impostaTranspGen (idx, serie1, serie2, serie3, serie4, serie5, serie6) VALUES "
                    "(1, 101, -5, 301, 0, 0, 0), (2, 102, 0, 302, 0, 0, 0), (3, 103, 0, 303, 0, 0, 0)");
        dlg = std::make_unique<TFormImpostaTranspGen>(*dataB);
    }
    // The dialog is built on *dataB, so it goes before the base fixture is torn down.
    void TearDown() override {
        dlg.reset();
        SettingsFixture::TearDown();
    }
    void Apri() {
        dlg->show();
        waitFor([this] { return dlg->isVisible(); });
    }
    // Row 0 holds headings and row 1 the labels, so position n sits in row n + 1: C(4, 3) is
    // position 3 of series 3, seeded as 303. Column 0 holds the row titles.
    QString C(int r, int c) { return dlg->STG_punti->item(r, c)->text(); }
    // One "numero=descriz" entry per row in idx order, which makes the order of the rebuilt list
    // comparable too.
    QStringList Ric() {
        QStringList l;
        for (const auto &r : S().Execute("SELECT numero, descriz FROM transpRic ORDER BY idx").rows)
            l << r[0].toString() + "=" + r[1].toString();
        return l;
    }
    std::unique_ptr<TFormImpostaTranspGen> dlg;
};

TEST_F(SerieTest, ShowingFillsTheGridFromTheTable) {
    Apri();
    EXPECT_EQ(dlg->windowTitle(), "Impostazione transponder generici");
    // One heading row, one label row and 20 positions.
    EXPECT_EQ(dlg->STG_punti->rowCount(), 22);
    EXPECT_EQ(dlg->STG_punti->columnCount(), 7);
    EXPECT_EQ(C(0, 0), "n.");
    EXPECT_EQ(C(0, 1), "serie 1");
    EXPECT_EQ(C(1, 0), "colore");
    EXPECT_EQ(C(1, 3), "Rosso");
    EXPECT_EQ(C(2, 0), "1");
    EXPECT_EQ(C(21, 0), "20");
    EXPECT_EQ(C(2, 1), "101");
    EXPECT_EQ(C(2, 2), "");  // a stored negative shows empty
    EXPECT_EQ(C(4, 3), "303");
    EXPECT_EQ(C(5, 1), "");
    EXPECT_EQ(dlg->STG_punti->currentRow(), 1);
    EXPECT_EQ(dlg->STG_punti->currentColumn(), 1);
    EXPECT_FALSE(dlg->STG_punti->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(dlg->STG_punti->item(3, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dlg->LMDButton1->isDefault());
    dlg->reject();
}

TEST_F(SerieTest, EditingRulesCutLabelsAndNumbers) {
    Apri();
    auto *g = dlg->STG_punti;
    ASSERT_TRUE(Scrivi(g, 1, 1, "Verde chiarissimo!!!"));  // 20 characters
    EXPECT_EQ(C(1, 1), "Verde chiarissi");
    ASSERT_TRUE(Scrivi(g, 3, 2, "123456789"));
    EXPECT_EQ(C(3, 2), "1234567");
    // Scrivi sends one key event per character, so each letter is refused on its own and the
    // digits around it stay.
    ASSERT_TRUE(Scrivi(g, 4, 2, "4a5b"));  // letters cannot be typed in number rows
    EXPECT_EQ(C(4, 2), "45");
    // Row 1 is cut at 15 characters, number rows at 7.
    EXPECT_EQ(TaglioCellaSerie(1, QString(20, 'x')).size(), 15);
    EXPECT_EQ(TaglioCellaSerie(5, "12345678"), "1234567");
    EXPECT_EQ(TaglioCellaSerie(5, "1234567"), "1234567");
    dlg->LMDButton1->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dataB->LeggiImpo("colorTransp1", ""), "Verde chiarissi");
    EXPECT_EQ(dlg->colori[0], "Verde chiarissi");
    const auto r = S().Execute("SELECT idx, serie1, serie2, serie3 FROM impostaTranspGen ORDER BY idx");
    // OK stores all 20 positions, although only three rows were there before.
    ASSERT_EQ(r.rows.size(), 20u);
    // Grid row 3 is position 2, hence result row 1; column 2 of the result is serie2.
    EXPECT_EQ(r.rows[1][2].toInt(), 1234567);
    EXPECT_EQ(r.rows[2][2].toInt(), 45);
    EXPECT_EQ(r.rows[0][2].toInt(), 0);  // shown empty, stored 0
    EXPECT_EQ(r.rows[19][0].toInt(), 20);
    EXPECT_EQ(r.rows[19][1].toInt(), 0);
    // the rented transponders rebuilt: position 3 of series 3 labelled "Rosso"
    const QStringList ric = Ric();
    EXPECT_TRUE(ric.contains("303= 3 Rosso")) << ric.join("|").toStdString();
    EXPECT_TRUE(ric.contains("101= 1 Verde chiarissi"));
    // A series without a label is described by its own name, here at position 20.
    EXPECT_TRUE(ric.contains("0=20 serie6"));
    // 6 series of 20 positions each.
    EXPECT_EQ(ric.size(), 120);
}

TEST_F(SerieTest, ClosingWithoutOkKeepsTheTableAndStillRebuilds) {
    // Emptied first, so whatever is found afterwards comes from the rebuild at closing.
    S().Execute("DELETE FROM transpRic");
    Apri();
    ASSERT_TRUE(Scrivi(dlg->STG_punti, 2, 1, "999"));
    ASSERT_TRUE(Scrivi(dlg->STG_punti, 1, 3, "Blu"));
    dlg->close();
    EXPECT_EQ(Count("SELECT serie1 FROM impostaTranspGen WHERE idx = 1"), 101);
    EXPECT_EQ(dataB->LeggiImpo("colorTransp3", ""), "Rosso");
    EXPECT_EQ(dlg->colori[2], "Rosso");
    // Three stored rows give 18 entries, series by series. The -5 that the grid shows as empty is
    // carried over unchanged.
    EXPECT_EQ(Ric(), (QStringList{"101= 1 serie1", "102= 2 serie1", "103= 3 serie1", "-5= 1 serie2", "0= 2 serie2",
                                  "0= 3 serie2", "301= 1 Rosso", "302= 2 Rosso", "303= 3 Rosso", "0= 1 serie4",
                                  "0= 2 serie4", "0= 3 serie4", "0= 1 serie5", "0= 2 serie5", "0= 3 serie5",
                                  "0= 1 serie6", "0= 2 serie6", "0= 3 serie6"}));
    // the next showing starts again from the table
    Apri();
    EXPECT_EQ(C(2, 1), "101");
    EXPECT_EQ(C(1, 3), "Rosso");
    dlg->reject();
}

TEST_F(SerieTest, AFailedStoreIsShownAndRolledBack) {
    // Only position 20 fails, so the three seeded rows survive only if the whole store is undone.
    S().Execute("CREATE TRIGGER guasto BEFORE INSERT ON impostaTranspGen WHEN NEW.idx = 20 "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Apri();
    ASSERT_TRUE(Scrivi(dlg->STG_punti, 2, 1, "555"));
    ASSERT_TRUE(Scrivi(dlg->STG_punti, 1, 1, "Giallo"));
    dlg->accept();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().shown[0].text, "disk full");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaTranspGen"), 3);
    EXPECT_EQ(Count("SELECT serie1 FROM impostaTranspGen WHERE idx = 1"), 101);
    // The default comes back because the label was never stored, and dlg->colori must stay
    // unchanged as well.
    EXPECT_EQ(dataB->LeggiImpo("colorTransp1", "none"), "none");
    EXPECT_EQ(dlg->colori[0], "");
    EXPECT_EQ(Ric().size(), 18);  // rebuilt from what is stored
}

// At its fixed size the dialog shows every cell whole, in both languages, with a 15-character
// label and 7-digit numbers; it fits in the main window's first size.
TEST_F(SerieTest, EveryCellShowsAtTheFixedSize) {
    // The longest values the editing rules allow: 15 characters and seven digits.
    ScriviImpo(S(), "colorTransp6", "Verde Smeraldo!");
    S().Execute("UPDATE impostaTranspGen SET serie6 = 9999999 WHERE idx = 3");
    for (int lingua : {kItaliano, kEnglish}) {
        // The language is set before the dialog is built, so its texts are created in that
        // language.
        Lang().SetActive(lingua);
        dlg = std::make_unique<TFormImpostaTranspGen>(*dataB);
        Apri();
        // Pending layout events must run before cell positions are measured.
        QApplication::processEvents();
        QTableWidget *g = dlg->STG_punti;
        const QRect vista = g->viewport()->rect();
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c) {
                const QRect cella = g->visualRect(g->model()->index(r, c));
                // A cell partly outside the viewport would need scrolling, so containment is
                // checked, not mere overlap.
                EXPECT_TRUE(vista.contains(cella)) << r << "," << c << " at " << cella.x() << "," << cella.y() << " " << cella.width()
                                                   << "x" << cella.height() << " of " << vista.width() << "x" << vista.height();
                const QString t = g->item(r, c)->text();
                EXPECT_LE(g->fontMetrics().horizontalAdvance(t), cella.width() - 4) << t.toStdString();
            }
        EXPECT_LE(dlg->height(), 657 - 40);
        EXPECT_LE(dlg->width(), 1024);
        dlg->reject();
    }
    // The active language outlives the dialog, and other tests expect Italian texts.
    Lang().SetActive(kItaliano);
}

}  // namespace
