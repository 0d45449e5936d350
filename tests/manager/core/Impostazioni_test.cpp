// Settings table, the race settings record and the duration lookup.
#include "tests/manager/core/DbFixture.h"

#include "manager/core/db/Impostazioni.h"

#include <QLocale>
#include <cmath>

using namespace corvane;
using namespace corvane::test;
using manager::s_impo;

namespace {

// Exercises the key/value settings table, the settings record filled from it and the lookup of a
// run's duration. The fixture starts the database module; tests then add rows with Put or
// ScriviImpo, call a dataB method and check what it returned or left in the globals s_impo,
// tempoDurata, giriDurata and startDurata. A test of the record writes its rows first and then
// calls LeggiParametriGara, since the record changes on that call and not when a row is written.
// The duration tests skip that step and set the fields of s_impo directly.
class ImpoTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // A plain INSERT, so it can create a second row for a key that already exists, which
    // ScriviImpo does not do.
    void Put(const QString &k, const QString &v) {
        S().Execute("INSERT INTO imposta (campo, valore) VALUES (:k, :v)", {{"k", k}, {"v", v}});
    }
};

TEST_F(ImpoTest, KeysMatchWithoutCaseAndWhole) {
    Put("tempoGara", "first");
    Put("TEMPOGARA", "second");
    // Both rows match once case is ignored, and the one inserted first wins.
    EXPECT_EQ(dataB->LeggiImpo("TempoGara", "def"), "first");
    EXPECT_EQ(dataB->LeggiImpo("tempoGar", "def"), "def");   // no prefix match
    EXPECT_EQ(dataB->LeggiImpo("tempoGaraX", "def"), "def");
    // A write replaces the value of the first matching row only: the count stays 2 and the second
    // row keeps its text.
    dataB->ScriviImpo("TEMPOgara", "new");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM imposta"), 2);
    EXPECT_EQ(S().Execute("SELECT valore FROM imposta ORDER BY rowid").rows[0][0].toString(), "new");
    EXPECT_EQ(S().Execute("SELECT valore FROM imposta ORDER BY rowid").rows[1][0].toString(), "second");
    // No row matches this key, so the write adds one and the count goes from 2 to 3.
    dataB->ScriviImpo("titolo", "Gran Premio");
    EXPECT_EQ(dataB->LeggiImpo("TITOLO", ""), "Gran Premio");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM imposta"), 3);
}

TEST_F(ImpoTest, UnreadableTableGivesEmptyTextAndWritingIsSilent) {
    S().Execute("DROP TABLE imposta");
    // The default "7" stands in for a missing row, not for a failed read, which gives empty text.
    EXPECT_EQ(dataB->LeggiImpo("start", "7"), "");
    dataB->ScriviImpo("start", "1");  // no throw, no message
    EXPECT_TRUE(messages().shown.isEmpty());
    // The free function reports the failed write through its result, while the dataB method above
    // hides it from the caller.
    EXPECT_FALSE(ScriviImpo(S(), "start", "1"));
    // a switch read while the table cannot be read is on; a time cannot be read at all
    EXPECT_TRUE(ImpoAttivo(dataB->LeggiImpo("tempiDiff", "0")));
    // The failed reads give empty text, which is no time, so reading the record throws instead of
    // falling back to the defaults.
    EXPECT_THROW(dataB->LeggiParametriGara(), std::runtime_error);
}

TEST_F(ImpoTest, RaceSettingsDefaults) {
    dataB->LeggiParametriGara();
    EXPECT_EQ(ToMs(s_impo.tempoGara), 5 * 60 * 1000);
    EXPECT_EQ(ToMs(s_impo.tempoMinimo), 6000);
    EXPECT_EQ(ToMs(s_impo.tempoFlyingS), 0);
    EXPECT_EQ(s_impo.giriGara, 0);
    EXPECT_EQ(s_impo.start, 0);
    EXPECT_EQ(s_impo.titolo, "");
    EXPECT_EQ(s_impo.titolo2, "");
    EXPECT_FALSE(s_impo.primoMeglio);
    EXPECT_EQ(s_impo.startOrder, 0);
    EXPECT_EQ(s_impo.posNum, 1);
    EXPECT_FALSE(s_impo.tempiDiff);
    EXPECT_FALSE(s_impo.classRealt);
    EXPECT_FALSE(s_impo.ordinaBL);
    EXPECT_EQ(s_impo.ordinaGiriC, 0);
    EXPECT_EQ(s_impo.hideDecoder, 0);
    EXPECT_EQ(s_impo.nPilotiGara, 10);
    EXPECT_FALSE(s_impo.motonautica);
    EXPECT_FALSE(s_impo.noPrimoGiro);
    EXPECT_EQ(s_impo.xcFinaleDiretta, 1);
    EXPECT_EQ(s_impo.xcSuperpole, 4);
    EXPECT_EQ(s_impo.xcDaSuperpole, 1);
    EXPECT_FALSE(s_impo.webStato);
}

TEST_F(ImpoTest, RaceSettingsValueForms) {
    // 30/12/1899 is day zero of TDateTime, so only the time of day remains: 7 * 60 + 30 = 450 s,
    // or 450000 ms.
    Put("tempoGara", "30/12/1899 00:07:30");
    Put("tempoMinimo", "00:00:04");
    Put("tempoFlyingS", "00:00:12");
    Put("giriGara", "25");
    Put("start", "1");
    Put("titolo", "Campionato");
    Put("primoMeglio", "");        // an empty switch is on
    Put("tempiDiff", "1");
    Put("classRealt", "0");
    Put("ordinaBL", "yes");        // anything but "0" is on
    Put("nPilotiGara", "dodici");  // not a number: the default
    Put("posNum", "x");
    // Spaces around a number are accepted: this gives 6, not the default 4.
    Put("xcSuperpole", " 6 ");
    Put("webStato", "");           // empty: off
    dataB->LeggiParametriGara();
    EXPECT_EQ(ToMs(s_impo.tempoGara), 450000);
    EXPECT_EQ(ToMs(s_impo.tempoMinimo), 4000);
    EXPECT_EQ(ToMs(s_impo.tempoFlyingS), 12000);
    EXPECT_EQ(s_impo.giriGara, 25);
    EXPECT_EQ(s_impo.start, 1);
    EXPECT_EQ(s_impo.titolo, "Campionato");
    EXPECT_TRUE(s_impo.primoMeglio);
    EXPECT_TRUE(s_impo.tempiDiff);
    EXPECT_FALSE(s_impo.classRealt);
    EXPECT_TRUE(s_impo.ordinaBL);
    EXPECT_EQ(s_impo.nPilotiGara, 10);
    EXPECT_EQ(s_impo.posNum, 1);
    EXPECT_EQ(s_impo.xcSuperpole, 6);
    EXPECT_FALSE(s_impo.webStato);
}

TEST_F(ImpoTest, WebStatoIsOnOnlyForATrueText) {
    // This switch follows a stricter rule than the others: "x" leaves it off, although "yes" turns
    // ordinaBL on.
    struct {
        const char *text;
        bool on;
    } cases[] = {{"1", true}, {"true", true}, {"2", true}, {"0", false}, {"", false}, {"x", false}, {"false", false}};
    for (const auto &c : cases) {
        // ScriviImpo overwrites the same row on each pass. Put would add further rows, and the
        // first one would go on being read.
        dataB->ScriviImpo("webStato", c.text);
        dataB->LeggiParametriGara();
        EXPECT_EQ(s_impo.webStato, c.on) << c.text;
    }
}

TEST_F(ImpoTest, UnreadableTimeRaisesToTheCaller) {
    // Unlike a number that cannot be read, a time that cannot be read has no fallback to its
    // default.
    Put("tempoMinimo", "sei secondi");
    EXPECT_THROW(dataB->LeggiParametriGara(), std::runtime_error);
}

TEST_F(ImpoTest, DateAndTimeTextsReadTheSameUnderEveryLocale) {
    const TDateTime value = EncodeTime(0, 12, 34, 0);
    for (const auto lang : {QLocale::Italian, QLocale::English, QLocale::German}) {
        // The default locale holds for the whole process, so it is set back to the C locale after
        // the loop.
        QLocale::setDefault(QLocale(lang));
        dataB->ScriviImpo("tempoGara", DataOraInTesto(value));
        dataB->ScriviImpo("tempoMinimo", OraInTesto(EncodeTime(0, 0, 7, 0)));
        EXPECT_EQ(dataB->LeggiImpo("tempoGara", ""), "30/12/1899 00:12:34");
        dataB->LeggiParametriGara();
        EXPECT_EQ(ToMs(s_impo.tempoGara), ToMs(value));
        EXPECT_EQ(ToMs(s_impo.tempoMinimo), 7000);
    }
    QLocale::setDefault(QLocale::c());
    TDateTime v = 0;
    EXPECT_TRUE(TestoInDataOra("15/06/2024 14:30:00", v));
    EXPECT_EQ(FormatDateTime(v), "15/06/2024 14:30:00");
    // The day comes first, so this text asks for month 15 and is refused.
    EXPECT_FALSE(TestoInDataOra("06/15/2024 14:30:00", v));
    EXPECT_FALSE(TestoInDataOra("", v));
}

// One lookup: the rows to store, the four arguments of ImpostaDurata, then the expected laps,
// milliseconds and start mode. A key reads durata;finale;nFinale;cod;cat, where category 0 stands
// for all categories.
struct DurataCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> rows;
    int nFinale;
    const char *cod;
    int cat, finale;
    int giri;
    int tempoMs;
    int start;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DurataCase; a failure then shows the case's name.
void PrintTo(const DurataCase &c, std::ostream *os) { *os << c.name; }

class ImpostaDurataTest : public ImpoTest, public ::testing::WithParamInterface<DurataCase> {};

TEST_P(ImpostaDurataTest, Lookup) {
    const DurataCase &c = GetParam();
    s_impo.tempiDiff = true;
    s_impo.tempoGara = EncodeTime(0, 5, 40, 0);  // the seconds are dropped by the default row
    s_impo.giriGara = 9;
    s_impo.start = 1;
    for (const auto &r : c.rows) Put(r.first, r.second);
    // Impossible values, so that a result left over from an earlier case cannot pass for a new
    // one.
    manager::tempoDurata = -1;
    manager::giriDurata = -1;
    dataB->ImpostaDurata(c.nFinale, c.cod, c.cat, c.finale);
    EXPECT_EQ(manager::giriDurata, c.giri);
    EXPECT_EQ(ToMs(manager::tempoDurata), c.tempoMs);
    EXPECT_EQ(manager::startDurata, c.start);
}

// The two fallbacks differ. With no row the time is cut to whole minutes, 300000 ms, and the laps
// are 0; with an unreadable row the full 340000 ms and the 9 laps of s_impo apply.
const int k5m = 5 * 60000, k5m40 = 5 * 60000 + 40000;

// A row of the category wins over the row of category 0, whatever their order in the table. A
// value such as "00:07" sets the time and leaves 0 laps; "12" sets the laps and leaves 0 time. For
// letter K, category 3, with no K rows, durata;1;1;G;3 gives 11 * 60000 ms; letter C does not
// borrow from G and gets the 5 minute default. The start mode is 0 where finale is 1, and
// otherwise comes from s_impo.start.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImpostaDurataTest,
    ::testing::Values(
        DurataCase{"NoRowsUseTheHoursAndMinutesOfTempoGara", {}, 0, "", 3, 0, 0, k5m, 1},
        DurataCase{"HeatCategoryRow", {{"durata;0;0;;3", "00:07"}, {"durata;0;0;;0", "00:04"}}, 0, "", 3, 0, 0, 7 * 60000, 1},
        DurataCase{"HeatAllCategoriesRow", {{"durata;0;0;;0", "00:04"}}, 0, "", 3, 0, 0, 4 * 60000, 1},
        DurataCase{"PracticeLaps", {{"durata;2;0;;3", "12"}}, 0, "", 3, 2, 12, 0, 1},
        DurataCase{"FinalLetterCategoryRow", {{"durata;1;1;B;3", "00:10"}, {"durata;1;1;B;0", "00:08"}}, 1, "B", 3, 1, 0,
                   10 * 60000, 0},
        DurataCase{"FinalLetterAllCategories", {{"durata;1;1;B;0", "00:08"}}, 1, "B", 3, 1, 0, 8 * 60000, 0},
        DurataCase{"LetterAfterGUsesTheGRowOfTheCategory", {{"durata;1;1;G;3", "00:11"}, {"durata;1;1;G;0", "00:06"}}, 1, "K",
                   3, 1, 0, 11 * 60000, 0},
        DurataCase{"LetterAfterGUsesTheGRowOfAllCategories", {{"durata;1;1;G;0", "00:06"}}, 1, "K", 3, 1, 0, 6 * 60000, 0},
        DurataCase{"LetterBeforeGDoesNotUseG", {{"durata;1;1;G;0", "00:06"}}, 1, "C", 3, 1, 0, k5m, 0},
        DurataCase{"SemifinalRow", {{"durata;1;2;;3", "15"}, {"durata;1;2;;0", "14"}}, 2, "", 3, 1, 15, 0, 0},
        DurataCase{"SuperpoleAllCategories", {{"durata;1;-1;;0", "3"}}, -1, "", 3, 1, 3, 0, 0},
        DurataCase{"SingleRaceUsesTheRowOfItsKind", {{"durata;1;0;;3", "00:09"}}, 0, "", 3, 1, 0, 9 * 60000, 0},
        DurataCase{"LettersGiveTheDefaults", {{"durata;0;0;;3", "abc"}}, 0, "", 3, 0, 9, k5m40, 1},
        DurataCase{"NoTimeOfDayGivesTheDefaults", {{"durata;0;0;;3", "25:30"}}, 0, "", 3, 0, 9, k5m40, 1},
        DurataCase{"CategoryRowWinsOverAllCategories", {{"durata;0;0;;0", "20"}, {"durata;0;0;;3", "00:02"}}, 0, "", 3, 0, 0,
                   2 * 60000, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImpoTest, DurationsNotPerKindTakeTheRaceSettings) {
    s_impo.tempiDiff = false;
    s_impo.tempoGara = EncodeTime(0, 6, 30, 0);
    s_impo.giriGara = 4;
    s_impo.start = 1;
    // This row would fit the call below through category 0, but with tempiDiff off it is ignored:
    // 6:30 gives 390000 ms, seconds included, not 600000.
    Put("durata;1;1;A;0", "00:10");
    dataB->ImpostaDurata(1, "A", 2, 1);
    EXPECT_EQ(manager::giriDurata, 4);
    EXPECT_EQ(ToMs(manager::tempoDurata), 390000);
    EXPECT_EQ(manager::startDurata, 1);  // the start setting, even for a final
}

}  // namespace
