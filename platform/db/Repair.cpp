/*
 * Checks one table and repairs it in rising steps: CheckTable collects the findings, and
 * VerifyRepairTable answers them with a REINDEX, a second check and, if that still fails, a
 * rebuild. The rebuild holds the table's definitions and readable rows in memory before its
 * transaction opens, because DROP TABLE takes both away. A result of false means that damage was
 * found, also when the repair succeeded.
 */
#include "platform/db/Repair.h"

#include "platform/db/Schema.h"

namespace corvane::db {

namespace {

// The log may be empty, as it is by default; calling an empty std::function would throw.
void Log(const RepairLog &log, const QString &line) {
    if (log) log(line);
}

}  // namespace

QStringList CheckTable(Session &s, const QString &table) {
    Result r;
    try {
        r = s.Execute(QStringLiteral("PRAGMA integrity_check(%1)").arg(QuoteId(table)));
    } catch (const DbError &e) {
        // a check that cannot run through the table is a finding too
        if (!TableExists(s, table)) throw;
        return {e.message()};
    }
    QStringList errori;
    for (const QVariantList &row : r.rows) {
        const QString t = row.value(0).toString();
        // SQLite answers a sound table with the single row "ok", which must not count as a
        // finding.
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
        // REINDEX builds the indexes anew from the table's rows, which cures damage that lies in
        // the indexes alone. An error here or in the second check becomes the finding that leads
        // on to the rebuild.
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
    // Indexes and triggers carry the table's name in tbl_name, so one query brings the statements
    // for the whole rebuild, the table's own as row 0. Automatic indexes of keys have a null sql
    // and come back with CREATE TABLE.
    const Result schema = s.Execute(
        QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = :Ptable COLLATE NOCASE AND sql IS NOT NULL "
                       "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END"),
        {{QStringLiteral("Ptable"), table}});
    if (schema.IsEmpty() || schema.rows[0].value(0).toString() != QLatin1String("table"))
        throw DbError(QStringLiteral("Table '%1' has no definition").arg(table));
    // The readable rows: all at once, else one by one by row id (from the table's row ids
    // when they can be read, else every id up to the highest).
    Result righe;
    try {
        // NOT INDEXED keeps SQLite from reading through an index, which may be the damaged part.
        righe = s.Execute(QStringLiteral("SELECT * FROM %1 NOT INDEXED").arg(QuoteId(table)));
    } catch (const DbError &) {
        QVariantList ids;
        try {
            for (const QVariantList &id : s.Execute(QStringLiteral("SELECT rowid FROM %1 NOT INDEXED").arg(QuoteId(table))).rows)
                ids << id.value(0);
        } catch (const DbError &) {
            const qint64 ultimo =
                s.Execute(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(QuoteId(table))).rows[0].value(0).toLongLong();
            for (qint64 id = 1; id <= std::min<qint64>(ultimo, 10000000); ++id) ids << id;
        }
        int persi = 0;
        for (const QVariant &id : ids) {
            try {
                // A damaged row fails its own SELECT and is counted in persi; an id without a row
                // gives an empty result and is not counted.
                Result r = s.Execute(QStringLiteral("SELECT * FROM %1 WHERE rowid = :Prowid").arg(QuoteId(table)),
                                     {{QStringLiteral("Prowid"), id}});
                if (righe.columns.isEmpty()) righe.columns = r.columns;
                for (auto &row : r.rows) righe.rows.push_back(std::move(row));
            } catch (const DbError &) {
                ++persi;
            }
        }
        if (persi > 0) Log(log, QStringLiteral("Table '%1': %2 rows cannot be read").arg(table).arg(persi));
    }
    Transaction tr(s);
    // An error from here on, such as a doubled key among the rescued rows, leaves before Commit
    // and the old table stays.
    s.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteId(table)));
    s.Execute(schema.rows[0].value(1).toString());
    // The columns are unknown when no SELECT got through; the table then comes back without rows.
    if (!righe.columns.isEmpty()) {
        QStringList nomi, valori;
        for (int i = 0; i < righe.columns.size(); ++i) {
            nomi << QuoteId(righe.columns[i]);
            valori << QStringLiteral(":P%1").arg(i);
        }
        // For columns a and b of table t this gives INSERT INTO "t" ("a", "b") VALUES (:P0, :P1).
        const QString ins = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QuoteId(table), nomi.join(QStringLiteral(", ")), valori.join(QStringLiteral(", ")));
        for (const QVariantList &row : righe.rows) {
            Params p;
            for (int i = 0; i < row.size(); ++i) p.Set(QStringLiteral("P%1").arg(i), row[i]);
            s.Execute(ins, p);
        }
    }
    // Triggers are created after the rows are in, so they do not fire for them.
    for (size_t i = 1; i < schema.rows.size(); ++i) s.Execute(schema.rows[i].value(1).toString());
    tr.Commit();
    Log(log, QStringLiteral("Table '%1' rebuilt with %2 rows").arg(table).arg(righe.rows.size()));
    return false;
}

}  // namespace corvane::db
