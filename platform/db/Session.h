#pragma once
// Database session: the one interface through which the programs reach the race
// database, locally (LocalSession, SQLite) or through the database server.
// A session is used from one thread at a time.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane::db {

// What a failure says about the statement that was asked for.
enum class DbFault {
    Statement,        // the database refused it: nothing of it was stored
    NotSent,          // the database could not be reached: the statement never arrived, nothing was stored
    Uncertain,        // the connection broke after it was sent: it may or may not have been stored
    TransactionLost,  // the connection broke inside a transaction: nothing of the transaction was stored
    Busy,             // the session was still waiting for an earlier request: nothing was sent
};

// Failure of a database operation; `what()` is the engine's message (UTF-8).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, QString statement = QString(), DbFault fault = DbFault::Statement,
                     int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), statement_(std::move(statement)), fault_(fault),
          code_(code) {}
    DbError(const QString &message, DbFault fault) : DbError(message, QString(), fault) {}
    const QString &message() const { return message_; }
    // The statement that failed, when there was one.
    const QString &statement() const { return statement_; }
    DbFault fault() const { return fault_; }
    // SQLite's extended result code of the failure (SQLITE_CONSTRAINT_NOTNULL, SQLITE_IOERR_WRITE,
    // ...), also through the database server; 0 when the engine gave none (a failure of the
    // session itself, or a server that does not send it).
    int code() const { return code_; }
    // Its primary part (SQLITE_CONSTRAINT, SQLITE_IOERR, ...).
    int PrimaryCode() const { return code_ & 0xff; }
    // The connection to the database failed (rather than the statement).
    bool ConnectionFault() const { return fault_ != DbFault::Statement && fault_ != DbFault::Busy; }
    // A commit whose outcome is not known: the caller must find out before it writes again.
    bool CommitUncertain() const { return fault_ == DbFault::Uncertain; }

private:
    QString message_;
    QString statement_;
    DbFault fault_ = DbFault::Statement;
    int code_ = 0;
};

// Named parameters, written with or without the leading ':' ("Pbatteria" or ":Pbatteria").
// Names match without regard to case. Values: null QVariant, bool, integers, double,
// QString, QByteArray.
class Params {
public:
    Params() = default;
    Params(std::initializer_list<std::pair<QString, QVariant>> list);

    Params &Set(const QString &name, const QVariant &value);
    // Index of a name, -1 when absent.
    int IndexOf(const QString &name) const;
    const QVariant *Find(const QString &name) const;
    bool IsEmpty() const { return items_.empty(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const std::pair<QString, QVariant> &At(int i) const { return items_[static_cast<size_t>(i)]; }
    void Clear() {
        items_.clear();
        index_.clear();
    }

    static QString Normalize(const QString &name);  // without ':'

private:
    std::vector<std::pair<QString, QVariant>> items_;
    QHash<QString, int> index_;  // case-folded name -> position in items_
};

// Rows of a statement. Values are null, qlonglong, double, QString or QByteArray.
struct Result {
    QStringList columns;
    QStringList declaredTypes;  // the column's declared type when it reads a table column
    std::vector<QVariantList> rows;
    int64_t rowsAffected = 0;

    int ColumnIndex(const QString &name) const;  // without regard to case; -1 when absent
    bool IsEmpty() const { return rows.empty(); }
    // First row's value of a column; an invalid QVariant when there is no row.
    QVariant Value(const QString &column, int row = 0) const;
};

struct TableStamp {
    int major = 0;
    int minor = 0;
    bool Older(int maj, int min) const { return major < maj || (major == maj && minor < min); }
    bool operator==(const TableStamp &o) const { return major == o.major && minor == o.minor; }
};

// Percentage of a long operation (0 to 100).
using ProgressHandler = std::function<void(int percent)>;
// Called over and over while a long statement or operation runs on a session, so that the
// window it runs for goes on painting.
using StepHandler = std::function<void()>;

class Session {
public:
    virtual ~Session() = default;

    // Name used in messages ("Corvane").
    virtual QString Name() const = 0;
    virtual bool IsOpen() const = 0;

    // Runs the statement(s) of `sql` with the named parameters. A text of several
    // statements runs as one unit (all or nothing). Returns the rows of the last
    // statement that produced columns. Throws DbError.
    virtual Result Execute(const QString &sql, const Params &params = {}) = 0;
    // The same for a statement that may safely run twice (a read, or a write keyed so that
    // a second run changes nothing): a session that reconnects by itself sends it again
    // when the connection broke before the answer, where Execute fails as uncertain.
    virtual Result ExecuteIdempotent(const QString &sql, const Params &params = {}) { return Execute(sql, params); }

    // Row id of the last row inserted on this session.
    virtual int64_t LastInsertId() = 0;

    // One transaction at a time: a second Begin fails with
    // "Database '<name>' already has an active transaction". Commit flushes to disk.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Runs each statement in turn inside one transaction (nested in the active one when
    // there is one): on a failure nothing of the list stays. Progress is reported
    // per statement.
    virtual void ExecuteList(const QStringList &statements, const Params &params = {});

    // Version stamp kept per table (0.0 when the table has none).
    virtual TableStamp ReadStamp(const QString &table);
    virtual void WriteStamp(const QString &table, int major, int minor);
    virtual void DeleteStamp(const QString &table);

    void SetProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    void ReportProgress(int percent) const {
        if (progress_) progress_(percent);
    }

    // While a step handler is set, a long statement calls it about every `intervalMs`
    // (a local session; any session between the pieces of a backup). While the handler
    // runs, the session refuses every other request (DbFault::Busy): what it runs must not
    // use the session. Empty to stop.
    virtual void SetStepHandler(StepHandler handler, int intervalMs = 40);
    const StepHandler &GetStepHandler() const { return step_; }
    int StepInterval() const { return stepIntervalMs_; }
    // Calls the step handler when it is set, not running, and `intervalMs` passed since its
    // last call.
    void Step();
    bool InStep() const { return inStep_; }

    // Name of the table that holds the stamps.
    static const char *StampTable();

protected:
    void EnsureStampTable();

    // Throws DbFault::Busy while the step handler runs.
    void CheckNotInStep() const;

private:
    ProgressHandler progress_;
    StepHandler step_;
    int stepIntervalMs_ = 40;
    bool inStep_ = false;
    qint64 lastStepMs_ = 0;
};

// Sets a step handler on a session for one scope and gives back the one before.
class StepScope {
public:
    StepScope(Session &session, StepHandler handler, int intervalMs = 40);
    ~StepScope();
    StepScope(const StepScope &) = delete;
    StepScope &operator=(const StepScope &) = delete;

private:
    Session &session_;
    StepHandler before_;
    int beforeMs_;
};

// Transaction scope: begins a transaction, or a savepoint when one is already active;
// rolls back unless Commit() was called.
class Transaction {
public:
    explicit Transaction(Session &session);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void Commit();
    void Rollback();

private:
    Session &session_;
    QString savepoint_;  // empty when this scope owns the transaction
    bool done_ = false;
};

// Quotes an identifier for SQL ("name" with inner quotes doubled).
QString QuoteId(const QString &name);

// Prefix of the tables of the in-memory database attached to every session.
inline QString MemoryTable(const QString &name) { return QStringLiteral("Memory.") + name; }

}  // namespace corvane::db
