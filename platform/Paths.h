#pragma once
#include <QString>

namespace corvane {

// Folder of the running program (its executable).
QString ProgramDir();
// Generic data location + "Ostrabel/Corvane5/" (with trailing slash); "" when unknown.
QString CommonDataDir();
// Documents location + "Ostrabel/Corvane5/" (with trailing slash); "" when unknown.
QString DocumentsDir();
// Private per-user folder (mode 0700) for temporary and video files, created on demand.
QString PrivateTempDir();
// Creates a folder with its parents; true when it exists afterwards.
bool ForceDirectories(const QString &path);
// Adds a trailing '/' when missing.
QString IncludeTrailingSlash(const QString &path);

}  // namespace corvane
