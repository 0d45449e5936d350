#pragma once
// Backup files: an SQLite file holding copies of a list of tables (structure, indexes,
// rows, auto-increment values and version stamps) and a description. Reading and writing
// go through a Session, so a backup can be taken of a local or a remote database.
#include "platform/DateTime.h"
#include "platform/db/Session.h"

namespace corvane::db {

struct BackupInfo {
    QString description;
    TDateTime created = 0;  // local time of the backup
    QStringList tables;     // the tables stored, in the order given
};

// Writes the tables of `tables` that exist into `file` (replaced when present; written to a
// temporary file first, so a failed backup leaves the old file). The files are not
// compressed; `compression` is accepted for the callers' sake. Throws DbError.
// The copy goes in pieces: between them the source session's step handler runs (the window
// paints) and `progress` hears the share done (0 to 100).
void BackupTables(Session &source, const QString &file, const QStringList &tables, const QString &description,
                  int compression = 6, const ProgressHandler &progress = {});

// False when the file is not a readable backup.
bool ReadBackupInfo(const QString &file, BackupInfo &info);

// Replaces each listed table that the backup holds by its copy, in one transaction.
// Throws DbError (nothing changed then).
void RestoreTables(Session &target, const QString &file, const QStringList &tables);

}  // namespace corvane::db
