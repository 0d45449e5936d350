#include "platform/db/RemoteSession.h"

#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/db/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

std::unique_ptr<Session> ConnectRemote(const RemoteSettings &settings, const QString &name) {
    auto session = std::make_unique<RemoteSession>(name);
    ClientOptions options;
    options.program = QCoreApplication::applicationName();
    session->Open(settings, options);
    return session;
}

namespace {
constexpr int kReplyHeader = 1 + 1 + 8;  // kind, transaction state, last insert id
}

RemoteSession::RemoteSession(QString name) : name_(std::move(name)) {}

RemoteSession::~RemoteSession() { Close(); }

bool RemoteSession::IsOpen() const { return sock_ && sock_->state() == QAbstractSocket::ConnectedState; }

void RemoteSession::Reset() {
    if (sock_) {
        sock_->abort();
        sock_.reset();
    }
    frames_.reset();
    inTransaction_ = false;
}

void RemoteSession::Close() {
    if (!sock_) return;
    if (sock_->state() == QAbstractSocket::ConnectedState) {
        sock_->disconnectFromHost();
        if (sock_->state() != QAbstractSocket::UnconnectedState) sock_->waitForDisconnected(1000);
    }
    Reset();
}

void RemoteSession::Open(const RemoteSettings &settings, const ClientOptions &options) {
    Close();
    options_ = options;
    const QString host = settings.Target();
    target_ = QStringLiteral("%1:%2").arg(host).arg(settings.port);
    if (host.isEmpty()) throw DbError(QStringLiteral("No database server address given"));
    if (!QSslSocket::supportsSsl())
        throw DbError(QStringLiteral("TLS is not available: %1").arg(QSslSocket::sslLibraryVersionString()));

    const QByteArray key = wire::PreSharedKey(settings.encryptionPassword);
    sock_ = std::make_unique<QSslSocket>();
    frames_ = std::make_unique<wire::FrameReader>(wire::kMaxReplyFrame);
    sock_->setSslConfiguration(wire::TlsConfiguration());
    QObject::connect(sock_.get(), &QSslSocket::preSharedKeyAuthenticationRequired,
                     [key](QSslPreSharedKeyAuthenticator *auth) {
                         auth->setIdentity(wire::PskIdentity());
                         auth->setPreSharedKey(key);
                     });
    sock_->connectToHost(host, settings.port);
    if (!sock_->waitForConnected(options_.connectTimeoutMs)) {
        const QString err = sock_->errorString();
        Reset();
        throw DbError(QStringLiteral("Database server %1 not reachable: %2").arg(target_, err));
    }
    sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // one request, one reply
    sock_->startClientEncryption();
    if (!sock_->waitForEncrypted(options_.handshakeTimeoutMs)) {
        const QString err = sock_->errorString();
        Reset();
        throw DbError(
            QStringLiteral("Encrypted connection to the database server %1 failed (wrong encryption password?): %2")
                .arg(target_, err));
    }

    wire::Writer hello(quint8(wire::Op::Hello));
    hello.U32(wire::kMagic)
        .U16(wire::kVersion)
        .Text(settings.user)
        .Text(settings.password)
        .Text(settings.database)
        .Text(name_)
        .Text(options_.program);
    try {
        // The log-in checks a password hash: it gets the time of the handshake.
        wire::Reader r(Call(hello, qMax(options_.handshakeTimeoutMs, options_.replyTimeoutMs)));
        serverName_ = r.Text();
        serverDescription_ = r.Text();
    } catch (...) {
        Reset();
        throw;
    }
}

void RemoteSession::CheckOpen() const {
    if (!IsOpen()) throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_));
}

void RemoteSession::Lost(const QString &why) {
    Reset();
    throw DbError(QStringLiteral("Connection to the database server %1 lost: %2").arg(target_, why));
}

QByteArray RemoteSession::WaitReply(int timeoutMs) {
    QElapsedTimer silence;
    silence.start();
    bool dead = false;
    QString deadReason;
    for (;;) {
        QByteArray payload;
        while (frames_->Next(payload)) {
            wire::Reader r(payload);
            const auto kind = static_cast<wire::Reply>(r.U8());
            if (!r.Ok()) Lost(QStringLiteral("empty reply"));
            switch (kind) {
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
        if (dead) Lost(deadReason);
        if (sock_->state() != QAbstractSocket::ConnectedState) Lost(sock_->errorString());
        const qint64 left = timeoutMs - silence.elapsed();
        if (left <= 0) Lost(QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0, 0, 'f', 1));
        if (!sock_->waitForReadyRead(static_cast<int>(qMin<qint64>(left, 1000))) &&
            (sock_->state() != QAbstractSocket::ConnectedState || sock_->error() != QAbstractSocket::SocketTimeoutError))
        {
            dead = true;
            deadReason = sock_->errorString();
        }
        frames_->Feed(sock_->readAll());
    }
}

QByteArray RemoteSession::Call(const wire::Writer &request, int timeoutMs) {
    if (timeoutMs <= 0) timeoutMs = options_.replyTimeoutMs;
    if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState)
        throw DbError(QStringLiteral("Database '%1' is not connected").arg(name_));
    if (request.Payload().size() > wire::kMaxRequestFrame)
        throw DbError(QStringLiteral("Request of %1 bytes is too large for the database server").arg(request.Payload().size()));
    sock_->write(request.Frame());
    QElapsedTimer sending;
    sending.start();
    while (sock_->bytesToWrite() > 0) {
        const qint64 left = timeoutMs - sending.elapsed();
        if (left <= 0) Lost(QStringLiteral("request not sent within %1 seconds").arg(timeoutMs / 1000.0, 0, 'f', 1));
        if (!sock_->waitForBytesWritten(static_cast<int>(qMin<qint64>(left, 1000))) &&
            sock_->state() != QAbstractSocket::ConnectedState)
            Lost(sock_->errorString());
    }
    const QByteArray payload = WaitReply(timeoutMs);
    wire::Reader r(payload);
    const auto kind = static_cast<wire::Reply>(r.U8());
    inTransaction_ = r.U8() != 0;
    lastInsertId_ = r.I64();
    if (kind == wire::Reply::Error) {
        const QString message = r.Text();
        const QString statement = r.Text();
        if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
        throw DbError(message, statement);
    }
    if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
    return payload.mid(kReplyHeader);
}

Result RemoteSession::Execute(const QString &sql, const Params &params) {
    CheckOpen();
    wire::Writer w(quint8(wire::Op::Execute));
    w.Text(sql).ParamList(params);
    wire::Reader r(Call(w));
    Result res = r.ResultRows();
    if (!r.Ok() || !r.AtEnd()) Lost(QStringLiteral("malformed rows"));
    return res;
}

int64_t RemoteSession::LastInsertId() {
    CheckOpen();
    return lastInsertId_;
}

void RemoteSession::Begin() {
    CheckOpen();
    Call(wire::Writer(quint8(wire::Op::Begin)));
}

void RemoteSession::Commit() {
    CheckOpen();
    Call(wire::Writer(quint8(wire::Op::Commit)));
}

void RemoteSession::Rollback() {
    CheckOpen();
    Call(wire::Writer(quint8(wire::Op::Rollback)));
}

void RemoteSession::ExecuteList(const QStringList &statements, const Params &params) {
    CheckOpen();
    wire::Writer w(quint8(wire::Op::ExecuteList));
    w.TextList(statements).ParamList(params);
    Call(w);
}

TableStamp RemoteSession::ReadStamp(const QString &table) {
    CheckOpen();
    wire::Writer w(quint8(wire::Op::ReadStamp));
    w.Text(table);
    wire::Reader r(Call(w));
    TableStamp st;
    st.major = r.I32();
    st.minor = r.I32();
    if (!r.Ok()) Lost(QStringLiteral("malformed reply"));
    return st;
}

void RemoteSession::WriteStamp(const QString &table, int major, int minor) {
    CheckOpen();
    wire::Writer w(quint8(wire::Op::WriteStamp));
    w.Text(table).I32(major).I32(minor);
    Call(w);
}

void RemoteSession::DeleteStamp(const QString &table) {
    CheckOpen();
    wire::Writer w(quint8(wire::Op::DeleteStamp));
    w.Text(table);
    Call(w);
}

}  // namespace corvane::db
