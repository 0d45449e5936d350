/*
 * Runs SQL text on one SQLite connection and returns the rows as Qt values. Execute looks the text
 * up in a cache of prepared statements, prepares it when absent, and hands it to RunStatement,
 * which binds the parameters and lets StepRows collect the rows. While a step handler is set,
 * changes and commits go through RunAside, which works on a second thread and calls the handler on
 * the caller's. LocalStatement borrows from the same cache and gives the statement back when its
 * scope ends. Open must succeed before other work, and failures surface as DbError.
 */
#include "platform/db/LocalSession.h"

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace corvane::db {

namespace {

// The limit comes first because it bounds the analysis that optimize may start. Both name main, so
// the attached Memory database is left out.
const char *const kOttimizza = "PRAGMA main.analysis_limit = 1000; PRAGMA main.optimize;";

std::mutex &MutexOsservatore() {
    static std::mutex m;
    return m;
}
// One observer for the whole process, shared by the sessions of every thread; read or replace it
// only with MutexOsservatore held.
LocalSession::Osservatore &OsservatoreAttivo() {
    static LocalSession::Osservatore o;
    return o;
}

// SQLite stops the running statement when a progress callback returns non-zero, so 0 lets it go
// on.
int PassoLungo(void *sessione) {
    static_cast<LocalSession *>(sessione)->Step();
    return 0;
}

// The text is the one that was prepared, with parameter names in place of values. The observer is
// called with the mutex held, so it must not call OsservaIstruzioni itself.
int TracciaIstruzione(unsigned tipo, void *, void *p, void *) {
    if (tipo != SQLITE_TRACE_STMT) return 0;
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    std::lock_guard<std::mutex> l(MutexOsservatore());
    if (sql && OsservatoreAttivo()) OsservatoreAttivo()(QString::fromUtf8(sql));
    return 0;
}

// Finalizes on scope exit, also when running the statement throws; finalizing null does nothing.
struct StmtGuard {
    sqlite3_stmt *stmt = nullptr;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};

// Tells whether the text after a statement still holds something to run: " ; -- end" gives true,
// "; SELECT 1" gives false. An unclosed comment counts as reaching to the end.
bool OnlySpaceOrComments(const char *p) {
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
            // An unclosed comment stops at the terminating zero; stepping two further would read
            // past the text.
            if (*p) p += 2;
        } else {
            return false;
        }
    }
    return true;
}

QVariant ColumnValue(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        // The text is fetched before its length: fetching may convert the value, and the byte
        // count must be that of the converted form.
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto *b = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(b, sqlite3_column_bytes(stmt, i)));
    }
    default: return QVariant();
    }
}

// Returns SQLite's result code. Types without a case of their own are stored as the text QVariant
// converts them to.
int Bind(sqlite3_stmt *stmt, int idx, const QVariant &v) {
    if (!v.isValid() || v.isNull()) return sqlite3_bind_null(stmt, idx);
    switch (v.typeId()) {
    case QMetaType::Bool: return sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return sqlite3_bind_int64(stmt, idx, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(stmt, idx, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the local byte array is gone
        // before the statement runs.
        return sqlite3_bind_blob64(stmt, idx, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QString:
    default: {
        // SQLITE_MISMATCH is a signal to RunStatement, which turns it into an error naming the
        // parameter.
        if (!v.canConvert<QString>()) return SQLITE_MISMATCH;
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, idx, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

const char *SyncPragma(Synchronous s) {
    switch (s) {
    case Synchronous::Off: return "PRAGMA synchronous = OFF";
    case Synchronous::Normal: return "PRAGMA synchronous = NORMAL";
    case Synchronous::Full: break;
    }
    return "PRAGMA synchronous = FULL";
}

}  // namespace

LocalSession::LocalSession(QString name) : name_(std::move(name)) {}

LocalSession::~LocalSession() { Close(); }

void LocalSession::Open(const QString &fileName, const LocalOptions &options) {
    Close();
    // One thread at a time uses a session (the database server gives each of its sessions
    // a thread of its own): no connection mutex around every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (options.create) flags |= SQLITE_OPEN_CREATE;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and the message lives in it; it
        // is read before the handle is closed. Without a handle only the code's general text is
        // left.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("%1: %2").arg(msg, fileName), QString(), DbFault::Statement, code);
    }
    db_ = db;
    fileName_ = fileName;
    optimizeOnClose_ = options.optimizeOnClose;
    {
        std::lock_guard<std::mutex> l(MutexOsservatore());
        if (OsservatoreAttivo()) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, TracciaIstruzione, nullptr);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    try {
        if (options.wal) {
            const Result r = Execute(QStringLiteral("PRAGMA journal_mode = WAL"));
            if (r.Value(QStringLiteral("journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                throw DbError(QStringLiteral("WAL journal not available: %1").arg(fileName));
        }
        Execute(QString::fromLatin1(SyncPragma(options.synchronous)));
        // Deleted rows are wiped in the pages a change writes anyway; emptied pages are not
        // written once more only to be zeroed (a new meeting's clean-up, a restore and their
        // commits would write the whole database again).
        Execute(QStringLiteral("PRAGMA secure_delete = FAST"));
        Execute(QStringLiteral("ATTACH DATABASE ':memory:' AS Memory"));
        // Reading the schema proves the file is a database.
        Execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (...) {
        // A half-configured connection is not kept: after a failed Open, IsOpen is false.
        Close();
        throw;
    }
}

void LocalSession::OsservaIstruzioni(Osservatore osservatore) {
    std::lock_guard<std::mutex> l(MutexOsservatore());
    OsservatoreAttivo() = std::move(osservatore);
}

// Cached statements are finalized before the connection closes. One still borrowed by a
// LocalStatement keeps the closed connection alive inside SQLite until GiveBack finalizes it,
// which is what sqlite3_close_v2 allows.
void LocalSession::Close() {
    if (!db_) return;
    ClearCache();
    // Skipped inside an open transaction and on a read-only database. The result is ignored, as
    // failed statistics should not stop a close.
    if (optimizeOnClose_ && sqlite3_get_autocommit(db_) && !sqlite3_db_readonly(db_, "main"))
        sqlite3_exec(db_, kOttimizza, nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void LocalSession::CheckOpen() const {
    if (!db_) throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_));
    CheckNotInStep();
}

void LocalSession::SetStepHandler(StepHandler handler, int intervalMs) {
    // Read before the handler is moved away on the next line.
    const bool on = static_cast<bool>(handler);
    Session::SetStepHandler(std::move(handler), intervalMs);
    // 2000 counts virtual machine instructions between callbacks, not time; 0 removes the
    // callback.
    if (db_) sqlite3_progress_handler(db_, on ? 2000 : 0, on ? PassoLungo : nullptr, this);
}

// SQLite keeps only the state of the latest call, so this must come before any other call on the
// connection.
void LocalSession::Fail(const QString &sql) const {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sql, DbFault::Statement, sqlite3_extended_errcode(db_));
}

void LocalSession::RunStatement(sqlite3_stmt *stmt, const QString &sql, const Params &params, Result &out) {
    // Declared before binding, so that a failed bind or step also leaves the statement ready for
    // reuse. It runs after Fail has copied the message.
    struct Reset {
        sqlite3_stmt *s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{stmt};
    // A name used twice has one index: "a = :x OR b = :x" counts 1 and is bound once.
    const int np = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= np; ++i) {
        const char *pn = sqlite3_bind_parameter_name(stmt, i);
        if (!pn) throw DbError(QStringLiteral("Unnamed parameter in statement"), sql);
        const QString name = QString::fromUtf8(pn);
        const QVariant *v = params.Find(name);
        // SQLite would silently take an unbound parameter as NULL; here it is an error.
        if (!v) throw DbError(QStringLiteral("Parameter '%1' has no value").arg(Params::Normalize(name)), sql);
        const int brc = Bind(stmt, i, *v);
        if (brc == SQLITE_MISMATCH)
            throw DbError(QStringLiteral("Parameter '%1' has a type that cannot be stored").arg(Params::Normalize(name)), sql,
                          DbFault::Statement, SQLITE_MISMATCH);
        if (brc != SQLITE_OK) Fail(sql);
    }
    // A change may be one long operation of the engine with no progress callback (emptying
    // or dropping a big table): with a step handler it runs aside, the handler going on here.
    if (GetStepHandler() && !InStep() && !sqlite3_stmt_readonly(stmt)) {
        // Statements that only read stay on this thread, where the progress callback can call the
        // handler.
        RunAside([&] { StepRows(stmt, sql, out); });
        return;
    }
    StepRows(stmt, sql, out);
}

void LocalSession::StepRows(sqlite3_stmt *stmt, const QString &sql, Result &out) {
    // Column names are read after the first step: a statement prepared earlier is prepared
    // again there when the schema changed.
    int rc = sqlite3_step(stmt);
    const int nc = sqlite3_column_count(stmt);
    // Statements without columns leave earlier rows alone: for "SELECT ...; UPDATE ..." the result
    // holds the SELECT's rows and the UPDATE's count.
    if (nc > 0) {
        out.columns.clear();
        out.declaredTypes.clear();
        out.rows.clear();
        for (int c = 0; c < nc; ++c) {
            out.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            // Null for an expression such as COUNT(*); an empty string is added so that types and
            // columns keep the same indexes.
            const char *dt = sqlite3_column_decltype(stmt, c);
            out.declaredTypes << (dt ? QString::fromUtf8(dt) : QString());
        }
    }
    for (;; rc = sqlite3_step(stmt)) {
        if (rc == SQLITE_ROW) {
            QVariantList row;
            row.reserve(nc);
            for (int c = 0; c < nc; ++c) row << ColumnValue(stmt, c);
            out.rows.push_back(std::move(row));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            Fail(sql);
        }
    }
    // The second test covers changes that also return rows, such as INSERT with RETURNING. A plain
    // SELECT leaves the count untouched.
    if (nc == 0 || sqlite3_stmt_readonly(stmt) == 0) out.rowsAffected = sqlite3_changes64(db_);
}

void LocalSession::ClearCache() {
    for (sqlite3_stmt *st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
}

Result LocalSession::Execute(const QString &sql, const Params &params) {
    CheckOpen();
    Result out;
    // A text of one statement keeps its prepared statement for the next call.
    if (const auto it = cache_.constFind(sql); it != cache_.constEnd()) {
        RunStatement(it.value(), sql, params, out);
        return out;
    }
    const QByteArray text = sql.toUtf8();
    const char *p = text.constData();
    const char *end = p + text.size();
    sqlite3_stmt *first = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, p, static_cast<int>(text.size()), &first, &tail) != SQLITE_OK) Fail(sql);
    // Blank text or comments alone prepare to nothing and give an empty result.
    if (!first) return out;
    if (!tail || OnlySpaceOrComments(tail)) {
        // A full cache is emptied whole: with 64 texts held, the next new one leaves just itself.
        if (cache_.size() >= kCacheSize) ClearCache();
        cache_.insert(sql, first);
        RunStatement(first, sql, params, out);
        return out;
    }
    // Everything is prepared again below, each statement only after the ones before it ran, so an
    // INSERT can use a table created earlier in the same text.
    sqlite3_finalize(first);
    // Several statements in one text run as one unit.
    Transaction tr(*this);
    while (p < end && !OnlySpaceOrComments(p)) {
        StmtGuard g;
        if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &g.stmt, &tail) != SQLITE_OK) Fail(sql);
        p = tail;
        if (g.stmt) RunStatement(g.stmt, sql, params, out);
    }
    tr.Commit();
    return out;
}

sqlite3_stmt *LocalSession::Borrow(const QString &sql) {
    CheckOpen();
    // take gives null when the text is not cached.
    if (sqlite3_stmt *st = cache_.take(sql)) return st;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &st, &tail) != SQLITE_OK) Fail(sql);
    if (!st || (tail && !OnlySpaceOrComments(tail))) {
        sqlite3_finalize(st);
        throw DbError(QStringLiteral("Exactly one statement expected"), sql);
    }
    return st;
}

// Called from a destructor, so it reports nothing. Inserting over a text already cached would lose
// that statement's pointer without finalizing it, hence the check below.
void LocalSession::GiveBack(const QString &sql, sqlite3_stmt *stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // a statement of a connection closed meanwhile, or a text cached again meanwhile, goes
    if (!db_ || sqlite3_db_handle(stmt) != db_ || cache_.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    if (cache_.size() >= kCacheSize) ClearCache();
    cache_.insert(sql, stmt);
}

// When Borrow throws, the destructor does not run and nothing is given back. The session must
// outlive this object.
LocalStatement::LocalStatement(LocalSession &session, const QString &sql)
    : session_(session), sql_(sql), stmt_(session.Borrow(sql)) {}

LocalStatement::~LocalStatement() { session_.GiveBack(sql_, stmt_); }

int64_t LocalSession::LastInsertId() {
    CheckOpen();
    return sqlite3_last_insert_rowid(db_);
}

// Asks SQLite instead of keeping a flag, so a BEGIN sent as plain text, or a rollback SQLite did
// by itself after an error, is seen too.
bool LocalSession::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void LocalSession::Begin() {
    CheckOpen();
    if (InTransaction()) throw DbError(QStringLiteral("Database '%1' already has an active transaction").arg(name_));
    // IMMEDIATE takes the write lock at once, so a writer never fails half-way on a lock.
    Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void LocalSession::Commit() {
    CheckOpen();
    if (!InTransaction()) throw DbError(QStringLiteral("Database '%1' has no active transaction").arg(name_));
    if (!GetStepHandler()) {
        Execute(QStringLiteral("COMMIT"));
        return;
    }
    // The commit of a long transaction writes and flushes every page it changed, with no
    // progress callback: it runs aside while the step handler goes on here.
    int rc = SQLITE_OK;
    QString errore;
    // COMMIT counts as read-only for SQLite, so RunStatement would not move it aside; this does it
    // directly. The message is copied on the worker before anything else touches the connection.
    RunAside([&] {
        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            errore = QString::fromUtf8(sqlite3_errmsg(db_));
            rc = sqlite3_extended_errcode(db_);
        }
    });
    if (rc != SQLITE_OK) throw DbError(errore, QStringLiteral("COMMIT"), DbFault::Statement, rc);
}

// The caller waits in slices of 10 ms and calls Step after each one that ends with the work
// unfinished. An exception from the work is carried over and thrown again here.
void LocalSession::RunAside(const std::function<void()> &work) {
    // The session refuses other work meanwhile (as within any step), so the connection is
    // never used by two threads at once; its progress callback, which would run the handler
    // on the other thread, is off meanwhile.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    std::mutex m;
    std::condition_variable cv;
    bool fatto = false;
    std::exception_ptr errore;
    std::thread t([&] {
        try {
            work();
        } catch (...) {
            errore = std::current_exception();
        }
        // The flag is set under the mutex, so the waiting thread cannot miss it between its test
        // and its wait.
        std::lock_guard<std::mutex> l(m);
        fatto = true;
        cv.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> l(m);
            if (cv.wait_for(l, std::chrono::milliseconds(10), [&] { return fatto; })) break;
        }
        // Outside the lock, so a slow handler does not hold up the worker's finish.
        Step();
    }
    // The worker uses this function's locals by reference, and errore may be read only once it has
    // ended.
    t.join();
    // Restored before the rethrow, so a failed change does not leave later reads without their
    // callback.
    if (GetStepHandler()) sqlite3_progress_handler(db_, 2000, PassoLungo, this);
    if (errore) std::rethrow_exception(errore);
}

void LocalSession::Rollback() {
    CheckOpen();
    // Unlike Commit, no transaction is not an error: SQLite may already have rolled back by
    // itself.
    if (!InTransaction()) return;
    Execute(QStringLiteral("ROLLBACK"));
}

}  // namespace corvane::db
