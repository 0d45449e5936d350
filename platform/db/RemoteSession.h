#pragma once
// Session on the database server of the meeting (TCP port 12005).
#include "platform/db/Session.h"

#include <memory>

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

// Credentials of the database server, read from the common settings with the
// installation's defaults; every program uses the same ones.
RemoteSettings RemoteSettingsFromRegistry();

// Opens a session on the server. Throws DbError when the server cannot be reached or
// refuses the user.
std::unique_ptr<Session> ConnectRemote(const RemoteSettings &settings, const QString &name = QStringLiteral("Corvane"));

}  // namespace corvane::db
