#pragma once
// Test harness of the decoder drivers: pseudo-terminal pairs, a recorder of WM_DECODER events
// and a test clock installed for the duration of a test.
#include "platform/Clock.h"
#include "platform/WinMsg.h"
#include "timing/decoders/Seriale.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <termios.h>

namespace corvane::test {

// A pseudo-terminal pair. The test keeps the master end; a driver opens the slave by its path,
// reached through a port number mapped with MapTo.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    bool ok() const { return master_ >= 0; }
    const QString &slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Maps serial port `number` to the slave end (removed again by the destructor).
    void MapTo(int number);

    bool Write(const QByteArray &bytes);
    // Reads until `count` bytes came or `timeoutMs` passed.
    QByteArray Read(qsizetype count, int timeoutMs = 3000);
    // Terminal settings of the slave end, read from the master.
    termios Attributes() const;
    // Output baud rate of the slave end (termios2 when a non-standard rate is set).
    int BaudRate() const;

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QList<int> mapped_;
};

// One recorded event.
struct Evento {
    int tipo = -1;
    TDatiPassaggio dati;
    TDatiDecoderDBG debug;
    QStringList lista;
    Qt::HANDLE thread = nullptr;
};

// Receives WM_DECODER on the thread it lives on (the main thread, or its own with RunOnOwnThread).
class EventRecorder : public QObject, public MessageReceiver {
public:
    EventRecorder();
    ~EventRecorder() override;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // Moves the recorder to a thread of its own, so that the test thread may wait freely.
    void RunOnOwnThread();
    // Called for each event before it is recorded, on the recorder's thread.
    void SetHook(std::function<void(const Evento &)> hook);

    QList<Evento> Events() const;
    QList<Evento> Events(int tipo) const;
    int Count(int tipo = -1) const;
    void Clear();
    // Processes events until `n` events of kind `tipo` arrived in total.
    bool WaitCount(int tipo, int n, int timeoutMs = 5000) const;
    // The last event of a kind (default record when none).
    Evento Last(int tipo) const;

private:
    mutable QMutex lock_;
    QList<Evento> events_;
    std::function<void(const Evento &)> hook_;
    QThread *own_ = nullptr;
};

// Installs a TestClock for the life of the object.
class ScopedTestClock {
public:
    explicit ScopedTestClock(uint32_t start = 100000) : clock(start) { SetClock(&clock); }
    ~ScopedTestClock() { SetClock(nullptr); }
    TestClock clock;
};

}  // namespace corvane::test
