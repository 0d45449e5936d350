#pragma once
// Session on the database server of the meeting (TCP port 12005): every operation of the
// session interface is one request and one reply over TLS. The session stays in the
// thread that opened it; each call blocks until the server answers. A lost server, or one
// that stays silent too long, ends the session with a DbError; there is no reconnection.
#include "platform/db/Session.h"

#include <QByteArray>
#include <memory>

class QSslSocket;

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
};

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
    bool IsOpen() const override;
    Result Execute(const QString &sql, const Params &params = {}) override;
    int64_t LastInsertId() override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }
    void ExecuteList(const QStringList &statements, const Params &params = {}) override;
    TableStamp ReadStamp(const QString &table) override;
    void WriteStamp(const QString &table, int major, int minor) override;
    void DeleteStamp(const QString &table) override;

    // Name and description the server gave at the log-in.
    QString ServerName() const { return serverName_; }
    QString ServerDescription() const { return serverDescription_; }

private:
    void CheckOpen() const;
    // Sends a request and returns the final reply's payload after its header (kind,
    // transaction state, last insert id). An error reply throws DbError.
    QByteArray Call(const wire::Writer &request, int timeoutMs = 0);  // 0: the reply timeout
    QByteArray WaitReply(int timeoutMs);
    [[noreturn]] void Lost(const QString &why);
    void Reset();

    QString name_;
    QString target_;  // host or address with port, for messages
    ClientOptions options_;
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
