#include "platform/db/Bulk.h"

#include <cmath>

namespace corvane::db {

namespace {

constexpr size_t kRowsPerStatement = 4000;

void AppendJson(QString &out, const QVariant &v) {
    if (!v.isValid() || v.isNull()) {
        out += QLatin1String("null");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: out += v.toBool() ? QLatin1String("1") : QLatin1String("0"); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: out += QString::number(v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) throw DbError(QStringLiteral("Value is not a finite number"));
        // 17 significant digits read back as the same double.
        out += QString::number(d, 'g', 17);
        return;
    }
    default: break;
    }
    if (!v.canConvert<QString>()) throw DbError(QStringLiteral("Value has a type that cannot be stored"));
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

}  // namespace

void InsertRows(Session &s, const QString &table, const QStringList &columns, const std::vector<QVariantList> &rows) {
    if (rows.empty()) return;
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
