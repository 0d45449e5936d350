#pragma once
// Start-up of a program: the application object's exception display, and the fixed sequence
// of title, start tick, splash window, data modules and forms in their order, the minimum
// splash time, the main window and the message loop.
#include "platform/Clock.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

namespace corvane {

// Application object: an exception that escapes an event handler is shown in an error box
// and the loop goes on. Its dialogs are framed as DialoghiConMenuDiSistema says.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs one event delivery of the application object: an exception that escapes it is
// shown and false is returned; ProgramExit ends the loop with its code.
bool GuardedDelivery(const std::function<bool()> &deliver);

// Message of an exception; empty for a thrown value that is no exception.
QString ExceptionText(std::exception_ptr e);
// The exception display: an error box with the message.
void ShowException(std::exception_ptr e);

// Thrown by a start-up step to end the program at once with `code`; the module has already
// told the user why (a second start, a database that cannot be opened).
struct ProgramExit {
    int code = 0;
};

// What a step created: ownership until the program ends and, for a form, its window.
struct Created {
    std::shared_ptr<void> owner;
    QWidget *form = nullptr;

    // A QObject may free itself earlier (a window closed with "free"); it is then not freed twice.
    template <class T>
    static Created Module(std::unique_ptr<T> p) {
        Created c;
        c.owner = Own(std::move(p));
        return c;
    }
    template <class T>
    static Created Form(std::unique_ptr<T> p) {
        Created c;
        c.form = p.get();
        c.owner = Own(std::move(p));
        return c;
    }

private:
    template <class T>
    static std::shared_ptr<void> Own(std::unique_ptr<T> p) {
        if constexpr (std::is_base_of_v<QObject, T>) {
            QPointer<QObject> guard(p.get());
            T *raw = p.release();
            return std::shared_ptr<void>(raw, [guard](void *) {
                if (guard) delete guard.data();
            });
        } else {
            return std::shared_ptr<void>(std::move(p));
        }
    }
};

struct StartStep {
    QString name;
    std::function<Created()> create;
};

class StartSequence {
public:
    static constexpr uint32_t kSplashMs = 3000;

    explicit StartSequence(QString title);
    ~StartSequence();  // frees what is still alive
    StartSequence(const StartSequence &) = delete;
    StartSequence &operator=(const StartSequence &) = delete;

    // The tick source of the splash wait and what one turn of the wait does (default: 1 ms
    // sleep). The wait processes no window messages.
    void SetClock(IClock *clock) { clock_ = clock; }
    void SetWaitTurn(std::function<void()> turn) { turn_ = std::move(turn); }
    void SetSplash(std::function<std::unique_ptr<QWidget>()> splash) { splash_ = std::move(splash); }
    void Add(StartStep step) { steps_.append(std::move(step)); }
    const QList<StartStep> &Steps() const { return steps_; }

    // Title, start tick, splash, every step in order, the splash wait, the splash freed.
    // False when a step failed: its exception was shown (nothing for ProgramExit) and the
    // steps after it were not run; ExitCode() tells the code.
    bool Create();
    // Create, show the main window and run the loop until the main window closes. Returns the
    // program's exit code.
    int Run();
    // Frees the created modules and forms, the last created first.
    void Free();

    QWidget *MainWindow() const { return main_; }
    // Main window of the running program (the first form a sequence created), or nullptr.
    static QWidget *ProgramMainWindow();
    const QStringList &CreatedNames() const { return created_; }
    int ExitCode() const { return exitCode_; }
    uint32_t StartTick() const { return startTick_; }
    int WaitTurns() const { return waitTurns_; }
    // Steps whose name ends the sequence early: their creation threw.
    const QString &FailedStep() const { return failed_; }

private:
    void WatchMainWindow();

    QString title_;
    IClock *clock_ = nullptr;
    std::function<void()> turn_;
    std::function<std::unique_ptr<QWidget>()> splash_;
    QList<StartStep> steps_;
    QList<Created> owned_;
    QStringList created_;
    QPointer<QWidget> main_;
    QString failed_;
    uint32_t startTick_ = 0;
    int waitTurns_ = 0;
    int exitCode_ = 0;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace corvane
