// A backup written over an older one: the file is replaced in one step, never removed first.
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace corvane::db;

namespace {

// Names deleted from a folder while it is watched.
class DeleteWatch {
public:
    explicit DeleteWatch(const QString &dir) {
        // Non-blocking, so that Deleted can read until nothing is left instead of waiting for a
        // next event.
        fd_ = inotify_init1(IN_NONBLOCK);
        // A rename over an existing file raises a move event, not IN_DELETE, so replacing the
        // backup in one step leaves no trace here while removing it first does.
        if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_DELETE);
    }
    ~DeleteWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // Empties the queue: a second call returns only names deleted since the first.
    QStringList Deleted() {
        QStringList names;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char *p = buf; p < buf + n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(p);
                if (ev->len) names << QFile::decodeName(ev->name);
                // Records vary in length: the name follows the fixed part and len counts its
                // padding too, so this lands on the next record.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        return names;
    }

private:
    int fd_ = -1;
};

TEST(BackupReplace, ANewBackupTakesThePlaceOfTheOldOneWithoutRemovingItFirst) {
    const QString dir = corvane::test::tempDir() + "/db_backup_replace/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    LocalSession s;
    s.Open(dir + "Corvane5.db");
    s.Execute("CREATE TABLE giri (k INTEGER PRIMARY KEY, v TEXT)");
    s.Execute("INSERT INTO giri VALUES (1, 'primo')");
    const QString file = dir + "autobackup.bkp";
    BackupTables(s, file, {"giri"}, "prima");

    s.Execute("INSERT INTO giri VALUES (2, 'secondo')");
    // Started after the first backup, so only what the second one does to the folder is seen.
    DeleteWatch watch(dir);
    ASSERT_TRUE(watch.Ok());
    BackupTables(s, file, {"giri"}, "seconda");
    EXPECT_FALSE(watch.Deleted().contains("autobackup.bkp"));

    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(file, info));
    EXPECT_EQ(info.description, "seconda");
    EXPECT_FALSE(QFile::exists(file + ".tmp"));
    LocalSession back;
    back.Open(dir + "restored.db");
    back.Execute("CREATE TABLE giri (k INTEGER PRIMARY KEY, v TEXT)");
    RestoreTables(back, file, {"giri"});
    // Two rows prove the file holds the second backup; the first had one.
    EXPECT_EQ(back.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2);
}

}  // namespace
