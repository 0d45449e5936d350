#pragma once
// While a database call waits for its server with the thread's events going (a responsive
// remote session), the thread's other work waits for the call's end instead of meeting the
// busy session: timer ticks, socket activity, typed keys and clicks, posted window messages
// and message boxes are held back and delivered once the waiting call has returned. Windows
// go on painting; the wait's own sockets and timers, and objects marked RunsDuringWaits (the
// wait notice), go on as well.
#include <QObject>

#include <functional>
#include <memory>

namespace corvane::db {

// True while a call of this thread waits (inside its event loop).
bool CallWaiting();

// Runs `work` on `context`'s thread from its event loop, once no call of that thread waits;
// dropped when `context` is gone first.
void RunAfterWait(QObject *context, std::function<void()> work);

// `o` and its children keep their timers, sockets and input while a call waits.
void RunsDuringWaits(QObject *o);

// One wait of a call: from its creation to its end, the work of the thread outside `own`
// waits. Scopes nest; what was held back is delivered when the outermost one ends.
class WaitScope {
public:
    explicit WaitScope(std::function<bool(QObject *)> own);
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

}  // namespace corvane::db
