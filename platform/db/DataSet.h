#pragma once
// Datasets on a Session: rows held in memory with a current row. Query runs any
// statement; Table browses one table and edits it row by row (Edit/Append, Post, Cancel).
#include "platform/db/Session.h"

namespace corvane::db {

class DataSet;

// A column of the current row.
class Field {
public:
    Field(DataSet *owner, int index) : owner_(owner), index_(index) {}
    QString Name() const;
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;  // "" for null
    int AsInteger() const;     // 0 for null or text that is no number
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;  // non-zero number, or "true"/"1" text
    QByteArray AsBytes() const;

    // Only while the dataset is in Edit or Insert state.
    void SetValue(const QVariant &value);
    void Clear() { SetValue(QVariant()); }

private:
    DataSet *owner_;
    int index_;
};

class DataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit DataSet(Session *session = nullptr);
    DataSet(const DataSet &o);
    DataSet &operator=(const DataSet &o);
    virtual ~DataSet();

    void SetSession(Session *session) { session_ = session; }
    Session *session() const { return session_; }

    bool Active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    virtual void Close();

    int RecordCount() const { return static_cast<int>(data_.rows.size()); }
    bool IsEmpty() const { return data_.rows.empty(); }
    int RecNo() const { return cur_; }  // from 0; RecordCount() when past the end
    bool Eof() const { return cur_ >= RecordCount(); }
    bool Bof() const { return cur_ <= 0; }
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveTo(int row);

    int FieldCount() const { return static_cast<int>(data_.columns.size()); }
    const QStringList &FieldNames() const { return data_.columns; }
    int FieldIndex(const QString &name) const { return data_.ColumnIndex(name); }
    // Throws DbError when the dataset has no such column.
    Field FieldByName(const QString &name);
    QVariant Value(const QString &name) const;  // invalid when no row or no such column
    const Result &Data() const { return data_; }

protected:
    friend class Field;
    QVariant CurrentValue(int col) const;
    virtual void SetCurrentValue(int col, const QVariant &value);
    void CheckActive() const;

    Session *session_;
    Result data_;
    int cur_ = 0;
    State state_ = State::Inactive;
};

// Closes every open dataset on `session` (callers do it before scripts that empty tables).
// Returns how many were closed.
int CloseDataSets(Session *session);

class Query : public DataSet {
public:
    explicit Query(Session *session = nullptr) : DataSet(session) {}

    // SQL text, line by line.
    void Clear();
    void Add(const QString &line) { sql_ << line; }
    void SetSql(const QString &text);
    void SetSql(const QStringList &lines) { sql_ = lines; }
    QString Sql() const { return sql_.join(QLatin1Char('\n')); }
    QStringList &Lines() { return sql_; }

    Params &ParamsRef() { return params_; }
    Query &SetParam(const QString &name, const QVariant &value) {
        params_.Set(name, value);
        return *this;
    }

    // Runs the statement and keeps its rows; the first row is current.
    void Open();
    // Runs the statement for its effect.
    void ExecSQL();
    int64_t RowsAffected() const { return rowsAffected_; }

private:
    QStringList sql_;
    Params params_;
    int64_t rowsAffected_ = 0;
};

// One table, optionally filtered and ordered, editable through Edit/Append and Post.
class Table : public DataSet {
public:
    Table(Session *session = nullptr, QString tableName = QString()) : DataSet(session), table_(std::move(tableName)) {}

    void SetTableName(const QString &name) { table_ = name; }
    const QString &TableName() const { return table_; }
    // WHERE condition and its parameters, ORDER BY text; set before Open.
    void SetFilter(const QString &where, const Params &params = {}) {
        filter_ = where;
        filterParams_ = params;
    }
    void SetOrderBy(const QString &orderBy) { orderBy_ = orderBy; }

    void Open();
    void Close() override;
    // Reads the rows again, keeping the current row where it still exists.
    void Refresh();
    bool Exists();

    // Moves to the first row whose fields equal the values; false (position kept) when none.
    bool Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);

    void Edit();
    void Append();
    void Insert() { Append(); }
    void Post();
    void Cancel();
    void Delete();
    // Deletes every row of the table (not only the filtered ones).
    void EmptyTable();

protected:
    void SetCurrentValue(int col, const QVariant &value) override;

private:
    QVariantList ReadRow(qint64 rowid);

    QString table_;
    QString filter_;
    Params filterParams_;
    QString orderBy_;
    std::vector<qint64> rowids_;
    QVariantList buffer_;
    std::vector<bool> modified_;
};

}  // namespace corvane::db
