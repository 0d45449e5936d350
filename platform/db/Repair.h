#pragma once
// Verify and repair of one table: SQLite's integrity check of the table and its indexes; on
// damage the indexes are rebuilt and, when the check still fails, the table is rebuilt from
// its readable rows in one transaction. Works through a Session (local or remote).
#include "platform/db/Session.h"

#include <functional>

namespace corvane::db {

using RepairLog = std::function<void(const QString &line)>;

// True when the table was found sound; false when damage was found (it is repaired then, as
// far as its rows can be read). Every finding and step goes to `log`. Throws DbError when the
// table cannot be checked or the repair itself fails (nothing of the rebuild stays then).
bool VerifyRepairTable(Session &s, const QString &table, const RepairLog &log = {});

// The findings of SQLite's integrity check of one table and its indexes; empty when sound.
QStringList CheckTable(Session &s, const QString &table);

}  // namespace corvane::db
