#pragma once
// Database server: serves the databases of a server configuration ("dbsrvr") over TCP
// with TLS 1.2 and a pre-shared key derived from the encryption password. Every remote
// session gets its own thread and its own SQLite connection on the served file, with its
// own "Memory" database; what a session may do is checked against the user's rights.
#include "platform/db/ServerConfig.h"

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

namespace corvane::db {

struct ServerOptions {
    QString configFile;                          // the "dbsrvr" file
    QHostAddress address = QHostAddress::Any;    // where to listen
    quint16 port = 12005;                        // 0: any free port
    QString encryptionPassword;
    QString serverName = QStringLiteral("CorvaneDBServer");
    QString description = QStringLiteral("Corvane Database Server");
    int loginTimeoutMs = 10000;    // from the connection to a completed log-in
    int maxPendingLogins = 32;     // connections not yet logged in
    int busyTimeoutMs = 5000;      // of each session's SQLite connection
    int keepAliveMs = 2000;        // keep-alive interval while a statement runs
};

class DbServer {
public:
    explicit DbServer(ServerOptions options);
    ~DbServer();  // Stop()
    DbServer(const DbServer &) = delete;
    DbServer &operator=(const DbServer &) = delete;

    // Reads the configuration and starts listening. Throws DbError (configuration not
    // readable, port taken).
    void Start();
    // Closes the listener and every session (a running statement is interrupted) and
    // waits for their threads.
    void Stop();
    bool IsActive() const;
    // The port listened on (the chosen one when the options gave 0).
    quint16 Port() const;

    // Open (logged-in) remote sessions.
    int SessionCount() const;

    // Receives one line per server event (start, sessions opened and closed, refusals);
    // no password ever appears in them. Called from the server's threads.
    void SetLog(std::function<void(const QString &line)> log);

    const ServerOptions &Options() const { return options_; }

    struct Core;

private:
    ServerOptions options_;
    std::shared_ptr<Core> core_;
    class ListenThread;
    std::unique_ptr<ListenThread> listener_;
};

// The timing program's serving of the meeting: the configuration file `dataDir` +
// "dbsrvr" gets the database "Corvane5" on `dataDir` and the remote user when they are
// missing, then the server listens on port 12005 of every interface. User, password,
// encryption password and server name come from the common settings. Throws DbError.
std::unique_ptr<DbServer> StartMeetingServer(const QString &dataDir);
// Its options (configuration file, encryption password, server name from the settings).
ServerOptions MeetingServerOptions(const QString &dataDir);

}  // namespace corvane::db
