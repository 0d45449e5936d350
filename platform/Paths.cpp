/*
 * Builds the program's folder paths, which end in a slash so that a file name can be appended
 * directly. The data and documents paths are only composed here, while the temporary folder is
 * also created on each call.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {
QString Under(QStandardPaths::StandardLocation loc) {
    const QString base = QStandardPaths::writableLocation(loc);
    // Without this an unknown location would give a path relative to the current folder.
    if (base.isEmpty()) return QString();
    return IncludeTrailingSlash(base) + QStringLiteral("Ostrabel/Corvane5/");
}
}  // namespace

QString IncludeTrailingSlash(const QString &path) {
    // An empty path stays empty instead of becoming the root "/".
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

QString ProgramDir() {
    // Qt knows the executable's folder only once the application object exists.
    if (QCoreApplication::instance()) return IncludeTrailingSlash(QCoreApplication::applicationDirPath());
    return IncludeTrailingSlash(QDir::currentPath());
}

QString CommonDataDir() { return Under(QStandardPaths::GenericDataLocation); }

QString DocumentsDir() { return Under(QStandardPaths::DocumentsLocation); }

QString PrivateTempDir() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    // The user id keeps users apart in a shared base: user 1000 under "/tmp" gets
    // "/tmp/corvane5-1000/".
    const QString dir = IncludeTrailingSlash(base) + QStringLiteral("corvane5-") + QString::number(getuid()) + QLatin1Char('/');
    QDir().mkpath(dir);
    chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

bool ForceDirectories(const QString &path) {
    if (path.isEmpty()) return false;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

}  // namespace corvane
