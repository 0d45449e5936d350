#pragma once
// Schema operations on a Session: existence tests, table creation with a version stamp,
// column changes (a change of type or default, or a dropped column, rebuilds the table
// in one transaction keeping every row and index), auto-increment values.
#include "platform/db/Session.h"

#include <optional>
#include <vector>

namespace corvane::db {

struct ColumnInfo {
    QString name;
    QString type;          // declared type as written
    bool notNull = false;
    QString defaultSql;    // default as SQL text; empty when none
    int pk = 0;            // position in the primary key from 1; 0 when not part of it
};

struct IndexInfo {
    QString name;
    bool unique = false;
    QStringList columns;
    QString sql;
};

bool TableExists(Session &s, const QString &table);
std::vector<ColumnInfo> TableColumns(Session &s, const QString &table);
bool ColumnExists(Session &s, const QString &table, const QString &column);
// Indexes created by statements (not the automatic ones of keys).
std::vector<IndexInfo> TableIndexes(Session &s, const QString &table);
bool IndexExists(Session &s, const QString &index);
QStringList UserTables(Session &s);  // without SQLite's own tables and the stamp table

// Runs a "CREATE TABLE IF NOT EXISTS" text; when the table did not exist before and a
// stamp is given, writes the stamp. Returns true when the table was created.
bool CreateTable(Session &s, const QString &table, const QString &createSql, std::optional<TableStamp> stamp);
void DropTableIfExists(Session &s, const QString &table);  // and its stamp

// Brings the planner's statistics up to date after bulk work: of the listed tables (their
// analysis bounded to a sample of each index, a few milliseconds at any size), or, with no
// list, of the tables the session used when they never had statistics or have grown much.
// Errors are ignored: statistics only guide the planner.
void UpdateStatistics(Session &s, const QStringList &tables = {});

// Last value given by the AUTOINCREMENT column of a table (0 when none yet).
qint64 LastAutoInc(Session &s, const QString &table);

// One alteration of a table, run as one unit by Run():
//   AlterTable(s, "nomi").Redefine("numerato", "SMALLINT DEFAULT 0").AddColumn("flDNS BOOLEAN")
//       .Version(5, 5).Run();
class AlterTable {
public:
    AlterTable(Session &s, QString table) : s_(s), table_(std::move(table)) {}
    // New type and default of an existing column ("FLOAT DEFAULT 0"); a missing column is
    // an error.
    AlterTable &Redefine(const QString &column, const QString &typeAndDefault);
    // "name TYPE [DEFAULT x]"; added only when the table has no such column.
    AlterTable &AddColumn(const QString &definition);
    // Dropped when present.
    AlterTable &DropColumn(const QString &column);
    AlterTable &Version(int major, int minor);
    void Run();

private:
    struct Redef {
        QString column, type, defaultSql;
        bool notNull = false;
    };
    Session &s_;
    QString table_;
    std::vector<Redef> redefs_;
    QStringList adds_;
    QStringList drops_;
    std::optional<TableStamp> stamp_;
};

// Splits "TYPE [NOT NULL] [DEFAULT x]" into its parts.
void ParseColumnType(const QString &text, QString &type, QString &defaultSql, bool &notNull);

}  // namespace corvane::db
