// Corvane NET: program entry.
#include "platform/Registry.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Net());
    const auto &profile = corvane::CurrentProfile();
    QApplication::setApplicationName(profile.processName);
    QMainWindow window;
    window.setWindowTitle(profile.title);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
