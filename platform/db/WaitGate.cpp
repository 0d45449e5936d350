/*
 * Keeps a thread's other work from running while one of its database calls waits inside an event
 * loop. The outermost WaitScope on the application's thread installs Gate as an application-wide
 * event filter, which stops timer ticks, socket activity and input unless Passes lets their object
 * through. Work given to RunAfterWait queues in the same per-thread State. When the last scope
 * ends, held events go back to the event loop first and the queued work is posted behind them.
 */
#include "platform/db/WaitGate.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace corvane::db {

namespace {

// What the user does that starts work: held back and delivered again after the wait. A close
// of a window is held where the window system delivers it (the window), as the others.
bool HeldInput(const QObject *o, QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu: return true;
    case QEvent::Close: return o->isWindowType();
    default: return false;
    }
}

// One held event. The field that is set tells Deliver its kind: notifier, then input, else a timer
// tick. A QPointer turns null when its object is deleted during the wait, and nothing is delivered
// for it then.
struct Held {
    QPointer<QObject> target;
    int timerId = 0;                    // a timer tick
    QPointer<QSocketNotifier> notifier;  // a socket notifier switched off meanwhile
    std::unique_ptr<QEvent> input;      // a copy of the user's event
};

class Gate;

struct State {
    int depth = 0;
    std::vector<std::function<bool(QObject *)>> owners;
    std::unique_ptr<Gate> gate;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> work;
};

State &Stato() {
    thread_local State s;
    return s;
}

QList<QPointer<QObject>> &Marked() {
    static QList<QPointer<QObject>> m;
    return m;
}

// An object passes when it or one of its parents is accepted by an owner or is marked. The owners
// of all open scopes count, so a nested wait does not stall the sockets of the outer one.
bool Passes(QObject *o) {
    if (!o) return false;
    QObject *start = o;
    // A window of the window system stands for its widget.
    if (o->isWindowType())
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            for (QWidget *w : app->topLevelWidgets())
                if (w->windowHandle() == o) {
                    start = w;
                    break;
                }
    const State &s = Stato();
    for (QObject *p = start; p; p = p->parent()) {
        for (const auto &own : s.owners)
            if (own(p)) return true;
        for (const QPointer<QObject> &m : Marked())
            if (m && m.data() == p) return true;
    }
    return false;
}

void Post(QObject *context, std::function<void()> work) {
    QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(
        context,
        [alive, work = std::move(work)]() mutable {
            if (!alive) return;
            // Another wait may have begun between posting and running; the work then queues again
            // instead of running inside it.
            if (CallWaiting()) return RunAfterWait(alive.data(), std::move(work));
            work();
        },
        Qt::QueuedConnection);
}

class Gate : public QObject {
public:
    Gate() { QCoreApplication::instance()->installEventFilter(this); }
    ~Gate() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Gives back what was held, in the order it came, to the thread's event loop.
    void Deliver() {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Held &h : held_) {
            if (h.notifier) {
                h.notifier->setEnabled(true);
            } else if (h.input) {
                if (h.target) QCoreApplication::postEvent(h.target, h.input.release());
            } else if (h.target) {
                QCoreApplication::postEvent(h.target, new QTimerEvent(h.timerId));
            }
        }
        held_.clear();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::Timer) {
            if (o->isWindowType() || Passes(o)) return false;  // a window's timers paint it
            const int id = static_cast<QTimerEvent *>(e)->timerId();
            // One tick per timer is kept: a 100 ms timer over a 2 s wait may come due about 20
            // times but is delivered once.
            for (const Held &h : held_)
                if (!h.input && !h.notifier && h.target == o && h.timerId == id) return true;
            held_.push_back(Held{o, id, nullptr, nullptr});
            return true;
        }
        if (t == QEvent::SockAct) {
            auto *n = qobject_cast<QSocketNotifier *>(o);
            if (!n || Passes(o)) return false;
            // Off until the end: what is pending on the socket stays there and is read then.
            n->setEnabled(false);
            held_.push_back(Held{nullptr, 0, n, nullptr});
            return true;
        }
        if (HeldInput(o, t)) {
            if (Passes(o)) return false;
            // The event belongs to Qt and ends with its dispatch, so only a copy can outlast the
            // filter.
            held_.push_back(Held{o, 0, nullptr, std::unique_ptr<QEvent>(e->clone())});
            return true;
        }
        return false;
    }

private:
    std::vector<Held> held_;
};

}  // namespace

bool CallWaiting() { return Stato().depth > 0; }

void RunAfterWait(QObject *context, std::function<void()> work) {
    if (!context || !work) return;
    State &s = Stato();
    // State is per thread, so for a context on another thread this depth says nothing; Post lets
    // that thread check its own when the work comes up.
    if (s.depth > 0 && context->thread() == QThread::currentThread()) {
        s.work.emplace_back(context, std::move(work));
        return;
    }
    Post(context, std::move(work));
}

void RunsDuringWaits(QObject *o) {
    QList<QPointer<QObject>> &m = Marked();
    m.removeAll(QPointer<QObject>());
    if (o && !m.contains(o)) m << o;
}

WaitScope::WaitScope(std::function<bool(QObject *)> own) {
    State &s = Stato();
    s.owners.push_back(std::move(own));
    // The depth goes up on any thread, but the filter is installed only on the application's
    // thread: elsewhere CallWaiting and RunAfterWait work without events being held.
    if (s.depth++ == 0 && !s.gate && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        s.gate = std::make_unique<Gate>();
}

WaitScope::~WaitScope() {
    State &s = Stato();
    // Takes off the last owner, so the scopes of a thread must end there, in reverse order of
    // their creation.
    s.owners.pop_back();
    if (--s.depth > 0) return;
    if (s.gate) {
        s.gate->Deliver();
        s.gate.reset();
    }
    auto work = std::move(s.work);
    s.work.clear();
    for (auto &[context, w] : work)
        if (context) Post(context, std::move(w));
}

}  // namespace corvane::db
