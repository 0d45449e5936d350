// Track library, path and box data, and the live view's placement rules.
#include "tests/timing/race/track/PistaFixture.h"
#include "timing/race/track/PistaLive.h"

namespace corvane::test {
namespace {

using timing::CoordinataDisplay;
using timing::TDatiPista;

// The value is multiplied by the side before it is divided by the scale, so 7, 3, 2 gives 21 / 2 =
// 10, where dividing first would give 9. Integer division cuts toward zero, so -1 * 300 / 400
// becomes 0 and an unset -1 is lost when the side is smaller than the scale. A scale of 0 returns
// the value unchanged. The last case has a product of 4,000,000,000, more than a 32-bit int holds,
// so the product needs a wider type.
TEST(PistaCoordinate, MultiplyThenDivideTowardZero) {
    struct Caso {
        int valore, lato, scala, atteso;
    } casi[] = {
        {100, 300, 400, 75}, {101, 300, 400, 75}, {7, 3, 2, 10}, {-1, 300, 400, 0},
        {-1, 400, 400, -1},  {250, 500, 0, 250},  {2000000, 2000, 1000, 4000000},
    };
    for (const Caso &c : casi)
        EXPECT_EQ(CoordinataDisplay(c.valore, c.lato, c.scala), c.atteso) << c.valore << " " << c.lato << " " << c.scala;
}

using PistaDati = PistaFixture;

// CaricaPista returns the name of the track it settled on and writes its idx back to idPista, so
// an idx that no longer exists is replaced by the one really loaded. With an empty table the name
// is empty, idPista is -1 and the scales are 1.
TEST_F(PistaDati, CurrentTrackIsTheStoredOneElseTheFirstByName) {
    TDatiPista d(&S());
    EXPECT_EQ(d.CaricaPista(400, 300), QString());  // no tracks
    EXPECT_EQ(d.scalaX, 1);
    EXPECT_EQ(d.scalaYBox, 1);
    EXPECT_EQ(d.idPista, -1);

    // Zeta is inserted first, so getting Alfa back shows that the order is by name and not by
    // insertion. The different scales, 400 and 300, show that the scale comes from the same row as
    // the name.
    const int zeta = NuovaPista(QStringLiteral("Zeta"), 400);
    const int alfa = NuovaPista(QStringLiteral("Alfa"), 300);
    // The earlier load saw an empty table. The list is closed here so that the next load reads the
    // two new rows.
    d.ChiudiElenco();
    EXPECT_EQ(d.CaricaPista(400, 300), QStringLiteral("Alfa"));
    EXPECT_EQ(d.idPista, alfa);
    EXPECT_EQ(d.scalaX, 300);

    d.idPista = zeta;
    EXPECT_EQ(d.CaricaPista(400, 300), QStringLiteral("Zeta"));
    d.idPista = 999;  // gone
    EXPECT_EQ(d.CaricaPista(400, 300), QStringLiteral("Alfa"));
    EXPECT_EQ(d.idPista, alfa);
}

// All four stored scales are 400, while the picture is 200 by 150. Point 100,101 becomes 100 * 200
// / 400 = 50 and 101 * 150 / 400 = 37, and 399,3 becomes 199,1. Places after the last loaded point
// hold -1,-1.
TEST_F(PistaDati, PointsFollowThePictureSizeAndUnsetBoxesStayHidden) {
    std::vector<QPoint> box(20, QPoint(-1, -1));
    box[0] = QPoint(200, 100);
    NuovaPista(QStringLiteral("Monza"), 400, {{100, 101}, {399, 3}}, box);
    TDatiPista d(&S());
    d.CaricaPista(200, 150);
    EXPECT_EQ(d.nPunti, 2);
    EXPECT_EQ(d.RighePercorso(), (QStringList{"50,37", "199,1"}));
    EXPECT_EQ(d.punti[2], QPoint(-1, -1));
    EXPECT_EQ(d.box[0], QPoint(100, 37));
    EXPECT_EQ(d.TestiBox()[0], QStringLiteral("100,37"));
    // -1 scaled down truncates to 0: the text shows "0,0", the square stays hidden
    EXPECT_EQ(d.TestiBox()[1], QStringLiteral("0,0"));
    // BoxImpostato still answers no although the text reads 0,0, so whether a square is shown must
    // not be judged from the text.
    EXPECT_FALSE(d.BoxImpostato(1));
    EXPECT_TRUE(d.BoxImpostato(0));
    // at the stored size an unset box reads "?,?"
    d.CaricaBox(400, 300);
    // Here x stays -1 * 400 / 400 = -1, but y is -1 * 300 / 400 = 0, so the question marks appear
    // without both coordinates being -1.
    EXPECT_EQ(d.TestiBox()[1], QStringLiteral("?,?"));
}

// The path has a fixed limit of 250 points. Loading 260 rows keeps the first 250, and both ways of
// adding a point then return false and leave the count alone.
TEST_F(PistaDati, AtMost250PointsAreLoadedOrTraced) {
    std::vector<QPoint> molti;
    for (int i = 0; i < 260; ++i) molti.emplace_back(i, i);
    NuovaPista(QStringLiteral("Lunga"), 0, molti);
    TDatiPista d(&S());
    d.CaricaPista(400, 300);
    EXPECT_EQ(d.nPunti, 250);
    EXPECT_EQ(d.punti[249], QPoint(249, 249));  // a zero scale shows the points as stored
    EXPECT_FALSE(d.AppendiPunto(QPoint(1, 1)));
    EXPECT_FALSE(d.InseriscePunto(0, QPoint(1, 1)));
    EXPECT_EQ(d.NumeroPunti(), 250);
}

// No track is loaded here: the edits work on the points in memory and need no database row. Each
// edit has to change the points and the text lines alike, because the lines are what the user
// selects from.
TEST_F(PistaDati, PathEditsKeepListAndPointsTogether) {
    TDatiPista d(&S());
    ASSERT_TRUE(d.AppendiPunto({10, 10}));
    ASSERT_TRUE(d.AppendiPunto({30, 30}));
    ASSERT_TRUE(d.InseriscePunto(1, {20, 20}));
    EXPECT_TRUE(d.percorsoModificato);
    EXPECT_EQ(d.RighePercorso(), (QStringList{"10,10", "20,20", "30,30"}));
    EXPECT_EQ(d.EliminaPunto(2), 1);  // the last line deleted: the new last one is selected
    EXPECT_EQ(d.EliminaPunto(0), 0);
    EXPECT_EQ(d.RighePercorso(), (QStringList{"20,20"}));
    EXPECT_EQ(d.EliminaPunto(0), -1);
    // The place freed by the last deletion goes back to -1,-1, the same mark that unused places
    // carry after a load.
    EXPECT_EQ(d.punti[0], QPoint(-1, -1));
}

// Points are stored as they stand on the display, together with the picture size passed in, and
// are not converted back to the old scale of 400. Point and size must be written together, or the
// next load would scale the point by the wrong amount.
TEST_F(PistaDati, StoresWriteDisplayPointsWithTheSizeOfTheMoment) {
    const int id = NuovaPista(QStringLiteral("Monza"), 400, {{1, 1}, {2, 2}, {3, 3}});
    TDatiPista d(&S());
    d.CaricaPista(400, 300);
    d.SvuotaPercorso();
    d.AppendiPunto({50, 60});
    QString errore;
    ASSERT_TRUE(d.SalvaPercorso(640, 480, &errore)) << errore.toStdString();
    const db::Result r = S().Execute(QStringLiteral("SELECT inc, posX, posY FROM pisteXY WHERE idx = :i"), {{"i", id}});
    // Three rows were stored before and one is left, so a store replaces the whole path instead of
    // adding to it.
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1].toInt(), 50);
    EXPECT_EQ(S().Execute(QStringLiteral("SELECT ScaleX, ScaleY FROM piste WHERE idx = :i"), {{"i", id}}).rows[0],
              (QVariantList{640, 480}));

    d.ImpostaBox(3, {70, 80});
    ASSERT_TRUE(d.SalvaBox(640, 480, &errore));
    // A box store writes a row for each of the 20 places, with -1,-1 for the unset ones, so only
    // box 3 differs. The inc column is the index of the box, counted from 0.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteBox")), 20);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteBox WHERE posX = -1 AND posY = -1")), 19);
    EXPECT_EQ(Conta(QStringLiteral("SELECT posY FROM pisteBox WHERE inc = 3")), 80);

    // an empty path stores no row, and the scale of the moment
    d.SvuotaPercorso();
    ASSERT_TRUE(d.SalvaPercorso(320, 240, &errore));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT ScaleX FROM piste")), 320);
}

// The failure comes at the insert, after the store has begun to replace the old path. Two rows,
// the old scale of 400 and no open transaction afterwards show that everything was rolled back.
// The counts are read through S(), so the simulated failure cannot touch them.
TEST_F(PistaDati, FailedStoreKeepsTheStoredRows) {
    const int id = NuovaPista(QStringLiteral("Monza"), 400, {{1, 1}, {2, 2}});
    SessioneGuasta g(S());
    TDatiPista d(&g);
    d.CaricaPista(400, 300);
    d.AppendiPunto({9, 9});
    g.guastaSu = QStringLiteral("INSERT INTO pisteXY");
    QString errore;
    EXPECT_FALSE(d.SalvaPercorso(100, 100, &errore));
    EXPECT_EQ(errore, QStringLiteral("disk I/O error"));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 2);
    EXPECT_EQ(S().Execute(QStringLiteral("SELECT ScaleX FROM piste WHERE idx = :i"), {{"i", id}}).rows[0][0].toInt(), 400);
    EXPECT_FALSE(S().InTransaction());

    g.guastaSu = QStringLiteral("INSERT INTO pisteBox");
    d.ImpostaBox(0, {5, 5});
    EXPECT_FALSE(d.SalvaBox(100, 100, &errore));
    // No box rows were stored for this track, so the rollback leads back to 0 rows.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteBox")), 0);
}

TEST_F(PistaDati, DeletingTakesRowsOfAllThreeTablesAndKeepsThemWhenTheTrackStays) {
    std::vector<QPoint> box(20, QPoint(-1, -1));
    const int id = NuovaPista(QStringLiteral("Monza"), 400, {{1, 1}}, box);
    NuovaPista(QStringLiteral("Imola"), 400, {{1, 1}}, box);
    SessioneGuasta g(S());
    TDatiPista d(&g);
    // Without this idx the load would pick Imola, the first by name, and the wrong track would be
    // deleted.
    d.idPista = id;
    d.CaricaPista(400, 300);

    // The WHERE is part of the text because "DELETE FROM piste" alone would also match the deletes
    // on pisteXY and pisteBox. When the track row cannot be deleted, its path and box rows have to
    // stay, so both counts still cover two tracks.
    g.guastaSu = QStringLiteral("DELETE FROM piste WHERE");
    auto esito = d.EliminaPista();
    EXPECT_FALSE(esito.pista);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 2);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteBox")), 40);

    // Once the track row is gone, the two other tables are handled independently: the box delete
    // fails and is reported in esito.box, while the path rows are still removed.
    g.guastaSu = QStringLiteral("DELETE FROM pisteBox");
    esito = d.EliminaPista();
    EXPECT_TRUE(esito.pista);
    EXPECT_FALSE(esito.box);
    EXPECT_TRUE(esito.percorso);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM piste")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 1);

    // the first remaining track becomes current
    EXPECT_EQ(d.CaricaPista(400, 300), QStringLiteral("Imola"));
}

TEST_F(PistaDati, FormBoundsAreCorrectedAndStoredForTheCurrentTrackOnly) {
    const int id = NuovaPista(QStringLiteral("Monza"));
    TDatiPista d(&S());
    d.CaricaPista(400, 300);
    EXPECT_EQ(d.LeggiPosizioneForm(), QRect(20, 10, 600, 400));  // nothing stored yet
    d.SalvaPosizioneForm(QRect(33, 44, 700, 500));
    // The list still holds the row as it was read before the store. Closing it makes the next load
    // fetch the new bounds.
    d.ChiudiElenco();
    d.CaricaPista(400, 300);
    EXPECT_EQ(d.LeggiPosizioneForm(), QRect(33, 44, 700, 500));
    d.idPista = id + 1;  // QAll's row is another track: nothing read or written
    EXPECT_FALSE(d.LeggiPosizioneForm());
    d.SalvaPosizioneForm(QRect(1, 1, 300, 300));
    EXPECT_EQ(Conta(QStringLiteral("SELECT FormLeft FROM piste")), 33);
}

// TrovaNome gives the idx of a track, or nothing when no name is equal; a mere beginning such as
// Monz does not count. InserisciPista moves idPista to the new row, which is why AggiornaPista
// then renames Imola and not Monza.
TEST_F(PistaDati, NewTrackBecomesCurrentAndNamesMatchExactly) {
    NuovaPista(QStringLiteral("Monza"));
    TDatiPista d(&S());
    EXPECT_TRUE(d.TrovaNome(QStringLiteral("Monza")));
    EXPECT_FALSE(d.TrovaNome(QStringLiteral("Monz")));
    d.InserisciPista(QStringLiteral("Imola"), Jpeg());
    EXPECT_EQ(d.idPista, *d.TrovaNome(QStringLiteral("Imola")));
    d.AggiornaPista(QStringLiteral("Imola 2"), Jpeg(10, 10));
    EXPECT_FALSE(d.TrovaNome(QStringLiteral("Imola")));
    EXPECT_FALSE(d.LeggiImmagine(QStringLiteral("Imola 2")).isEmpty());
}

// --- live view -----------------------------------------------------------------------------

class PistaLive : public ::testing::Test {
protected:
    // The path is a level line of 10 points, 10 pixels apart, so x tells which point a helmet is
    // on: 130 means point 3. Slots 0 to 2 have laps and share the passing tick 10000, only box 4
    // is set, and pos starts at -1, meaning on no point.
    void SetUp() override {
        pos.fill(-1);
        d.nPunti = 10;
        for (int i = 0; i < 10; ++i) d.punti[static_cast<size_t>(i)] = QPoint(100 + 10 * i, 200);
        d.box.fill(QPoint(-1, -1));
        d.box[4] = QPoint(50, 60);
        for (int s = 0; s < 3; ++s) {
            auto &p = g.piloti[static_cast<size_t>(s)];
            p.nomeid = s + 1;
            p.giri = 2;
            p.tickPassaggio = 10000;
        }
    }
    // Both pos and the race data last from one call to the next within a test, so the order of the
    // calls matters: a helmet placed earlier can shift a later one.
    std::optional<QPoint> Metti(int slot, int msGiro, uint32_t ora, bool box = false) {
        return timing::PosizioneCasco(d, pos, g, slot, msGiro, box, ora, casco);
    }
    TDatiPista d;
    timing::PosizioniPercorso pos;
    s_gara g;
    const QSize casco{75, 44};
};

// The step is the expected lap divided by the number of points, 10000 / 10 = 1000 ms, and 3500 ms
// after the passing gives point 3. The result is the top-left corner of the helmet, so half its
// size, 37 and 22, is taken off the point.
TEST_F(PistaLive, HelmetWalksThePathOncePerExpectedLap) {
    // 10 points, 10 s a lap: one point a second from the last passing
    EXPECT_EQ(Metti(0, 10000, 10000), QPoint(100 - 37, 200 - 22));
    EXPECT_EQ(Metti(0, 10000, 13500), QPoint(130 - 37, 200 - 22));
    // a lap longer than expected waits on the last point
    EXPECT_EQ(Metti(0, 10000, 40000), QPoint(190 - 37, 200 - 22));
    // a lap duration smaller than the number of points gives step 0: point 0
    EXPECT_EQ(Metti(0, 9, 40000), QPoint(100 - 37, 200 - 22));
    // the tick wraps
    g.piloti[0].tickPassaggio = 0xFFFFFC18u;  // 1000 ms before the wrap
    // Unsigned subtraction carries the elapsed time over the wrap: 1000 ms before it and 1000 ms
    // after it make 2000 ms, which is point 2 at x 120.
    EXPECT_EQ(Metti(0, 10000, 1000), QPoint(120 - 37, 200 - 22));
}

// Elapsed times of 2000, 2100 and 2900 ms all fall on point 2. Slot 0 stays centred, and slots 1
// and 2 move right and down by 3 and 6 pixels so that they stay visible.
TEST_F(PistaLive, HelmetsOnOnePointFanOutLowestSlotFirst) {
    EXPECT_EQ(Metti(0, 10000, 12000), QPoint(120 - 37, 178));
    EXPECT_EQ(Metti(1, 10000, 12100), QPoint(120 - 37 + 3, 181));
    EXPECT_EQ(Metti(2, 10000, 12900), QPoint(120 - 37 + 6, 184));
    EXPECT_EQ(pos[2], 2);
}

TEST_F(PistaLive, BoxPlacementAndNoPlacementWithoutAPath) {
    g.piloti[4].nomeid = 5;  // no laps: at its box
    EXPECT_EQ(Metti(4, 10000, 12000), QPoint(50 - 37, 60 - 22));
    g.piloti[5].nomeid = 6;  // no box set: half outside the top-left corner
    EXPECT_EQ(Metti(5, 10000, 12000), QPoint(-1 - 37, -1 - 22));
    // Slot 0 has two laps, yet segnoProve sends it to its box, and the box argument does the same
    // for slot 1. Neither box is set, so both land at -38,-23. A slot outside the range, or an
    // empty path, gives no position at all.
    g.piloti[0].segnoProve = true;
    EXPECT_EQ(Metti(0, 10000, 12000), QPoint(-38, -23));
    EXPECT_EQ(Metti(1, 10000, 12000, true), QPoint(-38, -23));
    EXPECT_FALSE(Metti(20, 10000, 12000));
    d.nPunti = 0;
    EXPECT_FALSE(Metti(1, 10000, 12000));
}

// Places 1 to 9 run left to right and then down. The middle column is 100 + (75 - 16) / 2 = 129
// and the right one 100 + 75 - 16 = 159; the rows follow from 44 and 14 in the same way. A number
// outside 1 to 9 falls back to the top-left corner.
TEST(PistaNumeri, NineAnchorsAroundTheHelmet) {
    const QPoint c(100, 200);
    const QSize casco(75, 44), num(16, 14);
    const QPoint attesi[] = {{100, 200}, {129, 200}, {159, 200}, {100, 215}, {129, 215},
                             {159, 215}, {100, 230}, {129, 230}, {159, 230}};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(timing::PosizioneNumero(c, casco, num, p), attesi[p - 1]) << p;
    EXPECT_EQ(timing::PosizioneNumero(c, casco, num, 0), QPoint(100, 200));
    EXPECT_EQ(timing::PosizioneNumero(c, casco, num, 12), QPoint(100, 200));
}

TEST(PistaPannello, RowTextsByRacePosition) {
    s_gara g;
    auto &a = g.piloti[2];
    a.nomeid = 7;
    a.posiz = 1;
    a.nomeBreve = QStringLiteral("Rossi M.");
    a.giri = 12;
    a.distLeader = 0;
    auto &b = g.piloti[0];
    b.nomeid = 8;
    b.posiz = 2;
    b.nomeBreve = QStringLiteral("Bianchi L.");
    b.giri = 12;
    b.distLeader = 0.5 / 86400.0;
    // distLeader holds either a time as a fraction of a day or a lap count raised by 10: 0.5 /
    // 86400 reads 00.500 and 11.0 reads 1 giri. A change of leader shows a dash instead, and a
    // driver without laps gets no gap text.
    struct Caso {
        double dist;
        bool cambio;
        int giri;
        const char *atteso;
    } casi[] = {{0.5 / 86400.0, false, 12, "00.500"}, {11.0, false, 12, "1 giri"}, {13.0, false, 3, "3 giri"},
                {0.5 / 86400.0, true, 12, "-"},       {0.2, false, 0, ""}};
    for (const Caso &c : casi) {
        b.distLeader = c.dist;
        b.cambioLeader = c.cambio;
        b.giri = c.giri;
        EXPECT_EQ(timing::TestiRiga(g, 1).testoDistacco, QString::fromLatin1(c.atteso)) << c.dist;
    }
    // Rows count from 0 and race positions from 1, so row 0 looks for posiz 1 and finds it in slot
    // 2. The number in brackets is the slot plus one, padded to two places.
    const auto r = timing::TestiRiga(g, 0);
    EXPECT_EQ(r.slot, 2);
    EXPECT_EQ(r.testoPilota, QStringLiteral("[ 3] Rossi M."));
    EXPECT_EQ(r.testoGiri, QStringLiteral("12"));
    EXPECT_EQ(r.testoDistacco, QStringLiteral("Leader"));

    b.giri = 0;
    EXPECT_EQ(timing::TestiRiga(g, 1).testoGiri, QStringLiteral("-"));
    // With no laps, tPartenza decides the text: unset gives a dash, set gives 0.
    b.tPartenza = 0.001;
    EXPECT_EQ(timing::TestiRiga(g, 1).testoGiri, QStringLiteral("0"));

    // a position held by an empty slot, or by none
    g.piloti[5].posiz = 3;
    const auto vuota = timing::TestiRiga(g, 2);
    EXPECT_EQ(vuota.slot, 5);
    EXPECT_FALSE(vuota.pilota);
    EXPECT_EQ(timing::TestiRiga(g, 10).slot, -1);
}

// At a width of 641 the three column groups start 210 pixels apart, and each field ends just
// before the next one begins. Other widths scale each x as width * x / 641 in integers, so 1000 *
// 214 / 641 gives 333.
TEST(PistaPannello, ColumnsFollowTheFormWidth) {
    const auto c = timing::LayoutPannello(641);
    EXPECT_EQ(c[0].xNumero, 4);
    EXPECT_EQ(c[1].xNumero, 214);
    EXPECT_EQ(c[2].xNumero, 424);
    EXPECT_EQ(c[0].xPilota, 26);
    EXPECT_EQ(c[0].wPilota, 148 - 26 - 1);
    EXPECT_EQ(c[1].wGiri, 384 - 358 - 1);
    EXPECT_EQ(c[0].wDistacco, 214 - 174 - 5);
    EXPECT_EQ(c[2].wDistacco, 641 - 594 - 12);
    const auto w = timing::LayoutPannello(1000);
    EXPECT_EQ(w[1].xNumero, 1000 * 214 / 641);
    EXPECT_EQ(w[2].xGiri, 1000 * 568 / 641);
}

}  // namespace
}  // namespace corvane::test
