// Corvane Manager: program entry.
#include "manager/core/DataB.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Manager());
    const auto &profile = corvane::CurrentProfile();
    QApplication::setApplicationName(profile.processName);
    // The database module comes first: it opens (or creates) the race database.
    corvane::manager::TDataB dataB;
    if (!dataB.DataBCreate()) return dataB.ExitCode();
    QMainWindow window;
    window.setWindowTitle(profile.title);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
