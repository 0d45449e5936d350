/*
 * Runs a program from its first module to its exit code, with a guard that turns escaped
 * exceptions into an error box. Run calls Create, which runs the steps and waits out the splash
 * time, then watches and shows the main window, enters the message loop and finally frees the
 * modules. ProgramExit passes through the same paths but carries an exit code and shows nothing.
 * The clock, splash and steps must be set before Create or Run.
 */
#include "platform/StartSequence.h"

#include "platform/Dialogs.h"
#include "platform/Media.h"
#include "platform/MenuDiSistema.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace corvane {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {
    SelezionaBackendMedia();
    DialoghiConMenuDiSistema();
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    return GuardedDelivery([&] { return QApplication::notify(receiver, event); });
}

// Exceptions must not travel through Qt's event loop, so they stop here; the false result reports
// the event as not handled.
bool GuardedDelivery(const std::function<bool()> &deliver) {
    try {
        return deliver();
    } catch (const ProgramExit &e) {
        QCoreApplication::exit(e.code);
    } catch (...) {
        ShowException(std::current_exception());
    }
    return false;
}

QString ExceptionText(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    return QString();
}

void ShowException(std::exception_ptr e) { ShowError(ExceptionText(e)); }

namespace {

// Ends the loop when the main window has closed (a refused close leaves it visible). The
// window hides only once its close handler has accepted, which may be after a question
// with a loop of its own: the hide that follows an accepted close is what ends the loop.
class MainWatcher : public QObject {
public:
    explicit MainWatcher(QWidget *main) : main_(main) {
        main->installEventFilter(this);
        connect(main, &QObject::destroyed, this, [] { QCoreApplication::quit(); });
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == main_ && (e->type() == QEvent::Close || e->type() == QEvent::Hide)) {
            QPointer<QWidget> w = main_;
            // The filter sees the event before the window does, so visibility is tested on a later
            // turn of the loop, when a close has been accepted or refused. The guarded pointer
            // covers a window deleted in between.
            QTimer::singleShot(0, this, [w] {
                if (!w || !w->isVisible()) QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> main_;
};

}  // namespace

namespace {
QPointer<QWidget> g_programMain;
}  // namespace

QWidget *StartSequence::ProgramMainWindow() { return g_programMain.data(); }

StartSequence::StartSequence(QString title) : title_(std::move(title)) {}

StartSequence::~StartSequence() { Free(); }

bool StartSequence::Create() {
    IClock &clock = clock_ ? *clock_ : Clock();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Ending the loop is left to MainWatcher, not to Qt's count of open windows.
        app->setQuitOnLastWindowClosed(false);
        SetApplicationTitle(title_);
    }
    startTick_ = clock.TickMs();
    std::unique_ptr<QWidget> splash;
    try {
        if (splash_) splash = splash_();
        if (splash) {
            splash->show();
            // No message loop runs during the steps, so the splash is painted at once.
            splash->repaint();
        }
        for (const StartStep &step : steps_) {
            // Noted before the step runs, so a throw leaves the failing name behind; it is cleared
            // once all steps have succeeded.
            failed_ = step.name;
            Created c = step.create ? step.create() : Created{};
            if (c.form && !main_) {
                main_ = c.form;
                g_programMain = c.form;
            }
            owned_.append(std::move(c));
            created_.append(step.name);
        }
        failed_.clear();
    } catch (const ProgramExit &e) {
        exitCode_ = e.code;
        return false;
    } catch (...) {
        ShowException(std::current_exception());
        exitCode_ = 1;
        return false;
    }
    waitTurns_ = 0;
    // Counted from the start tick: steps that took 1200 ms leave about 1800 ms to wait, and steps
    // longer than 3000 ms leave none. The wait applies without a splash too.
    while (TickDiff(clock.TickMs(), startTick_) < kSplashMs) {
        ++waitTurns_;
        if (turn_)
            turn_();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    splash.reset();
    return true;
}

void StartSequence::WatchMainWindow() {
    if (main_) watcher_ = std::make_unique<MainWatcher>(main_);
}

int StartSequence::Run() {
    try {
        if (!Create()) {
            Free();
            return exitCode_;
        }
        // With no form there is nothing to close, so the loop is not entered; the destructor frees
        // the modules.
        if (!main_) return exitCode_;
        WatchMainWindow();
        main_->show();
        exitCode_ = QCoreApplication::exec();
    } catch (const ProgramExit &e) {
        exitCode_ = e.code;
    } catch (...) {
        ShowException(std::current_exception());
        exitCode_ = 1;
    }
    Free();
    return exitCode_;
}

void StartSequence::Free() {
    // The watcher goes first, so that freeing the main window does not trigger its quit. Modules
    // then go in reverse order, because a later one may use an earlier one. A second call finds
    // the list empty and does nothing.
    watcher_.reset();
    while (!owned_.isEmpty()) {
        Created c = owned_.takeLast();
        c.owner.reset();
    }
}

}  // namespace corvane
