// Race rows of the timing program on a real race database file.
#include "tests/timing/race/DataBFixture.h"

#include "platform/Clock.h"
#include "timing/race/DMGara.h"
#include "timing/race/RaceCore.h"

namespace corvane::test {
namespace {

using timing::TDM_gara;

// Runs the module that writes and reads race rows against a real database file. A test fills the
// tables with the helpers below, sets the race state in Gara(), calls the module through Righe()
// or lets RaceCore call it, and reads the tables back with SQL. Errors surface in different ways:
// a failed lap row is kept in UltimoErrore(), failed results and transponder loads show a message,
// and decoder rows and web notices fail silently. The loop is a setting of the shared dataB, so it
// has to be chosen before a call that depends on it.
class DMGaraTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        dataB = ModuloAperto();
    }
    // dm was built on *dataB and goes on using it, so it is destroyed first. Both are gone before
    // the base fixture tears down.
    void TearDown() override {
        dm.reset();
        dataB.reset();
        DatabaseTest::TearDown();
    }
    // Sets the loop on dataB at every call but creates the module once. Both loops therefore share
    // one object: after Righe(true), a reference taken earlier with Righe() also works on loop 2,
    // until Righe() is called again.
    TDM_gara &Righe(bool loop2 = false) {
        dataB->ImpostaLoop2(loop2);
        if (!dm) dm = std::make_unique<TDM_gara>(*dataB);
        return *dm;
    }
    // A plain insert that does not replace an earlier row, so a test that changes a setting
    // empties imposta first.
    static void Imposta(const QString &campo, const QString &valore) {
        Esegui(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:Pc, :Pv)"),
               {{QStringLiteral("Pc"), campo}, {QStringLiteral("Pv"), valore}});
    }
    // The two transponder numbers are QVariants so that a test can store NULL, with QVariant(), as
    // well as 0. Every driver made here is in category 1.
    static void Pilota(int idx, const char *cognome, bool pres, const QVariant &transp, const QVariant &transp2) {
        Esegui(QStringLiteral("INSERT INTO nomi (idx, nome, cognome, pres, transp, transp2, naz, freq, cat) "
                              "VALUES (:i, 'Nome', :c, :p, :t, :t2, 'ITA', 2.4, 1)"),
               {{QStringLiteral("i"), idx}, {QStringLiteral("c"), QLatin1String(cognome)}, {QStringLiteral("p"), pres},
                {QStringLiteral("t"), transp}, {QStringLiteral("t2"), transp2}});
    }
    // nPilota counts places from 1, while the slots in Gara().piloti count from 0: place 3 of a
    // heat fills piloti[2].
    static void Posto(int batt, int finale, int nPilota, int idPilota) {
        Esegui(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :n, :i)"),
               {{QStringLiteral("b"), batt}, {QStringLiteral("f"), finale}, {QStringLiteral("n"), nPilota},
                {QStringLiteral("i"), idPilota}});
    }
    // Links one more transponder to a driver, beside the two columns in nomi; it may be called
    // several times for the same driver.
    static void Collega(int idPilota, int transp) {
        Esegui(QStringLiteral("INSERT INTO linkTransp (nomeid, transp) VALUES (:i, :t)"),
               {{QStringLiteral("i"), idPilota}, {QStringLiteral("t"), transp}});
    }
    static void Batteria(int num, int finale, const char *descriz, int cat, int nFinale = 0) {
        Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale) VALUES (:n, :d, :f, :c, :nf)"),
               {{QStringLiteral("n"), num}, {QStringLiteral("d"), QLatin1String(descriz)}, {QStringLiteral("f"), finale},
                {QStringLiteral("c"), cat}, {QStringLiteral("nf"), nFinale}});
    }

    // Members are destroyed in reverse order, so keep dataB declared before dm: the module must
    // not outlive what it was built on.
    std::unique_ptr<timing::TDataB> dataB;
    std::unique_ptr<TDM_gara> dm;
};

// --------------------------------------------------------------- lap rows

TEST_F(DMGaraTest, LapRowHoldsEveryValueAndInvalidLapsWriteNothing) {
    TDM_gara &r = Righe();
    // The fourth argument is the lap number and the fifth the driver id. A lap below 1 or a driver
    // id of 0 must leave the table empty.
    r.ScriviGiro(1, 2, 0, 0, 5, 0.001, 0, 1, 1, 1, 1, 0);  // lap 0
    r.ScriviGiro(1, 2, 0, 3, 0, 0.001, 0, 1, 1, 1, 1, 0);  // no driver
    r.ScriviGiro(1, 2, 0, -1, 5, 0.001, 0, 1, 1, 1, 1, 0);
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    // Times are fractions of a day: 31.457 s is about 0.000364. The stored double is compared
    // after ToMs, as 31457 whole milliseconds, so rounding in the last digits does not matter.
    const TDateTime giro = EncodeTime(0, 0, 31, 457);
    r.ScriviGiro(7, 2, 1, 3, 44, giro, 3, 12, -80, 3.75f, -1.0f, 9);
    const db::Result g = Esegui(QStringLiteral("SELECT * FROM giri"));
    ASSERT_EQ(g.rows.size(), 1u);
    EXPECT_EQ(g.Value(QStringLiteral("batteria")).toInt(), 7);
    EXPECT_EQ(g.Value(QStringLiteral("prova")).toInt(), 2);
    EXPECT_EQ(g.Value(QStringLiteral("finale")).toInt(), 1);
    EXPECT_EQ(g.Value(QStringLiteral("nGiro")).toInt(), 3);
    EXPECT_EQ(g.Value(QStringLiteral("idxPilota")).toInt(), 44);
    EXPECT_EQ(ToMs(g.Value(QStringLiteral("tempo")).toDouble()), 31457);
    EXPECT_EQ(g.Value(QStringLiteral("tipo")).toInt(), 3);
    EXPECT_EQ(g.Value(QStringLiteral("hits")).toInt(), 12);
    EXPECT_EQ(g.Value(QStringLiteral("strength")).toInt(), -80);
    EXPECT_FLOAT_EQ(g.Value(QStringLiteral("trVolt")).toFloat(), 3.75f);
    EXPECT_FLOAT_EQ(g.Value(QStringLiteral("trTemp")).toFloat(), -1.0f);
    EXPECT_EQ(g.Value(QStringLiteral("trCarId")).toInt(), 9);
    EXPECT_EQ(Conta(QStringLiteral("giri2")), 0);
    EXPECT_TRUE(r.UltimoErrore().isEmpty());
}

TEST_F(DMGaraTest, FailedLapRowKeepsTheErrorSilently) {
    TDM_gara &r = Righe();
    // SQLite names the missing table in its error text, which is why the check below looks for
    // "giri". A lap is written while the race runs, so the error is kept for the caller and no
    // message is shown.
    Esegui(QStringLiteral("DROP TABLE giri"));
    r.ScriviGiro(1, 1, 0, 1, 5, 0.001, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.UltimoErrore().contains(QStringLiteral("giri"))) << r.UltimoErrore().toStdString();
    EXPECT_TRUE(messages().shown.isEmpty());
    // the second loop still writes its own table
    Righe(true).ScriviGiro(1, 1, 0, 1, 5, 0.001, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Conta(QStringLiteral("giri2")), 1);
}

// One failed lap write shows "Salvataggio giri!" at that lap, not at every lap after it.
TEST_F(DMGaraTest, TheErrorOfAFailedLapRowGoesWithTheNextRowStored) {
    TDM_gara &r = Righe();
    // RAISE(ABORT) refuses lap 2 with exactly this text, while laps 1 and 3 go in. UltimoErrore()
    // is thus empty, then set, then empty again, and two rows remain.
    Esegui(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON giri WHEN NEW.nGiro = 2 "
                          "BEGIN SELECT RAISE(ABORT, 'lap 2 refused'); END"));
    r.ScriviGiro(1, 1, 0, 1, 5, 0.001, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.UltimoErrore().isEmpty());
    r.ScriviGiro(1, 1, 0, 2, 5, 0.001, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(r.UltimoErrore(), QStringLiteral("lap 2 refused"));
    r.ScriviGiro(1, 1, 0, 3, 5, 0.001, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.UltimoErrore().isEmpty()) << r.UltimoErrore().toStdString();
    EXPECT_EQ(Conta(QStringLiteral("giri")), 2);
}

// --------------------------------------------------------------- decoder row

TEST_F(DMGaraTest, DecoderRowAndRegistryValues) {
    // ScriviDecoder leaves its values in two places: a row in the decoder table, and the strings
    // firstPass and tStartPass under this registry key.
    const RegKey time = RegKey::Sub(QStringLiteral("Time"));
    TDM_gara &r = Righe();
    // The stored time has to lie between this reading and the one taken after the insert. The
    // tolerance of 1e-6 day is about 86 ms.
    const TDateTime prima = Now();
    r.ScriviDecoder(4, 1, 2, 123, 9876543210123LL);
    const db::Result d = Esegui(QStringLiteral("SELECT * FROM decoder"));
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.Value(QStringLiteral("batteria")).toInt(), 4);
    EXPECT_EQ(d.Value(QStringLiteral("prova")).toInt(), 1);
    EXPECT_EQ(d.Value(QStringLiteral("finale")).toInt(), 2);
    EXPECT_EQ(d.Value(QStringLiteral("firstPass")).toInt(), 123);
    EXPECT_EQ(d.Value(QStringLiteral("tStartPass")).toLongLong(), 9876543210123LL);
    EXPECT_GE(d.Value(QStringLiteral("data")).toDouble(), prima - 1e-6);
    EXPECT_LE(d.Value(QStringLiteral("data")).toDouble(), Now() + 1e-6);
    EXPECT_EQ(time.ReadString(QStringLiteral("firstPass")), QStringLiteral("123"));
    EXPECT_EQ(time.ReadString(QStringLiteral("tStartPass")), QStringLiteral("9876543210123"));

    // a second row for the same run is refused by the key, silently
    r.ScriviDecoder(4, 1, 2, 7, 8);
    // The registry write does not depend on the insert: the table keeps its first row, with
    // firstPass 123, while the registry moves on to 7.
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 1);
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(time.ReadString(QStringLiteral("firstPass")), QStringLiteral("7"));

    // without a start time the registry keeps the last race's values
    r.ScriviDecoder(4, 2, 2, 55, 0);
    // The start time of 0 holds back the registry write but not the row: the table grows to 2, and
    // firstPass stays 7 instead of becoming 55.
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 2);
    EXPECT_EQ(time.ReadString(QStringLiteral("firstPass")), QStringLiteral("7"));

    // nothing while a recovery is replayed
    Gara().recupero = true;
    r.ScriviDecoder(4, 3, 2, 1, 1);
    Gara().recupero = false;
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 2);

    // Righe(true) turns the shared module to loop 2, so this row goes to decoder2 and the count in
    // decoder stays at 2.
    Righe(true).ScriviDecoder(4, 3, 2, 1, 1);
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 2);
    EXPECT_EQ(Conta(QStringLiteral("decoder2")), 1);
}

// --------------------------------------------------------------- a run through the race core

struct CasoGara {
    bool loop2;
    int giriGara;            // 0 = race by time
    // The value expected in the durata column. A race of 5 minutes stores 5/1440 of a day, but a
    // race of 20 laps stores 20.0, the lap count itself.
    double durataAttesa;     // days
};

// GoogleTest finds this function through the type's namespace and uses it to print the parameter
// in its output, in place of the raw bytes of the struct.
void PrintTo(const CasoGara &c, std::ostream *os) { *os << (c.loop2 ? "loop2 " : "loop1 ") << c.giriGara; }

class DMGaraRun : public DMGaraTest, public ::testing::WithParamInterface<CasoGara> {};

// Here the rows come from RaceCore and not from direct calls: while the passings are registered,
// the core has the module write the lap rows and, at the first one, the decoder row. SalvaGara
// then writes the results from the state that the core has left in Gara().
TEST_P(DMGaraRun, SimulatedRunWritesLapsDecoderAndResults) {
    const CasoGara c = GetParam();
    // With webStato on, SalvaGara queues a web notice for loop 1. It is on for loop 2 as well, so
    // that an empty toWeb there is due to the loop and not to the setting.
    Imposta(QStringLiteral("webStato"), QStringLiteral("1"));
    TDM_gara &righe = Righe(c.loop2);
    TestClock clock(5000);
    RaceCore core(Gara(), Impo(), clock);
    // The core hands its rows to the module set here. This has to come before the first passing,
    // because laps are written as they happen and not at the end.
    core.ImpostaRighe(&righe);

    s_gara &g = Gara();
    g.batteria = 1;
    g.manche = 2;
    g.finale = 0;
    g.giriGara = c.giriGara;
    g.tempoGara = c.giriGara > 0 ? 0 : EncodeTime(0, 5, 0, 0);
    g.tempoMinimo = EncodeTime(0, 0, 10, 0);
    g.tipoStart = 0;
    // Slots 1, 3 and 4 stay without a driver. The three result rows thus also show that empty
    // slots are skipped and that pilota holds the slot number, not a running count.
    g.piloti[0].nomeid = 11;
    g.piloti[2].nomeid = 12;
    g.piloti[5].nomeid = 13;
    core.AvviaStatoGara(987654321012LL);

    // Times run from the start of the race, and a lap is the difference from the same driver's
    // previous passing: slot 0 passes at 30.0, 60.5 and 90.0 s, which gives laps of 30.0, 30.5 and
    // 29.5 s. They are all above the minimum of 10 s, so each passing counts.
    struct {
        int slot, s, ms;
    } passaggi[] = {{0, 30, 0}, {2, 31, 0}, {5, 33, 0}, {0, 60, 500}, {2, 62, 0}, {0, 90, 0}};
    // The six passings are numbered 501 to 506. The decoder row must hold 501, the number of the
    // first one.
    int numero = 501;
    for (const auto &p : passaggi)
        core.RegistraPassaggio(p.slot, 0, static_cast<uint16_t>(p.s / 60), static_cast<uint16_t>(p.s % 60),
                               static_cast<uint16_t>(p.ms), false, numero++);
    EXPECT_TRUE(righe.UltimoErrore().isEmpty()) << righe.UltimoErrore().toStdString();
    // The corrections are made after the last passing and before SalvaGara, so they can show up in
    // the result rows but not in the lap rows already written.
    g.piloti[2].corrGiri = 2;
    g.piloti[5].corrGiri = -1;
    g.pausaTotale = 1500;

    const TDateTime prima = Now();
    righe.SalvaGara();
    const TDateTime dopo = Now();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('|')).toStdString();

    const QString giri = c.loop2 ? QStringLiteral("giri2") : QStringLiteral("giri");
    const QString gara = c.loop2 ? QStringLiteral("gara2") : QStringLiteral("gara");
    const QString decoder = c.loop2 ? QStringLiteral("decoder2") : QStringLiteral("decoder");
    // the other loop's tables stay empty, and a second loop queues no notice
    EXPECT_EQ(Conta(c.loop2 ? QStringLiteral("giri") : QStringLiteral("giri2")), 0);
    EXPECT_EQ(Conta(c.loop2 ? QStringLiteral("gara") : QStringLiteral("gara2")), 0);
    EXPECT_EQ(Conta(c.loop2 ? QStringLiteral("decoder") : QStringLiteral("decoder2")), 0);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), c.loop2 ? 0 : 1);

    // one lap row per counted lap, with the lap time
    const db::Result l = Esegui(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(giri));
    ASSERT_EQ(l.rows.size(), 6u);
    // Ordering by rowid gives the order of insertion, so the drivers alternate as they passed.
    // Driver 12 passes at 31 s and 62 s, hence two laps of 31000 ms.
    const struct {
        int id, n, ms;
    } attesi[] = {{11, 1, 30000}, {12, 1, 31000}, {13, 1, 33000}, {11, 2, 30500}, {12, 2, 31000}, {11, 3, 29500}};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(l.Value(QStringLiteral("batteria"), k).toInt(), 1);
        EXPECT_EQ(l.Value(QStringLiteral("prova"), k).toInt(), 2);
        EXPECT_EQ(l.Value(QStringLiteral("finale"), k).toInt(), 0);
        EXPECT_EQ(l.Value(QStringLiteral("idxPilota"), k).toInt(), attesi[k].id);
        EXPECT_EQ(l.Value(QStringLiteral("nGiro"), k).toInt(), attesi[k].n);
        EXPECT_EQ(ToMs(l.Value(QStringLiteral("tempo"), k).toDouble()), attesi[k].ms);
        EXPECT_EQ(l.Value(QStringLiteral("tipo"), k).toInt(), 0);
    }

    // the decoder row at the first passing
    const db::Result d = Esegui(QStringLiteral("SELECT * FROM %1").arg(decoder));
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.Value(QStringLiteral("firstPass")).toInt(), 501);
    EXPECT_EQ(d.Value(QStringLiteral("tStartPass")).toLongLong(), 987654321012LL);

    // one result row per driver, in slot order
    const db::Result r = Esegui(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(gara));
    ASSERT_EQ(r.rows.size(), 3u);
    // giri stays the counted number and giriCC adds the correction: 2 + 2 = 4 for driver 12 and 1
    // - 1 = 0 for driver 13. The correction is stored as text with its sign, and as an empty text
    // when it is 0.
    const struct {
        int slot, id, giri, giriCC;
        const char *corr;
    } risultati[] = {{0, 11, 3, 3, ""}, {2, 12, 2, 4, "+2"}, {5, 13, 1, 0, "-1"}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const s_piloti &p = g.piloti[static_cast<size_t>(risultati[k].slot)];
        EXPECT_EQ(r.Value(QStringLiteral("batteria"), k).toInt(), 1);
        EXPECT_EQ(r.Value(QStringLiteral("prova"), k).toInt(), 2);
        EXPECT_EQ(r.Value(QStringLiteral("finale"), k).toInt(), 0);
        EXPECT_EQ(r.Value(QStringLiteral("pilota"), k).toInt(), risultati[k].slot);
        EXPECT_EQ(r.Value(QStringLiteral("nomeid"), k).toInt(), risultati[k].id);
        EXPECT_EQ(r.Value(QStringLiteral("posiz"), k).toInt(), p.posiz);
        EXPECT_EQ(r.Value(QStringLiteral("giri"), k).toInt(), risultati[k].giri);
        EXPECT_EQ(r.Value(QStringLiteral("giriCC"), k).toInt(), risultati[k].giriCC);
        EXPECT_EQ(r.Value(QStringLiteral("corrGiri"), k).toString(), QLatin1String(risultati[k].corr));
        EXPECT_EQ(r.Value(QStringLiteral("corrTempo"), k).toString(), QString());
        // A NULL would also read as an empty string in the check above; this one makes sure that
        // an empty text was stored.
        EXPECT_FALSE(r.Value(QStringLiteral("corrTempo"), k).isNull());
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("tTotale"), k).toDouble(), p.tTotale);
        // No time correction is set in this run, so the corrected total equals the plain one. The
        // lap corrections of drivers 12 and 13 do not change it.
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("tTotaleCC"), k).toDouble(), p.tTotale);
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("tMeglio"), k).toDouble(), p.tMeglio);
        EXPECT_EQ(r.Value(QStringLiteral("nMeglio"), k).toInt(), p.nMeglio);
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("tGiriCons"), k).toDouble(), p.tGiriCons);
        EXPECT_EQ(r.Value(QStringLiteral("typStart"), k).toInt(), 0);
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("durata"), k).toDouble(), c.durataAttesa);
        EXPECT_EQ(r.Value(QStringLiteral("tkpausa"), k).toInt(), 1500);
        EXPECT_EQ(r.Value(QStringLiteral("flClass"), k).toInt(), 1);
        const double data = r.Value(QStringLiteral("data"), k).toDouble();
        EXPECT_GE(data, prima - 1e-6);
        EXPECT_LE(data, dopo + 1e-6);
    }
    // The rows were compared with the state in Gara(), so that state is checked here against fixed
    // numbers: 30000 + 30500 + 29500 = 90000 ms, and lap 3 is the fastest.
    EXPECT_EQ(ToMs(g.piloti[0].tTotale), 90000);
    EXPECT_EQ(g.piloti[0].nMeglio, 3);
}

INSTANTIATE_TEST_SUITE_P(Gare, DMGaraRun,
                         ::testing::Values(CasoGara{false, 0, 5.0 / 1440}, CasoGara{false, 20, 20.0},
                                           CasoGara{true, 0, 5.0 / 1440}, CasoGara{true, 20, 20.0}),
                         [](const ::testing::TestParamInfo<CasoGara> &i) {
                             // GoogleTest needs a suffix that is unique among the cases and made
                             // of letters and digits, such as Loop2PerGiri. A new case with the
                             // same loop and race kind would clash with an existing name.
                             return std::string(i.param.loop2 ? "Loop2" : "Loop1") +
                                    (i.param.giriGara > 0 ? "PerGiri" : "PerTempo");
                         });

// --------------------------------------------------------------- duration of the run

TEST_F(DMGaraTest, DurationIsTheLapCountInARaceByLaps) {
    // A giriGara above 0 wins over tempoGara: 12 laps beside a race time of 7 minutes give 12.0.
    // The time is stored when giriGara is 0.
    const struct {
        int giriGara;
        TDateTime tempoGara;
        TDateTime durata;
    } casi[] = {
        {0, EncodeTime(0, 5, 0, 0), EncodeTime(0, 5, 0, 0)},
        {20, 0, 20.0},
        {12, EncodeTime(0, 7, 0, 0), 12.0},  // boat mode keeps a race time beside the laps
        {0, EncodeTime(26, 0, 0, 0), EncodeTime(26, 0, 0, 0)},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.giriGara);
        // The cases all save the same run, and each expects exactly one row, so the row of the
        // previous case has to go.
        Esegui(QStringLiteral("DELETE FROM gara"));
        s_gara &g = Gara();
        g.batteria = 8;
        g.manche = 1;
        g.giriGara = c.giriGara;
        g.tempoGara = c.tempoGara;
        // SalvaGara writes a row for a slot that has a driver; this single driver makes the single
        // row expected below.
        g.piloti[4].nomeid = 40;
        Righe().SalvaGara();
        const db::Result r = Esegui(QStringLiteral("SELECT durata FROM gara"));
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_DOUBLE_EQ(r.Value(QStringLiteral("durata")).toDouble(), c.durata);
    }
    EXPECT_TRUE(messages().shown.isEmpty());
}

// --------------------------------------------------------------- result rows after a failure

class DMGaraSalva : public DMGaraTest {
protected:
    void SetUp() override {
        DMGaraTest::SetUp();
        Imposta(QStringLiteral("webStato"), QStringLiteral("1"));
        s_gara &g = Gara();
        g.batteria = 3;
        g.manche = 1;
        g.tempoGara = EncodeTime(0, 6, 0, 0);
        // Gives ids 30, 31, 32 and 37 with 10, 9, 8 and 3 laps. Slot 2 is the third to be written,
        // so when the trigger refuses it two rows are already in and have to be undone.
        for (int s : {0, 1, 2, 7}) {
            g.piloti[static_cast<size_t>(s)].nomeid = 30 + s;
            g.piloti[static_cast<size_t>(s)].giri = 10 - s;
        }
        // the third row fails while the table guasto holds a row
        Esegui(QStringLiteral("CREATE TABLE guasto (x INTEGER)"));
        Esegui(QStringLiteral("INSERT INTO guasto VALUES (1)"));
        Esegui(QStringLiteral("CREATE TRIGGER gara_guasto BEFORE INSERT ON gara "
                              "WHEN NEW.pilota = 2 AND EXISTS (SELECT 1 FROM guasto) "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
};

TEST_F(DMGaraSalva, RetryWritesEveryRowOnce) {
    int domande = 0;
    {
        // The handler runs inside SalvaGara, while the save waits for an answer. It empties
        // guasto, which turns the trigger off, and returns mrRetry, so that the save starts again
        // from the first slot. With the fault still there the question would come back.
        Risponditore r([&](const MessageRequest &q) {
            ++domande;
            EXPECT_EQ(q.text, QStringLiteral("Errore nel salvataggio dei risultati della gara!\n(disk full)"));
            EXPECT_EQ(q.type, MsgType::Error);
            EXPECT_EQ(q.buttons, MsgButtons::RetryNo);
            EXPECT_EQ(q.defaultButton, mrRetry);
            // nothing of the failed attempt is left, and the database is free for the repair
            EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
            Esegui(QStringLiteral("DELETE FROM guasto"));
            return mrRetry;
        });
        Righe().SalvaGara();
    }
    EXPECT_EQ(domande, 1);
    const db::Result g = Esegui(QStringLiteral("SELECT pilota, nomeid, giri FROM gara ORDER BY rowid"));
    // Four rows and not six: those of slots 0 and 1 from the first attempt were undone before the
    // second one wrote them again.
    ASSERT_EQ(g.rows.size(), 4u);
    const int slot[] = {0, 1, 2, 7};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g.Value(QStringLiteral("pilota"), k).toInt(), slot[k]);
        EXPECT_EQ(g.Value(QStringLiteral("nomeid"), k).toInt(), 30 + slot[k]);
        EXPECT_EQ(g.Value(QStringLiteral("giri"), k).toInt(), 10 - slot[k]);
    }
    // One notice, although the save took two attempts.
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 1);
}

// The rows go in but the commit is refused (a deferred constraint): the next attempt
// starts clean, and the rows are stored once and for good.
TEST_F(DMGaraSalva, FailedCommitLeavesNothingOpenAndRetryStoresOnce) {
    // Turns off the trigger from SetUp, so that the inserts pass and the failure comes at the
    // commit.
    Esegui(QStringLiteral("DELETE FROM guasto"));
    db::Session &s = dataB->DBDatabase1();
    // SQLite switches foreign keys on per connection, so this has to be done on the session of
    // dataB that does the saving, not on the one behind Esegui.
    s.Execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    Esegui(QStringLiteral("CREATE TABLE padre (id INTEGER PRIMARY KEY)"));
    // A deferred constraint is checked at the commit. The trigger below adds the value 99, which
    // has no row in padre: the four result rows go in without an error, and then the commit is
    // refused.
    Esegui(QStringLiteral("CREATE TABLE figlio (id INTEGER REFERENCES padre (id) DEFERRABLE INITIALLY DEFERRED)"));
    Esegui(QStringLiteral("CREATE TABLE blocco (x INTEGER)"));
    Esegui(QStringLiteral("INSERT INTO blocco VALUES (1)"));
    Esegui(QStringLiteral("CREATE TRIGGER gara_blocco AFTER INSERT ON gara WHEN EXISTS (SELECT 1 FROM blocco) "
                          "BEGIN INSERT INTO figlio VALUES (99); END"));
    int domande = 0;
    {
        Risponditore r([&](const MessageRequest &q) {
            ++domande;
            EXPECT_TRUE(q.text.startsWith(QStringLiteral("Errore nel salvataggio dei risultati della gara!\n(")))
                << q.text.toStdString();
            // SQLite leaves the transaction open when a deferred constraint refuses the commit.
            // The module therefore has to roll back by itself before it asks, or the next attempt
            // would begin inside the old transaction.
            EXPECT_FALSE(s.InTransaction());
            // Emptying blocco stops the trigger, so the second attempt adds no row without a
            // parent and its commit goes through.
            s.Execute(QStringLiteral("DELETE FROM blocco"));
            s.Execute(QStringLiteral("DELETE FROM figlio"));
            return mrRetry;
        });
        Righe().SalvaGara();
    }
    EXPECT_EQ(domande, 1);
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("gara")), 4);  // seen from another connection: committed
    EXPECT_EQ(Conta(QStringLiteral("figlio")), 0);
}

TEST_F(DMGaraSalva, NoStoresNoResultAndStillQueuesTheNotice) {
    // Answering No ends the save at once. The two rows written before the failure must not stay,
    // so the table is empty and not half filled.
    messages().answers = {mrNo};
    Righe().SalvaGara();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::RetryNo);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 1);
}

// --------------------------------------------------------------- publication notice

TEST_F(DMGaraTest, NoticeOnlyWhenWebStatoIsTrue) {
    // As these cases show, a number other than 0 or the word true switches the notice on; a
    // missing row, an empty text, 0 or another word leaves it off.
    const struct {
        const char *valore;  // nullptr = no row
        bool coda;
    } casi[] = {{nullptr, false}, {"", false}, {"0", false}, {"abc", false}, {"1", true}, {"true", true}, {"2", true}};
    for (const auto &c : casi) {
        SCOPED_TRACE(c.valore ? c.valore : "(none)");
        Esegui(QStringLiteral("DELETE FROM imposta"));
        Esegui(QStringLiteral("DELETE FROM toWeb"));
        if (c.valore) Imposta(QStringLiteral("webStato"), QLatin1String(c.valore));
        const TDateTime prima = Now();
        Righe().AccodaWeb(6, 2, 1);
        const db::Result w = Esegui(QStringLiteral("SELECT * FROM toWeb"));
        ASSERT_EQ(w.rows.size(), c.coda ? 1u : 0u);
        if (!c.coda) continue;
        EXPECT_EQ(w.Value(QStringLiteral("batteria")).toInt(), 6);
        EXPECT_EQ(w.Value(QStringLiteral("prova")).toInt(), 2);
        EXPECT_EQ(w.Value(QStringLiteral("finale")).toInt(), 1);
        EXPECT_EQ(w.Value(QStringLiteral("tabella")).toString(), QStringLiteral("gara"));
        // the local time, as every time column
        EXPECT_GE(w.Value(QStringLiteral("orario")).toDouble(), prima - 1e-6);
        EXPECT_LE(w.Value(QStringLiteral("orario")).toDouble(), Now() + 1e-6);
    }
    // The last case left webStato at 2 and one row in toWeb. The count staying at 1 shows that
    // loop 2 adds none even with the setting on.
    Righe(true).AccodaWeb(6, 2, 1);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 1);
    Esegui(QStringLiteral("DROP TABLE toWeb"));
    // Righe(false) brings the shared module back to loop 1. On loop 2 no notice is queued, so the
    // missing table would not be put to the test.
    Righe(false).AccodaWeb(6, 2, 1);  // errors are silent
    EXPECT_TRUE(messages().shown.isEmpty());
}

// --------------------------------------------------------------- transponders

TEST_F(DMGaraTest, TranspondersOfTheHeatFillTheSlots) {
    Batteria(5, 0, "Batteria 5", 1);
    Pilota(21, "Rossi", true, 1111, QVariant());
    Pilota(22, "Bianchi", true, 2222, 2223);
    Pilota(23, "Verdi", false, 3333, 3334);
    Pilota(24, "Neri", true, 4444, 0);
    Posto(5, 0, 1, 21);
    Posto(5, 0, 2, 23);  // not present
    Posto(5, 0, 3, 22);
    Posto(5, 0, 25, 24);  // no such place
    Posto(6, 0, 4, 24);   // another heat
    Collega(21, 5001);
    Collega(21, 0);  // not a transponder
    Collega(21, 5002);
    Collega(21, 5003);
    // Eight links for a driver who has room for seven beside the two numbers in nomi: 6008 is left
    // out.
    for (int k = 1; k <= 8; ++k) Collega(22, 6000 + k);
    // The 77 shows what the load overwrites: slots without a driver must end up as zeros too, not
    // with the transponders of an earlier heat.
    for (s_piloti &p : Gara().piloti) p.transp.fill(77);

    Righe().CaricaTransponder(5, 0);
    EXPECT_TRUE(messages().shown.isEmpty());
    using T = std::array<int32_t, kTranspPilota>;
    // The first two entries are transp and transp2 from nomi, with NULL read as 0, and the linked
    // numbers follow from the third on. The link with 0 takes up no entry, so 5002 comes right
    // after 5001.
    EXPECT_EQ(Gara().piloti[0].transp, (T{1111, 0, 5001, 5002, 5003, 0, 0, 0, 0}));
    EXPECT_EQ(Gara().piloti[1].transp, T{});
    EXPECT_EQ(Gara().piloti[2].transp, (T{2222, 2223, 6001, 6002, 6003, 6004, 6005, 6006, 6007}));
    for (int s = 3; s < kSlotPiloti; ++s) EXPECT_EQ(Gara().piloti[static_cast<size_t>(s)].transp, T{}) << s;

    Esegui(QStringLiteral("DROP TABLE linkTransp"));
    // Slot 0 still holds 1111 from the first load. After the failed one it must be zero, so that
    // no old transponder stays assigned.
    Righe().CaricaTransponder(5, 0);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Error loading transponder!\n")));
    EXPECT_GT(messages().shown[0].text.size(), QStringLiteral("Error loading transponder!\n").size());
    EXPECT_EQ(Gara().piloti[0].transp, T{});
}

// --------------------------------------------------------------- deleting a run

TEST_F(DMGaraTest, DeletingARunKeepsItsDecoderRowOnlyWithSkip) {
    for (bool l2 : {false, true}) {
        SCOPED_TRACE(l2);
        const QString sfx = l2 ? QStringLiteral("2") : QString();
        // Fills two runs of the same heat. Run 1 is the one deleted, and run 2 has to come through
        // untouched.
        auto riempi = [&] {
            for (int prova : {1, 2}) {
                const db::Params p{{QStringLiteral("p"), prova}};
                Esegui(QStringLiteral("INSERT INTO gara%1 (batteria, prova, finale, nomeid) VALUES (1, :p, 0, 5)").arg(sfx), p);
                Esegui(QStringLiteral("INSERT INTO giri%1 (batteria, prova, finale, nGiro) VALUES (1, :p, 0, 1)").arg(sfx), p);
                Esegui(QStringLiteral("INSERT INTO decoder%1 (batteria, prova, finale) VALUES (1, :p, 0)").arg(sfx), p);
            }
        };
        // Righe() selects loop 1 in both branches: CancellaGaraL2 works on the tables of loop 2 by
        // itself, whatever loop is set on dataB.
        auto cancella = [&](bool skip) {
            if (l2)
                Righe().CancellaGaraL2(1, 1, 0, skip);
            else
                Righe().CancellaGara(1, 1, 0, skip);
        };
        auto conta = [&](const char *t, int prova) {
            return Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM %1%2 WHERE prova = :p").arg(QLatin1String(t), sfx),
                          {{QStringLiteral("p"), prova}})
                .Value(QStringLiteral("n"))
                .toInt();
        };
        riempi();
        // the same run on the other loop
        const QString altra = l2 ? QString() : QStringLiteral("2");
        Esegui(QStringLiteral("INSERT INTO gara%1 (batteria, prova, finale) VALUES (1, 1, 0)").arg(altra));
        Esegui(QStringLiteral("INSERT INTO decoder%1 (batteria, prova, finale) VALUES (1, 1, 0)").arg(altra));
        // The order matters: the first call, with skip, removes results and laps but leaves the
        // decoder row, which gives the second call, without skip, something to remove. That call
        // also meets a run whose other rows are already gone.
        cancella(true);
        EXPECT_EQ(conta("gara", 1), 0);
        EXPECT_EQ(conta("giri", 1), 0);
        EXPECT_EQ(conta("decoder", 1), 1);
        cancella(false);
        EXPECT_EQ(conta("decoder", 1), 0);
        for (const char *t : {"gara", "giri", "decoder"}) EXPECT_EQ(conta(t, 2), 1) << t;
        EXPECT_EQ(Conta(QStringLiteral("gara") + altra), 1);
        EXPECT_EQ(Conta(QStringLiteral("decoder") + altra), 1);
        Esegui(QStringLiteral("DELETE FROM gara%1; DELETE FROM decoder%1").arg(altra));
        // A single arg() fills every %1 in the text. Both sets of tables are emptied because the
        // second pass swaps their roles and counts from zero.
        Esegui(QStringLiteral("DELETE FROM gara%1; DELETE FROM giri%1; DELETE FROM decoder%1").arg(sfx));
    }
}

// --------------------------------------------------------------- queries of loading and recovery

TEST_F(DMGaraTest, HeatQueriesReadDriversResultsAndTimetable) {
    Esegui(QStringLiteral("INSERT INTO cat (num, descriz) VALUES (1, 'Touring')"));
    Batteria(5, 0, "Batteria 5", 1);
    Batteria(9, 1, "Finale A", 1, 1);
    Pilota(21, "Rossi", true, 1111, 0);
    Pilota(22, "Bianchi", true, 2222, 0);
    Pilota(23, "Verdi", false, 3333, 0);
    Posto(5, 0, 3, 21);
    Posto(5, 0, 1, 22);
    Posto(5, 0, 2, 23);

    // Driver 21 was entered first but has place 3, so the rows come by place: 22, then 21. Driver
    // 23 is in the heat but not present and is left out.
    const db::Result b = Righe().SelBatt(5, 0);
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_EQ(b.Value(QStringLiteral("nPilota"), 0).toInt(), 1);
    EXPECT_EQ(b.Value(QStringLiteral("cognome"), 0).toString(), QStringLiteral("Bianchi"));
    EXPECT_EQ(b.Value(QStringLiteral("idPilota"), 1).toInt(), 21);
    EXPECT_EQ(b.Value(QStringLiteral("categoria"), 1).toString(), QStringLiteral("Touring"));
    EXPECT_EQ(b.Value(QStringLiteral("descriz"), 1).toString(), QStringLiteral("Batteria 5"));
    EXPECT_EQ(b.Value(QStringLiteral("naz"), 1).toString(), QStringLiteral("ITA"));
    EXPECT_FLOAT_EQ(b.Value(QStringLiteral("freq"), 1).toFloat(), 2.4f);
    // a heat without drivers still gives its own row
    const db::Result vuota = Righe().SelBatt(9, 1);
    ASSERT_EQ(vuota.rows.size(), 1u);
    // One row does not mean one driver: whoever reads this result has to check idPilota for NULL.
    EXPECT_TRUE(vuota.Value(QStringLiteral("idPilota")).isNull());
    EXPECT_EQ(vuota.Value(QStringLiteral("nFinale")).toInt(), 1);

    Esegui(QStringLiteral("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri) VALUES "
                          "(5, 2, 0, 2, 21, 14), (5, 2, 0, 0, 22, 15), (5, 2, 0, 1, 0, 0), (5, 1, 0, 0, 22, 9)"));
    Esegui(QStringLiteral("INSERT INTO decoder (batteria, prova, finale, firstPass, tStartPass) VALUES (5, 2, 0, 77, 88)"));
    const db::Result f = Righe().FindGara(5, 2, 0);
    // FindGara also returns the row of slot 1, which has no driver (nomeid 0), and joins the
    // decoder values to the results.
    ASSERT_EQ(f.rows.size(), 3u);
    EXPECT_EQ(f.Value(QStringLiteral("categoria")).toString(), QStringLiteral("Touring"));
    EXPECT_EQ(f.Value(QStringLiteral("descriz")).toString(), QStringLiteral("Batteria 5"));
    EXPECT_EQ(f.Value(QStringLiteral("firstPass")).toInt(), 77);
    EXPECT_EQ(f.Value(QStringLiteral("tStartPass")).toLongLong(), 88);
    EXPECT_EQ(f.Value(QStringLiteral("giri")).toInt(), 14);
    EXPECT_EQ(Righe().FindGara(5, 3, 0).rows.size(), 0u);

    // GaraGiri leaves out the row with nomeid 0 and gives slot 0 before slot 2, although slot 2
    // was stored first.
    const db::Result q = Righe().GaraGiri(5, 2, 0);
    ASSERT_EQ(q.rows.size(), 2u);
    EXPECT_EQ(q.Value(QStringLiteral("pilota"), 0).toInt(), 0);
    EXPECT_EQ(q.Value(QStringLiteral("giri"), 0).toInt(), 15);
    EXPECT_EQ(q.Value(QStringLiteral("pilota"), 1).toInt(), 2);

    Esegui(QStringLiteral("INSERT INTO gara2 (batteria, prova, finale, pilota, nomeid, giri) VALUES (5, 2, 0, 4, 21, 13)"));
    Esegui(QStringLiteral("INSERT INTO decoder2 (batteria, prova, finale, firstPass, tStartPass) VALUES (5, 2, 0, 5, 6)"));
    // FindGaraL2 reads gara2 and decoder2 although Righe() has selected loop 1: firstPass is 5
    // here, against 77 for the same run on the first loop.
    const db::Result f2 = Righe().FindGaraL2(5, 2, 0);
    ASSERT_EQ(f2.rows.size(), 1u);
    EXPECT_EQ(f2.Value(QStringLiteral("pilota")).toInt(), 4);
    EXPECT_EQ(f2.Value(QStringLiteral("firstPass")).toInt(), 5);

    Esegui(QStringLiteral("INSERT INTO orari (batteria, finale, orario) VALUES (5, 0, 45000.60), (5, 0, 45000.40), "
                          "(5, 1, 45000.10)"));
    // The two times of heat 5 come back earliest first, though the later one was stored first. The
    // row with finale 1 belongs to another heat with the same number and is left out.
    const db::Result o = Righe().Orario(5, 0);
    ASSERT_EQ(o.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(o.Value(QStringLiteral("orario"), 0).toDouble(), 45000.40);
    EXPECT_EQ(o.Value(QStringLiteral("descriz"), 0).toString(), QStringLiteral("Batteria 5"));
}

}  // namespace
}  // namespace corvane::test
