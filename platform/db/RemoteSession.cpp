/*
 * Carries out each session operation as one request and one reply on a TLS socket. Public methods
 * pack a request and give it to Call, which marks the session busy, finds or opens the connection
 * and hands over to CallOnce; that one writes the frame and reads the reply through WaitReply.
 * Everything that waits goes through Wait, which blocks or runs an event loop. A loss resets the
 * socket and throws a fault derived from sent_, from which Call decides whether to send again. In
 * responsive mode a probe timer also tries to reconnect between calls.
 */
#include "platform/db/RemoteSession.h"

#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/db/WaitGate.h"
#include "platform/db/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

namespace corvane::db {

RemoteSettings RemoteSettingsFromRegistry() {
    const RegKey common = RegKey::Common();
    RemoteSettings s;
    s.user = common.ReadString(QStringLiteral("dbUser"), QStringLiteral("usr_corvane"));
    // Passwords may be kept protected; a value stored in clear is read as it stands.
    s.password = ReadSecret(common, QStringLiteral("dbPassword"), QStringLiteral("c"));
    s.encryptionPassword = ReadSecret(common, QStringLiteral("dbEncryption"), QStringLiteral("plumarisket"));
    return s;
}

// Apart from the program name the options are the defaults, and the session waits blocking because
// SetResponsiveWait is not called. When Open throws, the half-made session is destroyed on the way
// out.
std::unique_ptr<Session> ConnectRemote(const RemoteSettings &settings, const QString &name) {
    auto session = std::make_unique<RemoteSession>(name);
    ClientOptions options;
    options.program = QCoreApplication::applicationName();
    session->Open(settings, options);
    return session;
}

namespace {
constexpr int kReplyHeader = 1 + 1 + 8;  // kind, transaction state, last insert id

// A single statement that only reads: sent again after a reconnection.
bool IsReadStatement(const QString &sql) {
    // A semicolon is accepted only as the last character. "SELECT 1;" has it at index 8 of 9
    // characters and passes; "SELECT 1; DELETE ..." has it at 8 too, but more follows, so it is no
    // read. A semicolon inside a text literal also gives false, which merely costs the resend.
    const QString t = sql.trimmed();
    const int semi = t.indexOf(QLatin1Char(';'));
    if (semi >= 0 && semi != t.size() - 1) return false;
    int n = 0;
    while (n < t.size() && t[n].isLetter()) ++n;
    // The first word ends at the first character that is not a letter, so "select*" still counts
    // as SELECT. Statements starting with another word, WITH for instance, are treated as writes.
    const QStringView first = QStringView(t).left(n);
    return first.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0 ||
           first.compare(QLatin1String("VALUES"), Qt::CaseInsensitive) == 0;
}

// Ends a responsive call: the notice goes, the session is free again, and then the work that
// waited for the call's end is given back to the thread.
struct CallScope {
    // The references point at locals and members of the call, so the notice and its timer must be
    // declared before the scope and outlive it. The timer goes before the notice because its slot
    // holds a plain pointer to the notice. busy is cleared before the gate is released, or work
    // handed back could still find the session busy.
    bool &busy;
    std::unique_ptr<WaitNotice> &notice;
    std::unique_ptr<QTimer> &noticeTimer;
    std::unique_ptr<WaitScope> gate;
    ~CallScope() {
        noticeTimer.reset();
        notice.reset();
        busy = false;
        gate.reset();
    }
};
}  // namespace

RemoteSession::RemoteSession(QString name) : name_(std::move(name)) {}

// Null in blocking mode or without an application object; a CallScope works with a null gate.
std::unique_ptr<WaitScope> RemoteSession::Gate() {
    if (!responsive_ || !QCoreApplication::instance()) return nullptr;
    return std::make_unique<WaitScope>([this](QObject *o) { return Own(o); });
}

// Compares with the members as they are when asked, not when the gate was made, so the socket that
// Connect creates in the middle of a call is recognised too.
bool RemoteSession::Own(const QObject *o) const {
    return o && (o == sock_.get() || o == deadline_ || o == noticeTimer_);
}

RemoteSession::~RemoteSession() { Close(); }

// Looks at the TCP state alone. That state is reached before TLS and the log-in are done, so this
// is already true during the later part of Connect.
bool RemoteSession::IsOpen() const { return sock_ && sock_->state() == QAbstractSocket::ConnectedState; }

// No method sets the mode back: once chosen, it stays for the life of the session.
void RemoteSession::SetResponsiveWait(WaitNoticeFactory notice, int delayMs) {
    responsive_ = true;
    notice_ = std::move(notice);
    noticeDelayMs_ = delayMs;
}

// Drops the connection without a goodbye. Signals are disconnected first so that abort() cannot
// run a slot on a socket about to be destroyed. The frame reader goes too, since half a frame from
// the old connection must not be joined to bytes of the next. lostInTransaction_ and sent_ are
// left alone: callers still need them after the reset.
void RemoteSession::Reset() {
    if (sock_) {
        sock_->disconnect();
        sock_->abort();
        sock_.reset();
    }
    frames_.reset();
    inTransaction_ = false;
}

void RemoteSession::Close() {
    if (busy_) {
        // Called from an event handled while a call waits: that call fails and cleans up.
        opened_ = false;
        if (sock_) sock_->abort();
        return;
    }
    opened_ = false;
    lostInTransaction_ = false;
    connected_ = false;
    probeTimer_.reset();
    probe_.reset();
    if (!sock_) return;
    // An orderly end: the socket gets up to one second to write out what is pending before Reset
    // cuts it off.
    if (sock_->state() == QAbstractSocket::ConnectedState && !busy_) {
        sock_->disconnectFromHost();
        if (sock_->state() != QAbstractSocket::UnconnectedState) sock_->waitForDisconnected(1000);
    }
    Reset();
}

// An already open session is closed first, so this also serves to change servers. opened_ is set
// only after Connect succeeds; a failed first attempt therefore starts no background probes. The
// connection handler is not called for this first connection.
void RemoteSession::Open(const RemoteSettings &settings, const ClientOptions &options) {
    if (busy_) throw DbError(QStringLiteral("Database '%1' is busy with an earlier request").arg(name_), DbFault::Busy);
    Close();
    settings_ = settings;
    options_ = options;
    {
        // The inner block ends the scope, and with it the busy state, before the session is marked
        // as opened.
        busy_ = true;
        abandoned_ = false;
        std::unique_ptr<WaitNotice> none;
        std::unique_ptr<QTimer> noTimer;
        CallScope scope{busy_, none, noTimer, Gate()};
        Connect();
    }
    opened_ = true;
    connected_ = true;
}

// Returns true once ready() holds, false on timeout or when the socket is unconnected. Callers
// must check the state themselves to tell the two apart. In responsive mode it can also throw,
// after destroying the socket, when the wait was abandoned.
bool RemoteSession::Wait(const std::function<bool()> &ready, const std::function<bool(int)> &block, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    if (!responsive_) {
        while (!ready()) {
            // block() gets what remains, at most 1000 ms: with 2500 ms left it is called with
            // 1000, with 300 ms left with 300.
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0) return false;
            // A failed block on an unconnected socket would fail again at once, so the loop ends
            // here; ready() has the last word because some conditions count a closed connection as
            // done.
            if (!block(static_cast<int>(qMin<qint64>(left, 1000))) && sock_ &&
                sock_->state() == QAbstractSocket::UnconnectedState)
                return ready();
        }
        return true;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QSslSocket *s = sock_.get();
    // The signals only wake the loop; what they mean is judged by ready() in the next round. No
    // wake-up is lost between that check and exec(), since no events are handled in between.
    const auto wake = [&loop] { loop.quit(); };
    QList<QMetaObject::Connection> links{
        QObject::connect(s, &QSslSocket::readyRead, &loop, wake),
        QObject::connect(s, &QSslSocket::encryptedBytesWritten, &loop, wake),
        QObject::connect(s, &QSslSocket::bytesWritten, &loop, wake),
        QObject::connect(s, &QSslSocket::connected, &loop, wake),
        QObject::connect(s, &QSslSocket::encrypted, &loop, wake),
        QObject::connect(s, &QSslSocket::stateChanged, &loop, wake),
        QObject::connect(s, &QSslSocket::errorOccurred, &loop, wake),
    };
    // loop_ lets the abandon function of the notice end this loop, and deadline_ lets Own
    // recognise the timer. Both point at locals, so the earlier values are put back before
    // leaving.
    QEventLoop *outer = loop_;
    loop_ = &loop;
    QTimer *outerDeadline = deadline_;
    deadline_ = &deadline;
    bool ok = false;
    for (;;) {
        // Tested before the state of the socket, so a condition met at the very moment of closing
        // still counts as success.
        if (ready()) {
            ok = true;
            break;
        }
        if (abandoned_ || !sock_ || sock_->state() == QAbstractSocket::UnconnectedState) break;
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) break;
        // Started anew each round with the time still left, so wake-ups do not lengthen the whole
        // wait.
        deadline.start(static_cast<int>(left));
        loop.exec();
    }
    loop_ = outer;
    deadline_ = outerDeadline;
    for (const auto &c : links) QObject::disconnect(c);
    if (abandoned_) {
        // Stays set until the next call: the abandoned one is not sent again.
        Reset();
        throw DbError(QStringLiteral("Waiting for the database server %1 was abandoned").arg(target_),
                      sent_ ? DbFault::Uncertain : DbFault::NotSent);
    }
    return ok;
}

// Runs four steps in order: TCP connection, TLS, log-in, clearing the marks of the last loss. It
// expects busy_ to be set by the caller. Failures it reports itself leave no socket behind and
// carry NotSent, because the caller's own request has not gone out yet.
void RemoteSession::Connect() {
    Reset();
    const QString host = settings_.Target();
    target_ = QStringLiteral("%1:%2").arg(host).arg(settings_.port);
    if (host.isEmpty()) throw DbError(QStringLiteral("No database server address given"), DbFault::NotSent);
    if (!QSslSocket::supportsSsl())
        throw DbError(QStringLiteral("TLS is not available: %1").arg(QSslSocket::sslLibraryVersionString()),
                      DbFault::NotSent);

    // Captured by value in the slot below, which runs later, during the handshake, when the socket
    // asks for identity and key.
    const QByteArray key = wire::PreSharedKey(settings_.encryptionPassword);
    sock_ = std::make_unique<QSslSocket>();
    frames_ = std::make_unique<wire::FrameReader>(wire::kMaxReplyFrame);
    sock_->setSslConfiguration(wire::TlsConfiguration());
    QObject::connect(sock_.get(), &QSslSocket::preSharedKeyAuthenticationRequired,
                     [key](QSslPreSharedKeyAuthenticator *auth) {
                         auth->setIdentity(wire::PskIdentity());
                         auth->setPreSharedKey(key);
                     });
    // Must be false before the first Wait: an abandoned connection attempt is then reported as
    // NotSent and not as Uncertain.
    sent_ = false;
    QSslSocket *s = sock_.get();
    sock_->connectToHost(host, settings_.port);
    if (!Wait([s] { return s->state() == QAbstractSocket::ConnectedState; },
              [s](int ms) { return s->waitForConnected(ms); }, options_.connectTimeoutMs)) {
        // UnknownSocketError is the value of a socket that has met no error, so the message then
        // names the time limit: 5000 ms reads "5.0 seconds".
        const QString err = sock_ && sock_->error() != QAbstractSocket::UnknownSocketError
                                ? sock_->errorString()
                                : QStringLiteral("no answer within %1 seconds").arg(options_.connectTimeoutMs / 1000.0, 0, 'f', 1);
        Reset();
        throw DbError(QStringLiteral("Database server %1 not reachable: %2").arg(target_, err), DbFault::NotSent);
    }
    sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // one request, one reply
    sock_->startClientEncryption();
    if (!Wait([s] { return s->isEncrypted(); }, [s](int ms) { return s->waitForEncrypted(ms); },
              options_.handshakeTimeoutMs)) {
        const QString err = sock_->errorString();
        Reset();
        throw DbError(
            QStringLiteral("Encrypted connection to the database server %1 failed (wrong encryption password?): %2")
                .arg(target_, err),
            DbFault::NotSent);
    }

    wire::Writer hello(static_cast<quint8>(wire::Op::Hello));
    hello.U32(wire::kMagic)
        .U16(wire::kVersion)
        .Text(settings_.user)
        .Text(settings_.password)
        .Text(settings_.database)
        .Text(name_)
        .Text(options_.program);
    try {
        // The log-in checks a password hash: it gets the time of the handshake.
        wire::Reader r(CallOnce(hello, qMax(options_.handshakeTimeoutMs, options_.replyTimeoutMs)));
        serverName_ = r.Text();
        serverDescription_ = r.Text();
    } catch (const DbError &e) {
        Reset();
        // CallOnce sets sent_ for the log-in as well, so a break here may arrive as Uncertain. For
        // the request that waits behind the log-in nothing was sent, hence the change to NotSent;
        // message, statement and code are kept.
        throw DbError(e.message(), e.statement(), DbFault::NotSent, e.code());
    } catch (...) {
        Reset();
        throw;
    }
    sent_ = false;
    lostInTransaction_ = false;
    // A call may have reconnected while a probe was planned or under way; both are dropped. With
    // the delay at 0 the next loss starts again from the shortest pause.
    probeTimer_.reset();
    probe_.reset();
    probeDelayMs_ = 0;
}

// An opened session whose connection is gone passes, because Call will reconnect. Only one that is
// neither opened nor connected is refused.
void RemoteSession::CheckOpen() const {
    if (!opened_ && !IsOpen()) throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_), DbFault::NotSent);
}

// Reset leaves sent_ as it was, so it can still choose the fault afterwards. `why` often comes
// from the socket's errorString(), which returns a copy and so outlives the socket.
void RemoteSession::Lost(const QString &why) {
    Reset();
    throw DbError(QStringLiteral("Connection to the database server %1 lost: %2").arg(target_, why),
                  sent_ ? DbFault::Uncertain : DbFault::NotSent);
}

// The handler hears of a loss once, however many attempts fail after it, because connected_ is
// cleared before it is told. Callers still hold busy_, so a request made from the handler throws
// Busy.
void RemoteSession::ConnectionLost(const QString &reason) {
    if (connected_) {
        connected_ = false;
        if (onConnection_) onConnection_(false, reason);
    }
    ScheduleProbe();
}

// An existing connection is reported before busy_ is looked at. A failed attempt goes through
// ConnectionLost and so plans the next probe itself.
bool RemoteSession::Reconnect() {
    if (!opened_) return false;
    if (IsOpen()) return true;
    if (busy_) return false;
    busy_ = true;
    abandoned_ = false;
    std::unique_ptr<WaitNotice> none;
    std::unique_ptr<QTimer> noTimer;
    CallScope scope{busy_, none, noTimer, Gate()};
    try {
        Connect();
    } catch (const DbError &e) {
        ConnectionLost(e.message());
        return false;
    }
    if (!connected_) {
        connected_ = true;
        if (onConnection_) onConnection_(true, QString());
    }
    return true;
}

// Used inside a call that already holds busy_, unlike Reconnect, and throws where Reconnect
// returns false. With options_.reconnect off, a lost connection stays lost for calls.
void RemoteSession::EnsureConnected() {
    if (IsOpen()) return;
    if (!opened_) throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_), DbFault::NotSent);
    if (!options_.reconnect) {
        throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_), DbFault::NotSent);
    }
    try {
        Connect();
    } catch (const DbError &e) {
        ConnectionLost(e.message());
        throw;
    }
    if (!connected_) {
        connected_ = true;
        if (onConnection_) onConnection_(true, QString());
    }
}

void RemoteSession::ScheduleProbe() {
    // Only a session whose waits keep the thread's events going opens again in the
    // background; a blocking one opens again at its next call.
    if (!opened_ || !options_.reconnect || !responsive_ || !QCoreApplication::instance()) return;
    // A failed attempt can ask for a probe twice, through ConnectionLost and again in ProbeDone.
    // The second request ends here, so the pause doubles once per attempt.
    if (probeTimer_ && probeTimer_->isActive()) return;
    if (probe_) return;
    // With the defaults the pauses are 250, 500, 1000, 2000 and 4000 ms, then 4000 each time.
    probeDelayMs_ = probeDelayMs_ <= 0 ? options_.reconnectMinDelayMs
                                       : qMin(probeDelayMs_ * 2, options_.reconnectMaxDelayMs);
    if (!probeTimer_) {
        probeTimer_ = std::make_unique<QTimer>();
        probeTimer_->setSingleShot(true);
        QObject::connect(probeTimer_.get(), &QTimer::timeout, [this] { Probe(); });
    }
    probeTimer_->start(probeDelayMs_);
}

void RemoteSession::Probe() {
    if (!opened_ || IsOpen()) return;
    // A call in progress may reconnect by itself, so the probe only steps back and tries after a
    // longer pause.
    if (busy_) return ScheduleProbe();
    // A plain connection attempt first: the log-in follows only when the server answers.
    probe_ = std::make_unique<QTcpSocket>();
    QTcpSocket *p = probe_.get();
    QObject::connect(p, &QTcpSocket::connected, p, [this] { ProbeDone(true); });
    QObject::connect(p, &QTcpSocket::errorOccurred, p, [this] { ProbeDone(false); });
    // Child of the probe socket, so it is deleted with it. Whichever comes first, connection,
    // error or this limit, ends the probe.
    auto *limit = new QTimer(p);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, p, [this] { ProbeDone(false); });
    limit->start(options_.connectTimeoutMs);
    p->connectToHost(settings_.Target(), settings_.port);
}

void RemoteSession::ProbeDone(bool reachable) {
    // probe_ is emptied below, so a second signal of the same attempt does nothing.
    if (!probe_) return;
    // Called from the probe's own signal: it goes once control is back in the event loop.
    probe_->disconnect();
    for (QTimer *t : probe_->findChildren<QTimer *>()) t->stop();
    probe_->abort();
    probe_.release()->deleteLater();
    if (!opened_ || IsOpen()) return;
    // An answering server is not enough: Reconnect still has to pass TLS and the log-in, and a
    // failure there leads to another probe.
    if (!reachable || busy_ || !Reconnect()) ScheduleProbe();
}

// Order matters here: refuse when busy or too large, take the session, refuse in a lost
// transaction, look for a closed connection, reconnect, send, and at most once send again. A busy
// or oversized refusal leaves the state of the session untouched.
QByteArray RemoteSession::Call(const wire::Writer &request, Resend resend, int timeoutMs) {
    if (busy_)
        throw DbError(QStringLiteral("Database '%1' is busy with an earlier request; try again").arg(name_),
                      DbFault::Busy);
    if (request.Payload().size() > wire::kMaxRequestFrame)
        throw DbError(QStringLiteral("Request of %1 bytes is too large for the database server").arg(request.Payload().size()));
    busy_ = true;
    abandoned_ = false;
    std::unique_ptr<WaitNotice> notice;
    std::unique_ptr<QTimer> noticeTimer;
    CallScope scope{busy_, notice, noticeTimer, Gate()};
    noticeTimer_ = nullptr;
    if (responsive_ && notice_ && QCoreApplication::instance()) {
        // The factory may return null; the wait then goes on without a notice.
        notice = notice_();
        if (notice) {
            noticeTimer = std::make_unique<QTimer>();
            noticeTimer->setSingleShot(true);
            WaitNotice *n = notice.get();
            QObject::connect(noticeTimer.get(), &QTimer::timeout, [this, n] {
                n->Show(settings_.Target(), [this] {
                    // The notice may keep the abandon function beyond the call; pressed late, it
                    // must not mark a later state as abandoned.
                    if (!busy_) return;
                    abandoned_ = true;
                    if (loop_) loop_->quit();
                });
            });
            noticeTimer->start(noticeDelayMs_);
            noticeTimer_ = noticeTimer.get();
        }
    }
    const auto lostTransaction = [this] {
        return DbError(QStringLiteral("The connection to the database server %1 was lost during a transaction: "
                                      "nothing of the transaction was stored")
                           .arg(target_),
                       DbFault::TransactionLost);
    };
    // Checked ahead of EnsureConnected, so a refused call neither reconnects nor runs its
    // statement outside the transaction it belonged to.
    if (lostInTransaction_) throw lostTransaction();
    // A connection that the server closed since the last call (a restart) is found before
    // sending, so that the request goes on a new one as never sent.
    if (sock_ && sock_->state() == QAbstractSocket::ConnectedState && sock_->bytesAvailable() == 0)
        sock_->waitForReadyRead(0);
    if (sock_ && sock_->bytesAvailable() > 0) {
        // Nothing is due before a request: what came is the end of an old exchange.
        Reset();
    }
    const bool hadConnection = sock_ != nullptr;
    const bool wasConnected = IsOpen();
    // Copied now because Lost resets inTransaction_ before the catch block below can look at it.
    const bool inTransaction = inTransaction_;
    if (!wasConnected && inTransaction) {
        // Set before Reset clears inTransaction_, so InTransaction() keeps returning true and the
        // caller knows that a rollback is due.
        lostInTransaction_ = true;
        Reset();
        throw lostTransaction();
    }
    try {
        EnsureConnected();
    } catch (const DbError &e) {
        if (!hadConnection || wasConnected) throw;
        throw DbError(QStringLiteral("Connection to the database server %1 lost; %2").arg(target_, e.message()),
                      DbFault::NotSent);
    }
    try {
        return CallOnce(request, timeoutMs);
    } catch (const DbError &e) {
        if (!e.ConnectionFault()) throw;
        ConnectionLost(e.message());
        if (inTransaction) {
            lostInTransaction_ = true;
            throw lostTransaction();
        }
        // An UPDATE through Execute carries Never: broken before sending it is NotSent and goes
        // again, broken afterwards it is Uncertain and the fault reaches the caller. A SELECT
        // carries Read and is repeated in both cases. Inside a transaction this point is not
        // reached, since a new connection would not have the transaction.
        const bool again = e.fault() == DbFault::NotSent || resend == Resend::Always || resend == Resend::Read;
        if (!again || !options_.reconnect || abandoned_) throw;
        try {
            EnsureConnected();
        } catch (const DbError &reopen) {
            // The first sending may have arrived: a write stays uncertain.
            throw DbError(e.message() + QStringLiteral("; ") + reopen.message(), e.statement(),
                          resend == Resend::Always ? e.fault() : DbFault::NotSent);
        }
        return CallOnce(request, timeoutMs);
    }
}

// The time limit applies separately to writing the request and to each silence while waiting for
// the reply; 0 or less selects the reply timeout of the options.
QByteArray RemoteSession::CallOnce(const wire::Writer &request, int timeoutMs) {
    if (timeoutMs <= 0) timeoutMs = options_.replyTimeoutMs;
    if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState)
        throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_), DbFault::NotSent);
    // Set before write(), because from then on part of the request may reach the server even if
    // the rest does not.
    sent_ = true;
    sock_->write(request.Frame());
    QSslSocket *s = sock_.get();
    // A closed connection also counts as ready, which ends the wait early; the state check that
    // follows turns it into a loss with the socket's own error.
    if (!Wait([s] { return s->bytesToWrite() == 0 || s->state() != QAbstractSocket::ConnectedState; },
              [s](int ms) { return s->waitForBytesWritten(ms); }, timeoutMs))
        Lost(QStringLiteral("request not sent within %1 seconds").arg(timeoutMs / 1000.0, 0, 'f', 1));
    if (sock_->state() != QAbstractSocket::ConnectedState) Lost(sock_->errorString());
    const QByteArray payload = WaitReply(timeoutMs);
    sent_ = false;
    wire::Reader r(payload);
    const auto kind = static_cast<wire::Reply>(r.U8());
    // Taken from the server with each final reply, errors included, so the session follows the
    // server's view and does not count Begin and Commit itself.
    inTransaction_ = r.U8() != 0;
    lastInsertId_ = r.I64();
    if (kind == wire::Reply::Error) {
        QString message, statement;
        int code = 0;
        r.Error(message, statement, code);
        if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
        throw DbError(message, statement, DbFault::Statement, code);
    }
    if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
    // Skips the 10 header bytes just read (1 + 1 + 8), leaving callers the body alone.
    // kReplyHeader has to change together with the three reads above.
    return payload.mid(kReplyHeader);
}

// Returns the first Ok or Error payload with its header still in place. The timeout measures
// silence and not the whole duration: a statement may run for minutes as long as keep-alives or
// progress reports restart the clock in time.
QByteArray RemoteSession::WaitReply(int timeoutMs) {
    QElapsedTimer silence;
    silence.start();
    QSslSocket *s = sock_.get();
    for (;;) {
        QByteArray payload;
        while (frames_->Next(payload)) {
            wire::Reader r(payload);
            const auto kind = static_cast<wire::Reply>(r.U8());
            if (!r.Ok()) Lost(QStringLiteral("empty reply"));
            switch (kind) {
            // `continue` inside the switch goes on with the frame loop, so several frames that
            // arrived together are handled before the socket is read again.
            case wire::Reply::KeepAlive: silence.restart(); continue;
            case wire::Reply::Progress: {
                const int percent = r.I32();
                silence.restart();
                ReportProgress(percent);
                continue;
            }
            case wire::Reply::Ok:
            case wire::Reply::Error: return payload;
            }
            Lost(QStringLiteral("unknown reply %1").arg(int(kind)));
        }
        if (frames_->Failed()) Lost(QStringLiteral("reply longer than %1 bytes").arg(frames_->Limit()));
        // A reply that arrived together with the closing is read before the loss counts.
        if (sock_->state() != QAbstractSocket::ConnectedState && sock_->bytesAvailable() == 0) Lost(sock_->errorString());
        const qint64 left = timeoutMs - silence.elapsed();
        if (left <= 0) Lost(QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0, 0, 'f', 1));
        // The result is ignored on purpose: the next round checks frames, connection and silence
        // again. Slices are at most 1000 ms; after 29600 ms of a 30000 ms limit only 400 are
        // waited.
        Wait([s] { return s->bytesAvailable() > 0 || s->state() != QAbstractSocket::ConnectedState; },
             [s](int ms) { return s->waitForReadyRead(ms); }, static_cast<int>(qMin<qint64>(left, 1000)));
        frames_->Feed(sock_->readAll());
    }
}

// Only a statement recognised as a read may be repeated after an uncertain loss. Bytes left over
// after the rows count as a malformed reply, just as missing ones do.
Result RemoteSession::Execute(const QString &sql, const Params &params) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::Execute));
    w.Text(sql).ParamList(params);
    wire::Reader r(Call(w, IsReadStatement(sql) ? Resend::Read : Resend::Never));
    Result res = r.ResultRows();
    if (!r.Ok() || !r.AtEnd()) Lost(QStringLiteral("malformed rows"));
    return res;
}

// Asks nothing of the server: it returns the number that came with the latest final reply, which
// each further reply, a log-in's too, overwrites.
int64_t RemoteSession::LastInsertId() {
    CheckOpen();
    return lastInsertId_;
}

// Same request as Execute, but repeated even when the first sending may have arrived. The caller
// vouches that running it twice does no harm.
Result RemoteSession::ExecuteIdempotent(const QString &sql, const Params &params) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::Execute));
    w.Text(sql).ParamList(params);
    wire::Reader r(Call(w, Resend::Always));
    Result res = r.ResultRows();
    if (!r.Ok() || !r.AtEnd()) Lost(QStringLiteral("malformed rows"));
    return res;
}

void RemoteSession::Begin() {
    CheckOpen();
    // A transaction begun on a connection that broke went with it: beginning again is safe.
    Call(wire::Writer(quint8(wire::Op::Begin)), Resend::Always);
}

void RemoteSession::Commit() {
    CheckOpen();
    // Not repeated after an uncertain loss: a new connection knows nothing of the transaction to
    // be committed.
    Call(wire::Writer(quint8(wire::Op::Commit)), Resend::Never);
}

void RemoteSession::Rollback() {
    CheckOpen();
    // Call would make this check too, but the branch below returns without it and would change the
    // marks in the middle of another call.
    if (busy_) throw DbError(QStringLiteral("Database '%1' is busy with an earlier request").arg(name_), DbFault::Busy);
    // The server rolls back the transaction of a connection that broke.
    if (lostInTransaction_ || !IsOpen()) {
        lostInTransaction_ = false;
        inTransaction_ = false;
        return;
    }
    try {
        Call(wire::Writer(quint8(wire::Op::Rollback)), Resend::Never);
    } catch (const DbError &e) {
        // A broken connection counts as a completed rollback; other faults, such as a refusal by
        // the server, reach the caller.
        if (!e.ConnectionFault()) throw;
        lostInTransaction_ = false;
        inTransaction_ = false;
    }
}

void RemoteSession::ExecuteList(const QStringList &statements, const Params &params) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::ExecuteList));
    w.TextList(statements).ParamList(params);
    // The list is not examined for reads, so it is never repeated once it may have arrived. An Ok
    // reply's body is ignored; an error reply throws from Call.
    Call(w, Resend::Never);
}

TableStamp RemoteSession::ReadStamp(const QString &table) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::ReadStamp));
    w.Text(table);
    // The body is two 32-bit numbers, major before minor.
    wire::Reader r(Call(w, Resend::Read));
    TableStamp st;
    st.major = r.I32();
    st.minor = r.I32();
    if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
    return st;
}

void RemoteSession::WriteStamp(const QString &table, int major, int minor) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::WriteStamp));
    w.Text(table).I32(major).I32(minor);
    // Writing the same two numbers again leaves the same stamp, so a repeat is harmless.
    Call(w, Resend::Always);
}

void RemoteSession::DeleteStamp(const QString &table) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::DeleteStamp));
    w.Text(table);
    Call(w, Resend::Always);
}

ServedBackups RemoteSession::ListBackups() {
    CheckOpen();
    wire::Reader r(Call(wire::Writer(quint8(wire::Op::BackupList)), Resend::Read));
    ServedBackups out;
    out.folder = r.Text();
    out.identity = r.Text();
    const quint32 n = r.U32();
    // The count comes from the reply, so the loop also stops when the reader runs out. If 3
    // backups are announced but the data ends in the second, the loop ends there and the check
    // below throws instead of returning a partial list.
    for (quint32 i = 0; i < n && r.Ok(); ++i) {
        ServedBackup b;
        b.name = r.Text();
        b.description = r.Text();
        b.created = r.F64();
        b.tables = r.TextList();
        out.backups.append(b);
    }
    if (!r.Ok() || !r.AtEnd()) Lost(QStringLiteral("malformed reply"));
    return out;
}

void RemoteSession::MakeBackup(const QString &name, const QString &description, const QStringList &tables) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::BackupMake));
    w.Text(name).Text(description).TextList(tables);
    // written again under the same name when the answer was lost
    Call(w, Resend::Always);
}

void RemoteSession::RestoreBackup(const QString &name, const QStringList &tables) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::BackupRestore));
    w.Text(name).TextList(tables);
    // A restore whose outcome is unknown is not started a second time; the caller gets the fault
    // and decides.
    Call(w, Resend::Never);
}

bool RemoteSession::DeleteBackup(const QString &name) {
    CheckOpen();
    wire::Writer w(static_cast<quint8>(wire::Op::BackupDelete));
    w.Text(name);
    // A repeat after a lost answer is allowed, as deleting the same name again removes nothing
    // further.
    wire::Reader r(Call(w, Resend::Always));
    const bool removed = r.U8() != 0;
    if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
    return removed;
}

}  // namespace corvane::db
