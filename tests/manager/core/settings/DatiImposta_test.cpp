// The settings dialog's conversions and grid cells, and its data side on a real database.
#include "manager/core/settings/DatiImposta.h"
#include "tests/manager/core/settings/SettingsFixture.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

// A duration is a date counted from 30/12/1899, so hours beyond 23 become days: 25:00 is one day
// and one hour, 31/12/1899 01:00:00. A time of midnight is left out of the text, which is why
// 24:00 gives just 31/12/1899.
TEST(ImpostaConversioni, RaceDurationIsDaysPlusTimeAndShowsBackAsHours) {
    struct Caso {
        int h, m;
        const char *testo;
    };
    for (const Caso &c : {Caso{0, 5, "30/12/1899 00:05:00"}, Caso{25, 0, "31/12/1899 01:00:00"}, Caso{24, 0, "31/12/1899"},
                          Caso{0, 0, "30/12/1899"}, Caso{30, 59, "31/12/1899 06:59:00"}, Caso{2, 30, "30/12/1899 02:30:00"}}) {
        const TDateTime t = TempoGaraDa(c.h, c.m);
        EXPECT_EQ(TestoTempoGara(t), QString(c.testo)) << c.h << ":" << c.m;
        // Starting from -1 shows that both values are really written, even where 0 is expected.
        int h = -1, m = -1;
        OreMinutiGara(t, h, m);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        // the stored text reads back to the same duration
        TDateTime letto = -1;
        // The text without a time must be readable too, as 0:00 and 24:00 are stored that way.
        ASSERT_TRUE(TestoInDataOra(QString(c.testo), letto)) << c.testo;
        OreMinutiGara(letto, h, m);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
    }
}

TEST(ImpostaConversioni, MinimumAndFlyingStartTimes) {
    EXPECT_EQ(OraInTesto(TempoMinimoDa(6)), "00:00:06");
    EXPECT_EQ(SecondiMinimo(TempoMinimoDa(59)), 59);
    EXPECT_EQ(SecondiMinimo(EncodeTime(0, 2, 0, 0)), 59);  // the track bar stops at 59
    EXPECT_EQ(OraInTesto(TempoFlyingDa(75)), "00:01:15");
    // The flying start has no stop at 59: 200 seconds come back whole, and 75 is shown as
    // 00:01:15.
    EXPECT_EQ(SecondiFlying(TempoFlyingDa(200)), 200);
    EXPECT_EQ(SecondiFlying(TempoFlyingDa(0)), 0);
}

// Follows a typed text through two steps, to what the cell shows and from there to what is stored.
// For a duration a bare number means laps, while a dot or colon makes it a time under 24 hours.
// For a minimum a bare number means seconds up to 59, and 1.5 is one minute and 5 seconds, not 50.
// A refused entry shows ? and stores nothing; an empty one stays empty.
TEST(ImpostaCelle, TypedCellsShowAndStore) {
    struct Caso {
        bool minimo;
        const char *digitato, *mostrato, *salvato;
    };
    for (const Caso &c : {
             Caso{false, "10", "10 laps", "10"},     Caso{false, "1:30", "01:30", "01:30"},
             Caso{false, "1.30", "01:30", "01:30"},  Caso{false, "0", "?", ""},
             Caso{false, "24:00", "?", ""},          Caso{false, "0:00", "?", ""},
             Caso{false, "23:59", "23:59", "23:59"}, Caso{false, "1:60", "?", ""},
             Caso{false, "", "", ""},                Caso{false, "1:2:3:4", "?", ""},
             Caso{false, ":30", "?", ""},            Caso{true, "6", "0.06", "0:06"},
             Caso{true, "75", "?", ""},              Caso{true, "1.5", "1.05", "1:05"},
             Caso{true, "59", "0.59", "0:59"},       Caso{true, "60", "?", ""},
             Caso{true, "0", "?", ""},               Caso{true, "0.00", "?", ""},
             Caso{true, "2:30", "2.30", "2:30"},     Caso{true, "1.60", "?", ""},
             Caso{true, "", "", ""},                 Caso{true, "1.", "?", ""},
         }) {
        const QString m = c.minimo ? CelleTempi::MinimoDigitato(c.digitato) : CelleTempi::DurataDigitata(c.digitato);
        EXPECT_EQ(m, QString(c.mostrato)) << c.digitato;
        // The stored value is made from the shown text, not from the typed one, so the cell alone
        // has to carry all that is saved: 6 becomes 0.06 and then 0:06.
        const QString s = c.minimo ? CelleTempi::ValoreMinimo(m) : CelleTempi::ValoreDurata(m);
        EXPECT_EQ(s, QString(c.salvato)) << c.digitato;
    }
    EXPECT_TRUE(CelleTempi::GiriInCella("12 laps"));
    EXPECT_FALSE(CelleTempi::GiriInCella("01:30"));
    EXPECT_FALSE(CelleTempi::GiriInCella("?"));
}

// The way back from storage. A zero, malformed or out of range value gives an empty cell here, not
// the ? that a wrong typed entry gets.
TEST(ImpostaCelle, StoredRowsAsShown) {
    EXPECT_EQ(CelleTempi::MinimoDaValore("0:06"), "0.06");
    EXPECT_EQ(CelleTempi::MinimoDaValore("1:05"), "1.05");
    EXPECT_EQ(CelleTempi::MinimoDaValore("0:00"), "");
    EXPECT_EQ(CelleTempi::MinimoDaValore("abc"), "");
    EXPECT_EQ(CelleTempi::DurataDaValore("12"), "12 laps");
    EXPECT_EQ(CelleTempi::DurataDaValore("00:07"), "00:07");
    EXPECT_EQ(CelleTempi::DurataDaValore("1:30"), "01:30");
    EXPECT_EQ(CelleTempi::DurataDaValore("00:00"), "");
    EXPECT_EQ(CelleTempi::DurataDaValore("25:30"), "");
    EXPECT_EQ(CelleTempi::DurataDaValore(""), "");
}

class DatiImpostaTest : public SettingsFixture {};

// A duration key is durata, the kind's part and the category: ;0;0; with Touring's number gives
// the key whose 12 appears as 12 laps in that row's first column. Category 0 is the default row.
TEST_F(DatiImpostaTest, GridRowsComeFromCategoriesAndStoredKeys) {
    const int buggy = Categoria("Buggy", 2);
    // Touring is created second but with the lower order number, so it has to come before Buggy in
    // the rows.
    const int touring = Categoria("Touring", 1);
    ScriviImpo(S(), "minimo;0", "0:06");
    ScriviImpo(S(), ChiaveMinimo(buggy), "1:05");
    ScriviImpo(S(), "durata;0;0;;" + QString::number(touring), "12");
    ScriviImpo(S(), "durata;1;1;B;0", "00:07");
    ScriviImpo(S(), "durata;1;-1;;0", "3");  // superpole
    // Keys with an unknown category or kind, or cut short, must add no row and fill no cell.
    ScriviImpo(S(), "durata;0;0;;999", "5");  // no such category
    ScriviImpo(S(), "durata;9;9;;0", "5");    // no such kind
    ScriviImpo(S(), "durata;", "5");
    ScriviImpo(S(), "minimo;x", "0:09");      // not a number: category 0
    DatiImposta d(&S());
    const QStringList parti = DatiImposta::PartiTipi(formGen->LST_tempiDiff);
    ASSERT_EQ(parti.size(), 24);
    EXPECT_EQ(parti[0], ";0;0;");
    EXPECT_EQ(parti[3], ";1;1;B");
    const QList<RigaTempi> r = d.CaricaTempi(parti, "- default -");
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].nome, "- default -");
    EXPECT_EQ(r[0].cat, 0);
    EXPECT_EQ(r[1].nome, "Touring");
    EXPECT_EQ(r[2].nome, "Buggy");
    // Both minimo;0 and minimo;x land on category 0, and the 0:09 of the second is the one shown.
    EXPECT_EQ(r[0].minimo, "0.09");
    EXPECT_EQ(r[2].minimo, "1.05");
    EXPECT_EQ(r[1].durate[0], "12 laps");
    EXPECT_EQ(r[0].durate[3], "00:07");
    EXPECT_EQ(r[0].durate[23], "3 laps");
    EXPECT_EQ(r[0].durate[0], "");
}

TEST_F(DatiImpostaTest, SaveFailureRollsEveryWriteBack) {
    ScriviImpo(S(), "titolo", "Vecchio");
    ScriviImpo(S(), "minimo;0", "0:06");
    S().Execute("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES ('P', 'p', 1, 2, 1)");
    // Created after the first printer is inserted, or it would stop that row too. From here on a
    // printer insert aborts, which makes the save fail partway.
    S().Execute("CREATE TRIGGER guasto BEFORE INSERT ON stampanti BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    DatiImposta d(&S());
    TImpo v;
    v.titolo = "Nuovo";
    RigaTempi t;
    t.minimo = "0.07";
    RigaStampante p;
    p.stampante = "P";
    p.nome = "p";
    EXPECT_THROW(d.Salva(v, 1, {t}, {}, {p}), db::DbError);
    EXPECT_EQ(Impo("titolo"), "Vecchio");
    EXPECT_EQ(Impo("minimo;0"), "0:06");
    // The old printer row must be there exactly once, neither lost nor doubled.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM stampanti"), 1);
    // A transaction left open would hold up the next save on this session.
    EXPECT_FALSE(S().InTransaction());
}
