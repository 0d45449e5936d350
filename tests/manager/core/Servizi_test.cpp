// Services of the management program's database module.
#include "tests/manager/core/DbFixture.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QFileInfo>

using namespace corvane;
using namespace corvane::test;

namespace {

// The database module is already started when a test body runs. If Start() fails, the ASSERT in
// SetUp is fatal and gtest skips the body, so tests can use dataB without checking it.
class ServiziTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
    }
};

// ErroreInterno gets a number and a text but no exception, so it has to be called inside the catch
// block, while the exception is still the current one.
TEST_F(ServiziTest, ErroreInternoDescribesTheExceptionBeingHandled) {
    try {
        S().Execute("SELECT * FROM nothere");
    } catch (...) {
        dataB->ErroreInterno(600, "Failed to print!");
    }
    try {
        // Far longer than the message may be, to reach the cut.
        throw std::runtime_error(std::string(1000, 'x'));
    } catch (...) {
        dataB->ErroreInterno(101, "Heats");
    }
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, "Internal Error (600)! - Failed to print!\nDbError: no such table: nothere [SELECT * FROM nothere]");
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::Ok);
    const QString second = messages().shown[1].text;
    EXPECT_TRUE(second.startsWith("Internal Error (101)! - Heats\nstd::runtime_error: xxx")) << second.toStdString();
    // The exception part is cut to 400 characters after the heading line. The type name and its
    // colon count towards them: "std::runtime_error: " takes 20 of the 400.
    EXPECT_EQ(second.size(), QString("Internal Error (101)! - Heats\n").size() + 400);
}

// The setting is tried absent, "0" and "1"; just the last lets a row through. The arguments are
// nearly all different numbers, so two swapped columns would show up in the checks below.
TEST_F(ServiziTest, AccodaWebWritesOneRowPerCallOnlyWhenWebStatoIsOn) {
    dataB->AccodaWeb("nomi", 1, 2, 0, 15, 3, 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toWeb"), 0);  // absent
    dataB->ScriviImpo("webStato", "0");
    dataB->AccodaWeb("nomi", 1, 2, 0, 15, 3, 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toWeb"), 0);
    dataB->ScriviImpo("webStato", "1");
    // The clock is read on both sides of the calls because the stored time cannot be known
    // exactly. The tolerance of 1e-9 days, about 0.09 ms, absorbs rounding.
    const TDateTime before = Now();
    dataB->AccodaWeb("gara", 1, 2, 0, 15, 3, 4);
    dataB->AccodaWeb("classif", 0, 0, 1, 0, 0, 7);
    const TDateTime after = Now();
    // Ordering by rowid returns the rows in the order of the calls.
    const db::Result r = S().Execute("SELECT tabella, batteria, prova, finale, id, tipo, categ, orario FROM toWeb ORDER BY rowid");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0].toString(), "gara");
    EXPECT_EQ(r.rows[0][1].toInt(), 1);
    EXPECT_EQ(r.rows[0][2].toInt(), 2);
    EXPECT_EQ(r.rows[0][3].toInt(), 0);
    EXPECT_EQ(r.rows[0][4].toInt(), 15);
    EXPECT_EQ(r.rows[0][5].toInt(), 3);
    EXPECT_EQ(r.rows[0][6].toInt(), 4);
    // local time, in days
    EXPECT_GE(r.rows[0][7].toDouble(), before - 1e-9);
    EXPECT_LE(r.rows[0][7].toDouble(), after + 1e-9);
    EXPECT_EQ(r.rows[1][0].toString(), "classif");
    EXPECT_TRUE(messages().shown.isEmpty());
}

// The missing table makes the insert fail. An exception escaping from AccodaWeb would fail the
// test, so the error has to end in a message box.
TEST_F(ServiziTest, AccodaWebFailureIsShownAndTheCallerGoesOn) {
    dataB->ScriviImpo("webStato", "1");
    S().Execute("DROP TABLE toWeb");
    dataB->AccodaWeb("nomi", 0, 0, 0, 1, 0, 0);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].caption, "Error toWeb table!");
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[0].text.contains("no such table: toWeb"));
}

class TranspRicTest : public ServiziTest {
protected:
    // Replaces the whole table, so it can be called again within a test. Each value tells where it
    // came from: 2025 is series 2, row 25. With 0 rows the table is left empty.
    void Series(int rows) {
        S().Execute("DELETE FROM impostaTranspGen");
        for (int i = 1; i <= rows; ++i)
            S().Execute("INSERT INTO impostaTranspGen VALUES (:i, :a, :b, :c, :d, :e, :f)",
                        {{"i", i}, {"a", 1000 + i}, {"b", 2000 + i}, {"c", 3000 + i}, {"d", 4000 + i}, {"e", 5000 + i}, {"f", 6000 + i}});
    }
};

// With 25 rows available, 20 are taken from each of the six series, which makes 120. The result is
// laid out series by series, so position 20 opens series 2 and position 119 closes series 6. A
// label is the place padded to two characters, then the colour set for that series, or "serieN"
// where none is set.
TEST_F(TranspRicTest, RebuildsTwentyPerSeriesWithTheirLabels) {
    dataB->ScriviImpo("colorTransp1", "Rossi");
    dataB->ScriviImpo("colorTransp6", "Blu");
    Series(25);
    // out of order in the table: rows are read in idx order
    S().Execute("UPDATE impostaTranspGen SET idx = 0 WHERE idx = 25");
    // Row 25 now has idx 0, so its value 1025 must come first although it was inserted last.
    dataB->CaricaTranspRic();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 120);
    const db::Result r = S().Execute("SELECT numero, descriz FROM transpRic ORDER BY idx");
    EXPECT_EQ(r.rows[0][0].toInt(), 1025);  // idx 0 first
    EXPECT_EQ(r.rows[0][1].toString(), " 1 Rossi");
    EXPECT_EQ(r.rows[19][1].toString(), "20 Rossi");
    EXPECT_EQ(r.rows[20][0].toInt(), 2025);
    EXPECT_EQ(r.rows[20][1].toString(), " 1 serie2");
    EXPECT_EQ(r.rows[40][1].toString(), " 1 serie3");
    EXPECT_EQ(r.rows[59][1].toString(), "20 serie3");
    EXPECT_EQ(r.rows[119][1].toString(), "20 Blu");
    // Fewer rows than 20 are all used: 5 times 6 series gives 30. The total also proves that the
    // 120 rows of the previous build are gone.
    Series(5);
    dataB->CaricaTranspRic();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 30);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic WHERE numero BETWEEN 3001 AND 3005"), 5);
    // An empty source is no failure: the list is emptied, unlike in the next test, where the old
    // one stays.
    Series(0);
    dataB->CaricaTranspRic();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 0);
}

// Three rows give 18 transponders. The replacement table can deliver series 1 but not the others,
// so the value 77 would appear if the rebuild were kept half done. The failure is also silent.
TEST_F(TranspRicTest, FailureLeavesTheOldRentedTransponders) {
    Series(3);
    dataB->CaricaTranspRic();
    ASSERT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 18);
    S().Execute("DROP TABLE impostaTranspGen");
    S().Execute("CREATE TABLE impostaTranspGen (idx INTEGER, serie1 INTEGER)");  // series 2 to 6 missing
    S().Execute("INSERT INTO impostaTranspGen VALUES (1, 77)");
    dataB->CaricaTranspRic();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 18);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic WHERE numero = 77"), 0);
}

// Dropping dataB and starting again reopens the same database, where 2 rows times 6 series give
// 12.
TEST_F(TranspRicTest, RebuiltAtStart) {
    Series(2);
    dataB.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM transpRic"), 12);
}

TEST_F(ServiziTest, CancellaVideoDeletesOnlyItsOwnClipsInThePrivateFolder) {
    const QString dir = manager::CartellaVideo();
    // The clips' folder must not be readable by group or others, nor writable by others.
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_TRUE(dir.startsWith(PrivateTempDir()));
    EXPECT_EQ(manager::FileVideo(3, 2, 1), dir + "CVvid_3_2_1");
    const QStringList ours{"CVvid_1_2_0", "CVvid_3_1_1", "CVvid_12_10_2"};
    // Near misses for the name pattern: no numbers, something after the third number, another
    // prefix, and lower case. The match has to cover the whole name and respect case.
    const QStringList others{"CVvid_x", "CVvid_1_2_0.bak", "notes.txt", "cvvid_1_1_1"};
    for (const QString &n : ours + others) {
        QFile f(dir + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v");
    }
    dataB->CancellaVideo(1, 2, 0);
    EXPECT_FALSE(QFile::exists(dir + "CVvid_1_2_0"));
    EXPECT_TRUE(QFile::exists(dir + "CVvid_3_1_1"));
    dataB->CancellaVideo(9, 9, 9);  // no such clip: nothing happens
    dataB->CancellaTuttiVideo();
    for (const QString &n : ours) EXPECT_FALSE(QFile::exists(dir + n)) << n.toStdString();
    for (const QString &n : others) EXPECT_TRUE(QFile::exists(dir + n)) << n.toStdString();
    // The foreign files are removed by hand so that the next call meets a folder with nothing in
    // it.
    for (const QString &n : others) QFile::remove(dir + n);
    dataB->CancellaTuttiVideo();  // empty folder
    EXPECT_TRUE(messages().shown.isEmpty());
}

// Every race table gets a row and must end empty, while the category stays. Drivers are kept too,
// but their presence, payment and numbering marks are cleared.
TEST_F(ServiziTest, NewMeetingScriptEmptiesTheRaceAndResetsTheDrivers) {
    for (const char *t : {"giri", "giri2", "gara", "gara2", "batt", "linkBatt", "orari", "decoder", "decoder2", "toWeb",
                          "classProva", "classif"})
        S().Execute(QString("INSERT INTO %1 DEFAULT VALUES").arg(t));
    // This list decides which second transponders are rented: 501 is in it, 777 is not.
    S().Execute("INSERT INTO transpRic (numero, descriz) VALUES (501, ' 1 serie1')");
    S().Execute("INSERT INTO nomi (cognome, pres, pagato, numerato, transp2) VALUES ('A', true, true, 1, 501), "
                "('B', true, false, 1, 777), ('C', false, true, 0, 0)");
    S().Execute("INSERT INTO cat (descriz) VALUES ('Buggy')");
    dataB->Q_nuovaGara.ExecSQL();
    for (const char *t : {"giri", "giri2", "gara", "gara2", "batt", "linkBatt", "orari", "decoder", "decoder2", "toWeb",
                          "classProva", "classif"})
        EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM %1").arg(t)), 0) << t;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres OR pagato OR numerato"), 0);
    // Count returns the first value of the query, so here it reads a field, not a number of rows.
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'A'"), 0);    // rented: released
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'B'"), 777);  // own second transponder kept
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 1);
}

// Without classif one statement of the script fails. The row in giri must survive wherever in the
// script giri is emptied, which holds if everything runs in one transaction.
TEST_F(ServiziTest, NewMeetingScriptIsAllOrNothing) {
    S().Execute("INSERT INTO giri DEFAULT VALUES");
    S().Execute("DROP TABLE classif");
    EXPECT_THROW(dataB->Q_nuovaGara.ExecSQL(), db::DbError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM giri"), 1);
}

// In these queries a parameter of -1 means no filter. The highest race number is 4 for finale 0, 0
// where there is no race, and 4 again over all kinds.
TEST_F(ServiziTest, SharedQueries) {
    S().Execute("INSERT INTO batt (num, finale) VALUES (1, 0), (4, 0), (2, 1)");
    dataB->Q_max.SetParam("Pfinale", 0).Open();
    EXPECT_EQ(dataB->Q_max.FieldByName("totale").AsInteger(), 4);
    dataB->Q_max.SetParam("Pfinale", 2).Open();
    EXPECT_EQ(dataB->Q_max.FieldByName("totale").AsInteger(), 0);  // no race of that kind
    dataB->Q_max.SetParam("Pfinale", -1).Open();
    EXPECT_EQ(dataB->Q_max.FieldByName("totale").AsInteger(), 4);

    S().Execute("INSERT INTO nomi (cognome, cat, pres) VALUES ('A', 1, true), ('B', 2, true), ('C', 1, false)");
    dataB->Q_nomi.SetParam("pcat", 1).Open();
    // Driver C is in category 1 but not present, so he is not counted.
    EXPECT_EQ(dataB->Q_nomi.RecordCount(), 1);
    dataB->Q_nomi.SetParam("pcat", -1).Open();
    EXPECT_EQ(dataB->Q_nomi.RecordCount(), 2);

    S().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Y', 2), ('X', 1)");
    dataB->Q_selCat.Open();
    // X was inserted second but has ordProg 1, so it comes first.
    EXPECT_EQ(dataB->Q_selCat.FieldByName("descriz").AsString(), "X");

    // Inserted in reverse on purpose: the D query must start from the highest place, 2, and the A
    // query from the lowest, whose driver is 10.
    S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (4, 0, 2, 20), (4, 0, 1, 10)");
    dataB->Q_contaPilotiD.SetParam("Pbatteria", 4).SetParam("Pfinale", 0).Open();
    EXPECT_EQ(dataB->Q_contaPilotiD.FieldByName("nPilota").AsInteger(), 2);
    dataB->Q_contaPilotiA.SetParam("Pbatteria", 4).SetParam("Pfinale", 0).Open();
    EXPECT_EQ(dataB->Q_contaPilotiA.FieldByName("idPilota").AsInteger(), 10);

    // the category table: append with only descriz, read back the new number
    dataB->cat.Open();
    dataB->cat.Append();
    dataB->cat.FieldByName("descriz").SetValue("Z");
    dataB->cat.Post();
    // Y and X took numbers 1 and 2, so the posted row reads back 3.
    EXPECT_EQ(dataB->cat.FieldByName("num").AsInteger(), 3);
    EXPECT_EQ(db::LastAutoInc(S(), "cat"), 3);
    // The last argument makes the search ignore case, so "z" finds "Z".
    EXPECT_TRUE(dataB->cat.Locate({"descriz"}, {"z"}, true));

    S().Execute("INSERT INTO linkTransp VALUES (1, 5)");
    dataB->Q_delLinkTransp.ExecSQL();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp"), 0);
}

TEST_F(ServiziTest, InterfaceTextsFollowTheLanguage) {
    EXPECT_EQ(dataB->Testo("IDS01"), "Errore nell'aggiornamento!\nChiudere tutti i programmi attivi e riprovare.");
    EXPECT_EQ(dataB->Testo("attenzione"), "Attenzione!");
    EXPECT_EQ(Lang().LanguageCount(), 2);
    // The texts above are the Italian ones of the start; from here the same keys must answer in
    // English.
    ASSERT_TRUE(dataB->LangDisp1().SetActive(kEnglish));
    EXPECT_EQ(dataB->Lingua(), kEnglish);
    EXPECT_EQ(dataB->Testo("IDS01"), "Upgrade Error!\nClose all active programs and try again.");
    EXPECT_EQ(dataB->Testo("FineOpe"), "Operation done!");
    EXPECT_EQ(dataB->Testo("applAttiva"), "Program just run once!");
    EXPECT_EQ(dataB->Testo("categoria"), "Category");
    EXPECT_EQ(dataB->Testo("DBServerOk"), "Test DBServer OK!");
    EXPECT_EQ(dataB->Testo("riavvia"), "Restart application to activate changes!");
    EXPECT_EQ(dataB->Testo("errore"), "Error!");
    // keys without regard to case
    EXPECT_EQ(dataB->Testo("ATTENZIONE"), "Warning!");
    EXPECT_EQ(dataB->Testo("fineope"), "Operation done!");
    EXPECT_EQ(dataB->Testo("ids01"), "Upgrade Error!\nClose all active programs and try again.");
    // An unknown key comes back unchanged instead of as an empty text.
    EXPECT_EQ(dataB->Testo("nonThere"), "nonThere");
    EXPECT_EQ(dataB->percorsoDocumenti(), dataB->dirDocumenti);
}

TEST_F(ServiziTest, RankPictures) {
    ASSERT_EQ(dataB->IML_rank.size(), 7);
    for (const QImage &i : dataB->IML_rank) {
        EXPECT_EQ(i.size(), QSize(60, 18));
        EXPECT_EQ(i.depth(), 24);
    }
    // Comparing the first and last picture guards against one image being loaded seven times.
    EXPECT_NE(dataB->IML_rank[0], dataB->IML_rank[6]);
    EXPECT_TRUE(dataB->IML_nazioni.isEmpty());
}

}  // namespace
