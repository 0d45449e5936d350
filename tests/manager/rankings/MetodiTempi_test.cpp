// Time ranking methods, real-time lines, progress and failures of a computation.
#include "tests/manager/rankings/RankFixture.h"

#include "platform/db/LocalSession.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class Tempi : public RankFixture {
protected:
    // Returns the ids in order of creation, D1 first. Tests pass the list straight to Heat, so
    // index k means grid slot k + 1.
    std::vector<int> Drivers(int cat, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.push_back(Driver(QStringLiteral("D%1").arg(i + 1), cat));
        return v;
    }
    // Returns the stored time of one driver in one run in ms, or -1 when there is no row, so a
    // missing row cannot be mistaken for a time of 0.
    int64_t AbcMs(int id, int prova) {
        const auto r = S().Execute("SELECT tempo FROM puntiABC WHERE nomeid = :Pn AND prova = :Pp", {{"Pn", id}, {"Pp", prova}});
        return r.IsEmpty() ? -1 : ToMs(r.rows[0][0].toDouble());
    }
};

TEST_F(Tempi, TrackBestRunAndSumOfRuns) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 3);
    const int never = Driver("Never", cat);
    Heat(1, 0, cat, {d[0], d[1], d[2], never});
    Result(1, 1, 0, d[0], 12, T(5, 1));
    Result(1, 2, 0, d[0], 12, T(4, 59));
    Result(1, 1, 0, d[1], 12, T(5, 0));
    Result(1, 2, 0, d[1], 12, T(5, 10));
    Result(1, 3, 0, d[1], 11, T(4, 50));
    Result(1, 1, 0, d[2], 12, T(4, 30));
    Result(1, 2, 0, d[2], 11, T(4, 30));

    // method 3: d0 ranked by run 2
    ASSERT_TRUE(Run(3, 0, cat, 3));
    // Laps count before time and one run decides: all three have 12 laps, in 4:30, 4:59 and 5:00.
    // The driver without results stays in the ranking, last, with 0 laps and the did-not-start
    // flag.
    EXPECT_EQ(Order(), (std::vector<int>{d[2], d[0], d[1], never}));
    EXPECT_EQ(PuntiMs(d[0], "tempo"), T(4, 59));
    EXPECT_TRUE(PuntiVal(d[0], "totale").isNull());
    EXPECT_TRUE(PuntiVal(d[0], "scarto1").isNull());
    EXPECT_EQ(PuntiVal(never, "giri").toInt(), 0);
    EXPECT_TRUE(Dns(never));
    EXPECT_EQ(ProvaRows(d[1]), QStringLiteral("1:0:12:%1 2:0:12:%2 3:0:11:%3").arg(T(5, 0)).arg(T(5, 10)).arg(T(4, 50)));

    // method 7, two valid: 24 laps in 10:10 ahead of 23 laps in 9:00
    ASSERT_TRUE(Run(7, 0, cat, 3, 2));
    // The two best runs are 12 laps in 5:00 and 12 in 5:10. Run 3 has the shortest time, 4:50, but
    // only 11 laps, so it is the one dropped.
    EXPECT_EQ(PuntiVal(d[1], "giri").toInt(), 24);
    EXPECT_EQ(PuntiMs(d[1], "tempo"), T(10, 10));
    EXPECT_EQ(PuntiVal(d[2], "giri").toInt(), 23);
    EXPECT_EQ(PuntiMs(d[2], "tempo"), T(9, 0));
    EXPECT_EQ(PuntiVal(d[1], "scarto9").toInt(), 0);
    // Reading a null as an integer also gives 0, so the null check is what tells this method,
    // which fills the field with 0, from method 3, which leaves scarto1 empty.
    EXPECT_FALSE(PuntiVal(d[1], "scarto9").isNull());
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[1], d[2], never}));
    EXPECT_EQ(ProvaRows(d[1]).count(' ') + 1, 3);  // every run read, counted or not
    // stored score of a laps-and-time method is 0
    ASSERT_TRUE(dm->TrovaClassifica({cat, 0, 3, 2, 0, 7}));
    EXPECT_EQ(dm->Q_classif.FieldByName("punti").AsInteger(), 0);
    EXPECT_FALSE(dm->Q_classif.FieldByName("punti").IsNull());
}

TEST_F(Tempi, TrackPracticeSkipsRunsNotEnabled) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 1);
    const int never = Driver("Never", cat);
    Heat(1, 2, cat, {d[0], never});
    Result(1, 1, 2, d[0], Res{10, T(5, 0), 0, 0, "", true});
    // The 12 laps of this run would be his best, but its flag is false, so the ranking has to fall
    // back on the 10 laps of run 1.
    Result(1, 2, 2, d[0], Res{12, T(5, 0), 0, 0, "", false});
    Result(1, 3, 2, d[0], Res{9, T(5, 0), 0, 0, "", true});
    ASSERT_TRUE(Run(3, 2, cat, 3));
    EXPECT_EQ(PuntiVal(d[0], "giri").toInt(), 10);
    // his best enabled run and every worse run after it
    EXPECT_EQ(ProvaRows(d[0]), QStringLiteral("1:0:10:%1 3:0:9:%1").arg(T(5, 0)));
    // a practice driver without results is left out
    EXPECT_EQ(Order(), std::vector<int>{d[0]});
}

TEST_F(Tempi, AllRunsUpTo99) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 2);
    Heat(1, 0, cat, d);
    Result(1, 1, 0, d[0], 10, T(5, 0));
    // Run 12 shows that 99 sets no narrower limit: its 11 laps must beat the 10 laps of run 1.
    Result(1, 12, 0, d[1], 11, T(5, 0));
    ASSERT_TRUE(Run(3, 0, cat, 99));
    EXPECT_EQ(Order(), (std::vector<int>{d[1], d[0]}));
    // method 8 walks only the runs that were held
    Laps(1, 1, 0, d[0], {T(0, 30), T(0, 31)});
    Laps(1, 3, 0, d[1], {T(0, 29)});
    ASSERT_TRUE(Run(8, 0, cat, 99, 0, 1));
    // The laps lie in runs 1 and 3 only; the 12 comes from the result in run 12. Each of the two
    // drivers gets a row for every run from 1 to 12, including those in which he has no lap, and
    // none for runs 13 to 99.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM puntiABC"), 2 * 12);
    EXPECT_EQ(Count("SELECT MAX(prova) FROM puntiABC"), 12);
}

TEST_F(Tempi, SingleLap) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 5);
    const int none = Driver("None", cat);
    // slots: d0 1, d1 2, d2 3, d3 4, d4 5, none 6
    Heat(1, 0, cat, {d[0], d[1], d[2], d[3], d[4], none});
    Laps(1, 1, 0, d[0], {T(0, 30), T(0, 31)});
    Laps(1, 1, 0, d[1], {T(0, 30), T(0, 30, 500)});
    Laps(1, 1, 0, d[2], {T(0, 30)});
    Laps(1, 2, 0, d[3], {T(0, 30, 500), T(0, 30)});
    Laps(1, 1, 0, d[4], {T(0, 29), T(0, 29), T(0, 33)});  // equal times of one run count once
    ASSERT_TRUE(Run(6, 0, cat, 2));
    // same best lap: faster second lap first; equal second laps: higher grid slot first
    EXPECT_EQ(Order(), (std::vector<int>{d[4], d[3], d[1], d[0], d[2], none}));
    EXPECT_EQ(PuntiMs(d[4], "tempoScarto1"), T(0, 33));
    // For this method giri holds the number of the run with the best lap, not a lap count; it is 0
    // for a driver without laps.
    EXPECT_EQ(PuntiVal(d[3], "giri").toInt(), 2);
    // A missing lap is stored as this constant rather than null, and it sorts behind every real
    // lap time in this test.
    EXPECT_EQ(PuntiMs(d[2], "tempoScarto1"), manager::kNessunGiro);
    EXPECT_EQ(PuntiMs(none, "tempo"), manager::kNessunGiro);
    EXPECT_EQ(PuntiVal(none, "giri").toInt(), 0);
    EXPECT_EQ(ProvaRows(d[3]), QStringLiteral("2:0:0:%1").arg(T(0, 30)));
    EXPECT_EQ(ProvaRows(none), "");
}

TEST_F(Tempi, SingleLapPracticeIgnoresRunsNotEnabled) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 1);
    Heat(1, 2, cat, d);
    Result(1, 1, 2, d[0], Res{3, T(1, 40), 0, 0, "", true});
    Result(1, 2, 2, d[0], Res{3, T(1, 20), 0, 0, "", false});
    Laps(1, 1, 2, d[0], {T(0, 35), T(0, 33)});
    Laps(1, 2, 2, d[0], {T(0, 25), T(0, 26)});
    ASSERT_TRUE(Run(6, 2, cat, 2));
    // Run 2 has the faster laps, 25 and 26 seconds, but is not enabled. Both the best and the
    // second time must come from run 1.
    EXPECT_EQ(PuntiMs(d[0], "tempo"), T(0, 33));
    EXPECT_EQ(PuntiMs(d[0], "tempoScarto1"), T(0, 35));
    EXPECT_EQ(PuntiVal(d[0], "giri").toInt(), 1);
    // puntiProva still lists the run not enabled
    EXPECT_EQ(ProvaRows(d[0]), QStringLiteral("1:0:0:%1 2:0:0:%2").arg(T(0, 33)).arg(T(0, 25)));
}

TEST_F(Tempi, ConsecutiveLapWindows) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 4);
    Heat(1, 0, cat, d);
    Laps(1, 1, 0, d[0], {T(0, 40), T(0, 39), T(0, 41), T(0, 38)});
    Laps(1, 1, 0, d[1], {T(0, 40), T(0, 39)});
    Laps(1, 1, 0, d[2], {T(0, 38)});
    ASSERT_TRUE(Run(8, 0, cat, 1, 0, 3));
    // The windows of three laps are 40 + 39 + 41 = 120 s and 39 + 41 + 38 = 118 s, and the shorter
    // one counts.
    EXPECT_EQ(AbcMs(d[0], 1), T(1, 58));
    // Each lap missing from the window adds kDueOre: one for two laps, two for a single lap, three
    // for none. Drivers with more laps therefore come first, even though the 38 s of d2 is less
    // than the 79 s of d1.
    EXPECT_EQ(AbcMs(d[1], 1), T(1, 19) + manager::kDueOre);
    EXPECT_EQ(AbcMs(d[2], 1), T(0, 38) + 2 * manager::kDueOre);
    EXPECT_EQ(AbcMs(d[3], 1), 3 * manager::kDueOre);
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[1], d[2], d[3]}));
    EXPECT_TRUE(PuntiVal(d[0], "giri").isNull());
    EXPECT_TRUE(Dns(d[3]));
    // N = 1: the fastest single lap
    ASSERT_TRUE(Run(8, 0, cat, 1, 0, 1));
    EXPECT_EQ(AbcMs(d[0], 1), T(0, 38));
    // tipo 8 keeps one ranking per N
    EXPECT_TRUE(dm->TrovaClassifica({cat, 0, 1, 0, 3, 8}));
    EXPECT_TRUE(dm->TrovaClassifica({cat, 0, 1, 0, 1, 8}));
}

// The lap read of the lap methods is one scan of the lap table (not one index look-up per
// lap), for runs up to n and for run n alone, and reads those laps only.
TEST_F(Tempi, LapReadIsOneTableScan) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 2);
    Heat(1, 0, cat, d);
    Heat(1, 2, cat, d);
    for (int prova = 1; prova <= 3; ++prova) {
        Laps(1, prova, 0, d[0], {T(0, 30), T(0, 31)});
        Laps(1, prova, 0, d[1], {T(0, 32)});
    }
    Laps(1, 2, 2, d[0], {T(0, 29)});                      // another race kind
    Laps(1, 1, 0, d[1], {0});                             // a lap without a time is no lap
    const QString sql = QLatin1String(manager::TCalcoloClassifica::kSqlGiri);
    // A positive nProve reads runs 1 to that number and a negative one reads that run alone. Each
    // run has 2 + 1 laps in race kind 0, so 2 gives 6 and -2 gives 3. Run 4 gives 0. Race kind 2
    // has one lap, in run 2, so -1 finds nothing there.
    struct Caso {
        int finale, nProve;
        size_t giri;
    } casi[] = {{0, 3, 9}, {0, 2, 6}, {0, 99, 9}, {0, -2, 3}, {0, -3, 3}, {0, -4, 0}, {2, 2, 1}, {2, -1, 0}};
    for (const Caso &c : casi) {
        const db::Params p{{"Pfinale", c.finale}, {"PnProve", c.nProve}};
        EXPECT_EQ(S().Execute(sql, p).rows.size(), c.giri) << c.finale << " " << c.nProve;
        QStringList piano;
        // The last column of SQLite's query plan is the readable step. Comparing the whole list
        // rejects an index search and also any further step, such as a separate sort.
        for (const QVariantList &r : S().Execute("EXPLAIN QUERY PLAN " + sql, p).rows) piano << r.last().toString();
        EXPECT_EQ(piano, QStringList{"SCAN giri"}) << c.nProve;
    }
    for (const QVariantList &r : S().Execute(sql, {{"Pfinale", 0}, {"PnProve", -2}}).rows) EXPECT_EQ(r[1].toInt(), 2);
}

TEST_F(Tempi, ConsecutiveLapsPoints) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 6);  // 6 present
    Heat(1, 0, cat, {d[0], d[1], d[2], d[3], d[4]});
    Laps(1, 1, 0, d[0], {T(0, 30), T(0, 30)});
    Laps(1, 1, 0, d[1], {T(0, 31), T(0, 31)});
    Laps(1, 1, 0, d[2], {T(0, 31), T(0, 31)});
    Laps(1, 1, 0, d[3], {T(0, 32), T(0, 33)});
    Laps(1, 1, 0, d[4], {T(0, 20)});  // no full window
    Laps(1, 2, 0, d[4], {T(0, 30), T(0, 29)});
    Laps(1, 2, 0, d[0], {T(0, 31), T(0, 31)});
    ASSERT_TRUE(Run(9, 0, cat, 2, 2, 2));
    // In run 1 d0 needs 60 s and scores 0, d1 and d2 share 62 s and both score 2, and d3 with 65 s
    // scores 4. A driver without a full window scores 6, the number of drivers present, though the
    // sixth is in no heat.
    EXPECT_EQ(Abc(d[0]), "1:0 2:2");
    EXPECT_EQ(Abc(d[1]), "1:2 2:6");
    EXPECT_EQ(Abc(d[2]), "1:2 2:6");
    EXPECT_EQ(Abc(d[3]), "1:4 2:6");
    EXPECT_EQ(Abc(d[4]), "1:6 2:0");
    EXPECT_EQ(PuntiVal(d[0], "totale").toInt(), 2);
    // The counted scores are stored from the lowest up, not in run order; the lowest total wins.
    EXPECT_EQ(PuntiVal(d[0], "scarto1").toInt(), 0);
    EXPECT_EQ(PuntiVal(d[0], "scarto2").toInt(), 2);
    // d0 and d4 tie at 2 points... d4 has 6 and 0: totals 2 and 6
    EXPECT_EQ(PuntiVal(d[4], "totale").toInt(), 6);
    // d1, d2 equal in everything but window time of the first row: equal, so grid slot
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[4], d[1], d[2], d[3]}));
}

TEST_F(Tempi, RealTimeLines) {
    const int cat = Cat("A");
    const int a = Driver("O\"Neil", cat, true, "Sean<1>");
    const int b = Driver("Rossi", cat, true, "Va\tle");
    Heat(1, 0, cat, {a, b});
    Result(1, 1, 0, a, 10, T(5, 0));
    Result(1, 1, 0, b, 11, T(5, 0));
    calc->inRealtime = true;
    SetPoints({25, 20});
    ASSERT_TRUE(Run(0, 0, cat, 1, 1));
    // Quotes, angle brackets and tabs would break the line format, so they turn into an
    // apostrophe, round brackets and a space. Only the line changes; the stored name keeps its
    // quote.
    EXPECT_EQ(calc->righeRealtime,
              (QStringList{QStringLiteral("<pos=1,%1,\"Rossi\",\"Va le\",\"25\">").arg(b),
                           QStringLiteral("<pos=2,%1,\"O'Neil\",\"Sean(1)\",\"20\">").arg(a)}));
    EXPECT_EQ(S().Execute("SELECT cognome FROM nomi WHERE idx = :P", {{"P", a}}).rows[0][0].toString(), "O\"Neil");
    // a method that leaves totale empty sends an empty total
    ASSERT_TRUE(Run(3, 0, cat, 1));
    // Index 0 already holds the line of the new computation, so the list starts afresh each time
    // instead of growing.
    EXPECT_EQ(calc->righeRealtime.value(0), QStringLiteral("<pos=1,%1,\"Rossi\",\"Va le\",\"\">").arg(b));
}

TEST_F(Tempi, ProgressSteps) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 3);
    Heat(1, 0, cat, d);
    for (int r = 1; r <= 2; ++r)
        for (int k = 0; k < 3; ++k) Result(1, r, 0, d[k], 10 - k, T(5, 0));
    int massimo = -1, passi = 0;
    calc->ImpostaProgresso = [&](int pos, int max) {
        // Every call other than a step overwrites massimo, so the last such call must also carry
        // the full maximum for the check to hold.
        if (pos == -1)
            ++passi;
        else
            massimo = max;
    };
    ASSERT_TRUE(Run(1, 0, cat, 2, 1));
    // With three drivers and two runs this is 9 + 12 = 21, and the steps reported must add up to
    // exactly that.
    EXPECT_EQ(massimo, 3 * 3 + 2 * 2 * 3);
    EXPECT_EQ(passi, massimo);
    calc->inRealtime = true;
    passi = 0;
    ASSERT_TRUE(Run(1, 0, cat, 2, 1));
    // In real time mode the hook must receive no steps at all, although the computation itself is
    // the same.
    EXPECT_EQ(passi, 0);
}

// A session that fails its n-th statement that matches a text.
class FailingSession : public db::Session {
public:
    FailingSession(db::Session &inner, QString match, int n) : inner_(inner), match_(std::move(match)), n_(n) {}
    QString Name() const override { return inner_.Name(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    db::Result Execute(const QString &sql, const db::Params &params) override {
        // The counter goes down only on statements that contain the text, because && stops at the
        // first false part. The throw comes before the inner session sees the statement. After
        // that one failure the counter is below 1, so later matches pass through.
        if (sql.contains(match_) && --n_ == 0) throw db::DbError(QStringLiteral("connection lost"), sql);
        return inner_.Execute(sql, params);
    }
    int64_t LastInsertId() override { return inner_.LastInsertId(); }
    // Transaction calls go to the real session, so a rollback after the simulated failure undoes
    // real writes.
    void Begin() override { inner_.Begin(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    bool InTransaction() const override { return inner_.InTransaction(); }

private:
    // Not owned, so the inner session must outlive this object. The tests use that to look at the
    // database through the fixture's own session after a failure.
    db::Session &inner_;
    QString match_;
    int n_;
};

TEST_F(Tempi, FailureMidComputationKeepsOldRanking) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 3);
    Heat(1, 0, cat, d);
    for (int k = 0; k < 3; ++k) Result(1, 1, 0, d[k], 10 - k, T(5, 0));
    ASSERT_TRUE(Run(1, 0, cat, 1, 1));
    const auto before = Rows("SELECT nomeid, posiz, punti FROM classif ORDER BY idx");
    const int abc = Count("SELECT COUNT(*) FROM puntiABC");
    // Makes the last driver the winner with 20 laps against 10. A new ranking that slipped through
    // would then differ from the saved rows; without this change old and new would look the same.
    S().Execute("UPDATE gara SET giriCC = 20 WHERE nomeid = :P", {{"P", d[2]}});

    // Each text picks out a different statement, so the computation breaks at a different point
    // each time. The quotes are part of the match and keep punti apart from puntiABC and
    // puntiProva.
    struct Case {
        const char *match;
        int tipo;
        bool box;  // MSG_err box, or thrown (powerboat)
        const char *text;
    } cases[] = {
        {"INSERT INTO \"puntiProva\"", 1, true, "Errore interno nella creazione della classifica!\nconnection lost"},
        {"DELETE FROM punti;", 3, true, "Errore interno nella creazione della classifica!\nconnection lost"},
        {"INSERT INTO classProva", 1, true, "Internal error!\nconnection lost"},
        {"INSERT INTO \"punti\" ", 10, false, ""},
    };
    for (const auto &c : cases) {
        // The data module and the calculator are both built on the failing session, so the
        // statements of either can trigger the failure. New objects for each case also restart the
        // counter at 1.
        FailingSession fs(S(), QLatin1String(c.match), 1);
        manager::TDM_class dmf(fs);
        manager::TCalcoloClassifica cf(fs, dmf);
        dmf.CaricaPunti();
        cf.tipo = c.tipo;
        cf.prove = 1;
        cf.valide = 1;
        messages().clear();
        if (c.box) {
            EXPECT_FALSE(cf.Calcola(0, cat)) << c.match;
            ASSERT_EQ(messages().shown.size(), 1) << c.match;
            EXPECT_EQ(messages().shown[0].text, c.text);
            EXPECT_EQ(messages().shown[0].type, MsgType::Error);
        } else {
            EXPECT_THROW(cf.Calcola(0, cat), db::DbError);
            EXPECT_TRUE(messages().shown.isEmpty());
        }
        // After a failure no working key may remain set and no transaction may stay open, whether
        // the error was shown in a box or thrown.
        EXPECT_FALSE(dmf.chiaveLavoro.has_value());
        EXPECT_FALSE(S().InTransaction());
        EXPECT_EQ(Rows("SELECT nomeid, posiz, punti FROM classif ORDER BY idx"), before) << c.match;
        // The points table must be back at its old row count as well, so what the broken
        // computation deleted or wrote there has been undone.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM puntiABC"), abc) << c.match;
    }
    // the caption of the error box
    messages().clear();
    FailingSession fs(S(), "INSERT INTO \"puntiABC\"", 1);
    manager::TDM_class dmf(fs);
    manager::TCalcoloClassifica cf(fs, dmf);
    cf.tipo = 1;
    EXPECT_FALSE(cf.Calcola(0, cat));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].caption, "Attenzione!");
}

}  // namespace
