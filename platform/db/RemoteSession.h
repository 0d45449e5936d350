#pragma once
// Session on the database server of the meeting (TCP port 12005): every operation of the
// session interface is one request and one reply over TLS. The session stays in the
// thread that opened it; each call waits until the server answers.
//
// A lost connection (server restarted, cable cut, server silent past the reply timeout)
// fails the call that met it with a DbError whose fault tells what became of the
// statement; the session then opens again by itself: at the next call, and in the
// background with a growing pause (up to `reconnectMaxDelayMs`). After a reconnection a
// statement that never reached the server is sent; one that was sent is sent again only
// when it is a read or the caller marked it idempotent (ExecuteIdempotent). A transaction
// lost with its connection fails every later call inside it until it is rolled back.
//
// A call waits either blocking the thread (the default), or, with SetResponsiveWait, while
// the thread goes on with its events: a window repaints and answers, a notice tells after a
// short delay that the session waits and may abandon the wait. A second call on the same
// session while one waits fails at once instead of mixing the two on the wire; the thread's
// other work (timers, sockets, input, posted messages, message boxes) waits for the end of
// the call meanwhile (WaitGate.h), so such a second call comes only from what runs during
// the wait.
#include "platform/db/Session.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QSslSocket;
class QTcpSocket;
class QTimer;
class QEventLoop;

namespace corvane::db {

constexpr quint16 kDefaultServerPort = 12005;

struct RemoteSettings {
    QString host;                                  // host name; used when set
    QString address = QStringLiteral("127.0.0.1");  // IP address, used when no host name is set
    quint16 port = kDefaultServerPort;
    QString database = QStringLiteral("Corvane5");
    QString user;
    QString password;
    QString encryptionPassword;

    // Where the session connects, as shown in messages: the host name, or the address
    // when the host name is empty.
    QString Target() const { return host.isEmpty() ? address : host; }
};

class WaitScope;

namespace wire {
class Writer;
class FrameReader;
}  // namespace wire

struct ClientOptions {
    int connectTimeoutMs = 5000;
    int handshakeTimeoutMs = 10000;
    // Longest silence of the server during a request (it sends keep-alives while working).
    int replyTimeoutMs = 30000;
    QString program;  // shown in the server's log
    // Opening again by itself after a lost connection.
    bool reconnect = true;
    int reconnectMinDelayMs = 250;   // first pause of the background attempts
    int reconnectMaxDelayMs = 4000;  // the pause doubles up to this
};

// Shown while a call of a session in responsive mode waits longer than the notice delay.
class WaitNotice {
public:
    virtual ~WaitNotice() = default;
    // The wait has lasted the delay: show it, naming the server; `abandon` ends the wait
    // (the call then fails with a DbError).
    virtual void Show(const QString &server, std::function<void()> abandon) = 0;
};
// The backup files in the folder of the served database, as the server reads them.
struct ServedBackup {
    QString name;  // file name in the server's folder
    QString description;
    double created = 0;  // TDateTime
    QStringList tables;
};
struct ServedBackups {
    QString folder;    // the server's path of the folder, with its trailing "/"
    QString identity;  // FileIdentity of the served database file on the server
    QList<ServedBackup> backups;
};

// Made at the start of every responsive wait (before the delay; it may, for instance,
// hold back the user's input until the wait ends) and destroyed at its end.
using WaitNoticeFactory = std::function<std::unique_ptr<WaitNotice>()>;

class RemoteSession final : public Session {
public:
    explicit RemoteSession(QString name = QStringLiteral("Corvane"));
    ~RemoteSession() override;
    RemoteSession(const RemoteSession &) = delete;
    RemoteSession &operator=(const RemoteSession &) = delete;

    // Connects, completes TLS with the key of the encryption password and logs in.
    // Throws DbError with the reason (not reachable, wrong encryption password, refused).
    void Open(const RemoteSettings &settings, const ClientOptions &options = {});
    void Close();

    QString Name() const override { return name_; }
    // Connected now (a session that lost its connection is not open until it reconnects).
    bool IsOpen() const override;
    // Opened and not closed: calls reconnect by themselves.
    bool IsOpened() const { return opened_; }
    Result Execute(const QString &sql, const Params &params = {}) override;
    Result ExecuteIdempotent(const QString &sql, const Params &params = {}) override;
    int64_t LastInsertId() override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_ || lostInTransaction_; }
    void ExecuteList(const QStringList &statements, const Params &params = {}) override;
    TableStamp ReadStamp(const QString &table) override;
    void WriteStamp(const QString &table, int major, int minor) override;
    void DeleteStamp(const QString &table) override;

    // Backups of the served database, made, read, restored and deleted by the server in the
    // database's own folder; `name` is a plain file name there. Restore runs inside the
    // session's transaction when one is open. Throw DbError.
    ServedBackups ListBackups();
    void MakeBackup(const QString &name, const QString &description, const QStringList &tables);
    void RestoreBackup(const QString &name, const QStringList &tables);
    bool DeleteBackup(const QString &name);

    // Name and description the server gave at the log-in.
    QString ServerName() const { return serverName_; }
    QString ServerDescription() const { return serverDescription_; }
    // The server as shown to the operator: host name or address.
    QString Server() const { return settings_.Target(); }

    // Waits keep the thread's events going; `notice` is made for every wait and shown
    // after `delayMs`. An empty factory waits without a notice.
    void SetResponsiveWait(WaitNoticeFactory notice, int delayMs = 400);
    bool Responsive() const { return responsive_; }
    // A call is waiting for the server (only possible in responsive mode, from an event
    // handled during that wait).
    bool Waiting() const { return busy_; }

    // Told on the session's thread when the connection is lost (false, with the reason) and
    // when it is back (true).
    void SetConnectionHandler(std::function<void(bool connected, const QString &reason)> handler) {
        onConnection_ = std::move(handler);
    }
    // Opens the lost connection again now; false when the server cannot be reached (the
    // background attempts go on). True when already connected.
    bool Reconnect();

private:
    enum class Resend { Never, Read, Always };
    void CheckOpen() const;
    // Sends a request and returns the final reply's payload after its header (kind,
    // transaction state, last insert id). An error reply throws DbError. A connection found
    // lost before sending is opened again; one lost after sending is opened again and the
    // request resent when `resend` allows.
    QByteArray Call(const wire::Writer &request, Resend resend, int timeoutMs = 0);  // 0: the reply timeout
    QByteArray CallOnce(const wire::Writer &request, int timeoutMs);
    QByteArray WaitReply(int timeoutMs);
    [[noreturn]] void Lost(const QString &why);
    void Reset();
    void Connect();  // TLS and log-in on settings_; throws DbError (NotSent)
    void EnsureConnected();
    // Waits for `ready` up to `timeoutMs`, blocking on `block` or with the thread's events.
    bool Wait(const std::function<bool()> &ready, const std::function<bool(int)> &block, int timeoutMs);
    void ConnectionLost(const QString &reason);
    void ScheduleProbe();
    void Probe();
    void ProbeDone(bool reachable);
    // The scope that holds back the thread's other work during a responsive wait.
    std::unique_ptr<WaitScope> Gate();
    // The objects of the current wait: its socket and timers.
    bool Own(const QObject *o) const;

    QString name_;
    QString target_;  // host or address with port, for messages
    RemoteSettings settings_;
    ClientOptions options_;
    bool opened_ = false;
    bool connected_ = false;     // the connection handler was last told "connected"
    bool lostInTransaction_ = false;
    bool busy_ = false;
    bool abandoned_ = false;
    bool sent_ = false;  // the current request may have reached the server
    QEventLoop *loop_ = nullptr;
    QTimer *deadline_ = nullptr;
    QTimer *noticeTimer_ = nullptr;
    bool responsive_ = false;
    WaitNoticeFactory notice_;
    int noticeDelayMs_ = 400;
    std::function<void(bool, const QString &)> onConnection_;
    std::unique_ptr<QTimer> probeTimer_;
    std::unique_ptr<QTcpSocket> probe_;
    int probeDelayMs_ = 0;
    std::unique_ptr<QSslSocket> sock_;
    std::unique_ptr<wire::FrameReader> frames_;
    bool inTransaction_ = false;
    int64_t lastInsertId_ = 0;
    QString serverName_;
    QString serverDescription_;
};

// Credentials of the database server, read from the common settings with the
// installation's defaults; every program uses the same ones.
RemoteSettings RemoteSettingsFromRegistry();

// Opens a session on the server. Throws DbError when the server cannot be reached, the
// encryption password does not match or the server refuses the user.
std::unique_ptr<Session> ConnectRemote(const RemoteSettings &settings, const QString &name = QStringLiteral("Corvane"));

}  // namespace corvane::db
