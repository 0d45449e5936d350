#pragma once
// Many rows out of a statement, handed over one by one without keeping them: a local
// session steps its SQLite statement, any other gets the rows of Execute.
// Many rows into one table: a local session binds them on one prepared statement; any
// other session (the database server) gets them as one JSON array parameter per few
// thousand rows that SQLite unpacks (json_each), not one statement per row.
#include "platform/db/Session.h"

#include <functional>
#include <vector>

namespace corvane::db {

// Inserts `rows` (each a list of values in the order of `columns`: null, bool, integers,
// double or text) into `table`. Rows keep their order (row ids ascend). Throws DbError.
void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows);

// One row of a scan, valid only during the call that receives it. Int and Real convert
// as QVariant's toLongLong and toDouble do (null gives 0).
class RowView {
public:
    virtual ~RowView() = default;
    virtual int Count() const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual qint64 Int(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual QVariant Value(int column) const = 0;
};
using RowHandler = std::function<void(const RowView &row)>;

// Runs one statement with its named parameters and hands its rows to `row` in the order
// the engine gives them. The handler may run other statements on the session. Throws DbError.
void ScanRows(Session &s, const QString &sql, const Params &params, const RowHandler &row);

}  // namespace corvane::db
