#pragma once
// Session on a local SQLite file, WAL journal, with the in-memory database "Memory"
// attached to the connection. A session is used from one thread at a time, so its
// connection takes no mutex of its own (SQLITE_OPEN_NOMUTEX).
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
    // Closing brings the planner's statistics of the tables this connection used up to date
    // (a bounded analysis, a few milliseconds even on a big meeting).
    bool optimizeOnClose = true;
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
    // Long statements call the handler through SQLite's progress callback.
    void SetStepHandler(StepHandler handler, int intervalMs = 40) override;

    // The SQLite handle (benchmarks, tools).
    sqlite3 *Handle() const { return db_; }

    // Every statement that a connection opened from now on starts, with its parameter names
    // (tests that check the plans of what the programs run); empty to stop. Called on the
    // connection's thread.
    using Osservatore = std::function<void(const QString &sql)>;
    static void OsservaIstruzioni(Osservatore osservatore);

private:
    friend class LocalStatement;
    // A prepared single statement of `sql`: the cached one when it is there (taken out of
    // the cache while borrowed), else a new one. Throws DbError.
    sqlite3_stmt *Borrow(const QString &sql);
    // Resets the statement and keeps it in the cache for the next use.
    void GiveBack(const QString &sql, sqlite3_stmt *stmt);
    void CheckOpen() const;
    [[noreturn]] void Fail(const QString &sql) const;
    void RunStatement(sqlite3_stmt *stmt, const QString &sql, const Params &params, Result &out);
    void StepRows(sqlite3_stmt *stmt, const QString &sql, Result &out);
    // Runs `work` on the connection from a thread of its own while the step handler runs here
    // every few milliseconds; rethrows what it threw.
    void RunAside(const std::function<void()> &work);
    void ClearCache();

    static constexpr int kCacheSize = 64;

    QString name_;
    QString fileName_;
    sqlite3 *db_ = nullptr;
    QHash<QString, sqlite3_stmt *> cache_;  // prepared single statements by text
    bool optimizeOnClose_ = true;
};

// A prepared single statement borrowed from a local session's cache for one scope: a text
// run again and again is prepared once. While borrowed it is out of the cache, so the same
// text run meanwhile (a scan whose handler runs it) gets a statement of its own.
class LocalStatement {
public:
    LocalStatement(LocalSession &session, const QString &sql);
    ~LocalStatement();
    LocalStatement(const LocalStatement &) = delete;
    LocalStatement &operator=(const LocalStatement &) = delete;
    sqlite3_stmt *get() const { return stmt_; }
    const QString &Sql() const { return sql_; }

private:
    LocalSession &session_;
    QString sql_;
    sqlite3_stmt *stmt_ = nullptr;
};

}  // namespace corvane::db
