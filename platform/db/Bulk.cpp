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

}  // namespace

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
