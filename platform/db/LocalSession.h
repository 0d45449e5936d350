#pragma once
// Session on a local SQLite file, WAL journal, with the in-memory database "Memory"
// attached to the connection.
#include "platform/db/Session.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::db {

enum class Synchronous { Off, Normal, Full };

struct LocalOptions {
    int busyTimeoutMs = 5000;
    bool wal = true;
    // FULL: a committed transaction is on disk when Commit returns, so it survives a
    // crash of the program and of the system (bench/db_commit.cpp measures the cost).
    Synchronous synchronous = Synchronous::Full;
    bool create = true;  // create the file when missing
};

class LocalSession final : public Session {
public:
    explicit LocalSession(QString name = QStringLiteral("Corvane"));
    ~LocalSession() override;
    LocalSession(const LocalSession &) = delete;
    LocalSession &operator=(const LocalSession &) = delete;

    // Opens (and creates) the database file. Throws DbError with the engine's message.
    void Open(const QString &fileName, const LocalOptions &options = {});
    void Close();
    QString FileName() const { return fileName_; }

    QString Name() const override { return name_; }
    bool IsOpen() const override { return db_ != nullptr; }
    Result Execute(const QString &sql, const Params &params = {}) override;
    int64_t LastInsertId() override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;

    // The SQLite handle (benchmarks, tools).
    sqlite3 *Handle() const { return db_; }

private:
    void CheckOpen() const;
    [[noreturn]] void Fail(const QString &sql) const;
    void RunStatement(sqlite3_stmt *stmt, const QString &sql, const Params &params, Result &out);
    void ClearCache();

    static constexpr int kCacheSize = 64;

    QString name_;
    QString fileName_;
    sqlite3 *db_ = nullptr;
    QHash<QString, sqlite3_stmt *> cache_;  // prepared single statements by text
};

}  // namespace corvane::db
