#pragma once
// Backup files: an SQLite file holding copies of a list of tables (structure, indexes,
// rows, auto-increment values and version stamps) and a description. Reading and writing
// go through a Session, so a backup can be taken of a local or a remote database.
#include "platform/DateTime.h"
#include "platform/db/Session.h"

#include <QObject>
#include <functional>
#include <memory>

namespace corvane::db {

struct BackupInfo {
    QString description;
    TDateTime created = 0;  // local time of the backup
    QStringList tables;     // the tables stored, in the order given
    QString origin;         // the served database it was made from; empty when the file does not say
};

// Writes the tables of `tables` that exist into `file` (replaced when present; written to a
// temporary file first, so a failed backup leaves the old file). The files are not
// compressed; `compression` is accepted for the callers' sake. Throws DbError, before
// anything is written when a listed name holds a control character or is that of one of
// the backup's own tables ("backupInfo", "backupSequence", "backupOrigin").
// The copy goes in pieces: between them the source session's step handler runs (the window
// paints) and `progress` hears the share done (0 to 100). A non-empty `origin` (the name of
// the served database) is stored beside the description, where readers that know nothing
// of it leave it alone.
void BackupTables(Session &source, const QString &file, const QStringList &tables, const QString &description,
                  int compression = 6, const ProgressHandler &progress = {}, const QString &origin = QString());

// Backups of a local database file written by a thread of their own, one after the other.
// Start takes what is committed in the file at that moment (a reading connection holds it);
// the copy, the trimming to the listed tables and the rename into `file` run on the thread,
// so the caller goes on at once and the file may be changed meanwhile. What the thread says
// arrives on the object's own thread.
class BackupThread : public QObject {
    Q_OBJECT
public:
    explicit BackupThread(QObject *parent = nullptr);
    // Gives the backups started a bounded time to be written (tens of seconds), then stops
    // those left: none of them takes its name, and their temporary files are removed.
    ~BackupThread() override;

    // Throws DbError when `source` cannot be read or a listed name is refused as by
    // BackupTables. `before` runs on the thread just before
    // this backup is written.
    void Start(const QString &source, const QString &file, const QStringList &tables, const QString &description,
               std::function<void()> before = {});
    // Writes a backup on the thread, after those started before, and returns once it is
    // written; meanwhile `step` runs every few milliseconds on the caller's thread and
    // `progress` hears the share written. Throws DbError with the reason when it fails. It
    // says nothing through the signals.
    void Run(const QString &source, const QString &file, const QStringList &tables, const QString &description,
             const std::function<void()> &step, const ProgressHandler &progress = {});
    // Deletes `files` on the thread, after the work started before: returns once each of
    // them has left its name for its own name + ".del" (`step` running meanwhile); they are
    // deleted afterwards, and `Pending` names them until then.
    void Delete(const QStringList &files, const std::function<void()> &step = {});
    // True while a backup is queued or being written (deletions aside).
    bool IsBusy() const;
    // True when every backup started has ended; a negative time waits as long as it takes.
    bool Wait(int timeoutMs = -1);
    // The backups started with Start not yet written end here (those of Run go on): their
    // temporary files are removed and none of them takes its name. Returns when the thread
    // has let go of them, `step` running every few milliseconds meanwhile.
    void Cancel(const std::function<void()> &step = {});
    // The temporary files of the backups not yet written and the files not yet deleted.
    QStringList Pending() const;

signals:
    // The share written of the backup being copied (0 to 100).
    void progress(int percent);
    // A backup has ended: `error` is empty when `file` is written.
    void finished(const QString &file, const QString &error);

private:
    struct Impl;
    // The job's number.
    int Queue(const QString &source, const QString &file, const QStringList &tables, const QString &description,
              std::function<void()> before, bool waited);
    std::unique_ptr<Impl> d_;
};

// What tells one file from another seen by another computer under the same path: its
// device, inode, size and modification time ("" when the file is missing).
QString FileIdentity(const QString &file);
// The files a backup's temporary file `tmp` may have: itself and its journals.
QStringList TemporaryFiles(const QString &tmp);
// Removes them, the journals first.
void RemoveTemporary(const QString &tmp);

// False when the file is not a readable backup. The origin is what the backup's own origin
// table says, whatever names the list of tables holds.
bool ReadBackupInfo(const QString &file, BackupInfo &info);

// Replaces each listed table that the backup holds by its copy, in one transaction.
// Throws DbError (nothing changed then).
void RestoreTables(Session &target, const QString &file, const QStringList &tables);

}  // namespace corvane::db
