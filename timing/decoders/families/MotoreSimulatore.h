#pragma once
// The working object of a network simulator: it lives on a thread of its own, and Su runs work
// there and waits for it, so that the simulator's methods may be called from any thread.
#include <QObject>
#include <QThread>
#include <functional>

namespace corvane {

class MotoreSimulatore : public QObject {
public:
    // Starts the thread and moves the object onto it (call once the object is complete).
    void AvviaThread() {
        thread_.start();
        moveToThread(&thread_);
    }
    // Runs `fine` on the thread, brings the object back to the calling thread and stops it.
    void FermaThread(const std::function<void()> &fine) {
        QThread *qui = QThread::currentThread();
        Su([&]() {
            fine();
            moveToThread(qui);
        });
        thread_.quit();
        thread_.wait();
    }

    template <typename F>
    void Su(F &&f) {
        if (QThread::currentThread() == thread())
            f();
        else
            QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
};

}  // namespace corvane
