#include "platform/db/Repair.h"

namespace corvane::db {

namespace {

void Log(const RepairLog &log, const QString &line) {
    if (log) log(line);
}

}  // namespace

QStringList CheckTable(Session &s, const QString &table) {
    const Result r = s.Execute(QStringLiteral("PRAGMA integrity_check(%1)").arg(QuoteId(table)));
    QStringList errori;
    for (const QVariantList &row : r.rows) {
        const QString t = row.value(0).toString();
        if (t.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) errori << t;
    }
    return errori;
}

bool VerifyRepairTable(Session &s, const QString &table, const RepairLog &log) {
    Log(log, QStringLiteral("Verifying table '%1'").arg(table));
    QStringList errori = CheckTable(s, table);
    if (errori.isEmpty()) {
        Log(log, QStringLiteral("Table '%1' is valid").arg(table));
        return true;
    }
    for (const QString &e : errori) Log(log, QStringLiteral("Table '%1': %2").arg(table, e));
    Log(log, QStringLiteral("Rebuilding the indexes of table '%1'").arg(table));
    try {
        s.Execute(QStringLiteral("REINDEX %1").arg(QuoteId(table)));
        errori = CheckTable(s, table);
    } catch (const DbError &e) {
        errori = QStringList{e.message()};
    }
    if (errori.isEmpty()) {
        Log(log, QStringLiteral("Table '%1' repaired").arg(table));
        return false;
    }
    for (const QString &e : errori) Log(log, QStringLiteral("Table '%1': %2").arg(table, e));
    Log(log, QStringLiteral("Rebuilding table '%1' from its readable rows").arg(table));
    const Result schema = s.Execute(
        QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = :Ptable COLLATE NOCASE AND sql IS NOT NULL "
                       "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END"),
        {{QStringLiteral("Ptable"), table}});
    if (schema.IsEmpty() || schema.rows[0].value(0).toString() != QLatin1String("table"))
        throw DbError(QStringLiteral("Table '%1' has no definition").arg(table));
    // The readable rows: all at once, else one by one by row id.
    Result righe;
    try {
        righe = s.Execute(QStringLiteral("SELECT * FROM %1 NOT INDEXED").arg(QuoteId(table)));
    } catch (const DbError &) {
        const Result ids = s.Execute(QStringLiteral("SELECT rowid FROM %1 NOT INDEXED").arg(QuoteId(table)));
        for (const QVariantList &id : ids.rows) {
            try {
                Result r = s.Execute(QStringLiteral("SELECT * FROM %1 NOT INDEXED WHERE rowid = :Prowid").arg(QuoteId(table)),
                                     {{QStringLiteral("Prowid"), id.value(0)}});
                if (righe.columns.isEmpty()) righe.columns = r.columns;
                for (auto &row : r.rows) righe.rows.push_back(std::move(row));
            } catch (const DbError &) {
                Log(log, QStringLiteral("Table '%1': row %2 cannot be read").arg(table, id.value(0).toString()));
            }
        }
    }
    Transaction tr(s);
    s.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteId(table)));
    s.Execute(schema.rows[0].value(1).toString());
    if (!righe.columns.isEmpty()) {
        QStringList nomi, valori;
        for (int i = 0; i < righe.columns.size(); ++i) {
            nomi << QuoteId(righe.columns[i]);
            valori << QStringLiteral(":P%1").arg(i);
        }
        const QString ins = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QuoteId(table), nomi.join(QStringLiteral(", ")), valori.join(QStringLiteral(", ")));
        for (const QVariantList &row : righe.rows) {
            Params p;
            for (int i = 0; i < row.size(); ++i) p.Set(QStringLiteral("P%1").arg(i), row[i]);
            s.Execute(ins, p);
        }
    }
    for (size_t i = 1; i < schema.rows.size(); ++i) s.Execute(schema.rows[i].value(1).toString());
    tr.Commit();
    Log(log, QStringLiteral("Table '%1' rebuilt with %2 rows").arg(table).arg(righe.rows.size()));
    return false;
}

}  // namespace corvane::db
