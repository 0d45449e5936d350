#pragma once
// Configuration of the database server: the databases it serves and its users with
// salted password hashes, session limits and rights per database. Kept in one JSON
// file ("dbsrvr"), readable only by its owner.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace corvane::db {

// Rights of a user on a database.
enum Right : unsigned {
    RightRead = 1u << 0,    // SELECT
    RightInsert = 1u << 1,
    RightUpdate = 1u << 2,
    RightDelete = 1u << 3,
    RightCreate = 1u << 4,  // CREATE TABLE, INDEX, VIEW, TRIGGER
    RightAlter = 1u << 5,   // ALTER, DROP and REINDEX of tables and indexes
};
using Rights = unsigned;
constexpr Rights kAllRights = RightRead | RightInsert | RightUpdate | RightDelete | RightCreate | RightAlter;
QStringList RightNames(Rights rights);
// Unknown names are an error (false).
bool ParseRights(const QStringList &names, Rights &out);

struct ServerDatabase {
    QString name;  // "Corvane5"
    QString path;  // directory of the database file
    QString description;
};

struct ServerUser {
    QString name;
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
    int maxConnections = 100;
    bool admin = false;             // server-manager rights (no remote administration is offered)
    QMap<QString, Rights> rights;   // by database name, lower case
};

class ServerConfig {
public:
    // Reads the file; a missing file gives an empty configuration. Throws DbError when the
    // file cannot be read or is malformed.
    static ServerConfig Load(const QString &fileName);
    // Writes the file atomically, mode 0600. Throws DbError.
    void Save(const QString &fileName) const;

    // Database and user names compare without regard to case.
    const ServerDatabase *FindDatabase(const QString &name) const;
    const ServerUser *FindUser(const QString &name) const;
    void AddDatabase(const QString &name, const QString &path, const QString &description = QString());
    // Adds a user with a new random salt; an existing user of that name is replaced.
    void AddUser(const QString &name, const QString &password, int maxConnections, bool admin);
    void GrantRights(const QString &user, const QString &database, Rights rights);

    // The user when the password is right, else nullptr.
    const ServerUser *Authenticate(const QString &user, const QString &password) const;
    Rights RightsOf(const QString &user, const QString &database) const;

    // File of a served database: its directory + name + ".db".
    static QString DatabaseFile(const ServerDatabase &db);

    const std::vector<ServerDatabase> &Databases() const { return databases_; }
    const std::vector<ServerUser> &Users() const { return users_; }

private:
    std::vector<ServerDatabase> databases_;
    std::vector<ServerUser> users_;
};

// The meeting's server set-up of the timing program: adds the database "Corvane5" on
// `dataDir` and the user `user` (100 sessions, no server-manager rights, every right on
// "Corvane5") when they are missing; existing entries are left as they are. Writes the
// file only when something was added. Throws DbError.
void EnsureMeetingConfig(const QString &fileName, const QString &dataDir, const QString &user, const QString &password);

}  // namespace corvane::db
