/*
 * Serves SQLite databases to remote clients over TLS. A listener thread accepts connections and
 * gives each its own thread, where a ServerSession owns the socket, the log-in timer and the
 * database connection and handles requests one after another. What the threads share sits in a
 * Core held by shared pointers: options, configuration, counters, backup claims and the stop flag.
 * A request goes from OnReadyRead through Handle to the LocalSession, and its reply returns
 * through Send. While SQLite prepares a statement, Authorize compares its actions with the user's
 * rights. DbServer starts and stops all of this.
 */
#include "platform/db/Server.h"

#include "platform/Registry.h"
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Wire.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <set>
#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace corvane::db {

class SessionThread;

// State of one run of the server. Options, configuration and key are filled in before the listener
// starts and only read afterwards, so they need no lock; the maps and sets have a mutex each, and
// the counters are atomic.
struct DbServer::Core {
    ServerOptions options;
    ServerConfig config;
    QByteArray psk;
    std::atomic<int> sessions{0};
    // Connections accepted but not yet logged in. The Acceptor raises it, and the session gives
    // its place back on log-in or at its end.
    std::atomic<int> pending{0};
    std::atomic<int> nextId{0};
    std::atomic<bool> stopping{false};

    std::mutex usersMu;
    QHash<QString, int> perUser;  // open sessions by lower-case user name

    std::mutex logMu;
    std::function<void(const QString &)> log;

    std::mutex threadsMu;
    std::set<SessionThread *> threads;

    // Copies the function under the lock and calls it outside, so that a slow log does not hold up
    // SetLog. Several session threads may be inside the function at once, so it must allow for
    // that.
    void Log(const QString &line) {
        std::function<void(const QString &)> f;
        {
            std::lock_guard lock(logMu);
            f = log;
        }
        if (f) f(line);
    }

    // Test and count happen under one lock, so two log-ins at the same moment cannot both take the
    // last place. With max 2 the third session gets false. Each success needs one Release.
    bool Acquire(const QString &user, int max) {
        std::lock_guard lock(usersMu);
        int &n = perUser[user.toLower()];
        if (n >= max) return false;
        ++n;
        ++sessions;
        return true;
    }

    // Password check. The slow salted hash runs once per user and password: a password
    // that passed is remembered as a fast salted digest for the later sessions.
    std::mutex authMu;
    QHash<QString, QByteArray> verified;  // lower-case user name -> SHA-256(salt + password)

    const ServerUser *Authenticate(const QString &user, const QString &password) {
        const ServerUser *u = config.FindUser(user);
        if (!u) return config.Authenticate(user, password);  // same work as for a known user
        // The digest covers salt and password, so a different password misses the remembered entry
        // and goes through the slow check.
        const QByteArray quick = QCryptographicHash::hash(u->salt + password.toUtf8(), QCryptographicHash::Sha256);
        const QString key = u->name.toLower();
        {
            std::lock_guard lock(authMu);
            auto it = verified.constFind(key);
            if (it != verified.constEnd() && *it == quick) return u;
        }
        // Runs without the lock, so that one slow hash does not delay other log-ins. Two first
        // log-ins of a user may both compute it; they then store the same digest.
        if (!config.Authenticate(user, password)) return nullptr;
        std::lock_guard lock(authMu);
        verified.insert(key, quick);
        return u;
    }

    // Backup files a session's request is working on: one request at a time on each.
    std::mutex backupsMu;
    std::set<QString> backupsBusy;

    bool ClaimBackup(const QString &file) {
        std::lock_guard lock(backupsMu);
        // The second value of insert is false when the file is already claimed, which makes test
        // and claim one step.
        return backupsBusy.insert(file).second;
    }
    void ReleaseBackup(const QString &file) {
        std::lock_guard lock(backupsMu);
        backupsBusy.erase(file);
    }

    void Release(const QString &user) {
        std::lock_guard lock(usersMu);
        auto it = perUser.find(user.toLower());
        // Guards against counting below zero; both counters go down together, as Acquire raised
        // them.
        if (it != perUser.end() && *it > 0) {
            --*it;
            --sessions;
        }
    }
};

namespace {

// SQLite reports the bookkeeping of CREATE, DROP and ANALYZE as reads and writes of its own
// tables. Authorize lets these pass, and the right is asked for by the action that caused them.
// The 11 characters of "sqlite_stat" cover sqlite_stat1 and its relatives.
bool IsSchemaTable(const char *t) {
    return t && (std::strcmp(t, "sqlite_master") == 0 || std::strcmp(t, "sqlite_schema") == 0 ||
                 std::strcmp(t, "sqlite_temp_master") == 0 || std::strcmp(t, "sqlite_sequence") == 0 ||
                 std::strncmp(t, "sqlite_stat", 11) == 0);
}

// The session's own databases: the in-memory "Memory" and SQLite's "temp".
bool IsPrivateDb(const char *db) {
    return db && (sqlite3_stricmp(db, "Memory") == 0 || sqlite3_stricmp(db, "temp") == 0);
}

// A null name, which SQLite passes for arguments that do not apply, matches nothing.
bool InList(const char *name, std::initializer_list<const char *> list) {
    if (!name) return false;
    for (const char *n : list)
        if (sqlite3_stricmp(name, n) == 0) return true;
    return false;
}

// A backup file the server makes or reads for a client: a plain name in the served
// database's folder ("A25122024090503.bkp"), never a path. The whole name matches (no line
// break after it).
bool BackupNameValid(const QString &name) {
    // Requires a letter or digit first, then up to 63 letters, digits, _ or -, then .bkp in either
    // case. "../x.bkp" fails at its first character, and a slash fails anywhere.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]{0,63}\\.bkp")),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// The folder of a file as one path, however the path to it is written.
QString FolderOf(const QString &file) {
    const QFileInfo folder(QFileInfo(file).absolutePath());
    // canonicalFilePath resolves links but is empty for a folder that does not exist; the cleaned
    // absolute path stands in then.
    const QString canonical = folder.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : canonical;
}

// The folder of a file as the file system knows it: its device and inode, the same under
// every path that reaches it (a bind mount, a link); its path while it cannot be read.
QString FolderIdentity(const QString &file) {
#if defined(Q_OS_UNIX)
    struct stat st {};
    // The result reads like "2049:131". Where stat fails, and on systems other than Unix, the path
    // is compared instead.
    if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st) == 0)
        return QStringLiteral("%1:%2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
#endif
    return FolderOf(file);
}

// Checks every action of a remote session's statement against the user's rights. No
// statement may reach another file (ATTACH, VACUUM INTO) or change the engine's settings.
int Authorize(void *ctx, int action, const char *a3, const char *a4, const char *dbName, const char *) {
    const Rights rights = *static_cast<const Rights *>(ctx);
    // All bits of r must be present: with RightRead and RightInsert alone, an action that needs
    // RightUpdate is denied.
    auto need = [&](Rights r) { return (rights & r) == r ? SQLITE_OK : SQLITE_DENY; };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_READ:
        if (IsPrivateDb(dbName) || IsSchemaTable(a3)) return SQLITE_OK;
        return need(RightRead);
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (IsPrivateDb(dbName) || IsSchemaTable(a3)) return SQLITE_OK;
        return need(action == SQLITE_INSERT ? RightInsert : action == SQLITE_UPDATE ? RightUpdate : RightDelete);
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW: return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
        // Here a3 is the name of the new object. The schema test lets SQLite create
        // sqlite_sequence or its statistics tables as part of another statement.
        if (IsPrivateDb(dbName) || IsSchemaTable(a3)) return SQLITE_OK;
        return need(RightCreate);
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
        if (IsPrivateDb(dbName)) return SQLITE_OK;
        return need(RightAlter);
    case SQLITE_ALTER_TABLE:  // a3: database, a4: table
        if (IsPrivateDb(a3)) return SQLITE_OK;
        return need(RightAlter);
    // The REINDEX of a table repair also arrives here, so a repair over a remote session needs
    // RightAlter.
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE: return need(RightAlter);
    case SQLITE_PRAGMA:  // a3: pragma, a4: its argument or null
        // Reading the structure and checking the file.
        if (InList(a3, {"table_info", "table_xinfo", "table_list", "index_list", "index_info", "index_xinfo",
                        "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check", "database_list",
                        "collation_list", "function_list", "pragma_list", "compile_options", "page_count",
                        "page_size", "freelist_count", "data_version", "encoding"}))
            return need(RightRead);
        // Settings of this connection only.
        if (InList(a3, {"foreign_keys", "defer_foreign_keys", "legacy_alter_table", "recursive_triggers",
                        "case_sensitive_like"}))
            return SQLITE_OK;
        // Read, never set.
        if (!a4 && InList(a3, {"user_version", "schema_version", "application_id", "journal_mode", "synchronous",
                               "auto_vacuum", "busy_timeout", "cache_size"}))
            return SQLITE_OK;
        return SQLITE_DENY;
    default:  // ATTACH, DETACH, virtual tables, COPY
        // Action codes not named above end here as well, so an action new to SQLite stays refused
        // until it gets its own case.
        return SQLITE_DENY;
    }
}

}  // namespace

// ---------------------------------------------------------------- one remote session

class ServerSession : public QObject {
public:
    ServerSession(std::shared_ptr<DbServer::Core> core, qintptr fd)
        : core_(std::move(core)), fd_(fd), id_(++core_->nextId) {}

    // The order matters: the progress handler must go before the connection closes, because it
    // would write to the aborted socket. The connection closes before Release, so the user's place
    // becomes free when the database is really let go.
    ~ServerSession() override {
        if (sock_) sock_->abort();
        if (db_) {
            sqlite3_progress_handler(db_->Handle(), 0, nullptr, nullptr);
            // the closing connection brings the statistics of what it used up to date
            sqlite3_set_authorizer(db_->Handle(), nullptr, nullptr);
            db_.reset();  // an open transaction is rolled back
        }
        if (loggedIn_) {
            core_->Release(user_);
            core_->Log(QStringLiteral("session %1 closed: user %2 from %3, %4 open")
                           .arg(id_)
                           .arg(user_, peer_)
                           .arg(core_->sessions.load()));
        }
        // Does nothing after a log-in; a connection that failed earlier returns its place here.
        ReleasePending();
    }

    // Connects the signals before the descriptor is handed over, so that no early event is lost. A
    // false result ends the thread without an event loop, and the destructor still gives back the
    // pending place.
    bool Start() {
        sock_ = new QSslSocket(this);
        sock_->setSslConfiguration(wire::TlsConfiguration());
        connect(sock_, &QSslSocket::preSharedKeyAuthenticationRequired, this,
                [this](QSslPreSharedKeyAuthenticator *auth) { auth->setPreSharedKey(core_->psk); });
        connect(sock_, &QSslSocket::readyRead, this, [this] { OnReadyRead(); });
        connect(sock_, &QSslSocket::disconnected, this, [this] { End(); });
        connect(sock_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { OnError(e); });
        if (!sock_->setSocketDescriptor(fd_)) return false;
        sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // one request, one reply
        peer_ = sock_->peerAddress().toString();
        loginTimer_.setSingleShot(true);
        connect(&loginTimer_, &QTimer::timeout, this, [this] {
            if (loggedIn_) return;
            core_->Log(QStringLiteral("connection from %1 closed: no log-in in time").arg(peer_));
            sock_->abort();
            End();
        });
        // Started before the encryption, so the time allowed covers both the handshake and the
        // log-in request.
        loginTimer_.start(core_->options.loginTimeoutMs);
        sock_->startServerEncryption();
        return true;
    }

private:
    // Leaves the event loop, after which run() destroys the session. abort() can emit disconnected
    // and so call this from within; ended_ makes the further calls harmless.
    void End() {
        if (ended_) return;
        ended_ = true;
        QThread::currentThread()->quit();
    }

    // The flag makes the place come back once, although both the log-in and the destructor call
    // this.
    void ReleasePending() {
        if (pendingHeld_) {
            pendingHeld_ = false;
            --core_->pending;
        }
    }

    // Any socket error ends the session, including the client closing its side. Handshake failures
    // are logged while no user is logged in, since no other line would tell of them.
    void OnError(QAbstractSocket::SocketError e) {
        if (!loggedIn_ && (e == QAbstractSocket::SslHandshakeFailedError || e == QAbstractSocket::SslInternalError))
            core_->Log(QStringLiteral("encrypted connection from %1 failed (wrong encryption password?): %2")
                           .arg(peer_, sock_->errorString()));
        sock_->abort();
        End();
    }

    void ProtocolError(const QString &what) {
        core_->Log(QStringLiteral("connection from %1 closed: %2").arg(peer_, what));
        sock_->abort();
        End();
    }

    void OnReadyRead() {
        // One read may bring part of a request or several at once. Complete ones are handled in
        // order, and the rest waits in frames_ for the next read.
        frames_.Feed(sock_->readAll());
        QByteArray payload;
        while (!closing_ && !ended_ && frames_.Next(payload)) Handle(payload);
        // Checked after the loop, so complete requests ahead of the overlong one have already been
        // answered.
        if (frames_.Failed() && !ended_)
            ProtocolError(QStringLiteral("request longer than %1 bytes").arg(frames_.Limit()));
    }

    void Send(const wire::Writer &w) {
        sock_->write(w.Frame());
        // While a long statement runs, the event loop stands still and would not send the buffer.
        // The flush gets progress and keep-alive replies out during that time.
        sock_->flush();
        sinceSend_.restart();
    }

    // The share done of a long request; its final reply follows.
    void SendProgress(int percent) {
        wire::Writer w(static_cast<quint8>(wire::Reply::Progress));
        w.I32(percent);
        Send(w);
    }

    // Start of a successful reply: whether a transaction is open, then the last insert id. Callers
    // append their own fields behind it, in the order the client reads them.
    wire::Writer OkHeader() const {
        wire::Writer w(static_cast<quint8>(wire::Reply::Ok));
        w.U8(db_ && db_->InTransaction() ? 1 : 0).I64(db_ ? db_->LastInsertId() : 0);
        return w;
    }

    void SendError(const QString &message, const QString &statement, int code = 0) {
        wire::Writer w(static_cast<quint8>(wire::Reply::Error));
        // Carries the same two values as OkHeader, so the client learns whether its transaction is
        // still open after the failure. During a log-in there is no connection yet and both are 0.
        w.U8(db_ && db_->InTransaction() ? 1 : 0).I64(db_ ? db_->LastInsertId() : 0).Error(message, statement, code);
        Send(w);
    }

    // Refuses the log-in: the reason to the client, then the connection is closed.
    void Refuse(const QString &reason, const QString &logLine, int code = 0) {
        core_->Log(logLine);
        SendError(reason, QString(), code);
        // Stops OnReadyRead from handling requests that arrived behind the refused one.
        // disconnectFromHost first sends what is buffered, where abort would discard the reason;
        // the log-in timer still ends a connection that does not close.
        closing_ = true;
        sock_->disconnectFromHost();
    }

    // Reads the operation and runs it on the database. An exception from the work becomes an Error
    // reply and the session goes on; a malformed request closes the connection.
    void Handle(const QByteArray &payload) {
        if (core_->stopping.load()) {
            sock_->abort();
            return End();
        }
        wire::Reader r(payload);
        const auto op = static_cast<wire::Op>(r.U8());
        if (!loggedIn_) {
            if (op != wire::Op::Hello) return ProtocolError(QStringLiteral("request before the log-in"));
            return HandleHello(r);
        }
        try {
            switch (op) {
            case wire::Op::Execute: {
                const QString sql = r.Text();
                const Params params = r.ParamList();
                // Ok means that all fields could be read, AtEnd that nothing is left over; both
                // are checked before the statement runs.
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                const Result res = db_->Execute(sql, params);
                wire::Writer w = OkHeader();
                w.ResultRows(res);
                // The size is known only after the statement has run, so whatever it changed stays
                // even though the client gets an error.
                if (w.Payload().size() > wire::kMaxReplyFrame)
                    return SendError(QStringLiteral("Result of %1 bytes is too large to send").arg(w.Payload().size()), sql,
                                     SQLITE_TOOBIG);
                return Send(w);
            }
            case wire::Op::ExecuteList: {
                const QStringList statements = r.TextList();
                const Params params = r.ParamList();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                // The handler captures this request's session and must be taken off on both ways
                // out, or later work on db_ would send progress nobody asked for.
                db_->SetProgressHandler([this](int percent) { SendProgress(percent); });
                try {
                    db_->ExecuteList(statements, params);
                } catch (...) {
                    db_->SetProgressHandler({});
                    throw;
                }
                db_->SetProgressHandler({});
                return Send(OkHeader());
            }
            case wire::Op::Begin:
            case wire::Op::Commit:
            case wire::Op::Rollback:
                // These three carry no fields, so bytes after the operation code make the request
                // malformed.
                if (!r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                if (op == wire::Op::Begin)
                    db_->Begin();
                else if (op == wire::Op::Commit)
                    db_->Commit();
                else
                    db_->Rollback();
                return Send(OkHeader());
            case wire::Op::ReadStamp: {
                const QString table = r.Text();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                const TableStamp st = db_->ReadStamp(table);
                wire::Writer w = OkHeader();
                w.I32(st.major).I32(st.minor);
                return Send(w);
            }
            case wire::Op::WriteStamp: {
                const QString table = r.Text();
                const qint32 major = r.I32();
                const qint32 minor = r.I32();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                db_->WriteStamp(table, major, minor);
                return Send(OkHeader());
            }
            case wire::Op::DeleteStamp: {
                const QString table = r.Text();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                db_->DeleteStamp(table);
                return Send(OkHeader());
            }
            case wire::Op::BackupList: {
                if (!r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                NeedRights(RightRead);
                const QString folder = BackupFolder();
                const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.bkp")}, QDir::Files, QDir::Name);
                wire::Writer w = OkHeader();
                w.Text(folder).Text(FileIdentity(dbFile_));
                // Collected first because the reply gives the number of entries ahead of them.
                // Files that cannot be read as a backup, or belong to another database, are left
                // out silently.
                QList<QPair<QString, BackupInfo>> found;
                for (const QFileInfo &fi : files) {
                    BackupInfo info;
                    if (BackupNameValid(fi.fileName()) && ReadBackupInfo(fi.absoluteFilePath(), info) && Belongs(info))
                        found.append({fi.fileName(), info});
                }
                w.U32(static_cast<quint32>(found.size()));
                for (const auto &[name, info] : found) w.Text(name).Text(info.description).F64(info.created).TextList(info.tables);
                return Send(w);
            }
            case wire::Op::BackupMake: {
                const QString name = r.Text();
                const QString description = r.Text();
                const QStringList tables = r.TextList();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                NeedRights(RightRead | RightCreate);
                // The test of the old file runs inside the claim, so no other session's backup
                // request can change the file between the test and the writing. An earlier backup
                // of this database is overwritten.
                OnBackup(name, [&](const QString &file) {
                    // another database's backup, or a file that is none, keeps its name
                    BackupInfo old;
                    if (QFileInfo::exists(file) && !(ReadBackupInfo(file, old) && Belongs(old)))
                        throw DbError(QStringLiteral("'%1' is the name of a file that is not a backup of this database")
                                          .arg(name));
                    BackupTables(*db_, file, tables, description, 6, [this](int percent) { SendProgress(percent); },
                                 dbName_);
                });
                core_->Log(QStringLiteral("session %1: backup %2 written").arg(id_).arg(name));
                return Send(OkHeader());
            }
            case wire::Op::BackupRestore: {
                const QString name = r.Text();
                const QStringList tables = r.TextList();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                // A restore replaces tables, so it asks for the complete set of rights and not
                // just for one of them.
                NeedRights(kAllRights);
                OnBackup(name, [&](const QString &file) {
                    BackupInfo info;
                    if (!ReadBackupInfo(file, info) || !Belongs(info))
                        throw DbError(QStringLiteral("'%1' is not a backup of this database").arg(name));
                    RestoreTables(*db_, file, tables);
                });
                core_->Log(QStringLiteral("session %1: backup %2 restored").arg(id_).arg(name));
                return Send(OkHeader());
            }
            case wire::Op::BackupDelete: {
                const QString name = r.Text();
                if (!r.Ok() || !r.AtEnd()) return ProtocolError(QStringLiteral("malformed request"));
                NeedRights(RightDelete);
                bool removed = false;
                OnBackup(name, [&](const QString &file) {
                    BackupInfo info;
                    // The tests run from left to right, so remove is reached only for a backup of
                    // this database. Anything else, such as a missing file, gives the reply 0 and
                    // no error.
                    removed = ReadBackupInfo(file, info) && Belongs(info) && QFile::remove(file);
                });
                wire::Writer w = OkHeader();
                w.U8(removed ? 1 : 0);
                return Send(w);
            }
            case wire::Op::Hello: break;
            }
            // Reached by operation codes without a case and by a second Hello, which has no
            // meaning after the log-in.
            ProtocolError(QStringLiteral("unknown request %1").arg(int(op)));
        } catch (const DbError &e) {
            SendError(e.message(), e.statement(), e.code());
        } catch (const std::bad_alloc &) {
            SendError(QStringLiteral("out of memory"), QString(), SQLITE_NOMEM);
        } catch (const std::exception &e) {
            SendError(QString::fromUtf8(e.what()), QString());
        }
    }

    // The folder of the served database file, where its backups live.
    QString BackupFolder() const {
        const QString folder = QFileInfo(dbFile_).absolutePath();
        // A file directly under the root gives the folder "/", which must not become "//".
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    void NeedRights(Rights needed) const {
        if ((rights_ & needed) != needed)
            throw DbError(QStringLiteral("User '%1' has not the rights for this on the database server").arg(user_),
                          QString());
    }
    static void CheckBackupName(const QString &name) {
        // The name is the client's text of any length; 80 characters of it are enough for the
        // message.
        if (!BackupNameValid(name)) throw DbError(QStringLiteral("'%1' is not the name of a backup file").arg(name.left(80)));
    }
    // A backup of this session's database: one that names it, or one that names none
    // (written by an earlier version, or by a program on the database file itself) while no
    // other served database shares the folder.
    bool Belongs(const BackupInfo &info) const {
        // With two databases in one folder, a backup without a name could be either's, so neither
        // session accepts it.
        if (info.origin.isEmpty()) return !folderShared_;
        return info.origin.compare(dbName_, Qt::CaseInsensitive) == 0;
    }
    // The text without the server's folder: a path in it keeps the file's name.
    QString WithoutFolder(QString text) const {
        const QFileInfo fi(dbFile_);
        // From the longest text to the shortest: the database file first, then the folder with its
        // slash, then the folder alone. With /srv/db as folder, "cannot open /srv/db/A1.bkp"
        // becomes "cannot open A1.bkp"; taking the bare folder first would leave "/A1.bkp".
        text.replace(dbFile_, fi.fileName());
        for (const QString &folder : {fi.path(), fi.absolutePath(), FolderOf(dbFile_)}) {
            if (folder.size() <= 1) continue;  // "/" or ".": no folder to take out
            text.replace(folder + QLatin1Char('/'), QString());
            text.replace(folder, QString());
        }
        return text;
    }
    // Runs `work` on the file of the backup `name`, which no other backup request of the
    // server works on meanwhile. Its failure reaches the client by the backup's name; the
    // server's log has it whole.
    template <typename F>
    void OnBackup(const QString &name, F &&work) {
        CheckBackupName(name);
        const QString file = BackupFolder() + name;
        // Built on the folder's identity, so sessions that reach the same folder by different
        // paths still compete for the same claim.
        const QString key = FolderIdentity(dbFile_) + QLatin1Char('/') + name;
        try {
            // Throws before the guard below exists, so a failed claim does not release the one
            // held by the other session.
            if (!core_->ClaimBackup(key))
                throw DbError(QStringLiteral("The backup '%1' is in use by another session").arg(name));
            // Gives the claim back on return and on an exception alike, before the catch block
            // runs.
            struct Claim {
                DbServer::Core &core;
                const QString &key;
                ~Claim() { core.ReleaseBackup(key); }
            } claim{*core_, key};
            work(file);
        } catch (const DbError &e) {
            core_->Log(QStringLiteral("session %1: backup %2 failed: %3").arg(id_).arg(file, e.message()));
            // Keeps fault and code, so the client can still tell the kind of error; only the texts
            // lose the folder.
            throw DbError(WithoutFolder(e.message()), WithoutFolder(e.statement()), e.fault(), e.code());
        }
    }

    // Checks in steps: client and protocol, user, database, rights, number of sessions, and
    // opening the file last. Each failure refuses with its own reason. loggedIn_ is set at the
    // very end, so the destructor releases a session place only after a complete log-in.
    void HandleHello(wire::Reader &r) {
        const quint32 magic = r.U32();
        const quint16 version = r.U16();
        const QString user = r.Text();
        const QString password = r.Text();
        const QString database = r.Text();
        const QString sessionName = r.Text();
        const QString program = r.Text();
        // Left-over bytes are no error here, so a log-in with additional fields still gets the
        // answer about its protocol version.
        if (!r.Ok() || magic != wire::kMagic) return ProtocolError(QStringLiteral("not a database client"));
        if (version != wire::kVersion)
            return Refuse(QStringLiteral("The database server does not support protocol version %1 (it speaks %2)")
                              .arg(version)
                              .arg(wire::kVersion),
                          QStringLiteral("log-in from %1 refused: protocol version %2").arg(peer_).arg(version));
        const ServerConfig &cfg = core_->config;
        const ServerUser *u = core_->Authenticate(user, password);
        if (!u)
            return Refuse(QStringLiteral("User name or password not accepted by the database server"),
                          QStringLiteral("log-in from %1 refused: wrong user name or password for user '%2'")
                              .arg(peer_, user));
        const ServerDatabase *d = cfg.FindDatabase(database);
        if (!d)
            return Refuse(QStringLiteral("Database '%1' not found on the database server").arg(database),
                          QStringLiteral("log-in from %1 refused: no database '%2'").arg(peer_, database));
        // From here on the names come from the configuration, not as the client typed them, so
        // differences of case do not matter.
        rights_ = cfg.RightsOf(u->name, d->name);
        if (rights_ == 0)
            return Refuse(QStringLiteral("User '%1' has no rights on database '%2'").arg(u->name, d->name),
                          QStringLiteral("log-in from %1 refused: user '%2' has no rights on '%3'")
                              .arg(peer_, u->name, d->name));
        // Comes after the other checks because a success must be paid back: by the catch below if
        // opening fails, later by the destructor.
        if (!core_->Acquire(u->name, u->maxConnections))
            return Refuse(QStringLiteral("User '%1' already has the most sessions allowed (%2) on the database server")
                              .arg(u->name)
                              .arg(u->maxConnections),
                          QStringLiteral("log-in from %1 refused: user '%2' has %3 sessions")
                              .arg(peer_, u->name)
                              .arg(u->maxConnections));
        try {
            auto db = std::make_unique<LocalSession>(sessionName.isEmpty() ? QStringLiteral("Corvane") : sessionName);
            LocalOptions opts;
            opts.busyTimeoutMs = core_->options.busyTimeoutMs;
            dbFile_ = ServerConfig::DatabaseFile(*d);
            db->Open(dbFile_, opts);
            sqlite3 *h = db->Handle();
            sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
            sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, static_cast<int>(wire::kMaxParams));
            // Set after Open, so the rights do not apply to the statements Open itself runs.
            // SQLite keeps the pointer to rights_, which lives as long as the session.
            sqlite3_set_authorizer(h, &Authorize, &rights_);
            // SQLite calls OnProgress about every 1000 steps of its virtual machine, so a
            // statement shorter than that may finish without a call.
            sqlite3_progress_handler(h, 1000, &OnProgress, this);
            // Handed over once it is fully set up; if Open throws, db_ stays null and the refusal
            // reports no transaction.
            db_ = std::move(db);
            // its backups are told from another database's of the same folder by its name
            dbName_ = d->name;
            folderShared_ = false;
            const QString folder = FolderIdentity(dbFile_);
            // Compares addresses to leave out this database's own entry. One other database in the
            // folder is enough to set the flag.
            for (const ServerDatabase &other : cfg.Databases())
                if (&other != d && FolderIdentity(ServerConfig::DatabaseFile(other)) == folder) folderShared_ = true;
        } catch (const DbError &e) {
            core_->Release(u->name);
            // the client hears the file's name; the log has its path
            return Refuse(WithoutFolder(e.message()), QStringLiteral("log-in from %1 failed: %2").arg(peer_, e.message()),
                          e.code());
        }
        user_ = u->name;
        loggedIn_ = true;
        loginTimer_.stop();
        // Frees a place for the next connection waiting to log in; from now on the session counts
        // in sessions instead.
        ReleasePending();
        // Until now the smaller log-in limit applied, so a stranger could not make the server
        // buffer a large request.
        frames_.SetLimit(wire::kMaxRequestFrame);
        core_->Log(QStringLiteral("session %1 opened: user %2 from %3 (%4), %5 open")
                       .arg(id_)
                       .arg(user_, peer_, program.left(64))
                       .arg(core_->sessions.load()));
        wire::Writer w = OkHeader();
        w.Text(core_->options.serverName).Text(core_->options.description);
        Send(w);
    }

    // SQLite progress: keeps the client informed during a long statement and interrupts
    // it when the server stops.
    static int OnProgress(void *ctx) {
        auto *self = static_cast<ServerSession *>(ctx);
        if (self->core_->stopping.load()) return 1;
        if (self->sinceSend_.elapsed() >= self->core_->options.keepAliveMs) self->Send(wire::Writer(quint8(wire::Reply::KeepAlive)));
        return 0;
    }

    std::shared_ptr<DbServer::Core> core_;
    qintptr fd_;
    int id_;
    QSslSocket *sock_ = nullptr;
    QString peer_;
    QString user_;
    QTimer loginTimer_;
    QElapsedTimer sinceSend_;
    // Starts with the limit for log-ins; HandleHello raises it.
    wire::FrameReader frames_{wire::kMaxLoginFrame};
    // Null until the log-in succeeds, which OkHeader, SendError and the destructor allow for.
    std::unique_ptr<LocalSession> db_;
    QString dbFile_;
    QString dbName_;             // the served database's name, as the server's configuration has it
    bool folderShared_ = false;  // another served database's file is in the same folder
    // Must stay in place while db_ is open, because the authorizer reads it through a pointer.
    Rights rights_ = 0;
    bool loggedIn_ = false;
    bool closing_ = false;
    bool ended_ = false;
    // True from the start: the Acceptor has already counted this connection when the session is
    // created.
    bool pendingHeld_ = true;
};

// Thread of one connection. The session is a local variable of run(), so its socket and timer
// belong to this thread and are gone before finished is emitted.
class SessionThread : public QThread {
public:
    SessionThread(std::shared_ptr<DbServer::Core> core, qintptr fd) : core_(std::move(core)), fd_(fd) {}

protected:
    void run() override {
        ServerSession session(core_, fd_);
        if (session.Start()) exec();
    }

private:
    std::shared_ptr<DbServer::Core> core_;
    qintptr fd_;
};

// ---------------------------------------------------------------- listener

namespace {

// Lives on the listener thread and turns each accepted descriptor into a SessionThread, or closes
// it when too many connections await their log-in.
class Acceptor : public QTcpServer {
public:
    explicit Acceptor(std::shared_ptr<DbServer::Core> core) : core_(std::move(core)) {}

protected:
    void incomingConnection(qintptr fd) override {
        if (core_->stopping.load() || core_->pending.load() >= core_->options.maxPendingLogins) {
            // The descriptor is ours to close; giving it to a socket provides the peer's address
            // for the log and closes it with abort.
            QTcpSocket refused;
            if (refused.setSocketDescriptor(fd)) {
                core_->Log(QStringLiteral("connection from %1 refused: too many connections waiting for log-in")
                               .arg(refused.peerAddress().toString()));
                refused.abort();
            }
            return;
        }
        // Counted here and not in the new thread, so a burst of connections cannot slip past the
        // limit before the threads have started.
        ++core_->pending;
        auto *t = new SessionThread(core_, fd);
        {
            // Entered before start(), so that Stop finds every thread that may be running.
            std::lock_guard lock(core_->threadsMu);
            core_->threads.insert(t);
        }
        connect(t, &QThread::finished, this, [core = core_, t] {
            {
                std::lock_guard lock(core->threadsMu);
                // Whoever takes the thread out of the set deletes it. If Stop has emptied the set,
                // nothing is left to do here.
                if (!core->threads.erase(t)) return;
            }
            // finished is emitted shortly before the thread really ends, and deleting a running
            // QThread is fatal.
            t->wait();
            delete t;
        });
        t->start();
    }

private:
    std::shared_ptr<DbServer::Core> core_;
};

}  // namespace

// Owns the Acceptor on a thread with its own event loop, so the server accepts connections without
// the help of the caller's loop. Start waits on the promise for the outcome of listen.
class DbServer::ListenThread : public QThread {
public:
    explicit ListenThread(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::promise<QString> started;  // empty text on success, else the error
    std::atomic<quint16> port{0};

protected:
    void run() override {
        Acceptor acceptor(core_);
        if (!acceptor.listen(core_->options.address, core_->options.port)) {
            started.set_value(acceptor.errorString().isEmpty() ? QStringLiteral("cannot listen") : acceptor.errorString());
            return;
        }
        // Stored before the promise is fulfilled, so Port() is right as soon as Start returns.
        // With a requested port of 0 this is the one the system chose.
        port = acceptor.serverPort();
        started.set_value(QString());
        exec();
        acceptor.close();
    }

private:
    std::shared_ptr<Core> core_;
};

// ---------------------------------------------------------------- DbServer

DbServer::DbServer(ServerOptions options) : options_(std::move(options)), core_(std::make_shared<Core>()) {}

DbServer::~DbServer() { Stop(); }

// May be called while the server runs; a line already being logged can still reach the old
// function.
void DbServer::SetLog(std::function<void(const QString &)> log) {
    std::lock_guard lock(core_->logMu);
    core_->log = std::move(log);
}

// Does nothing when already running. TLS and the configuration are checked before the core is
// replaced, so a failure there leaves the old state untouched. listener_ is set after a successful
// listen, so IsActive and Port do not report a server that failed to start.
void DbServer::Start() {
    if (listener_) return;
    if (!QSslSocket::supportsSsl())
        throw DbError(QStringLiteral("TLS is not available: %1").arg(QSslSocket::sslLibraryVersionString()));
    if (wire::TlsConfiguration().ciphers().isEmpty())
        throw DbError(QStringLiteral("The TLS library offers no ECDHE-PSK cipher"));
    ServerConfig cfg = ServerConfig::Load(options_.configFile);
    if (cfg.Databases().empty())
        throw DbError(QStringLiteral("Server configuration '%1' names no database").arg(options_.configFile));

    // A fresh core per start: sessions of an earlier run never mix with this one.
    auto core = std::make_shared<Core>();
    {
        std::lock_guard lock(core_->logMu);
        // The log function was given to the earlier core and must be carried over, or the new run
        // would be silent.
        core->log = core_->log;
    }
    core->options = options_;
    core->config = std::move(cfg);
    core->psk = wire::PreSharedKey(options_.encryptionPassword);
    core_ = core;
    auto listener = std::make_unique<ListenThread>(core_);
    auto result = listener->started.get_future();
    listener->start();
    // Blocks until the listener thread has tried to listen; an empty text means success.
    const QString error = result.get();
    if (!error.isEmpty()) {
        listener->wait();
        throw DbError(QStringLiteral("Database server cannot listen on port %1: %2").arg(options_.port).arg(error));
    }
    listener_ = std::move(listener);
    core_->Log(QStringLiteral("%1 listening on port %2").arg(options_.description).arg(Port()));
}

// The flag goes first: it interrupts running statements through OnProgress and turns new
// connections away. The listener must end before the set is taken, since it alone adds threads.
// Returns when all sessions have ended, their open transactions rolled back.
void DbServer::Stop() {
    if (!listener_) return;
    core_->stopping = true;
    listener_->quit();
    listener_->wait();
    listener_.reset();
    std::set<SessionThread *> threads;
    {
        std::lock_guard lock(core_->threadsMu);
        // Swapped out so that the waiting below happens without the lock.
        threads.swap(core_->threads);
    }
    // Asks again every 50 ms, because a session inside a statement returns to its event loop,
    // where quit takes effect, once that statement is interrupted. This also collects threads that
    // ended by themselves but were not yet deleted.
    for (SessionThread *t : threads) {
        while (!t->wait(50)) t->quit();
        delete t;
    }
    core_->Log(QStringLiteral("%1 stopped").arg(options_.description));
}

bool DbServer::IsActive() const { return listener_ != nullptr; }

quint16 DbServer::Port() const { return listener_ ? listener_->port.load() : 0; }

// Counts logged-in sessions; connections still in their log-in are in pending.
int DbServer::SessionCount() const { return core_->sessions.load(); }

// ---------------------------------------------------------------- the meeting's server

ServerOptions MeetingServerOptions(const QString &dataDir) {
    const RemoteSettings remote = RemoteSettingsFromRegistry();
    ServerOptions o;
    QString dir = dataDir;
    // With or without a final slash the result is the same: "/srv/data" gives "/srv/data/dbsrvr"
    // as configuration file.
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    o.configFile = dir + QStringLiteral("dbsrvr");
    o.port = kDefaultServerPort;
    o.encryptionPassword = remote.encryptionPassword;
    o.serverName = RegKey::Common().ReadString(QStringLiteral("dbServerName"), QStringLiteral("CorvaneDBServer"));
    o.description = QStringLiteral("Corvane Database Server");
    return o;
}

std::unique_ptr<DbServer> StartMeetingServer(const QString &dataDir) {
    const RemoteSettings remote = RemoteSettingsFromRegistry();
    ServerOptions o = MeetingServerOptions(dataDir);
    // Must come before Start, which reads this configuration file and throws when it names no
    // database.
    EnsureMeetingConfig(o.configFile, dataDir, remote.user, remote.password);
    auto server = std::make_unique<DbServer>(std::move(o));
    // If this throws, the server object is destroyed on the way out and the caller receives the
    // DbError. Otherwise the server runs until its owner destroys it, since the destructor calls
    // Stop.
    server->Start();
    return server;
}

}  // namespace corvane::db
