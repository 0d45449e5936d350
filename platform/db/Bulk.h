#pragma once
// Many rows into one table with few statements: the rows travel as one JSON array
// parameter that SQLite unpacks (json_each), so a few thousand rows cost one statement
// per chunk instead of one per row, locally and through the database server alike.
#include "platform/db/Session.h"

#include <vector>

namespace corvane::db {

// Inserts `rows` (each a list of values in the order of `columns`: null, bool, integers,
// double or text) into `table`. Rows keep their order (row ids ascend). Throws DbError.
void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows);

}  // namespace corvane::db
