#pragma once
// Settings store standing in for the registry key "\Software\Ostrabel\Corvane5".
// Values are strings; booleans are "0"/"1" and read true for any non-zero integer;
// a missing or unreadable value gives the reader's default.
#include <QString>
#include <QStringList>

namespace corvane {

// What differs between the programs; chosen once by each main().
struct ProgramProfile {
    QString key;           // program key below the common key: "Manager", "Time", "NET"
    QString title;         // main window title
    QString processName;   // executable name, for the single-instance text and the process check
    bool hasDecoders = false;
    bool servesDatabase = false;
    bool hasManagementLink = false;
    bool hasStreamServer = false;
    bool hasDiscoveryAnswer = false;

    // "<name> was already started..."
    QString AlreadyStartedText() const { return processName + QStringLiteral(" was already started..."); }

    static ProgramProfile Manager();
    static ProgramProfile Time();
    static ProgramProfile Net();
};

const ProgramProfile &CurrentProfile();
void SetCurrentProfile(const ProgramProfile &profile);

class RegKey {
public:
    // The common key; the current program's key; or any sub key path ("Time/FORM_logRX").
    static RegKey Common();
    static RegKey Program();
    static RegKey Sub(const QString &path);

    QString ReadString(const QString &name, const QString &def = QString()) const;
    bool ReadBool(const QString &name, bool def = false) const;
    int ReadInteger(const QString &name, int def = 0) const;
    double ReadFloat(const QString &name, double def = 0.0) const;  // "." decimal point
    bool ValueExists(const QString &name) const;
    QStringList ValueNames() const;

    void WriteString(const QString &name, const QString &value) const;
    void WriteBool(const QString &name, bool value) const;
    void WriteInteger(const QString &name, int value) const;
    void WriteFloat(const QString &name, double value) const;
    void DeleteValue(const QString &name) const;

    const QString &path() const { return path_; }

private:
    explicit RegKey(QString path) : path_(std::move(path)) {}
    QString path_;  // empty = common key
};

// File that holds every program's settings (below the user's configuration folder).
QString RegistryFilePath();

// Boolean and integer codecs of the stored strings.
bool StrToBool(const QString &s, bool def);
int StrToInt(const QString &s, int def);

}  // namespace corvane
