/*
 * Carries messages to a receiver on the thread of its context object. SendMessage calls the
 * handler directly when already there; otherwise it queues the call and sleeps on a Pending
 * record, shared with that call, until a result arrives. PostMessage hands the call to
 * db::RunAfterWait and gives no result back.
 */
#include "platform/WinMsg.h"

#include "platform/db/WaitGate.h"

#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace corvane {

namespace {
struct Pending {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    intptr_t result = 0;

    void Finish(intptr_t r) {
        std::lock_guard<std::mutex> g(lock);
        // The first result stands, so the guard's closing 0 cannot replace the handler's.
        if (done) return;
        result = r;
        done = true;
        cv.notify_all();
    }
};

// Finishes the wait when the queued call is dropped without running (receiver destroyed).
struct Guard {
    explicit Guard(std::shared_ptr<Pending> pending) : p(std::move(pending)) {}
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
    ~Guard() { p->Finish(0); }
    std::shared_ptr<Pending> p;
};
}  // namespace

intptr_t SendMessage(MessageReceiver *receiver, WinMessage m, const std::atomic<bool> *cancel) {
    if (!receiver) return 0;
    QObject *ctx = receiver->MessageContext();
    if (!ctx) return 0;
    // Waiting here for a call queued on this same thread would block the event loop that has to
    // run it.
    if (ctx->thread() == QThread::currentThread()) return receiver->WndProc(m);

    auto pending = std::make_shared<Pending>();
    auto guard = std::make_shared<Guard>(pending);
    QPointer<QObject> alive(ctx);
    QMetaObject::invokeMethod(
        ctx,
        [receiver, alive, msg = std::move(m), guard]() {
            const intptr_t r = alive ? receiver->WndProc(msg) : 0;
            guard->p->Finish(r);
        },
        Qt::QueuedConnection);
    // Leaves the guard to the queued call alone; with a share kept here, a dropped call would not
    // end the wait.
    guard.reset();

    std::unique_lock<std::mutex> lk(pending->lock);
    while (!pending->done) {
        // The call stays queued, so the handler may still run after this 0.
        if (cancel && cancel->load()) return 0;
        // Setting the cancel flag notifies nobody, so the wait wakes about every 20 ms to look at
        // it.
        pending->cv.wait_for(lk, std::chrono::milliseconds(20));
    }
    return pending->result;
}

intptr_t SendMessage(MessageReceiver *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data,
                     const std::atomic<bool> *cancel) {
    return SendMessage(receiver, WinMessage{msg, wParam, lParam, std::move(data)}, cancel);
}

void PostMessage(MessageReceiver *receiver, WinMessage m) {
    if (!receiver) return;
    QObject *ctx = receiver->MessageContext();
    if (!ctx) return;
    // Delivered from the event loop, after any database call of the thread that waits.
    db::RunAfterWait(ctx, [receiver, msg = std::move(m)] { receiver->WndProc(msg); });
}

void PostMessage(MessageReceiver *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data) {
    PostMessage(receiver, WinMessage{msg, wParam, lParam, std::move(data)});
}

}  // namespace corvane
