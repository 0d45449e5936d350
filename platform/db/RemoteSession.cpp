#include "platform/db/RemoteSession.h"

#include "platform/Registry.h"

namespace corvane::db {

RemoteSettings RemoteSettingsFromRegistry() {
    const RegKey common = RegKey::Common();
    RemoteSettings s;
    s.user = common.ReadString(QStringLiteral("dbUser"), QStringLiteral("usr_corvane"));
    s.password = common.ReadString(QStringLiteral("dbPassword"), QStringLiteral("c"));
    s.encryptionPassword = common.ReadString(QStringLiteral("dbEncryption"), QStringLiteral("plumarisket"));
    return s;
}

// The client of the database server is not built yet: every connection fails.
std::unique_ptr<Session> ConnectRemote(const RemoteSettings &settings, const QString &name) {
    Q_UNUSED(name);
    throw DbError(QStringLiteral("Database server %1:%2 not reachable").arg(settings.Target()).arg(settings.port));
}

}  // namespace corvane::db
