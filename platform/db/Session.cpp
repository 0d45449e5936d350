/*
 * Holds the parts of a database session that need no engine of their own: parameter and result
 * lookup, version stamps, transaction scopes and the timed calls made during long work. Stamps and
 * savepoints go through the virtual Execute, so they work on whatever session implements it. A
 * Transaction opens a real transaction, or a savepoint inside a running one, which is what lets
 * ExecuteList nest. Step and CheckNotInStep share the flag that marks a running handler.
 */
#include "platform/db/Session.h"

#include <chrono>
#include <sqlite3.h>

namespace corvane::db {

// ---------------------------------------------------------------- Params

Params::Params(std::initializer_list<std::pair<QString, QVariant>> list) {
    for (const auto &p : list) Set(p.first, p.second);
}

QString Params::Normalize(const QString &name) {
    return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}

int Params::IndexOf(const QString &name) const {
    return index_.value(Normalize(name).toCaseFolded(), -1);
}

// A name set twice keeps its first spelling and position and takes the last value: setting "Pnum"
// to 1 and then ":PNUM" to 2 leaves one item, Pnum = 2. Positions do not shift, so the numbers in
// index_ stay right.
Params &Params::Set(const QString &name, const QVariant &value) {
    const QString n = Normalize(name);
    const QString key = n.toCaseFolded();
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        items_[static_cast<size_t>(it.value())].second = value;
    } else {
        index_.insert(key, static_cast<int>(items_.size()));
        items_.emplace_back(n, value);
    }
    return *this;
}

const QVariant *Params::Find(const QString &name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)].second;
}

// ---------------------------------------------------------------- Result

int Result::ColumnIndex(const QString &name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Result::Value(const QString &column, int row) const {
    const int c = ColumnIndex(column);
    if (c < 0 || row < 0 || row >= static_cast<int>(rows.size())) return QVariant();
    return rows[static_cast<size_t>(row)].value(c);
}

// ---------------------------------------------------------------- Session

const char *Session::StampTable() { return "tableStamps"; }

void Session::ExecuteList(const QStringList &statements, const Params &params) {
    Transaction tr(*this);
    const int n = static_cast<int>(statements.size());
    for (int i = 0; i < n; ++i) {
        Execute(statements[i], params);
        // Three statements report 33, 66 and 100; the 100 comes before the commit. An empty list
        // does not get here, so n is not zero.
        ReportProgress((i + 1) * 100 / n);
    }
    tr.Commit();
}

void Session::EnsureStampTable() {
    Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (tabella TEXT PRIMARY KEY COLLATE NOCASE, "
                           "major INTEGER NOT NULL, minor INTEGER NOT NULL)")
                .arg(QLatin1String(StampTable())));
}

TableStamp Session::ReadStamp(const QString &table) {
    // Reading must not create the table, and selecting from a missing one would throw, so
    // sqlite_master is asked first.
    const Result has = Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Pname"),
                               {{QStringLiteral("Pname"), QLatin1String(StampTable())}});
    if (has.IsEmpty()) return {};
    const Result r = Execute(QStringLiteral("SELECT major, minor FROM %1 WHERE tabella = :Ptab").arg(QLatin1String(StampTable())),
                             {{QStringLiteral("Ptab"), table}});
    if (r.IsEmpty()) return {};
    return {r.rows[0].value(0).toInt(), r.rows[0].value(1).toInt()};
}

void Session::WriteStamp(const QString &table, int major, int minor) {
    EnsureStampTable();
    // The NOCASE key makes "Gara" and "gara" one row: a second write changes the numbers and keeps
    // the first spelling.
    Execute(QStringLiteral("INSERT INTO %1 (tabella, major, minor) VALUES (:Ptab, :Pmaj, :Pmin) "
                           "ON CONFLICT(tabella) DO UPDATE SET major = excluded.major, minor = excluded.minor")
                .arg(QLatin1String(StampTable())),
            {{QStringLiteral("Ptab"), table}, {QStringLiteral("Pmaj"), major}, {QStringLiteral("Pmin"), minor}});
}

void Session::DeleteStamp(const QString &table) {
    const Result has = Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Pname"),
                               {{QStringLiteral("Pname"), QLatin1String(StampTable())}});
    if (has.IsEmpty()) return;
    Execute(QStringLiteral("DELETE FROM %1 WHERE tabella = :Ptab").arg(QLatin1String(StampTable())),
            {{QStringLiteral("Ptab"), table}});
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Session &session) : session_(session) {
    if (session_.InTransaction()) {
        // Nested scopes may share the name: SQLite goes to the innermost savepoint of a name.
        savepoint_ = QStringLiteral("corvane_sp");
        session_.Execute(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        session_.Begin();
    }
}

Transaction::~Transaction() {
    if (done_) return;
    // An exception leaving a destructor would end the program, and this one may run while another
    // exception is already on its way.
    try {
        Rollback();
    } catch (...) {
    }
}

// Releasing a savepoint only folds its changes into the enclosing transaction; a rollback there
// still undoes them.
void Transaction::Commit() {
    if (done_) return;
    // Done only once the commit went through: a refused commit is rolled back by the destructor.
    if (savepoint_.isEmpty())
        session_.Commit();
    else
        session_.Execute(QStringLiteral("RELEASE ") + savepoint_);
    done_ = true;
}

void Transaction::Rollback() {
    if (done_) return;
    // Set first, so that a rollback that throws is not tried again by the destructor.
    done_ = true;
    if (savepoint_.isEmpty()) {
        session_.Rollback();
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack. Without the
        // RELEASE, an outer scope using the same name would hit this one instead of its own.
        session_.Execute(QStringLiteral("ROLLBACK TO ") + savepoint_);
        session_.Execute(QStringLiteral("RELEASE ") + savepoint_);
    }
}

// ---------------------------------------------------------------- steps of long work

namespace {
qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void Session::SetStepHandler(StepHandler handler, int intervalMs) {
    step_ = std::move(handler);
    stepIntervalMs_ = intervalMs;
    lastStepMs_ = NowMs();
}

void Session::Step() {
    if (!step_ || inStep_) return;
    const qint64 now = NowMs();
    if (now - lastStepMs_ < stepIntervalMs_) return;
    inStep_ = true;
    try {
        step_();
    } catch (...) {
    }
    inStep_ = false;
    // Counted from the handler's end, so a slow handler still leaves the work a full interval
    // before the next call.
    lastStepMs_ = NowMs();
}

void Session::CheckNotInStep() const {
    if (inStep_)
        throw DbError(QStringLiteral("Database '%1' is busy with a long operation").arg(Name()), QString(), DbFault::Busy,
                      SQLITE_BUSY);
}

// before_ is a copy taken before the handler is replaced: GetStepHandler returns a reference to
// the very field that SetStepHandler overwrites.
StepScope::StepScope(Session &session, StepHandler handler, int intervalMs)
    : session_(session), before_(session.GetStepHandler()), beforeMs_(session.StepInterval()) {
    session_.SetStepHandler(std::move(handler), intervalMs);
}

StepScope::~StepScope() { session_.SetStepHandler(before_, beforeMs_); }

QString QuoteId(const QString &name) {
    QString n = name;
    // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace corvane::db
