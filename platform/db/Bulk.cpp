#include "platform/db/Bulk.h"

#include "platform/db/LocalSession.h"

#include <cmath>
#include <sqlite3.h>

namespace corvane::db {

namespace {

constexpr size_t kRowsPerStatement = 4000;

enum class Genere { Nullo, Intero, Reale, Testo };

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
    if (!v.canConvert<QString>()) throw DbError(QStringLiteral("Value has a type that cannot be stored"));
    return Genere::Testo;
}

void AppendJson(QString &out, const QVariant &v) {
    switch (GenereDi(v)) {
    case Genere::Nullo: out += QLatin1String("null"); return;
    case Genere::Intero: out += QString::number(v.toLongLong()); return;
    case Genere::Reale: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) throw DbError(QStringLiteral("Value is not a finite number"));
        // 17 significant digits read back as the same double.
        out += QString::number(d, 'g', 17);
        return;
    }
    case Genere::Testo: break;
    }
    const QString t = v.toString();
    out += QLatin1Char('"');
    for (const QChar c : t) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

// A local session binds the rows one by one on one prepared statement.
void InsertLocal(sqlite3 *db, const QString &sql, int ncol, const std::vector<QVariantList> &rows) {
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
    struct Fine {
        sqlite3_stmt *st;
        ~Fine() { sqlite3_finalize(st); }
    } fine{st};
    for (const QVariantList &row : rows) {
        if (row.size() != ncol) throw DbError(QStringLiteral("Row has %1 values for %2 columns").arg(row.size()).arg(ncol), sql);
        for (int c = 0; c < ncol; ++c) {
            const QVariant &v = row[c];
            int rc = SQLITE_OK;
            switch (GenereDi(v)) {
            case Genere::Nullo: rc = sqlite3_bind_null(st, c + 1); break;
            case Genere::Intero: rc = sqlite3_bind_int64(st, c + 1, v.toLongLong()); break;
            case Genere::Reale: rc = sqlite3_bind_double(st, c + 1, v.toDouble()); break;
            case Genere::Testo: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(st, c + 1, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            }
            if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
        }
        if (sqlite3_step(st) != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
        sqlite3_reset(st);
    }
}

// Binds a value the way InsertLocal does.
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

class RigaStmt final : public RowView {
public:
    sqlite3_stmt *st = nullptr;
    int n = 0;
    int Count() const override { return n; }
    bool IsNull(int c) const override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
    qint64 Int(int c) const override {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(st, c);
        case SQLITE_NULL: return 0;
        default: return ValoreColonna(st, c).toLongLong();
        }
    }
    double Real(int c) const override {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_FLOAT: return sqlite3_column_double(st, c);
        case SQLITE_INTEGER: return static_cast<double>(sqlite3_column_int64(st, c));
        case SQLITE_NULL: return 0.0;
        default: return ValoreColonna(st, c).toDouble();
        }
    }
    QVariant Value(int c) const override { return ValoreColonna(st, c); }
};

class RigaVariant final : public RowView {
public:
    const QVariantList *row = nullptr;
    int Count() const override { return static_cast<int>(row->size()); }
    bool IsNull(int c) const override {
        const QVariant &v = (*row)[c];
        return !v.isValid() || v.isNull();
    }
    qint64 Int(int c) const override { return IsNull(c) ? 0 : (*row)[c].toLongLong(); }
    double Real(int c) const override { return IsNull(c) ? 0.0 : (*row)[c].toDouble(); }
    QVariant Value(int c) const override { return (*row)[c]; }
};

bool SoloSpazi(const char *p) {
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
    return true;
}

}  // namespace

void ScanRows(Session &s, const QString &sql, const Params &params, const RowHandler &row) {
    auto *local = dynamic_cast<LocalSession *>(&s);
    if (!local || !local->Handle()) {
        const Result r = s.Execute(sql, params);
        RigaVariant v;
        for (const QVariantList &values : r.rows) {
            v.row = &values;
            row(v);
        }
        return;
    }
    // prepared for this scan alone, so the handler may use the session meanwhile
    sqlite3 *db = local->Handle();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, &tail) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
    struct Fine {
        sqlite3_stmt *st;
        ~Fine() { sqlite3_finalize(st); }
    } fine{st};
    if (!st || (tail && !SoloSpazi(tail))) throw DbError(QStringLiteral("A scan runs exactly one statement"), sql);
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        const char *nome = sqlite3_bind_parameter_name(st, i);
        if (!nome) throw DbError(QStringLiteral("Unnamed parameter in statement"), sql);
        const QVariant *v = params.Find(QString::fromUtf8(nome));
        if (!v) throw DbError(QStringLiteral("Parameter '%1' has no value").arg(Params::Normalize(QString::fromUtf8(nome))), sql);
        if (BindValue(st, i, *v) != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
    }
    RigaStmt v;
    v.st = st;
    for (int rc = sqlite3_step(st);; rc = sqlite3_step(st)) {
        if (rc == SQLITE_ROW) {
            v.n = sqlite3_column_count(st);
            row(v);
        } else if (rc != SQLITE_DONE) {
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
        } else {
            break;
        }
    }
}

void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows) {
    if (rows.empty()) return;
    if (auto *local = dynamic_cast<LocalSession *>(&s); local && local->Handle()) {
        QStringList names, marks;
        for (const QString &c : columns) {
            names << QuoteId(c);
            marks << QStringLiteral("?");
        }
        Transaction tr(s);
        InsertLocal(local->Handle(),
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(QuoteId(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    static_cast<int>(columns.size()), rows);
        tr.Commit();
        return;
    }
    QStringList names, values;
    for (int i = 0; i < columns.size(); ++i) {
        names << QuoteId(columns[i]);
        values << QStringLiteral("json_extract(value, '$[%1]')").arg(i);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM json_each(:Prighe) ORDER BY key")
                            .arg(QuoteId(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    Transaction tr(s);
    for (size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
        const size_t to = std::min(rows.size(), from + kRowsPerStatement);
        QString json;
        json.reserve(static_cast<qsizetype>((to - from) * static_cast<size_t>(columns.size()) * 8));
        json += QLatin1Char('[');
        for (size_t r = from; r < to; ++r) {
            const QVariantList &row = rows[r];
            if (row.size() != columns.size()) throw DbError(QStringLiteral("Row has %1 values for %2 columns").arg(row.size()).arg(columns.size()));
            if (r > from) json += QLatin1Char(',');
            json += QLatin1Char('[');
            for (int c = 0; c < row.size(); ++c) {
                if (c) json += QLatin1Char(',');
                AppendJson(json, row[c]);
            }
            json += QLatin1Char(']');
        }
        json += QLatin1Char(']');
        s.Execute(sql, {{QStringLiteral("Prighe"), json}});
    }
    tr.Commit();
}

}  // namespace corvane::db
