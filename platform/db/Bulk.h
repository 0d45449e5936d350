#pragma once
// Many rows into one table: a local session binds them on one prepared statement; any
// other session (the database server) gets them as one JSON array parameter per few
// thousand rows that SQLite unpacks (json_each), not one statement per row.
#include "platform/db/Session.h"

#include <vector>

namespace corvane::db {

// Inserts `rows` (each a list of values in the order of `columns`: null, bool, integers,
// double or text) into `table`. Rows keep their order (row ids ascend). Throws DbError.
void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows);

}  // namespace corvane::db
