#include "platform/db/Backup.h"

#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace corvane::db {

namespace {

const QString kInfoTable = QStringLiteral("backupInfo");
const QString kSeqTable = QStringLiteral("backupSequence");
const QString kOriginTable = QStringLiteral("backupOrigin");
constexpr int kSlice = 2000;
constexpr int kPagine = 256;     // pages copied between two steps of the window
constexpr int kQuotaCopia = 90;  // share of the progress that the copy of the file takes
constexpr int kTentativiBloccato = 500;  // tries of a locked source, kAttesaBloccato ms apart
constexpr int kAttesaBloccato = 20;

Params ParamName(const QString &n) { return {{QStringLiteral("Pname"), n}}; }

// Two local databases: the rows go statement to statement, value by value, without
// conversions. False when either side is not local.
bool CopyRowsLocal(Session &from, Session &to, const QString &table) {
    auto *a = dynamic_cast<LocalSession *>(&from);
    auto *b = dynamic_cast<LocalSession *>(&to);
    if (!a || !b || !a->Handle() || !b->Handle()) return false;
    const QString q = QuoteId(table);
    sqlite3_stmt *sel = nullptr, *ins = nullptr;
    auto fine = [&] {
        sqlite3_finalize(sel);
        sqlite3_finalize(ins);
    };
    auto errore = [&](sqlite3 *db) {
        const QString m = QString::fromUtf8(sqlite3_errmsg(db));
        fine();
        throw DbError(m);
    };
    const QByteArray qs = QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(q).toUtf8();
    if (sqlite3_prepare_v2(a->Handle(), qs.constData(), -1, &sel, nullptr) != SQLITE_OK) errore(a->Handle());
    const int n = sqlite3_column_count(sel);
    QStringList cols{QStringLiteral("rowid")}, vals{QStringLiteral("?")};
    for (int c = 1; c < n; ++c) {
        cols << QuoteId(QString::fromUtf8(sqlite3_column_name(sel, c)));
        vals << QStringLiteral("?");
    }
    const QByteArray qi =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(q, cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", "))).toUtf8();
    if (sqlite3_prepare_v2(b->Handle(), qi.constData(), -1, &ins, nullptr) != SQLITE_OK) errore(b->Handle());
    qint64 righe = 0;
    for (;;) {
        const int rc = sqlite3_step(sel);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) errore(a->Handle());
        for (int c = 0; c < n; ++c) sqlite3_bind_value(ins, c + 1, sqlite3_column_value(sel, c));
        if (sqlite3_step(ins) != SQLITE_DONE) errore(b->Handle());
        sqlite3_reset(ins);
        if (++righe % 1024 == 0) {
            from.Step();
            to.Step();
        }
    }
    fine();
    return true;
}

// Copies the rows of `table` from one session to another in slices, keeping the row ids.
void CopyRows(Session &from, Session &to, const QString &table) {
    if (CopyRowsLocal(from, to, table)) return;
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
        from.Step();
        to.Step();
        if (static_cast<int>(r.rows.size()) < kSlice) return;
    }
}

// Creates `table` in `to` as it is in `from`; its indexes after its rows (faster to build).
void CopyTable(Session &from, Session &to, const QString &table) {
    const Result t = from.Execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :Pname COLLATE NOCASE"),
                                  ParamName(table));
    if (t.IsEmpty()) throw DbError(QStringLiteral("Table '%1' does not exist").arg(table));
    to.Execute(t.rows[0].value(0).toString());
    CopyRows(from, to, table);
    for (const auto &ix : TableIndexes(from, table)) to.Execute(ix.sql);
}

// A table a backup may store: its name holds no control character (the stored list is one
// name a line) and is none of the backup's own tables (a copy would speak for the backup).
void CheckTableNames(const QStringList &tables) {
    for (const QString &t : tables) {
        QString shown;
        bool control = false;
        for (const QChar c : t) {
            if (c.category() == QChar::Other_Control) {
                control = true;
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            } else {
                shown += c;
            }
        }
        if (control)
            throw DbError(QStringLiteral("The table name '%1' holds a control character: no backup is written").arg(shown.left(80)));
        for (const QString &own : {kInfoTable, kSeqTable, kOriginTable})
            if (t.compare(own, Qt::CaseInsensitive) == 0)
                throw DbError(QStringLiteral("The table '%1' has the name of a backup's own table: no backup is written").arg(t));
    }
}

// The served database a backup is made from, in a table of its own (only then there).
void WriteOrigin(Session &out, const QString &origin) {
    if (origin.isEmpty()) return;
    out.Execute(QStringLiteral("CREATE TABLE %1 (origine TEXT)").arg(kOriginTable));
    out.Execute(QStringLiteral("INSERT INTO %1 (origine) VALUES (:Po)").arg(kOriginTable), {{QStringLiteral("Po"), origin}});
}

bool HasSequence(Session &s) {
    return !s.Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'")).IsEmpty();
}

// SQLite's online backup of the whole of `src` into the new file `tmp`, in pieces of a few
// milliseconds; `step` runs between them and may throw to stop the copy.
void CopyPages(sqlite3 *src, const QString &tmp, const ProgressHandler &progress, const std::function<void()> &step) {
    sqlite3 *out = nullptr;
    const QByteArray nome = QFile::encodeName(tmp);
    int rc = sqlite3_open(nome.constData(), &out);
    sqlite3_backup *b = rc == SQLITE_OK ? sqlite3_backup_init(out, "main", src, "main") : nullptr;
    rc = b ? SQLITE_OK : SQLITE_ERROR;
    auto chiudi = [&] {
        sqlite3_backup_finish(b);
        b = nullptr;
        sqlite3_close(out);
        out = nullptr;
    };
    // a source locked by a writer is tried again for a while, then the copy gives up
    int bloccati = 0;
    try {
        while (b && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
            rc = sqlite3_backup_step(b, kPagine);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (++bloccati > kTentativiBloccato) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(kAttesaBloccato));
            } else {
                bloccati = 0;
            }
            const int totale = sqlite3_backup_pagecount(b);
            if (progress && totale > 0) progress(kQuotaCopia * (totale - sqlite3_backup_remaining(b)) / totale);
            if (step) step();
        }
    } catch (...) {
        chiudi();
        throw;
    }
    sqlite3_backup_finish(b);
    QString m = out ? QString::fromUtf8(sqlite3_errmsg(out)) : QStringLiteral("out of memory");
    sqlite3_close(out);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        m = QStringLiteral("The database stayed locked for %1 s: the backup is not written")
                .arg(kTentativiBloccato * kAttesaBloccato / 1000);
    if (rc != SQLITE_DONE) throw DbError(m);
}

// The copy of a whole database in `tmp` made a backup: every table that is not listed
// dropped (and the file compacted when that freed much of it), the description and the
// auto-increment values stored.
// `stopped` true interrupts the statement running.
void TrimCopy(const QString &tmp, const QStringList &tables, const QString &description, const std::function<void()> &step,
              const std::function<bool()> &stopped = {}, const QString &origin = QString()) {
    LocalSession out(QStringLiteral("Backup"));
    LocalOptions o;
    o.wal = false;
    o.optimizeOnClose = false;
    out.Open(tmp, o);
    std::optional<StepScope> passi;
    if (step || stopped)
        passi.emplace(
            out,
            [&out, &step, &stopped] {
                if (step) step();
                if (stopped && stopped()) sqlite3_interrupt(out.Handle());
            },
            0);
    out.Execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
    {
        Transaction tr(out);
        QStringList stored;
        for (const QString &t : tables)
            if (TableExists(out, t) && !stored.contains(t, Qt::CaseInsensitive)) stored << t;
        const Result viste = out.Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"));
        for (const auto &v : viste.rows) out.Execute(QStringLiteral("DROP VIEW %1").arg(QuoteId(v.value(0).toString())));
        for (const QString &u : UserTables(out))
            if (!stored.contains(u, Qt::CaseInsensitive)) out.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteId(u)));
        if (TableExists(out, QLatin1String(Session::StampTable()))) {
            const Result st = out.Execute(QStringLiteral("SELECT tabella FROM %1").arg(QLatin1String(Session::StampTable())));
            for (const auto &r : st.rows)
                if (!stored.contains(r.value(0).toString(), Qt::CaseInsensitive)) out.DeleteStamp(r.value(0).toString());
        }
        out.Execute(QStringLiteral("CREATE TABLE %1 (descrizione TEXT, creato REAL, tabelle TEXT)").arg(kInfoTable));
        out.Execute(QStringLiteral("CREATE TABLE %1 (tabella TEXT, seq INTEGER)").arg(kSeqTable));
        if (HasSequence(out))
            for (const QString &t : stored) {
                const qint64 v = LastAutoInc(out, t);
                if (v > 0)
                    out.Execute(QStringLiteral("INSERT INTO %1 (tabella, seq) VALUES (:Pname, :Pseq)").arg(kSeqTable),
                                {{QStringLiteral("Pname"), t}, {QStringLiteral("Pseq"), v}});
            }
        out.Execute(QStringLiteral("INSERT INTO %1 (descrizione, creato, tabelle) VALUES (:Pd, :Pc, :Pt)").arg(kInfoTable),
                    {{QStringLiteral("Pd"), description}, {QStringLiteral("Pc"), Now()},
                     {QStringLiteral("Pt"), stored.join(QLatin1Char('\n'))}});
        WriteOrigin(out, origin);
        tr.Commit();
    }
    const qint64 liberi = out.Execute(QStringLiteral("PRAGMA freelist_count")).rows[0].value(0).toLongLong();
    const qint64 pagine = out.Execute(QStringLiteral("PRAGMA page_count")).rows[0].value(0).toLongLong();
    if (liberi * 4 > pagine) out.Execute(QStringLiteral("VACUUM"));
    passi.reset();
    out.Close();
}

// A local source: the copy of the whole file, then trimmed to the listed tables. Between the
// pieces the window paints (the session refuses other work meanwhile, so nothing changes the
// database under the copy). False when the source is not local.
bool BackupLocal(Session &source, const QString &tmp, const QStringList &tables, const QString &description,
                 const ProgressHandler &progress, const QString &origin) {
    auto *a = dynamic_cast<LocalSession *>(&source);
    if (!a || !a->Handle() || a->InTransaction()) return false;
    CopyPages(a->Handle(), tmp, progress, [&source] { source.Step(); });
    TrimCopy(tmp, tables, description, [&source] { source.Step(); }, {}, origin);
    if (progress) progress(100);
    return true;
}

// Puts the finished temporary file in the place of the old backup in one step: at every
// moment one whole backup file is there.
void ReplaceFile(const QString &tmp, const QString &file) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(tmp).toStdString()),
                            std::filesystem::path(QFile::encodeName(file).toStdString()), ec);
    if (ec)
        throw DbError(QStringLiteral("Cannot write backup file '%1': %2").arg(file, QString::fromLocal8Bit(ec.message().c_str())));
}

}  // namespace

QStringList TemporaryFiles(const QString &tmp) {
    return {tmp, tmp + QStringLiteral("-journal"), tmp + QStringLiteral("-wal"), tmp + QStringLiteral("-shm")};
}

void RemoveTemporary(const QString &tmp) {
    // the journals first: one left beside an earlier temporary file would be played into a
    // new one of the same name
    const QStringList files = TemporaryFiles(tmp);
    for (int i = static_cast<int>(files.size()) - 1; i >= 0; --i) QFile::remove(files[i]);
}

void BackupTables(Session &source, const QString &file, const QStringList &tables, const QString &description, int compression,
                  const ProgressHandler &progress, const QString &origin) {
    Q_UNUSED(compression);
    CheckTableNames(tables);
    const QString tmp = file + QStringLiteral(".tmp");
    auto removeTmp = [&tmp] { RemoveTemporary(tmp); };
    removeTmp();
    try {
        if (BackupLocal(source, tmp, tables, description, progress, origin)) {
            ReplaceFile(tmp, file);
            return;
        }
    } catch (...) {
        removeTmp();
        throw;
    }
    try {
        LocalSession out(QStringLiteral("Backup"));
        LocalOptions o;
        o.wal = false;
        o.optimizeOnClose = false;
        out.Open(tmp, o);
        Transaction tr(out);
        out.Execute(QStringLiteral("CREATE TABLE %1 (descrizione TEXT, creato REAL, tabelle TEXT)").arg(kInfoTable));
        out.Execute(QStringLiteral("CREATE TABLE %1 (tabella TEXT, seq INTEGER)").arg(kSeqTable));
        QStringList stored;
        const bool seq = HasSequence(source);
        int fatte = 0;
        for (const QString &t : tables) {
            if (progress) progress(100 * fatte++ / std::max<qsizetype>(1, tables.size()));
            if (!TableExists(source, t)) continue;
            CopyTable(source, out, t);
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
        WriteOrigin(out, origin);
        tr.Commit();
        out.Close();
        if (progress) progress(100);
    } catch (...) {
        removeTmp();
        throw;
    }
    try {
        ReplaceFile(tmp, file);
    } catch (...) {
        removeTmp();
        throw;
    }
}

QString FileIdentity(const QString &file) {
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return QString();
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(static_cast<qulonglong>(st.st_dev))
        .arg(static_cast<qulonglong>(st.st_ino))
        .arg(static_cast<qlonglong>(st.st_size))
        .arg(static_cast<qlonglong>(st.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(st.st_mtim.tv_nsec));
#else
    const QFileInfo fi(file);
    if (!fi.exists()) return QString();
    return QStringLiteral("%1:%2:%3")
        .arg(fi.canonicalFilePath())
        .arg(fi.size())
        .arg(fi.fileTime(QFileDevice::FileBirthTime).toMSecsSinceEpoch());
#endif
}

bool ReadBackupInfo(const QString &file, BackupInfo &info) {
    if (!QFileInfo(file).isFile()) return false;
    try {
        LocalSession in(QStringLiteral("Backup"));
        LocalOptions o;
        o.wal = false;
        o.optimizeOnClose = false;
        o.create = false;
        in.Open(file, o);
        const Result r = in.Execute(QStringLiteral("SELECT descrizione, creato, tabelle FROM %1").arg(kInfoTable));
        if (r.IsEmpty()) return false;
        info.description = r.rows[0].value(0).toString();
        info.created = r.rows[0].value(1).toDouble();
        const QString t = r.rows[0].value(2).toString();
        info.tables = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
        info.origin.clear();
        // its own table alone says it, whatever names the list holds (no copy has that name)
        if (TableExists(in, kOriginTable)) {
            const Result o = in.Execute(QStringLiteral("SELECT origine FROM %1").arg(kOriginTable));
            if (o.rows.size() != 1 || o.rows[0].value(0).toString().isEmpty()) return false;
            info.origin = o.rows[0].value(0).toString();
        }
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
    o.optimizeOnClose = false;
    o.create = false;
    in.Open(file, o);
    Transaction tr(target);
    for (const QString &t : tables) {
        if (!info.tables.contains(t, Qt::CaseInsensitive) || !TableExists(in, t)) continue;
        DropTableIfExists(target, t);
        CopyTable(in, target, t);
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

// ---------------------------------------------------------------- backups on a thread

namespace {

struct Stopped {};

constexpr int kPassoAttesaMs = 20;        // the waiting caller's step, this often
constexpr int kFineMs = 20000;            // what the thread may still write when it is destroyed
const QString kEliminato = QStringLiteral(".del");

// A reading connection on a database file, its snapshot taken when it opens.
sqlite3 *OpenSnapshot(const QString &source) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    auto fail = [&](const QString &m) {
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("%1: %2").arg(m, source));
    };
    if (rc != SQLITE_OK) fail(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return db;
}

void CloseSnapshot(sqlite3 *db) {
    if (!db) return;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

}  // namespace

struct BackupThread::Impl {
    struct Job {
        sqlite3 *source = nullptr;
        QString file, tmp, description;
        QStringList tables;
        std::function<void()> before;
        bool waited = false;  // Run waits for it: no signals, its result kept
        QStringList deleted;  // a deletion: the files, renamed first, then deleted
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;  // the first is the one being written
    bool quit = false;
    std::atomic<int> runProgress{-1};  // the share written of the job Run waits for
    int started = 0, ended = 0;        // jobs are numbered from 0 in their order
    int renamedUpTo = -1;              // the last deletion whose files are all renamed
    std::map<int, QString> results;    // of the jobs Run waits for: the error, empty when written
    QStringList deleting;              // the renamed files not yet deleted
    std::thread thread;

    // Queues a job (under the mutex); its number.
    int Push(BackupThread *self, Job &&job);
    // The backup's error, empty when it is written.
    QString RunJob(BackupThread *self, const Job &job);
    void RunDeletion(const Job &job, int numero);
    // Waits for `done` (under the mutex), `step` running every few milliseconds meanwhile.
    void WaitStepping(const std::function<bool()> &done, const std::function<void()> &step,
                      const std::function<void()> &poll = {});
};

BackupThread::BackupThread(QObject *parent) : QObject(parent), d_(std::make_unique<Impl>()) {}

BackupThread::~BackupThread() {
    // the backups of the last runs get a bounded time to be written; what is left then stops
    // (a temporary file is never taken for a backup, and the next start clears it away)
    Wait(kFineMs);
    {
        std::lock_guard<std::mutex> l(d_->mutex);
        for (auto &j : d_->jobs) j.stop->store(true);
        d_->quit = true;
    }
    d_->changed.notify_all();
    if (d_->thread.joinable()) d_->thread.join();
    std::lock_guard<std::mutex> l(d_->mutex);
    for (auto &j : d_->jobs) CloseSnapshot(j.source);
}

void BackupThread::Impl::WaitStepping(const std::function<bool()> &done, const std::function<void()> &step,
                                      const std::function<void()> &poll) {
    // the step first: whatever the work lasts, the caller's window has its turn
    for (;;) {
        if (poll) poll();
        if (step) step();
        std::unique_lock<std::mutex> l(mutex);
        if (changed.wait_for(l, std::chrono::milliseconds(kPassoAttesaMs), done)) break;
    }
    if (poll) poll();
}

void BackupThread::Start(const QString &source, const QString &file, const QStringList &tables, const QString &description,
                         std::function<void()> before) {
    Queue(source, file, tables, description, std::move(before), false);
}

void BackupThread::Run(const QString &source, const QString &file, const QStringList &tables, const QString &description,
                       const std::function<void()> &step, const ProgressHandler &progress) {
    d_->runProgress.store(-1);
    const int numero = Queue(source, file, tables, description, {}, true);
    int ultimo = -1;
    d_->WaitStepping([&] { return d_->ended > numero; }, step, [&] {
        const int p = d_->runProgress.load();
        if (progress && p >= 0 && p != ultimo) progress(ultimo = p);
    });
    QString errore;
    {
        std::lock_guard<std::mutex> l(d_->mutex);
        errore = d_->results[numero];
        d_->results.erase(numero);
    }
    if (!errore.isEmpty()) throw DbError(errore);
}

void BackupThread::Delete(const QStringList &files, const std::function<void()> &step) {
    if (files.isEmpty()) return;
    Impl::Job job;
    job.deleted = files;
    int numero = 0;
    {
        std::lock_guard<std::mutex> l(d_->mutex);
        numero = d_->Push(this, std::move(job));
    }
    d_->WaitStepping([&] { return d_->renamedUpTo >= numero; }, step);
}

int BackupThread::Queue(const QString &source, const QString &file, const QStringList &tables, const QString &description,
                        std::function<void()> before, bool waited) {
    CheckTableNames(tables);
    Impl::Job job;
    job.before = std::move(before);
    job.waited = waited;
    job.source = OpenSnapshot(source);
    job.file = file;
    job.tmp = file + QStringLiteral(".tmp");
    job.tables = tables;
    job.description = description;
    std::lock_guard<std::mutex> l(d_->mutex);
    return d_->Push(this, std::move(job));
}

int BackupThread::Impl::Push(BackupThread *self, Job &&job) {
    jobs.push_back(std::move(job));
    const int numero = started++;
    changed.notify_all();
    if (thread.joinable()) return numero;
    thread = std::thread([self, d = this] {
        std::unique_lock<std::mutex> l(d->mutex);
        for (;;) {
            d->changed.wait(l, [d] { return d->quit || !d->jobs.empty(); });
            if (d->jobs.empty()) return;
            const Impl::Job job = d->jobs.front();
            const int numero = d->ended;
            l.unlock();
            QString errore;
            if (job.deleted.isEmpty())
                errore = d->RunJob(self, job);
            else
                d->RunDeletion(job, numero);
            l.lock();
            if (job.waited) d->results[numero] = errore;
            d->jobs.pop_front();
            ++d->ended;
            d->changed.notify_all();
            // told once it has left the queue: whoever hears it finds the thread done with it
            if (job.deleted.isEmpty() && !job.waited) {
                const QString file = job.file;
                QMetaObject::invokeMethod(self, [self, file, errore] { emit self->finished(file, errore); },
                                          Qt::QueuedConnection);
            }
        }
    });
    return numero;
}

void BackupThread::Impl::RunDeletion(const Job &job, int numero) {
    // the files leave their names at once (none of them is a backup any more), then go
    QStringList rinominati;
    for (const QString &f : job.deleted) {
        const QString nuovo = f + kEliminato;
        QFile::remove(nuovo);
        if (QFile::rename(f, nuovo))
            rinominati << nuovo;
        else
            QFile::remove(f);
    }
    {
        std::lock_guard<std::mutex> l(mutex);
        deleting << rinominati;
        renamedUpTo = numero;
    }
    changed.notify_all();
    for (const QString &f : rinominati) {
        {
            std::lock_guard<std::mutex> l(mutex);
            if (quit) break;  // what is left is cleared at the next start
        }
        QFile::remove(f);
        std::lock_guard<std::mutex> l(mutex);
        deleting.removeOne(f);
    }
}

QString BackupThread::Impl::RunJob(BackupThread *self, const Job &job) {
    QString errore;
    auto fermato = [&job] { return job.stop->load(); };
    auto stop = [&fermato] {
        if (fermato()) throw Stopped{};
    };
    auto removeTmp = [&job] { RemoveTemporary(job.tmp); };
    removeTmp();
    sqlite3 *source = job.source;
    try {
        stop();
        if (job.before) job.before();
        int ultimo = -1;
        CopyPages(
            source, job.tmp,
            [this, self, &job, &ultimo](int p) {
                if (p == ultimo) return;
                ultimo = p;
                if (job.waited)
                    runProgress.store(p);
                else
                    QMetaObject::invokeMethod(self, [self, p] { emit self->progress(p); }, Qt::QueuedConnection);
            },
            stop);
        CloseSnapshot(source);
        source = nullptr;
        stop();
        try {
            TrimCopy(job.tmp, job.tables, job.description, {}, fermato);
        } catch (...) {
            stop();  // interrupted because it was stopped
            throw;
        }
        stop();
        ReplaceFile(job.tmp, job.file);
        if (job.waited) runProgress.store(100);
    } catch (const Stopped &) {
        errore = QStringLiteral("Backup stopped");
        removeTmp();
    } catch (const std::exception &e) {
        errore = QString::fromUtf8(e.what());
        if (const auto *db = dynamic_cast<const DbError *>(&e)) errore = db->message();
        if (errore.isEmpty()) errore = QStringLiteral("Backup failed");
        removeTmp();
    }
    CloseSnapshot(source);
    return errore;
}

bool BackupThread::IsBusy() const {
    std::lock_guard<std::mutex> l(d_->mutex);
    return std::any_of(d_->jobs.begin(), d_->jobs.end(), [](const Impl::Job &j) { return j.deleted.isEmpty(); });
}

bool BackupThread::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> l(d_->mutex);
    auto fatto = [this] { return d_->ended >= d_->started; };
    if (timeoutMs < 0) {
        d_->changed.wait(l, fatto);
        return true;
    }
    return d_->changed.wait_for(l, std::chrono::milliseconds(timeoutMs), fatto);
}

void BackupThread::Cancel(const std::function<void()> &step) {
    std::vector<std::shared_ptr<std::atomic<bool>>> fermati;
    {
        std::lock_guard<std::mutex> l(d_->mutex);
        for (auto &j : d_->jobs)
            if (!j.waited && j.deleted.isEmpty()) {
                j.stop->store(true);
                fermati.push_back(j.stop);
            }
    }
    if (fermati.empty()) return;
    // the copy stops within one of its pieces; the caller's window goes on meanwhile
    d_->WaitStepping(
        [&] {
            for (const auto &j : d_->jobs)
                for (const auto &f : fermati)
                    if (j.stop == f) return false;
            return true;
        },
        step);
}

QStringList BackupThread::Pending() const {
    std::lock_guard<std::mutex> l(d_->mutex);
    QStringList l2;
    for (const auto &j : d_->jobs)
        if (j.deleted.isEmpty()) l2 << TemporaryFiles(j.tmp);
    l2 << d_->deleting;
    return l2;
}

}  // namespace corvane::db
