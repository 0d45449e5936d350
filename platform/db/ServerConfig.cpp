/*
 * Keeps the databases and users of a server in memory, loads and saves them as JSON, and answers
 * who may log in and with which rights. Load builds a configuration from the file or throws; Save
 * writes back the fields that Load reads. Passwords are kept only as a salted hash with its
 * iteration count, which Authenticate recomputes and compares. Names match without regard to case,
 * and rights are keyed by the lower-cased database name. EnsureMeetingConfig ties these together:
 * load, add what is missing, save if something changed.
 */
#include "platform/db/ServerConfig.h"

#include "platform/db/Session.h"
#include "platform/db/Wire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace corvane::db {

namespace {

// The position of a name is its bit number in Rights: "read" is 1, "insert" 2, "update" 4, up to
// "alter" at 32. Reordering the names would change what a stored name grants.
const char *const kRightNames[] = {"read", "insert", "update", "delete", "create", "alter"};

// Constant-time comparison of two hashes.
bool SameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered with OR instead of returning at the first mismatch, so the loop
    // runs over the full length wherever the bytes differ.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Always throws, so Load never hands out a half-read configuration and its callers need no return
// after it.
[[noreturn]] void Malformed(const QString &fileName, const QString &what) {
    throw DbError(QStringLiteral("Server configuration '%1' is not valid: %2").arg(fileName, what));
}

}  // namespace

// Tests one bit per known name: 5 (binary 101) gives "read" and "update". Bits beyond the table
// are dropped.
QStringList RightNames(Rights rights) {
    QStringList out;
    for (unsigned i = 0; i < std::size(kRightNames); ++i)
        if (rights & (1u << i)) out << QLatin1String(kRightNames[i]);
    return out;
}

// An empty list is valid and gives 0. On an unknown name the result is false, and `out` still
// holds the bits of the names before it, so callers must not use it then.
bool ParseRights(const QStringList &names, Rights &out) {
    out = 0;
    for (const QString &n : names) {
        bool found = false;
        for (unsigned i = 0; i < std::size(kRightNames); ++i)
            if (n.compare(QLatin1String(kRightNames[i]), Qt::CaseInsensitive) == 0) {
                out |= 1u << i;
                found = true;
            }
        if (!found) return false;
    }
    return true;
}

ServerConfig ServerConfig::Load(const QString &fileName) {
    ServerConfig cfg;
    QFile f(fileName);
    // A missing file is an empty configuration, not an error; EnsureMeetingConfig relies on this
    // for the first start. An existing file that cannot be read or parsed throws.
    if (!f.exists()) return cfg;
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot read server configuration '%1': %2").arg(fileName, f.errorString()));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError) Malformed(fileName, err.errorString());
    if (!doc.isObject()) Malformed(fileName, QStringLiteral("no object"));
    const QJsonObject root = doc.object();

    // A missing "databases" key yields an empty array and no entries. An element that is not an
    // object becomes an empty one and fails the name check below.
    for (const QJsonValue &v : root.value(QLatin1String("databases")).toArray()) {
        const QJsonObject o = v.toObject();
        ServerDatabase d;
        d.name = o.value(QLatin1String("name")).toString();
        d.path = o.value(QLatin1String("path")).toString();
        d.description = o.value(QLatin1String("description")).toString();
        if (d.name.isEmpty() || d.path.isEmpty()) Malformed(fileName, QStringLiteral("database without name or path"));
        cfg.databases_.push_back(d);
    }
    for (const QJsonValue &v : root.value(QLatin1String("users")).toArray()) {
        const QJsonObject o = v.toObject();
        ServerUser u;
        u.name = o.value(QLatin1String("name")).toString();
        u.salt = QByteArray::fromBase64(o.value(QLatin1String("salt")).toString().toLatin1());
        u.hash = QByteArray::fromBase64(o.value(QLatin1String("hash")).toString().toLatin1());
        u.iterations = o.value(QLatin1String("iterations")).toInt();
        u.maxConnections = o.value(QLatin1String("maxConnections")).toInt(100);
        u.admin = o.value(QLatin1String("admin")).toBool(false);
        // A missing "iterations" reads as 0 and is refused here, as is a hash that is not 32 bytes
        // after decoding.
        if (u.name.isEmpty() || u.salt.isEmpty() || u.hash.size() != 32 || u.iterations < 1)
            Malformed(fileName, QStringLiteral("user '%1' without a valid password hash").arg(u.name));
        const QJsonObject rights = o.value(QLatin1String("rights")).toObject();
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            QStringList names;
            for (const QJsonValue &r : it.value().toArray()) names << r.toString();
            Rights rs = 0;
            if (!ParseRights(names, rs)) Malformed(fileName, QStringLiteral("unknown right of user '%1'").arg(u.name));
            // Lower-cased because GrantRights and RightsOf look the key up that way; a key kept in
            // mixed case would never be found.
            u.rights.insert(it.key().toLower(), rs);
        }
        cfg.users_.push_back(u);
    }
    return cfg;
}

void ServerConfig::Save(const QString &fileName) const {
    QJsonArray dbs;
    for (const ServerDatabase &d : databases_)
        dbs.append(QJsonObject{{QStringLiteral("name"), d.name},
                               {QStringLiteral("path"), d.path},
                               {QStringLiteral("description"), d.description}});
    QJsonArray users;
    for (const ServerUser &u : users_) {
        QJsonObject rights;
        for (auto it = u.rights.begin(); it != u.rights.end(); ++it)
            rights.insert(it.key(), QJsonArray::fromStringList(RightNames(it.value())));
        users.append(QJsonObject{{QStringLiteral("name"), u.name},
                                 {QStringLiteral("salt"), QString::fromLatin1(u.salt.toBase64())},
                                 {QStringLiteral("hash"), QString::fromLatin1(u.hash.toBase64())},
                                 {QStringLiteral("iterations"), u.iterations},
                                 {QStringLiteral("maxConnections"), u.maxConnections},
                                 {QStringLiteral("admin"), u.admin},
                                 {QStringLiteral("rights"), rights}});
    }
    const QJsonObject root{{QStringLiteral("databases"), dbs}, {QStringLiteral("users"), users}};

    // QSaveFile does not create missing directories, so the folder has to exist before the open.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Cannot write server configuration '%1': %2").arg(fileName, f.errorString()));
    // Set before the write, so that the salts and hashes go into a file already limited to its
    // owner.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(root).toJson());
    // The target file is replaced only here; after a failed write, commit fails too and the
    // previous configuration stays in place.
    if (!f.commit())
        throw DbError(QStringLiteral("Cannot write server configuration '%1': %2").arg(fileName, f.errorString()));
}

const ServerDatabase *ServerConfig::FindDatabase(const QString &name) const {
    for (const ServerDatabase &d : databases_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// The pointer refers to the element inside users_, so it should not be kept across AddUser, which
// may overwrite that element. Null when no name matches.
const ServerUser *ServerConfig::FindUser(const QString &name) const {
    for (const ServerUser &u : users_)
        if (u.name.compare(name, Qt::CaseInsensitive) == 0) return &u;
    return nullptr;
}

// An existing entry keeps its spelling of the name and gets only the new path and description.
// That spelling matters, since DatabaseFile builds the file name from it.
void ServerConfig::AddDatabase(const QString &name, const QString &path, const QString &description) {
    for (ServerDatabase &d : databases_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            d.path = path;
            d.description = description;
            return;
        }
    databases_.push_back({name, path, description});
}

void ServerConfig::AddUser(const QString &name, const QString &password, int maxConnections, bool admin) {
    ServerUser u;
    u.name = name;
    u.salt.resize(16);
    QRandomGenerator::system()->generate(u.salt.begin(), u.salt.end());
    // The count is stored with the user and Authenticate uses the stored one, so changing the
    // constant leaves existing hashes usable.
    u.iterations = wire::kPasswordIterations;
    u.hash = wire::HashPassword(password, u.salt, u.iterations);
    u.maxConnections = maxConnections;
    u.admin = admin;
    for (ServerUser &old : users_)
        if (old.name.compare(name, Qt::CaseInsensitive) == 0) {
            // Carried over before the entry is overwritten; otherwise setting a new password would
            // drop the user's grants.
            u.rights = old.rights;
            old = u;
            return;
        }
    users_.push_back(u);
}

// Adds to the rights already held and never removes any: 1 granted 4 becomes 5. An unknown user is
// silently ignored, so AddUser must come first.
void ServerConfig::GrantRights(const QString &user, const QString &database, Rights rights) {
    for (ServerUser &u : users_)
        if (u.name.compare(user, Qt::CaseInsensitive) == 0) u.rights[database.toLower()] |= rights;
}

// Returns null both for an unknown user and for a wrong password, so the caller cannot tell them
// apart.
const ServerUser *ServerConfig::Authenticate(const QString &user, const QString &password) const {
    const ServerUser *u = FindUser(user);
    if (!u) {
        // Same work for an unknown user, so that the answer time tells nothing.
        wire::HashPassword(password, QByteArrayLiteral("unknown-user-salt"), wire::kPasswordIterations);
        return nullptr;
    }
    return SameBytes(wire::HashPassword(password, u->salt, u->iterations), u->hash) ? u : nullptr;
}

// Gives 0 for an unknown user or a database without a grant. The admin flag is not considered
// here.
Rights ServerConfig::RightsOf(const QString &user, const QString &database) const {
    const ServerUser *u = FindUser(user);
    return u ? u->rights.value(database.toLower(), 0) : 0;
}

// Path "/data" and name "Corvane5" give "/data/Corvane5.db"; a path already ending in a slash gets
// no second one.
QString ServerConfig::DatabaseFile(const ServerDatabase &db) {
    QString dir = db.path;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir + db.name + QStringLiteral(".db");
}

// Only adds what is missing: an existing database keeps its path, and an existing user keeps the
// stored password and rights, whatever is passed in.
void EnsureMeetingConfig(const QString &fileName, const QString &dataDir, const QString &user, const QString &password) {
    ServerConfig cfg = ServerConfig::Load(fileName);
    bool changed = false;
    const QString dbName = QStringLiteral("Corvane5");
    if (!cfg.FindDatabase(dbName)) {
        cfg.AddDatabase(dbName, dataDir);
        changed = true;
    }
    if (!cfg.FindUser(user)) {
        cfg.AddUser(user, password, 100, false);
        cfg.GrantRights(user, dbName, kAllRights);
        changed = true;
    }
    // When both entries were already there, the file is left untouched.
    if (changed) cfg.Save(fileName);
}

}  // namespace corvane::db
