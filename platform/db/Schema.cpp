#include "platform/db/Schema.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace corvane::db {

namespace {

Params Name(const QString &n) { return {{QStringLiteral("Pname"), n}}; }

// The default goes in as SQL text, so a text value must bring its own quotes. An empty type is
// left out, which SQLite allows.
QString ColumnDefinition(const QString &name, const QString &type, bool notNull, const QString &defaultSql) {
    QString d = QuoteId(name);
    if (!type.isEmpty()) d += QLatin1Char(' ') + type;
    if (notNull) d += QStringLiteral(" NOT NULL");
    if (!defaultSql.isEmpty()) d += QStringLiteral(" DEFAULT ") + defaultSql;
    return d;
}

// Takes the name from between the quotes or up to the first white space: "my col" TEXT gives my
// col, and flDNS BOOLEAN gives flDNS.
QString ColumnName(const QString &definition) {
    const QString t = definition.trimmed();
    if (t.startsWith(QLatin1Char('"'))) {
        const int end = t.indexOf(QLatin1Char('"'), 1);
        return t.mid(1, end - 1);
    }
    return t.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
}

}  // namespace

// Cuts DEFAULT off first, with everything after it, then takes NOT NULL out of the rest; NOT NULL
// must therefore stand before DEFAULT. "FLOAT NOT NULL DEFAULT 0" gives the default "0", then
// notNull, and leaves the type "FLOAT".
void ParseColumnType(const QString &text, QString &type, QString &defaultSql, bool &notNull) {
    QString t = text.trimmed();
    defaultSql.clear();
    notNull = false;
    static const QRegularExpression def(QStringLiteral("\\bDEFAULT\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = def.match(t);
    if (m.hasMatch()) {
        defaultSql = t.mid(m.capturedEnd()).trimmed();
        t = t.left(m.capturedStart()).trimmed();
    }
    static const QRegularExpression nn(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto n = nn.match(t);
    if (n.hasMatch()) {
        notNull = true;
        t = (t.left(n.capturedStart()) + t.mid(n.capturedEnd())).trimmed();
    }
    type = t;
}

// SQLite compares table names without regard to case, while a plain = on sqlite_master does not;
// hence COLLATE NOCASE.
bool TableExists(Session &s, const QString &table) {
    return !s.Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Pname COLLATE NOCASE"), Name(table))
                .IsEmpty();
}

// The columns come in table order. A table that does not exist gives an empty list, not an error,
// so ColumnExists answers false for it.
std::vector<ColumnInfo> TableColumns(Session &s, const QString &table) {
    const Result r = s.Execute(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(:Pname)"), Name(table));
    std::vector<ColumnInfo> cols;
    for (const auto &row : r.rows) {
        ColumnInfo c;
        c.name = row.value(0).toString();
        c.type = row.value(1).toString();
        c.notNull = row.value(2).toInt() != 0;
        c.defaultSql = row.value(3).isNull() ? QString() : row.value(3).toString();
        c.pk = row.value(4).toInt();
        cols.push_back(c);
    }
    return cols;
}

bool ColumnExists(Session &s, const QString &table, const QString &column) {
    for (const auto &c : TableColumns(s, table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::vector<IndexInfo> TableIndexes(Session &s, const QString &table) {
    const Result r = s.Execute(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :Pname "
                                              "COLLATE NOCASE AND sql IS NOT NULL ORDER BY name"),
                               Name(table));
    std::vector<IndexInfo> out;
    for (const auto &row : r.rows) {
        IndexInfo ix;
        ix.name = row.value(0).toString();
        ix.sql = row.value(1).toString();
        // sqlite_master has no column for uniqueness; it must come from the index list of the
        // table.
        const Result list = s.Execute(QStringLiteral("SELECT \"unique\" FROM pragma_index_list(:Ptab) WHERE name = :Pname"),
                                      {{QStringLiteral("Ptab"), table}, {QStringLiteral("Pname"), ix.name}});
        ix.unique = !list.IsEmpty() && list.rows[0].value(0).toInt() != 0;
        // seqno is the position within the index, so the columns keep the order in which the index
        // sorts.
        const Result cols = s.Execute(QStringLiteral("SELECT name FROM pragma_index_info(:Pname) ORDER BY seqno"), Name(ix.name));
        for (const auto &c : cols.rows) ix.columns << c.value(0).toString();
        out.push_back(ix);
    }
    return out;
}

bool IndexExists(Session &s, const QString &index) {
    return !s.Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = :Pname COLLATE NOCASE"), Name(index))
                .IsEmpty();
}

QStringList UserTables(Session &s) {
    // In LIKE an underscore stands for any one character. Escaped, it hides sqlite_stat1 but still
    // lists a user's table named sqliteXdata.
    const Result r = s.Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                              "ESCAPE '\\' AND name <> :Pstamp ORDER BY name"),
                               {{QStringLiteral("Pstamp"), QLatin1String(Session::StampTable())}});
    QStringList out;
    for (const auto &row : r.rows) out << row.value(0).toString();
    return out;
}

bool CreateTable(Session &s, const QString &table, const QString &createSql, std::optional<TableStamp> stamp) {
    Transaction tr(s);
    // Must be asked before createSql runs, since afterwards the table exists either way. A table
    // that was there already keeps the stamp it has.
    const bool existed = TableExists(s, table);
    s.Execute(createSql);
    if (!existed && stamp) s.WriteStamp(table, stamp->major, stamp->minor);
    tr.Commit();
    return !existed;
}

void DropTableIfExists(Session &s, const QString &table) {
    Transaction tr(s);
    s.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteId(table)));
    s.DeleteStamp(table);
    tr.Commit();
}

void UpdateStatistics(Session &s, const QStringList &tables) {
    try {
        // The limit must be set before the analysis, which would otherwise read each index in
        // full.
        s.Execute(QStringLiteral("PRAGMA main.analysis_limit = 1000"));
        if (tables.isEmpty()) {
            s.Execute(QStringLiteral("PRAGMA main.optimize"));
            return;
        }
        for (const QString &t : tables)
            if (TableExists(s, t)) s.Execute(QStringLiteral("ANALYZE main.%1").arg(QuoteId(t)));
    } catch (const DbError &) {
    }
}

qint64 LastAutoInc(Session &s, const QString &table) {
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table; before that, a query on
    // it would fail.
    if (s.Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'")).IsEmpty())
        return 0;
    const Result r = s.Execute(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :Pname COLLATE NOCASE"), Name(table));
    return r.IsEmpty() ? 0 : r.rows[0].value(0).toLongLong();
}

// ---------------------------------------------------------------- AlterTable

AlterTable &AlterTable::Redefine(const QString &column, const QString &typeAndDefault) {
    Redef r;
    r.column = column;
    // Parsed at once into the parts that Run compares with what TableColumns reports. When a
    // column is redefined twice, the later one wins in the rebuild.
    ParseColumnType(typeAndDefault, r.type, r.defaultSql, r.notNull);
    redefs_.push_back(r);
    return *this;
}

AlterTable &AlterTable::AddColumn(const QString &definition) {
    adds_ << definition.trimmed();
    return *this;
}

AlterTable &AlterTable::DropColumn(const QString &column) {
    drops_ << column;
    return *this;
}

AlterTable &AlterTable::Version(int major, int minor) {
    stamp_ = TableStamp{major, minor};
    return *this;
}

// Plans first and changes afterwards: the wishes are checked against the present columns, and a
// missing table or redefined column throws before any statement has altered something. Running the
// same alteration again finds nothing to do except writing the stamp.
void AlterTable::Run() {
    Transaction tr(s_);
    const Result master = s_.Execute(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = :Pname COLLATE NOCASE"),
                                     Name(table_));
    if (master.IsEmpty()) throw DbError(QStringLiteral("Table '%1' does not exist").arg(table_));
    // The name as stored is used from here on, so that a rebuild does not change the table's
    // spelling to the caller's.
    const QString realName = master.rows[0].value(0).toString();
    const bool autoinc = master.rows[0].value(1).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    const std::vector<ColumnInfo> cols = TableColumns(s_, realName);

    auto findCol = [&](const QString &n) -> const ColumnInfo * {
        for (const auto &c : cols)
            if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    };

    // Holds lower-case names of columns that exist. A drop of an absent column therefore does not
    // cause a rebuild.
    QSet<QString> dropped;
    for (const QString &d : drops_)
        if (findCol(d)) dropped.insert(d.toLower());
    QStringList newAdds;
    for (const QString &a : adds_) {
        const QString n = ColumnName(a);
        // A column that exists is not added again, even when this same alteration drops it.
        if (!findCol(n) && !dropped.contains(n.toLower())) newAdds << a;
    }
    bool rebuild = !dropped.isEmpty();
    for (const auto &r : redefs_) {
        const ColumnInfo *c = findCol(r.column);
        if (!c) throw DbError(QStringLiteral("Column '%1' not found in table '%2'").arg(r.column, table_));
        // SQLite cannot change a column's type, default or NOT NULL in place, so a difference
        // forces the rebuild. Redefining a column SMALLINT DEFAULT 0 as "smallint default 0" is no
        // difference.
        if (c->type.compare(r.type, Qt::CaseInsensitive) != 0 || c->defaultSql.compare(r.defaultSql, Qt::CaseInsensitive) != 0 ||
            c->notNull != r.notNull)
            rebuild = true;
    }

    if (!rebuild) {
        for (const QString &a : newAdds) s_.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QuoteId(realName), a));
    } else {
        // New definition: existing columns (redefined or kept, less the dropped), then the added.
        QStringList defs, kept;
        QStringList pkCols;
        int pkCount = 0;
        for (const auto &c : cols) pkCount += c.pk > 0 ? 1 : 0;
        // Key columns are placed by their position in the key, which may differ from the table
        // order: with a at 2 and b at 1, the clause becomes PRIMARY KEY ("b", "a"). A dropped key
        // column leaves a null that is passed over below.
        std::vector<const ColumnInfo *> pkOrder(static_cast<size_t>(pkCount), nullptr);
        for (const auto &c : cols) {
            if (dropped.contains(c.name.toLower())) continue;
            QString type = c.type, dflt = c.defaultSql;
            bool notNull = c.notNull;
            for (const auto &r : redefs_)
                if (r.column.compare(c.name, Qt::CaseInsensitive) == 0) {
                    type = r.type;
                    dflt = r.defaultSql;
                    notNull = r.notNull;
                }
            // SQLite accepts AUTOINCREMENT only in the definition of an INTEGER PRIMARY KEY
            // column, not in a separate key clause. The column stays out of pkOrder, or the key
            // would be declared twice.
            if (c.pk > 0 && pkCount == 1 && autoinc) {
                defs << QuoteId(c.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT") + (notNull ? QStringLiteral(" NOT NULL") : QString());
            } else {
                defs << ColumnDefinition(c.name, type, notNull, dflt);
                if (c.pk > 0) pkOrder[static_cast<size_t>(c.pk - 1)] = &c;
            }
            kept << QuoteId(c.name);
        }
        for (const auto *c : pkOrder)
            if (c) pkCols << QuoteId(c->name);
        if (!pkCols.isEmpty()) defs << QStringLiteral("PRIMARY KEY (%1)").arg(pkCols.join(QStringLiteral(", ")));
        // Table constraints must follow the columns, so new columns go in before the key clause.
        // With a, b and the clause, the size is 3 and the insertion point 2.
        for (const QString &a : newAdds) defs.insert(defs.size() - (pkCols.isEmpty() ? 0 : 1), a);

        // Indexes and the auto-increment value must be read now, because DROP TABLE removes them
        // along with the table.
        std::vector<IndexInfo> indexes = TableIndexes(s_, realName);
        const qint64 seq = autoinc ? LastAutoInc(s_, realName) : 0;
        const qint64 total = s_.Execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteId(realName))).rows[0].value(0).toLongLong();

        const QString tmp = realName + QStringLiteral("_rebuild");
        s_.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteId(tmp)));
        s_.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteId(tmp), defs.join(QStringLiteral(", "))));
        const QString colList = kept.join(QStringLiteral(", "));
        // The row ids are kept (they give the order of the rows); a column that is the
        // row id already carries them.
        bool rowidAlias = false;
        for (const auto &c : cols)
            if (c.pk > 0 && pkCount == 1 && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) rowidAlias = true;
        const QString idCol = rowidAlias ? QString() : QStringLiteral("rowid, ");
        // Copy in slices of rows so that long copies report their progress.
        const QString copy = QStringLiteral("INSERT INTO %1 (%4%2) SELECT %4%2 FROM %3 WHERE rowid > :Plast ORDER BY rowid LIMIT 1000")
                                 .arg(QuoteId(tmp), colList, QuoteId(realName), idCol);
        qint64 last = std::numeric_limits<qint64>::min(), copied = 0;
        s_.ReportProgress(0);
        // An empty table skips the loop, which also keeps the division by total from meeting zero.
        // With 2500 rows the slices are 1000, 1000 and 500, and the progress is 40, 80 and 100.
        while (copied < total) {
            const Result r = s_.Execute(copy, {{QStringLiteral("Plast"), last}});
            if (r.rowsAffected <= 0) break;
            copied += r.rowsAffected;
            // Slices go upwards by row id, so the highest id in the new table is where the next
            // one starts.
            last = s_.Execute(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(QuoteId(tmp))).rows[0].value(0).toLongLong();
            s_.ReportProgress(static_cast<int>(copied * 100 / total));
        }
        // Checked before the old table is dropped; a short copy throws and the transaction does
        // not commit.
        if (copied != total) throw DbError(QStringLiteral("Rebuild of table '%1' copied %2 of %3 rows").arg(realName).arg(copied).arg(total));
        s_.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteId(realName)));
        s_.Execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteId(tmp), QuoteId(realName)));
        // The copy leaves the counter at the highest id present, which is too low when later rows
        // were deleted. With seq 120 and a highest id of 100, the update restores 120, so ids 101
        // to 120 are not given out again. A table copied without rows has no entry yet and needs
        // the INSERT.
        if (autoinc && seq > 0) {
            const qint64 now = LastAutoInc(s_, realName);
            if (now == 0 && s_.Execute(QStringLiteral("SELECT 1 FROM sqlite_sequence WHERE name = :Pname"), Name(realName)).IsEmpty())
                s_.Execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (:Pname, :Pseq)"),
                           {{QStringLiteral("Pname"), realName}, {QStringLiteral("Pseq"), seq}});
            else if (seq > now)
                s_.Execute(QStringLiteral("UPDATE sqlite_sequence SET seq = :Pseq WHERE name = :Pname"),
                           {{QStringLiteral("Pname"), realName}, {QStringLiteral("Pseq"), seq}});
        }
        for (const auto &ix : indexes) {
            bool usesDropped = false;
            for (const QString &c : ix.columns) usesDropped = usesDropped || dropped.contains(c.toLower());
            // The index names are free again since the old table was dropped. An index with a
            // dropped column among its columns is left out whole.
            if (!usesDropped) s_.Execute(ix.sql);
        }
        s_.ReportProgress(100);
    }
    if (stamp_) s_.WriteStamp(realName, stamp_->major, stamp_->minor);
    tr.Commit();
}

}  // namespace corvane::db
