/*
 * Plays both ends around a decoder: the device on its serial port and the window that gets its
 * messages. PtyPair maps a port number to the slave side of a pseudo-terminal, and the test talks
 * through the master side. EventRecorder turns WM_DECODER messages into Evento records guarded by
 * lock_, so they can arrive on one thread while the test counts or waits on another.
 */
#include "tests/timing/decoders/DecoderHarness.h"

#include "tests/support/testenv.h"
#include "timing/decoders/PorteCom.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::test {

PtyPair::PtyPair() {
    char name[256] = {};
    int m = -1, s = -1;
    if (openpty(&m, &s, name, nullptr, nullptr) != 0) return;
    master_ = m;
    // Keeping a slave descriptor open here lets the pair survive the port being closed and
    // reopened; with no slave open, Linux fails reads on the master.
    slave_ = s;
    slavePath_ = QString::fromLocal8Bit(name);
    // A non-blocking master lets Write and Read keep to their deadlines, waiting in poll for at
    // most 10 ms at a time.
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    // Mappings go before the descriptors are closed, since the system may give the same slave path
    // to a later pair.
    for (int n : mapped_) MappaPorta(n, QString());
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyPair::MapTo(int number) {
    MappaPorta(number, slavePath_);
    mapped_ << number;
}

// Continues after partial writes and gives up after 3 seconds, for instance when nobody reads the
// slave and the buffer is full. True means the kernel took the bytes, not that the port's reader
// has seen them.
bool PtyPair::Write(const QByteArray &bytes) {
    qsizetype done = 0;
    QDeadlineTimer deadline(3000);
    while (done < bytes.size()) {
        const ssize_t w = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (deadline.hasExpired()) return false;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

// May return more than `count`: asking for 3 bytes with 10 waiting gives 10. On timeout it returns
// what came so far. It runs no event loop, so code that answers through events on this same thread
// gets no turn meanwhile.
QByteArray PtyPair::Read(qsizetype count, int timeoutMs) {
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        char buf[512];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0) {
            out.append(buf, r);
            continue;
        }
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return out;
}

termios PtyPair::Attributes() const {
    ::termios t{};
    // On Linux the master reports the slave's settings, so this shows what the port's user
    // configured.
    tcgetattr(master_, &t);
    return t;
}

int OutputSpeedTermios2(int fd);  // PtyBaud.cpp

int PtyPair::BaudRate() const { return OutputSpeedTermios2(master_); }

EventRecorder::EventRecorder() = default;

EventRecorder::~EventRecorder() {
    if (own_) {
        own_->quit();
        // Waits for the thread to finish because destroying a running QThread aborts the program.
        own_->wait();
        delete own_;
    }
}

void EventRecorder::RunOnOwnThread() {
    own_ = new QThread;
    own_->start();
    moveToThread(own_);
}

void EventRecorder::SetHook(std::function<void(const Evento &)> hook) {
    QMutexLocker l(&lock_);
    hook_ = std::move(hook);
}

intptr_t EventRecorder::WndProc(const WinMessage &m) {
    if (m.msg != WM_DECODER) return 0;
    Evento e;
    e.tipo = static_cast<int>(m.wParam);
    e.thread = QThread::currentThreadId();
    // The pointer form of any_cast gives null on another type, so fields the message does not
    // carry keep their defaults.
    if (const auto *p = std::any_cast<TDatiPassaggio>(&m.data)) e.dati = *p;
    if (const auto *d = std::any_cast<TDatiDecoderDBG>(&m.data)) e.debug = *d;
    if (const auto *l = std::any_cast<QStringList>(&m.data)) e.lista = *l;
    std::function<void(const Evento &)> hook;
    {
        QMutexLocker l(&lock_);
        // Copied under the lock but called outside it, so a hook may itself call Events() or
        // SetHook() without deadlock.
        hook = hook_;
    }
    if (hook) hook(e);
    QMutexLocker l(&lock_);
    // Stored after the hook returns: a test that sees the event knows its hook has finished, and a
    // hook does not find its own event in the list.
    events_ << e;
    return 0;
}

QList<Evento> EventRecorder::Events() const {
    QMutexLocker l(&lock_);
    return events_;
}

QList<Evento> EventRecorder::Events(int tipo) const {
    QList<Evento> out;
    for (const Evento &e : Events())
        if (e.tipo == tipo) out << e;
    return out;
}

int EventRecorder::Count(int tipo) const {
    // A negative `tipo` counts events of every type, also through WaitCount.
    if (tipo < 0) return static_cast<int>(Events().size());
    return static_cast<int>(Events(tipo).size());
}

void EventRecorder::Clear() {
    QMutexLocker l(&lock_);
    events_.clear();
}

bool EventRecorder::WaitCount(int tipo, int n, int timeoutMs) const {
    // waitFor processes events, so this also works when the recorder lives on the waiting thread.
    return waitFor([&]() { return Count(tipo) >= n; }, timeoutMs);
}

Evento EventRecorder::Last(int tipo) const {
    const QList<Evento> l = Events(tipo);
    return l.isEmpty() ? Evento{} : l.last();
}

}  // namespace corvane::test
