/*
 * Sets up the display program's values in place of a database connection, and turns a set-up
 * failure into a message, an exit code and a false result. DataBCreate runs Crea inside a try
 * block. Crea fills the directories and names first, then moves the program key to its NET form,
 * and only then reads the log setting and loads the log lines.
 */
#include "display/DataBNET.h"

#include "platform/Dialogs.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/db/Session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace corvane::display {

namespace {

// DbError carries its own message text; what() of other exceptions is decoded as UTF-8.
QString Messaggio(const std::exception &e) {
    if (const auto *d = dynamic_cast<const db::DbError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

// Keeps the path up to and including the last slash: "A/B/TIME" gives "A/B/NET", and a path with
// no slash gives just "NET".
QString TDataBNET::ChiaveNET(const QString &chiave) {
    const qsizetype i = chiave.lastIndexOf(QLatin1Char('/'));
    return (i >= 0 ? chiave.left(i + 1) : QString()) + ProgramProfile::Net().key;
}

void TDataBNET::Crea() {
    // Directories and the computer's name (the date and time formats are the fixed ones)
    dirProgramma = ProgramDir();
    // applicationFilePath needs an application object, so without one the profile's process name
    // is used. completeBaseName drops only the last suffix: "a.b.exe" gives "a.b".
    nomeProgramma = QCoreApplication::instance()
                        ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                        : ProgramProfile::Net().processName;
    CartellaDocumenti();
    pcname = ComputerName();
    if (pcname.isEmpty()) pcname = QStringLiteral("(Unknown)");
    // Client kinds, start tick, flags
    tipiClient = {QStringLiteral("-"), QStringLiteral("NET"), QStringLiteral("Loop2"), QStringLiteral("SB"),
                  QStringLiteral("LT")};
    tickAvvio = TempoMs();
    ImpostaLoop2(false);
    // The program's title
    SetApplicationTitle(ProgramProfile::Net().title);
    // The display program's own key
    ImpostaChiaveProgramma(ChiaveNET(REG_all().path()));
    // Log lines
    righeLog.clear();
    flLog = REG_common().ReadBool(QStringLiteral("flLog"), true);
    CaricaLog();
}

bool TDataBNET::DataBCreate() {
    try {
        Crea();
        return true;
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Database reading error!!\n'%1'\n%2").arg(IndirizzoServer(), Messaggio(e)));
    } catch (...) {
        ShowError(QStringLiteral("Database reading error!!\n'%1'\n%2").arg(IndirizzoServer(), QString()));
    }
    // Crea may have thrown before or after setting the key. Applying ChiaveNET twice is harmless,
    // since a path already ending in "/NET" comes back unchanged.
    ImpostaChiaveProgramma(ChiaveNET(REG_all().path()));
    if (REG_all().ReadBool(QStringLiteral("loop2"), false)) SuggerisciLoop2();
    ImpostaExitCode(1);
    return false;
}

QString TDataBNET::LeggiImpo(const QString &, const QString &def) { return def; }

}  // namespace corvane::display
