/*
 * Moves many rows into a table or out of a statement, by one of two routes: a LocalSession with an
 * open handle has its SQLite statement bound and stepped directly, while any other session goes
 * through Execute. Callers' handlers and fillers see only RowView and RowBinder, so the same
 * callback serves both routes. Inserts call the filler once per row in ascending order, check how
 * many values it gave, and commit a single Transaction after the last row. An exception from the
 * filler, a check or SQLite leaves before that commit.
 */
#include "platform/db/Bulk.h"

#include "platform/db/LocalSession.h"

#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace corvane::db {

namespace {

// Bounds the JSON text held in memory for one Execute: 9000 rows go as pieces of 4000, 4000 and
// 1000. The pieces share one transaction, so the split does not weaken all or nothing.
constexpr size_t kRowsPerStatement = 4000;

// The kinds of value the binding code tells apart; there is none for blobs.
enum class Genere { Nullo, Intero, Reale, Testo };

// Null is tested before the type, because a null QVariant can still carry a type and would
// otherwise be bound as 0 or empty text.
Genere GenereDi(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return Genere::Nullo;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return Genere::Intero;
    case QMetaType::Double:
    case QMetaType::Float: return Genere::Reale;
    default: break;
    }
    // Other types are stored as the text QVariant makes of them, a QDate for instance; a type with
    // no such conversion is refused here instead of being stored empty.
    if (!v.canConvert<QString>()) throw DbError(QStringLiteral("Value has a type that cannot be stored"));
    return Genere::Testo;
}

// Binds one row's values on a prepared statement.
class BinderStmt final : public RowBinder {
public:
    // Keeps a reference to `sql`, so the caller's string must outlive the binder.
    BinderStmt(sqlite3 *db, sqlite3_stmt *st, const QString &sql) : db_(db), st_(st), sql_(sql) {}
    // SQLite numbers parameters from 1, so the counter is raised before use: after Start the first
    // value goes to parameter 1.
    void Null() override { Check(sqlite3_bind_null(st_, ++i_)); }
    void Int(qint64 v) override { Check(sqlite3_bind_int64(st_, ++i_, v)); }
    void Real(double v) override { Check(sqlite3_bind_double(st_, ++i_, v)); }
    void Text(const QString &v) override {
        const QByteArray t = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `t` is gone when this method
        // returns, well before the statement is stepped.
        Check(sqlite3_bind_text64(st_, ++i_, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    using RowBinder::Int;
    using RowBinder::Real;
    // Before each row; after it, how many values it gave.
    void Start() { i_ = 0; }
    int Given() const { return i_; }

private:
    void Check(int rc) {
        // a value beyond the columns fails here (SQLITE_RANGE)
        if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sql_);
    }
    sqlite3 *db_;
    sqlite3_stmt *st_;
    const QString &sql_;
    int i_ = 0;
};

// Appends one row's values to a JSON array.
class BinderJson final : public RowBinder {
public:
    // Appends to the caller's string. The brackets around rows and around the whole array are
    // written by InsertRows; only values and the commas between them come from here.
    explicit BinderJson(QString &out) : out_(out) {}
    void Null() override {
        Comma();
        out_ += QLatin1String("null");
    }
    void Int(qint64 v) override {
        Comma();
        out_ += QString::number(v);
    }
    void Real(double v) override {
        // JSON has no notation for infinity or NaN. The test comes before the comma, so nothing is
        // appended for a refused value.
        if (!std::isfinite(v)) throw DbError(QStringLiteral("Value is not a finite number"));
        Comma();
        // 17 significant digits read back as the same double.
        out_ += QString::number(v, 'g', 17);
    }
    void Text(const QString &t) override {
        Comma();
        out_ += QLatin1Char('"');
        for (const QChar c : t) {
            const ushort u = c.unicode();
            if (u == '"' || u == '\\') {
                out_ += QLatin1Char('\\');
                out_ += c;
            } else if (u < 0x20) {
                out_ += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            } else {
                out_ += c;
            }
        }
        out_ += QLatin1Char('"');
    }
    using RowBinder::Int;
    using RowBinder::Real;
    void Start() { n_ = 0; }
    int Given() const { return n_; }

private:
    void Comma() {
        // Counts the value and separates it from the one before: no comma at n_ = 0, one before
        // each later value of the row.
        if (n_++) out_ += QLatin1Char(',');
    }
    QString &out_;
    int n_ = 0;
};

// A value of a QVariant row.
void BindVariant(RowBinder &b, const QVariant &v) {
    switch (GenereDi(v)) {
    case Genere::Nullo: b.Null(); return;
    case Genere::Intero: b.Int(static_cast<qint64>(v.toLongLong())); return;
    case Genere::Reale: b.Real(v.toDouble()); return;
    case Genere::Testo: b.Text(v.toString()); return;
    }
}

// Builds the error without throwing it; the JSON route passes an empty `sql`, since the row fails
// before its statement is run.
DbError ContaValori(int given, int ncol, const QString &sql) {
    return DbError(QStringLiteral("Row has %1 values for %2 columns").arg(given).arg(ncol), sql);
}

// Binds a parameter value.
int BindValue(sqlite3_stmt *st, int i, const QVariant &v) {
    switch (GenereDi(v)) {
    case Genere::Nullo: return sqlite3_bind_null(st, i);
    case Genere::Intero: return sqlite3_bind_int64(st, i, v.toLongLong());
    case Genere::Reale: return sqlite3_bind_double(st, i, v.toDouble());
    case Genere::Testo: break;
    }
    const QByteArray t = v.toString().toUtf8();
    return sqlite3_bind_text64(st, i, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Follows the type SQLite stored for this row, not the column's declaration, so one column may
// give different QVariant types from row to row. Text and blobs are copied, as SQLite's pointers
// do not outlast the next step.
QVariant ValoreColonna(sqlite3_stmt *st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    default: return QVariant();
    }
}

// Reads the statement's current row in place and leaves conversions to SQLite. The next step
// changes what it shows, so a handler must copy what it wants to keep.
class RigaStmt final : public RowView {
public:
    sqlite3_stmt *st = nullptr;
    int n = 0;
    int Count() const override { return n; }
    bool IsNull(int c) const override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
    qint64 Int(int c) const override { return sqlite3_column_int64(st, c); }
    double Real(int c) const override { return sqlite3_column_double(st, c); }
    QVariant Value(int c) const override { return ValoreColonna(st, c); }
};

// Rows of another session, read as a local session reads them.
class RigaVariant final : public RowView {
public:
    // Borrowed from the Result in ScanRows and set before each handler call.
    const QVariantList *row = nullptr;
    int Count() const override { return static_cast<int>(row->size()); }
    bool IsNull(int c) const override {
        const QVariant &v = (*row)[c];
        return !v.isValid() || v.isNull();
    }
    qint64 Int(int c) const override {
        if (IsNull(c)) return 0;
        const QVariant &v = (*row)[c];
        if (v.typeId() == QMetaType::Double) {
            // cut toward zero, the ends of the range kept as SQLite does
            const double d = v.toDouble();
            if (std::isnan(d)) return 0;
            if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
            // As a double this limit rounds up to 2^63, the first value that no longer fits, so
            // `>=` is needed. Casting an out-of-range double is undefined, hence both ends are
            // handled before the cast; -2.7 passes them and becomes -2.
            if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
            return static_cast<qint64>(d);
        }
        return v.toLongLong();
    }
    double Real(int c) const override { return IsNull(c) ? 0.0 : (*row)[c].toDouble(); }
    QVariant Value(int c) const override { return (*row)[c]; }
};

// Binds the named parameters of a statement.
void BindNamed(sqlite3 *db, sqlite3_stmt *st, const QString &sql, const Params &params) {
    // Walks the statement's parameters, not `params`: a value the statement does not name is
    // ignored, while a parameter without a value throws. A name used twice in the text has one
    // index and is bound once.
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        const char *nome = sqlite3_bind_parameter_name(st, i);
        if (!nome) throw DbError(QStringLiteral("Unnamed parameter in statement"), sql);
        const QVariant *v = params.Find(QString::fromUtf8(nome));
        if (!v) throw DbError(QStringLiteral("Parameter '%1' has no value").arg(Params::Normalize(QString::fromUtf8(nome))), sql);
        if (BindValue(st, i, *v) != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
    }
}

// Columns a and b give "(a, b) VALUES (?, ?)" with the names passed through QuoteId. The marks
// follow the order of `columns`, which is why a filler must give its values in that order.
QString TestoInsert(const QString &table, const QStringList &columns) {
    QStringList names, marks;
    for (const QString &c : columns) {
        names << QuoteId(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QuoteId(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

}  // namespace

void ScanRows(Session &s, const QString &sql, const Params &params, const RowHandler &row) {
    auto *local = dynamic_cast<LocalSession *>(&s);
    if (!local || !local->Handle()) {
        // On this route the whole result is in memory before the handler sees its first row.
        const Result r = s.Execute(sql, params);
        RigaVariant v;
        for (const QVariantList &values : r.rows) {
            v.row = &values;
            row(v);
        }
        return;
    }
    // borrowed for this scan alone, so the handler may use the session meanwhile
    sqlite3 *db = local->Handle();
    LocalStatement stmt(*local, sql);
    sqlite3_stmt *st = stmt.get();
    BindNamed(db, st, sql, params);
    RigaStmt v;
    v.st = st;
    v.n = sqlite3_column_count(st);
    // An error can come after some rows were already handed over, so a handler that gathers data
    // may hold part of it when this throws.
    for (int rc = sqlite3_step(st);; rc = sqlite3_step(st)) {
        if (rc == SQLITE_ROW) {
            row(v);
        } else if (rc != SQLITE_DONE) {
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
        } else {
            break;
        }
    }
}

void InsertRows(Session &s, const QString &table, const QStringList &columns, size_t count, const RowFiller &fill) {
    // Leaves before a transaction is opened; the table and column names are not checked in this
    // case.
    if (count == 0) return;
    const int ncol = static_cast<int>(columns.size());
    if (auto *local = dynamic_cast<LocalSession *>(&s); local && local->Handle()) {
        const QString sql = TestoInsert(table, columns);
        Transaction tr(s);
        {
            // The inner block ends the borrowing of the statement before Commit is called.
            LocalStatement stmt(*local, sql);
            sqlite3 *db = local->Handle();
            sqlite3_stmt *st = stmt.get();
            BinderStmt b(db, st, sql);
            for (size_t r = 0; r < count; ++r) {
                b.Start();
                fill(b, r);
                // Must precede the step: sqlite3_reset keeps old bindings, so a row giving too few
                // values would silently take the previous row's value for the rest.
                if (b.Given() != ncol) throw ContaValori(b.Given(), ncol, sql);
                if (sqlite3_step(st) != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
                // A stepped statement refuses new bindings until it is reset.
                sqlite3_reset(st);
            }
        }
        tr.Commit();
        return;
    }
    QStringList names, values;
    for (int i = 0; i < ncol; ++i) {
        names << QuoteId(columns[i]);
        // Each JSON row is an array, so column 0 is read with '$[0]', column 1 with '$[1]'.
        values << QStringLiteral("json_extract(value, '$[%1]')").arg(i);
    }
    // `key` is the row's index in the outer array; ordering by it makes row ids ascend in the
    // caller's order.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM json_each(:Prighe) ORDER BY key")
                            .arg(QuoteId(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    Transaction tr(s);
    for (size_t from = 0; from < count; from += kRowsPerStatement) {
        const size_t to = std::min(count, from + kRowsPerStatement);
        QString json;
        // A guess of 8 characters per value to spare reallocations; longer text still grows the
        // string.
        json.reserve(static_cast<qsizetype>((to - from) * static_cast<size_t>(ncol) * 8));
        json += QLatin1Char('[');
        BinderJson b(json);
        for (size_t r = from; r < to; ++r) {
            if (r > from) json += QLatin1Char(',');
            json += QLatin1Char('[');
            b.Start();
            fill(b, r);
            if (b.Given() != ncol) throw ContaValori(b.Given(), ncol, QString());
            json += QLatin1Char(']');
        }
        json += QLatin1Char(']');
        s.Execute(sql, {{QStringLiteral("Prighe"), json}});
    }
    tr.Commit();
}

void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows) {
    InsertRows(s, table, columns, rows.size(), [&](RowBinder &b, size_t r) {
        // Checked before binding, so a row of the wrong length is reported with its full count
        // instead of failing at the first surplus value.
        if (rows[r].size() != columns.size()) throw ContaValori(static_cast<int>(rows[r].size()), static_cast<int>(columns.size()), QString());
        for (const QVariant &v : rows[r]) BindVariant(b, v);
    });
}

}  // namespace corvane::db
