#pragma once
// Shared test environment: per-process folders, event waits, network namespaces.
#include "platform/Dialogs.h"
#include "platform/Lang.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::test {

// Private folder of this test process (HOME, XDG_CONFIG_HOME and XDG_DATA_HOME live below it).
QString tempDir();

// The program's language for the scope; Italian again at its end.
struct InLanguage {
    explicit InLanguage(int language) { Lang().SetActive(language); }
    ~InLanguage() { Lang().SetActive(kItaliano); }
    InLanguage(const InLanguage &) = delete;
    InLanguage &operator=(const InLanguage &) = delete;
};

// Processes events until `pred` holds or `timeoutMs` passed; returns the last value of `pred`.
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

// True when this process runs in a network namespace of its own (suites named *Netns).
bool inOwnNetns();
// Inside the own namespace: adds a veth pair (10.77.0.1/24 on v0, 10.77.0.2/24 on v1) and a
// default route through v0, so that a broadcast to 255.255.255.255 works and never leaves it.
bool setupBroadcastNetwork();

// Message boxes: every box shown is recorded; answers are taken from the queue, else the default.
// Input boxes and file choices the same way: the requests are recorded, the answers taken
// from their queues (an empty optional cancels; no answer left cancels too).
struct MessageLog {
    QList<MessageRequest> shown;
    QList<MsgResult> answers;
    QList<InputRequest> inputs;
    QList<std::optional<QString>> inputAnswers;
    QList<FileRequest> files;
    QStringList fileAnswers;
    QStringList texts() const;
    void clear() {
        shown.clear();
        answers.clear();
        inputs.clear();
        inputAnswers.clear();
        files.clear();
        fileAnswers.clear();
    }
};
MessageLog &messages();
// Installs the handlers that record every box, input box and file choice in messages() and
// answer them from its queues (the test main does so; a test that replaced one restores them).
void answerDialogsFromLog();

// Path of a built program (CORVANE_BIN_DIR).
QString binPath(const QString &program);

// Starts the built `program` (offscreen) and waits until it holds its single-instance lock;
// false when it did not start or never took the lock.
bool startHoldingInstance(QProcess &process, const QString &program, int timeoutMs = 20000);

}  // namespace corvane::test
