// The corrections window on a real race database, offscreen.
#include "manager/rankings/forms/FormCorr.h"
#include "tests/manager/rankings/RankFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

// Drives the corrections window against a race database and compares its grid with the stored gara
// rows. The fixture gives two drivers the same result, 15 laps in 5:00 in places 1 and 2, sets the
// window's key fields and only then shows it with the second driver chosen. One test types
// corrections, confirms them and resets them, so its steps build on each other. The other closes
// that window and opens the form modally to measure its layout.
class FormCorrTest : public RankFixture {
protected:
    void SetUp() override {
        RankFixture::SetUp();
        cat = Cat("A");
        a = Driver("A", cat), b = Driver("B", cat);
        Heat(1, 0, cat, {a, b});
        S().Execute("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, tTotale, giriCC, tTotaleCC, posiz, corrGiri, corrTempo) "
                    "VALUES (1, 2, 0, 0, :Pa, 15, :Pt, 15, :Pt, 1, '', ''), (1, 2, 0, 1, :Pb, 15, :Pt, 15, :Pt, 2, '', '')",
                    {{"Pa", a}, {"Pb", b}, {"Pt", FromMs(T(5, 0))}});
        f = std::make_unique<TFormCorr>();
        f->batteria = 1;
        f->prova = 2;
        f->finale = 0;
        f->pilotaScelto = b;
        f->show();
        ASSERT_TRUE(waitFor([&] { return f->isVisible(); }));
    }
    void TearDown() override {
        f.reset();
        RankFixture::TearDown();
    }
    QString Cell(int r, int c) { return f->STG_dati->item(r, c)->text(); }
    // Setting the item's text makes the table emit its change signal, which is how the window gets
    // to check the text and recompute the row.
    void Type(int r, int c, const QString &t) { f->STG_dati->item(r, c)->setText(t); }
    std::unique_ptr<TFormCorr> f;
    int cat = 0, a = 0, b = 0;
};

TEST_F(FormCorrTest, EditValidateConfirmAndReset) {
    ASSERT_EQ(f->STG_dati->rowCount(), 2);
    EXPECT_FALSE(f->CBX_gare->isEnabled());
    EXPECT_EQ(f->STG_dati->currentRow(), 1);
    EXPECT_FALSE(f->BBT_ok->isEnabled());
    // Each correction works on the timed 15 laps, not on the previous result: -1 after +2 gives
    // 14, not 16. A number without a sign replaces the laps, and an empty text brings the timed
    // value back.
    struct Case {
        const char *typed;
        const char *laps;
    } giri[] = {{"+2", "17"}, {"-1", "14"}, {"12", "12"}, {"", "15"}};
    for (const auto &c : giri) {
        Type(0, 5, c.typed);
        EXPECT_EQ(Cell(0, 3), c.laps) << c.typed;
    }
    EXPECT_TRUE(f->BBT_ok->isEnabled());
    Type(0, 5, "x1");  // refused: the cell gets back its text
    EXPECT_EQ(Cell(0, 5), "");
    // A time without a sign replaces the total, and the cell is rewritten in the full format.
    Type(0, 6, "1.30");
    EXPECT_EQ(Cell(0, 6), "0:01:30.000");
    EXPECT_EQ(Cell(0, 4), "0:01:30.000");
    // Taking 10 minutes from the timed 5:00 would go below zero, so the cell returns to the last
    // accepted text.
    Type(0, 6, "-0:10:00.000");  // more than the timed total
    EXPECT_EQ(Cell(0, 6), "0:01:30.000");
    // The sign makes it relative to the timed 5:00, giving 5:05, not 1:35 from the replaced total.
    Type(0, 6, "+5");
    EXPECT_EQ(Cell(0, 4), "0:05:05.000");
    // a stored ranking that counts run 2: modclass after confirming
    S().Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (:Pc, 0, 3, 1, 0, 0, 1, 1)",
                {{"Pc", cat}});
    messages().clear();
    messages().answers = {mrYes};
    f->BBT_ok->click();
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, "Confermi le modifiche apportate?");
    EXPECT_EQ(messages().shown[1].text, "Ricordarsi di aggiornare la classifica!");
    // Ordering by pilota keeps driver a in g[0] although the confirmed correction swaps the
    // places.
    const auto g = Rows("SELECT posiz, corrTempo, tTotaleCC FROM gara ORDER BY pilota");
    EXPECT_EQ(g[0][0].toInt(), 2);  // 5:05 after b's 5:00
    EXPECT_EQ(g[0][1].toString(), "+0:00:05.000");
    EXPECT_EQ(g[1][0].toInt(), 1);
    EXPECT_FALSE(f->BBT_ok->isEnabled());
    // reset: timed values again, places follow them, the upper row first at equal values
    messages().clear();
    messages().answers = {mrYes};
    f->BBT_reset->click();
    // The reset is read back from the database without a further click on BBT_ok.
    const auto r = Rows("SELECT posiz, corrTempo FROM gara ORDER BY pilota");
    EXPECT_EQ(r[0][0].toInt(), 1);
    EXPECT_EQ(r[1][0].toInt(), 2);
    EXPECT_EQ(r[0][1].toString(), "");
}

// Opened from a ranking on its own window at the main window's first size: the whole grid shows,
// the driver's names whole and the correction of the chosen driver in view, not scrolled.
TEST_F(FormCorrTest, OwnWindowShowsTheWholeGrid) {
    S().Execute("UPDATE nomi SET cognome = 'Castiglioni Brambilla', nome = 'Giovanbattista' WHERE idx = :P", {{"P", b}});
    S().Execute("UPDATE gara SET corrTempo = '-0:01:00.000' WHERE nomeid = :P", {{"P", b}});
    f.reset();
    QWidget owner;
    owner.resize(1024, 657);
    owner.show();
    ASSERT_TRUE(waitFor([&] { return owner.isVisible(); }));
    bool visto = false;
    // Queued before the call because CorreggiModale blocks; the lambda runs inside the dialog's
    // own event loop.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!waitFor([&] { return (d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) && d->isVisible(); })) return;
        QApplication::processEvents();
        auto *g = d->findChild<QTableWidget *>(QStringLiteral("STG_dati"));
        // Rejecting ends the modal loop; without it the call below would not return.
        if (!g) return d->reject();
        visto = true;
        EXPECT_EQ(g->horizontalScrollBar()->value(), 0);
        EXPECT_LE(d->width(), owner.width());
        EXPECT_LE(d->height(), owner.height());
        const QRect vista = g->viewport()->rect();
        for (int c = 0; c <= 6; ++c) {
            const int x = g->horizontalHeader()->sectionViewportPosition(c), w = g->columnWidth(c);
            EXPECT_TRUE(x >= 0 && x + w <= vista.width()) << "column " << c << " at " << x << "+" << w << " of " << vista.width();
            // sizeHintForColumn is protected in QTableView but public in its base class, hence the
            // cast; the virtual call still measures the table's cells.
            EXPECT_GE(w, static_cast<QAbstractItemView *>(g)->sizeHintForColumn(c)) << "column " << c << " cuts its cells";
        }
        d->reject();
    });
    EXPECT_FALSE(CorreggiModale(&owner, 1, 2, 0, b));
    // Without this the test would pass even if the lambda had left before checking anything.
    EXPECT_TRUE(visto);
}

}  // namespace
