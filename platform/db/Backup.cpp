#include "platform/db/Backup.h"

#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace corvane::db {

namespace {

const QString kInfoTable = QStringLiteral("backupInfo");
const QString kSeqTable = QStringLiteral("backupSequence");
constexpr int kSlice = 2000;

Params ParamName(const QString &n) { return {{QStringLiteral("Pname"), n}}; }

// Copies the rows of `table` from one session to another in slices, keeping the row ids.
void CopyRows(Session &from, Session &to, const QString &table) {
    const QString q = QuoteId(table);
    qint64 last = std::numeric_limits<qint64>::min();
    QString insert;
    for (;;) {
        const Result r = from.Execute(
            QStringLiteral("SELECT rowid AS \"$rowid\", * FROM %1 WHERE rowid > :Plast ORDER BY rowid LIMIT %2").arg(q).arg(kSlice),
            {{QStringLiteral("Plast"), last}});
        if (r.IsEmpty()) return;
        if (insert.isEmpty()) {
            QStringList cols{QStringLiteral("rowid")}, vals{QStringLiteral(":P0")};
            for (int c = 1; c < r.columns.size(); ++c) {
                cols << QuoteId(r.columns[c]);
                vals << QStringLiteral(":P%1").arg(c);
            }
            insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(q, cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
        }
        for (const auto &row : r.rows) {
            Params p;
            for (int c = 0; c < row.size(); ++c) p.Set(QStringLiteral("P%1").arg(c), row[c]);
            to.Execute(insert, p);
        }
        last = r.rows.back().value(0).toLongLong();
        if (static_cast<int>(r.rows.size()) < kSlice) return;
    }
}

// Creates `table` in `to` as it is in `from`, with its indexes.
void CopyStructure(Session &from, Session &to, const QString &table) {
    const Result t = from.Execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :Pname COLLATE NOCASE"),
                                  ParamName(table));
    if (t.IsEmpty()) throw DbError(QStringLiteral("Table '%1' does not exist").arg(table));
    to.Execute(t.rows[0].value(0).toString());
    for (const auto &ix : TableIndexes(from, table)) to.Execute(ix.sql);
}

bool HasSequence(Session &s) {
    return !s.Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'")).IsEmpty();
}

}  // namespace

void BackupTables(Session &source, const QString &file, const QStringList &tables, const QString &description, int compression) {
    Q_UNUSED(compression);
    const QString tmp = file + QStringLiteral(".tmp");
    QFile::remove(tmp);
    {
        LocalSession out(QStringLiteral("Backup"));
        LocalOptions o;
        o.wal = false;
        out.Open(tmp, o);
        Transaction tr(out);
        out.Execute(QStringLiteral("CREATE TABLE %1 (descrizione TEXT, creato REAL, tabelle TEXT)").arg(kInfoTable));
        out.Execute(QStringLiteral("CREATE TABLE %1 (tabella TEXT, seq INTEGER)").arg(kSeqTable));
        QStringList stored;
        const bool seq = HasSequence(source);
        for (const QString &t : tables) {
            if (!TableExists(source, t)) continue;
            CopyStructure(source, out, t);
            CopyRows(source, out, t);
            const TableStamp st = source.ReadStamp(t);
            if (st.major != 0 || st.minor != 0) out.WriteStamp(t, st.major, st.minor);
            if (seq) {
                const qint64 v = LastAutoInc(source, t);
                if (v > 0)
                    out.Execute(QStringLiteral("INSERT INTO %1 (tabella, seq) VALUES (:Pname, :Pseq)").arg(kSeqTable),
                                {{QStringLiteral("Pname"), t}, {QStringLiteral("Pseq"), v}});
            }
            stored << t;
        }
        out.Execute(QStringLiteral("INSERT INTO %1 (descrizione, creato, tabelle) VALUES (:Pd, :Pc, :Pt)").arg(kInfoTable),
                    {{QStringLiteral("Pd"), description}, {QStringLiteral("Pc"), Now()},
                     {QStringLiteral("Pt"), stored.join(QLatin1Char('\n'))}});
        tr.Commit();
        out.Close();
    }
    QFile::remove(file);
    if (!QFile::rename(tmp, file)) {
        QFile::remove(tmp);
        throw DbError(QStringLiteral("Cannot write backup file '%1'").arg(file));
    }
}

bool ReadBackupInfo(const QString &file, BackupInfo &info) {
    if (!QFileInfo(file).isFile()) return false;
    try {
        LocalSession in(QStringLiteral("Backup"));
        LocalOptions o;
        o.wal = false;
        o.create = false;
        in.Open(file, o);
        const Result r = in.Execute(QStringLiteral("SELECT descrizione, creato, tabelle FROM %1").arg(kInfoTable));
        if (r.IsEmpty()) return false;
        info.description = r.rows[0].value(0).toString();
        info.created = r.rows[0].value(1).toDouble();
        const QString t = r.rows[0].value(2).toString();
        info.tables = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void RestoreTables(Session &target, const QString &file, const QStringList &tables) {
    BackupInfo info;
    if (!ReadBackupInfo(file, info)) throw DbError(QStringLiteral("'%1' is not a backup file").arg(file));
    LocalSession in(QStringLiteral("Backup"));
    LocalOptions o;
    o.wal = false;
    o.create = false;
    in.Open(file, o);
    Transaction tr(target);
    for (const QString &t : tables) {
        if (!info.tables.contains(t, Qt::CaseInsensitive) || !TableExists(in, t)) continue;
        DropTableIfExists(target, t);
        CopyStructure(in, target, t);
        CopyRows(in, target, t);
        const TableStamp st = in.ReadStamp(t);
        if (st.major != 0 || st.minor != 0) target.WriteStamp(t, st.major, st.minor);
        const Result seq = in.Execute(QStringLiteral("SELECT seq FROM %1 WHERE tabella = :Pname COLLATE NOCASE").arg(kSeqTable),
                                      ParamName(t));
        if (!seq.IsEmpty() && HasSequence(target)) {
            const qint64 v = seq.rows[0].value(0).toLongLong();
            const Result cur = target.Execute(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :Pname"), ParamName(t));
            if (cur.IsEmpty())
                target.Execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (:Pname, :Pseq)"),
                               {{QStringLiteral("Pname"), t}, {QStringLiteral("Pseq"), v}});
            else if (cur.rows[0].value(0).toLongLong() < v)
                target.Execute(QStringLiteral("UPDATE sqlite_sequence SET seq = :Pseq WHERE name = :Pname"),
                               {{QStringLiteral("Pname"), t}, {QStringLiteral("Pseq"), v}});
        }
    }
    tr.Commit();
}

}  // namespace corvane::db
