// Backups written by a thread of their own: what was committed when one started, whatever the
// file goes through meanwhile; a failure or a stop leaves no file under the backup's name.
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace corvane;
using namespace corvane::db;

namespace {

class BackupThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::tempDir() + "/db_backup_thread/" +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        s.Open(dir + "Corvane5.db");
        s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10))");
        s.WriteStamp("cat", 5, 5);
        s.Execute("INSERT INTO cat (descriz) VALUES ('A'), ('B'), ('C')");
        s.Execute("CREATE TABLE giri (batteria INTEGER, tempo REAL, img BLOB)");
        s.Execute("CREATE INDEX giri_b ON giri (batteria)");
        s.Execute("CREATE TABLE stampanti (nome TEXT)");
        // some megabytes: the copy takes many steps
        Transaction tr(s);
        for (int i = 0; i < 6000; ++i)
            s.Execute("INSERT INTO giri VALUES (:b, :t, :i)", {{"b", i}, {"t", i / 86400.0}, {"i", QByteArray(1500, char(i))}});
        tr.Commit();
    }
    int Conta(Session &db, const char *sql) { return db.Execute(QString::fromLatin1(sql)).rows[0][0].toInt(); }
    std::unique_ptr<LocalSession> Apri(const QString &file) {
        auto b = std::make_unique<LocalSession>(QStringLiteral("Letto"));
        LocalOptions o;
        o.wal = false;
        o.create = false;
        o.optimizeOnClose = false;
        b->Open(file, o);
        return b;
    }
    QStringList Temporanei() { return QDir(dir).entryList({"*.tmp*", "*.del"}, QDir::Files); }

    // What the thread says, as it arrives on this thread.
    struct Fine {
        QString file, errore;
    };
    void Ascolta(BackupThread &t) {
        QObject::connect(&t, &BackupThread::finished, &t, [this](const QString &f, const QString &e) { fini.append({f, e}); });
        QObject::connect(&t, &BackupThread::progress, &t, [this](int p) { progressi << p; });
    }
    bool AttendiFini(int n) { return test::waitFor([&] { return fini.size() >= n; }, 60000); }

    QString dir;
    LocalSession s;
    QList<Fine> fini;
    QList<int> progressi;
};

TEST_F(BackupThreadTest, ItHoldsWhatWasCommittedAtItsStartWhileTheFileGoesOnChanging) {
    BackupThread t;
    Ascolta(t);
    const QString file = dir + "A1.bkp";
    t.Start(s.FileName(), file, {"cat", "giri"}, "09:05:03 [Buggy] Batteria 1 r.2");
    // the race office goes on writing at once; nothing waits for the copy
    s.Execute("DELETE FROM giri WHERE batteria >= 3000");
    s.Execute("INSERT INTO cat (descriz) VALUES ('D')");
    s.Execute("INSERT INTO stampanti VALUES ('x')");
    ASSERT_TRUE(t.Wait(60000));
    EXPECT_FALSE(t.IsBusy());
    ASSERT_TRUE(AttendiFini(1));
    EXPECT_EQ(fini[0].file, file);
    EXPECT_EQ(fini[0].errore, "");
    EXPECT_EQ(Temporanei(), QStringList());
    ASSERT_FALSE(progressi.isEmpty());
    EXPECT_TRUE(std::is_sorted(progressi.begin(), progressi.end()));

    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(file, info));
    EXPECT_EQ(info.description, "09:05:03 [Buggy] Batteria 1 r.2");
    EXPECT_EQ(info.tables, QStringList({"cat", "giri"}));
    {
        auto b = Apri(file);
        EXPECT_EQ(Conta(*b, "SELECT COUNT(*) FROM giri"), 6000);
        EXPECT_EQ(Conta(*b, "SELECT COUNT(*) FROM cat"), 3);
        EXPECT_FALSE(TableExists(*b, "stampanti"));
        EXPECT_TRUE(IndexExists(*b, "giri_b"));
        EXPECT_EQ(b->ReadStamp("cat"), (TableStamp{5, 5}));
        EXPECT_EQ(b->Execute("PRAGMA journal_mode").rows[0][0].toString(), "delete");
        EXPECT_EQ(b->Execute("PRAGMA integrity_check").rows[0][0].toString(), "ok");
    }
    EXPECT_EQ(Conta(s, "SELECT COUNT(*) FROM giri"), 3000);
}

TEST_F(BackupThreadTest, BackupsStartedOneAfterTheOtherEachHoldTheirMoment) {
    BackupThread t;
    Ascolta(t);
    t.Start(s.FileName(), dir + "A1.bkp", {"giri"}, "uno");
    s.Execute("DELETE FROM giri WHERE batteria >= 4000");
    t.Start(s.FileName(), dir + "A2.bkp", {"giri"}, "due");
    s.Execute("DELETE FROM giri WHERE batteria >= 1000");
    ASSERT_TRUE(AttendiFini(2));
    EXPECT_EQ(fini[0].file, dir + "A1.bkp");
    EXPECT_EQ(fini[1].file, dir + "A2.bkp");
    EXPECT_EQ(Conta(*Apri(dir + "A1.bkp"), "SELECT COUNT(*) FROM giri"), 6000);
    EXPECT_EQ(Conta(*Apri(dir + "A2.bkp"), "SELECT COUNT(*) FROM giri"), 4000);
}

// A manual backup: the caller waits for it, its own step running meanwhile.
TEST_F(BackupThreadTest, RunReturnsOnceItsBackupAndThoseBeforeItAreWritten) {
    BackupThread t;
    Ascolta(t);
    // the backup before it goes on only once the caller's step has run while it waits
    std::atomic<int> passi{0};
    t.Start(s.FileName(), dir + "A1.bkp", {"giri"}, "automatico", [&passi] {
        while (passi.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QList<int> quote;
    t.Run(s.FileName(), dir + "1.bkp", {"cat", "giri"}, "manuale", [&] { ++passi; }, [&](int p) { quote << p; });
    EXPECT_GT(passi.load(), 0);
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(dir + "A1.bkp", info));
    ASSERT_TRUE(ReadBackupInfo(dir + "1.bkp", info));
    EXPECT_EQ(info.description, "manuale");
    EXPECT_EQ(Conta(*Apri(dir + "1.bkp"), "SELECT COUNT(*) FROM giri"), 6000);
    ASSERT_FALSE(quote.isEmpty());
    EXPECT_EQ(quote.back(), 100);
    EXPECT_TRUE(std::is_sorted(quote.begin(), quote.end()));
    EXPECT_FALSE(t.IsBusy());
    EXPECT_EQ(Temporanei(), QStringList());
    // its end is told by its return, not by the signal
    ASSERT_TRUE(AttendiFini(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(fini.size(), 1);
    EXPECT_EQ(fini[0].file, dir + "A1.bkp");
    // a failure is thrown with its reason
    try {
        t.Run(s.FileName(), dir + "manca/2.bkp", {"giri"}, "x", {});
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_NE(e.message(), "");
    }
    EXPECT_FALSE(QFile::exists(dir + "manca/2.bkp.tmp"));
}

TEST_F(BackupThreadTest, AFailureEndsWithItsReasonAndLeavesNoFile) {
    BackupThread t;
    Ascolta(t);
    const QString file = dir + "manca/A1.bkp";
    t.Start(s.FileName(), file, {"giri"}, "x");
    ASSERT_TRUE(AttendiFini(1));
    EXPECT_NE(fini[0].errore, "");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + ".tmp"));
    // a source that cannot be read is refused at the start
    QFile f(dir + "rotto.db");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    EXPECT_THROW(t.Start(dir + "rotto.db", dir + "A2.bkp", {"giri"}, "x"), DbError);
    EXPECT_THROW(t.Start(dir + "nessuno/x.db", dir + "A3.bkp", {"giri"}, "x"), DbError);
    EXPECT_FALSE(t.IsBusy());
    EXPECT_FALSE(QFile::exists(dir + "A2.bkp"));
}

TEST_F(BackupThreadTest, CancelStopsWhatIsNotWrittenAndLeavesOnlyWholeFiles) {
    // an earlier backup under the last name stays as it was
    {
        BackupThread t;
        t.Start(s.FileName(), dir + "A3.bkp", {"cat"}, "prima");
    }
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(dir + "A3.bkp", info));
    BackupThread t;
    Ascolta(t);
    for (int i = 1; i <= 3; ++i) t.Start(s.FileName(), dir + QString("A%1.bkp").arg(i), {"cat", "giri"}, "dopo");
    EXPECT_EQ(t.Pending().size(), 12);  // each backup's file and its three journals
    t.Cancel();
    EXPECT_FALSE(t.IsBusy());
    EXPECT_EQ(t.Pending(), QStringList());
    ASSERT_TRUE(AttendiFini(3));
    EXPECT_EQ(Temporanei(), QStringList());
    // the last had not begun: the earlier file under its name is untouched
    ASSERT_TRUE(ReadBackupInfo(dir + "A3.bkp", info));
    EXPECT_EQ(info.description, "prima");
    EXPECT_NE(fini[2].errore, "");
    for (int i = 1; i <= 2; ++i) {
        const QString f = dir + QString("A%1.bkp").arg(i);
        if (QFile::exists(f)) EXPECT_TRUE(ReadBackupInfo(f, info)) << f.toStdString();
    }
    // the thread takes new work after a stop
    t.Start(s.FileName(), dir + "A4.bkp", {"cat"}, "ancora");
    ASSERT_TRUE(t.Wait(60000));
    EXPECT_TRUE(ReadBackupInfo(dir + "A4.bkp", info));
}

TEST_F(BackupThreadTest, CancelStopsTheAutomaticBackupsAndLetsTheManualOneBeWritten) {
    BackupThread t;
    Ascolta(t);
    // the automatic backup waits on the thread until the manual one is queued behind it; the
    // stop comes from the manual one's wait, as a new meeting's would from the window
    std::atomic<bool> manualeInCoda{false};
    t.Start(s.FileName(), dir + "A1.bkp", {"giri"}, "automatico", [&] {
        while (!manualeInCoda.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    int passi = 0, fermate = 0;
    t.Run(s.FileName(), dir + "1.bkp", {"cat", "giri"}, "manuale", [&] {
        ++passi;
        manualeInCoda = true;
        if (fermate++ == 0) t.Cancel();
    });
    EXPECT_GT(passi, 0);
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(dir + "1.bkp", info));
    EXPECT_EQ(info.description, "manuale");
    EXPECT_EQ(Conta(*Apri(dir + "1.bkp"), "SELECT COUNT(*) FROM giri"), 6000);
    ASSERT_TRUE(AttendiFini(1));
    EXPECT_NE(fini[0].errore, "");
    EXPECT_FALSE(QFile::exists(dir + "A1.bkp"));
    EXPECT_EQ(Temporanei(), QStringList());
}

TEST_F(BackupThreadTest, DeletedFilesLeaveTheirNamesBeforeItReturnsAndGoAfterwards) {
    BackupThread t;
    for (int i = 1; i <= 3; ++i) t.Start(s.FileName(), dir + QString("A%1.bkp").arg(i), {"cat"}, "x");
    QStringList files;
    for (int i = 1; i <= 3; ++i) files << dir + QString("A%1.bkp").arg(i);
    files << dir + "manca.bkp";  // one that is not there is no failure
    int passi = 0;
    t.Delete(files, [&] { ++passi; });
    EXPECT_GT(passi, 0);
    // written first (they were started before), then none of them under its name
    for (const QString &f : files) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    ASSERT_TRUE(t.Wait(60000));
    EXPECT_EQ(QDir(dir).entryList({"*.bkp*"}, QDir::Files), QStringList());
    EXPECT_EQ(t.Pending(), QStringList());
}

// Busy means a backup is queued or being written: not once its end is heard, nor while the
// files of a deletion go.
TEST_F(BackupThreadTest, NoBackupIsInProgressOnceItsEndIsHeardNorWhileFilesAreDeleted) {
    BackupThread t;
    Ascolta(t);
    QList<bool> occupato;
    QObject::connect(&t, &BackupThread::finished, &t, [&] { occupato << t.IsBusy(); });
    t.Start(s.FileName(), dir + "A1.bkp", {"cat", "giri"}, "x");
    ASSERT_TRUE(AttendiFini(1));
    EXPECT_EQ(occupato, QList<bool>({false}));
    QStringList files;
    for (int i = 0; i < 3000; ++i) {
        files << dir + QString("A%1.bkp").arg(i + 10);
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    t.Delete(files);
    EXPECT_FALSE(t.IsBusy());
    ASSERT_TRUE(t.Wait(60000));
    EXPECT_EQ(QDir(dir).entryList({"A1?*.bkp*"}, QDir::Files), QStringList());
}

}  // namespace
