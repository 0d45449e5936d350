/*
 * Keeps settings as strings in one INI file and holds the profile of the running program. A RegKey
 * is only a path: a read or write opens the settings anew and looks the stored key up without
 * regard to letter case. The typed readers and writers go through ReadString and WriteString, so
 * the rules on spelling and on saving sit in one place. Until SetCurrentProfile is called the
 * profile is Manager's, and RegKey::Program() follows it.
 */
#include "platform/Registry.h"

#include "platform/Numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace corvane {

ProgramProfile ProgramProfile::Manager() {
    ProgramProfile p;
    p.key = QStringLiteral("Manager");
    p.title = QStringLiteral("Corvane Manager");
    p.processName = QStringLiteral("CorvaneManager");
    return p;
}

ProgramProfile ProgramProfile::Time() {
    ProgramProfile p;
    p.key = QStringLiteral("Time");
    p.title = QStringLiteral("Corvane Time");
    p.processName = QStringLiteral("CorvaneTime");
    p.hasDecoders = true;
    p.servesDatabase = true;
    p.hasManagementLink = true;
    p.hasStreamServer = true;
    p.hasDiscoveryAnswer = true;
    return p;
}

ProgramProfile ProgramProfile::Net() {
    ProgramProfile p;
    p.key = QStringLiteral("NET");
    p.title = QStringLiteral("Corvane NET");
    p.processName = QStringLiteral("CorvaneNET");
    return p;
}

namespace {
QMutex g_profileLock;
ProgramProfile g_profile = ProgramProfile::Manager();

// Path "Time" with name "Port" gives "Corvane5/Time/Port"; an empty path gives "Corvane5/Port".
// The result is never empty, which lets StoredKey use an empty string for "none".
QString FullName(const QString &path, const QString &name) {
    return path.isEmpty() ? QStringLiteral("Corvane5/") + name : QStringLiteral("Corvane5/") + path + QLatin1Char('/') + name;
}

QSettings Open() { return QSettings(RegistryFilePath(), QSettings::IniFormat); }

// Qt 6.4 misses a key of a section followed by a section of a longer path ("[Corvane5]"
// then "[Corvane5/Manager]") until every section is parsed, which allKeys() does.
// Names compare without regard to letter case, as in the registry: the stored key that
// matches `full` (itself when present, else a key written with other letters), empty when none.
QString StoredKey(const QSettings &s, const QString &full) {
    if (s.contains(full)) return full;
    const QStringList keys = s.allKeys();
    for (const QString &k : keys)
        if (k.compare(full, Qt::CaseInsensitive) == 0) return k;
    return QString();
}

// Every stored spelling of `full`.
QStringList StoredKeys(const QSettings &s, const QString &full) {
    QStringList found;
    const QStringList keys = s.allKeys();
    for (const QString &k : keys)
        if (k.compare(full, Qt::CaseInsensitive) == 0) found << k;
    return found;
}
}  // namespace

const ProgramProfile &CurrentProfile() {
    QMutexLocker lock(&g_profileLock);
    return g_profile;
}

// The version is set only when an application object exists and has none yet, so a call made
// before that object is created stores the profile alone.
void SetCurrentProfile(const ProgramProfile &profile) {
    QMutexLocker lock(&g_profileLock);
    g_profile = profile;
    // The version text "major.minor.release.build" of every program.
    if (QCoreApplication::instance() && QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
}

QString RegistryFilePath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Ostrabel/Corvane5.ini");
}

// " 5 " reads true and "0" false, while "yes" or an empty string gives `def`. The wide type keeps
// "3000000000" true, where StrToInt gives its default because the number does not fit an int.
bool StrToBool(const QString &s, bool def) {
    bool ok = false;
    const long long v = s.trimmed().toLongLong(&ok);
    return ok ? v != 0 : def;
}

int StrToInt(const QString &s, int def) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

RegKey RegKey::Common() { return RegKey(QString()); }
// The profile's key is copied into the RegKey here, so a RegKey made before a change of profile
// keeps pointing at the earlier program's settings.
RegKey RegKey::Program() { return RegKey(CurrentProfile().key); }
RegKey RegKey::Sub(const QString &path) { return RegKey(path); }

QString RegKey::ReadString(const QString &name, const QString &def) const {
    QSettings s = Open();
    const QString key = StoredKey(s, FullName(path_, name));
    if (key.isEmpty()) return def;
    const QVariant v = s.value(key);
    return v.isValid() ? v.toString() : def;
}

bool RegKey::ReadBool(const QString &name, bool def) const {
    return ValueExists(name) ? StrToBool(ReadString(name), def) : def;
}

int RegKey::ReadInteger(const QString &name, int def) const {
    return ValueExists(name) ? StrToInt(ReadString(name), def) : def;
}

double RegKey::ReadFloat(const QString &name, double def) const {
    double v = 0;
    return ParseFinite(ReadString(name), v) ? v : def;  // "inf" and "nan" are no numbers
}

bool RegKey::ValueExists(const QString &name) const { return !StoredKey(Open(), FullName(path_, name)).isEmpty(); }

QStringList RegKey::ValueNames() const {
    const QSettings s = Open();
    const QString group = (path_.isEmpty() ? QStringLiteral("Corvane5") : QStringLiteral("Corvane5/") + path_) + QLatin1Char('/');
    QStringList names;
    const QStringList keys = s.allKeys();
    for (const QString &k : keys) {
        // With the group "Corvane5/Time/", the key "Corvane5/Time/Port" gives "Port", while
        // "Corvane5/Time/FORM_logRX/Left" leaves "FORM_logRX/Left" and is skipped as a value of a
        // deeper key. Spellings that differ only in letter case are listed once, as the first one
        // met.
        if (!k.startsWith(group, Qt::CaseInsensitive)) continue;
        const QString name = k.mid(group.size());
        if (name.isEmpty() || name.contains(QLatin1Char('/'))) continue;
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    return names;
}

void RegKey::WriteString(const QString &name, const QString &value) const {
    QSettings s = Open();
    const QString full = FullName(path_, name);
    // Other spellings go first so that one entry remains per name. If they stayed, a reader using
    // an old spelling would match it exactly and get the old value.
    for (const QString &k : StoredKeys(s, full))
        if (k != full) s.remove(k);
    s.setValue(full, value);
    s.sync();
}

void RegKey::WriteBool(const QString &name, bool value) const { WriteString(name, value ? QStringLiteral("1") : QStringLiteral("0")); }

void RegKey::WriteInteger(const QString &name, int value) const { WriteString(name, QString::number(value)); }

// 17 significant digits bring any finite double back unchanged: 0.1 is stored as
// "0.10000000000000001".
void RegKey::WriteFloat(const QString &name, double value) const { WriteString(name, QString::number(value, 'g', 17)); }

void RegKey::DeleteValue(const QString &name) const {
    QSettings s = Open();
    // Every spelling has to go, or the next read would fall back to one that was left.
    for (const QString &k : StoredKeys(s, FullName(path_, name))) s.remove(k);
    s.sync();
}

}  // namespace corvane
