// The display program's database module: what its creation sets, its own registry key, the
// settings table that always gives the caller's default, the log file, and the failure path.
#include "display/DataBNET.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "tests/display/DisplayFixture.h"
#include "tests/timing/race/DataBFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <stdexcept>

using namespace corvane;
using namespace corvane::test;
using display::TDataBNET;

namespace {

// A module whose creation fails at its first step.
class DataBGuasto : public TDataBNET {
protected:
    // The throw has to be caught inside DataBCreate, since the test below sees only a false return
    // and an exit code of 1. The text given here comes back as the last line of the error box.
    void Crea() override { throw std::runtime_error("documents folder not writable"); }
};

}  // namespace

TEST_F(DisplayTest, CreationSetsTheModuleWithoutADatabase) {
    // A file left by another test would make the later check for a missing database file
    // meaningless.
    QFile::remove(FileDati());
    // Starts from a different title, so the check for "Corvane NET" shows that creation itself
    // changes it.
    SetApplicationTitle(QStringLiteral("Corvane Time"));
    TDataBNET d;
    ASSERT_TRUE(d.DataBCreate());
    EXPECT_EQ(timing::DataB, &d);
    EXPECT_TRUE(d.ProgrammaDisplay());
    EXPECT_FALSE(d.Loop2());
    EXPECT_FALSE(d.SessioneRemota());
    EXPECT_FALSE(d.Connesso());
    EXPECT_FALSE(d.ServerLocale());
    EXPECT_EQ(d.tipiClient, QStringList({"-", "NET", "Loop2", "SB", "LT"}));
    EXPECT_FALSE(d.pcname.isEmpty());
    // The test clock stands still unless a test moves it, so the start tick can be compared
    // exactly.
    EXPECT_EQ(d.tickAvvio, clock.TickMs());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Corvane NET"));
    EXPECT_EQ(d.REG_all().path(), QStringLiteral("NET"));
    EXPECT_TRUE(QDir(d.dirDocumenti).exists());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    // no database file, no database read
    EXPECT_FALSE(QFile::exists(FileDati()));
    // The two kinds of access fail differently: asking for the database throws, while the lap
    // count reports -1 without an exception.
    EXPECT_THROW(d.DBDatabase1(), db::DbError);
    EXPECT_EQ(d.ContaGiri(), -1);
}

TEST_F(DisplayTest, SettingsTableGivesTheCallersDefaultWhateverTheDatabaseHolds) {
    // a race database with its settings lies where the timing program would look
    CreaSchema();
    // Both rows hold '2', a value no check below expects, so a read that reached the table would
    // show up as "2" instead of the default.
    for (const char *campo : {"lingua", "titolo"})
        Connessione()->Execute(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:c, '2')"),
                               {{QStringLiteral("c"), QLatin1String(campo)}});
    TDataBNET d;
    ASSERT_TRUE(d.DataBCreate());
    EXPECT_EQ(d.LeggiImpo(QStringLiteral("lingua"), QString()), QString());
    EXPECT_EQ(d.LeggiImpo(QStringLiteral("titolo"), QStringLiteral("-")), QStringLiteral("-"));
    // This setting has no row in the table, which covers the missing-row case beside the two
    // stored ones.
    EXPECT_EQ(d.LeggiImpo(QStringLiteral("tempoGara"), QStringLiteral("30/12/1899 00:05:00")),
              QStringLiteral("30/12/1899 00:05:00"));
    d.LeggiParametriGara();
    EXPECT_EQ(Impo().titolo, QString());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    QFile::remove(FileDati());
}

TEST_F(DisplayTest, KeyOfTheDisplayProgramReplacesTheLastPart) {
    EXPECT_EQ(TDataBNET::ChiaveNET(QStringLiteral("Time")), QStringLiteral("NET"));
    // Only the part after the last slash changes; a key without a slash is replaced whole, and one
    // already ending in NET stays as it is.
    EXPECT_EQ(TDataBNET::ChiaveNET(QStringLiteral("Corvane5/Time")), QStringLiteral("Corvane5/NET"));
    EXPECT_EQ(TDataBNET::ChiaveNET(QStringLiteral("NET")), QStringLiteral("NET"));
}

TEST_F(DisplayTest, LogFileIsLoadedWhenTheCommonFlagIsOn) {
    // This first module is needed only for the log file's name; the file is written after its
    // creation, so the modules made in the loop are the ones that load it.
    TDataBNET prima;
    ASSERT_TRUE(prima.DataBCreate());
    QFile f(prima.NomeFileLog());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("uno\r\ndue\r\n");
    f.close();
    // A null flag stands for a missing value, which counts as on. The CRLF endings are stripped
    // and the final one adds no empty entry, so the file gives exactly two lines.
    struct Caso {
        const char *flLog;
        QStringList righe;
    } casi[] = {{nullptr, {"uno", "due"}}, {"1", {"uno", "due"}}, {"0", {}}};
    for (const Caso &c : casi) {
        if (c.flLog)
            RegKey::Common().WriteString(QStringLiteral("flLog"), QLatin1String(c.flLog));
        else
            RegKey::Common().DeleteValue(QStringLiteral("flLog"));
        // the display's own key is never asked for it
        RegKey::Program().WriteString(QStringLiteral("flLog"), QStringLiteral("0"));
        TDataBNET d;
        ASSERT_TRUE(d.DataBCreate());
        // The display's own key holds "0" in every pass, so reading it by mistake would leave the
        // list empty in the first two cases.
        EXPECT_EQ(d.righeLog, c.righe) << (c.flLog ? c.flLog : "missing");
    }
    // With the flag missing the log is loaded, so a leftover file would reach modules created
    // later.
    QFile::remove(prima.NomeFileLog());
}

TEST_F(DisplayTest, FailedCreationShowsTheErrorOffersTheSecondLoopFixAndEnds) {
    const RegKey net = RegKey::Program();
    const RegKey time = RegKey::Sub(ProgramProfile::Time().key);
    struct Caso {
        const char *nome;
        bool loop2;
        bool trovato;
        int dbs;
        MsgResult risposta;
        QStringList testi;
        QString DBPathL2, loop2Dopo;
    } casi[] = {
        {"no second loop", false, true, 0, mrYes, {"Database reading error!!\n'127.0.0.1'\ndocuments folder not writable"},
         QString(), QString()},
        {"found program serves its database", true, true, 0, mrYes,
         {"Database reading error!!\n'127.0.0.1'\ndocuments folder not writable",
          "10.1.2.3\nTrovato un collegamento Database di Corvane!\nRiavviare il programma con la nuova impostazione?\n"},
         QStringLiteral("10.1.2.3"), QStringLiteral("1")},
        {"found program uses a server", true, true, 1, mrYes,
         {"Database reading error!!\n'127.0.0.1'\ndocuments folder not writable",
          "10.9.9.9\nTrovato un collegamento Database di Corvane!\nRiavviare il programma con la nuova impostazione?\n"},
         QStringLiteral("10.9.9.9"), QStringLiteral("1")},
        {"answered no", true, true, 0, mrNo,
         {"Database reading error!!\n'127.0.0.1'\ndocuments folder not writable",
          "10.1.2.3\nTrovato un collegamento Database di Corvane!\nRiavviare il programma con la nuova impostazione?\n"},
         QString(), QStringLiteral("1")},
        {"nothing found", true, false, 0, mrYes,
         {"Database reading error!!\n'127.0.0.1'\ndocuments folder not writable",
          "Confermi il reset dell'impostazione?\nIl programma ripartirà in modo normale\n"},
         QString(), QStringLiteral("0")},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        SvuotaChiave(net);
        time.WriteString(QStringLiteral("loop2"), QStringLiteral("1"));  // the timing program's own
        if (c.loop2) net.WriteString(QStringLiteral("loop2"), QStringLiteral("1"));
        messages().clear();
        // Answers are used in order: the first closes the error box, the second replies to the
        // question, which the case without a second loop never asks.
        messages().answers = {mrOk, c.risposta};
        DataBGuasto d;
        int ricerche = 0;
        // The address is filled in even when the search returns false, so "nothing found" also
        // shows that the result decides and not the leftover ip. It must be set before
        // DataBCreate, which runs the search.
        d.ImpostaCercaTime([&](timing::TimeTrovato &t) {
            ++ricerche;
            t.ip = QStringLiteral("10.1.2.3");
            t.dbs = c.dbs;
            t.dbsa = c.dbs ? QStringLiteral("10.9.9.9") : QString();
            return c.trovato;
        });
        EXPECT_FALSE(d.DataBCreate());
        // The exit code is 1 even after a yes: the new setting is only stored, and creation is not
        // tried again.
        EXPECT_EQ(d.ExitCode(), 1);
        EXPECT_EQ(messages().texts(), c.testi);
        EXPECT_EQ(ricerche, c.loop2 ? 1 : 0);
        EXPECT_EQ(net.ReadString(QStringLiteral("DBPathL2")), c.DBPathL2);
        EXPECT_EQ(net.ReadString(QStringLiteral("loop2")), c.loop2Dopo);
        EXPECT_EQ(time.ReadString(QStringLiteral("loop2")), QStringLiteral("1"));
        EXPECT_FALSE(time.ValueExists(QStringLiteral("DBPathL2")));
    }
    // The fixture's SetUp empties the display's key but not this one, so the value would stay for
    // later tests.
    time.DeleteValue(QStringLiteral("loop2"));
}
