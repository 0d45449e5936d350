#pragma once
// Many rows out of a statement, handed over one by one without keeping them: a local
// session steps its SQLite statement, any other gets the rows of Execute.
// Many rows into one table: a local session binds them on one prepared statement; any
// other session (the database server) gets them as one JSON array parameter per few
// thousand rows that SQLite unpacks (json_each), not one statement per row.
// On a local session both prepare a text once and keep it for the next call.
#include "platform/db/Session.h"

#include <functional>
#include <optional>
#include <vector>

namespace corvane::db {

// The values of one row to insert, given in the order of the columns.
class RowBinder {
public:
    virtual ~RowBinder() = default;
    virtual void Null() = 0;
    virtual void Int(qint64 v) = 0;
    virtual void Real(double v) = 0;
    virtual void Text(const QString &v) = 0;
    // nullopt is NULL.
    template <typename T>
    void Int(const std::optional<T> &v) {
        if (v)
            Int(static_cast<qint64>(*v));
        else
            Null();
    }
    void Real(const std::optional<double> &v) {
        if (v)
            Real(*v);
        else
            Null();
    }
};
// Gives the values of row `row` to the binder.
using RowFiller = std::function<void(RowBinder &binder, size_t row)>;

// Inserts `count` rows into `table`, the values of each from `fill`, straight from the
// caller's data. Rows keep their order (row ids ascend); all or none of them are stored.
// Throws DbError (also when a row has not one value per column).
void InsertRows(Session &s, const QString &table, const QStringList &columns, size_t count, const RowFiller &fill);

// Inserts `rows` (each a list of values in the order of `columns`: null, bool, integers,
// double or text) into `table`. Rows keep their order (row ids ascend). Throws DbError.
void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows);

// One row of a scan, valid only during the call that receives it. Int and Real read a
// value with one call each, as SQLite converts it: null gives 0, a real read by Int is
// cut toward zero. IsNull tells a null apart where it matters.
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
