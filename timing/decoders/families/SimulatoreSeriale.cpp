/*
 * Runs the reader thread shared by the serial simulators: Ciclo polls the descriptor, logs what it
 * reads and passes it to the family's Dati, which replies through Scrivi. Logs and clock are
 * guarded by lock_, and writes by a mutex of their own, so a slow write does not hold up the
 * getters.
 */
#include "timing/decoders/families/SimulatoreSeriale.h"

#include "timing/decoders/PorteCom.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace corvane {

SimulatoreSeriale::SimulatoreSeriale(int fd) : fd_(fd) { orologio_.start(); }

SimulatoreSeriale::~SimulatoreSeriale() { Ferma(); }

void SimulatoreSeriale::Avvia() {
    if (thread_.joinable()) return;
    // Cleared before the thread starts, so the simulator can run again after Ferma.
    stop_ = false;
    thread_ = std::thread([this]() { Ciclo(); });
}

void SimulatoreSeriale::Ferma() {
    stop_ = true;
    // Waits for the reader to leave its loop, so it must not be called from Dati, which runs on
    // that thread.
    if (thread_.joinable()) thread_.join();
}

void SimulatoreSeriale::Ciclo() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 10 ms limit lets the loop notice stop_ on a quiet line.
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            // No peer on the other end yet (or any more): wait for it without spinning.
            if (n < 0 && errno != EAGAIN && errno != EINTR) ::poll(nullptr, 0, 10);
            continue;
        }
        const QByteArray b(buf, n);
        {
            // Not held during Dati, which calls Comando and Orologio, and both take this lock.
            QMutexLocker l(&lock_);
            ricevuto_ += b;
        }
        Dati(b);
    }
}

bool SimulatoreSeriale::Scrivi(const QByteArray &dati) {
    // Keeps records written from different threads from mixing.
    QMutexLocker l(&scrittura_);
    return ScriviDispositivo(fd_, dati, 3000);
}

void SimulatoreSeriale::ImpostaOrologio(int64_t ms, bool corre) {
    QMutexLocker l(&lock_);
    base_ = ms;
    corre_ = corre;
    orologio_.restart();
}

int64_t SimulatoreSeriale::Orologio() const {
    QMutexLocker l(&lock_);
    return base_ + (corre_ ? orologio_.elapsed() : 0);
}

QByteArray SimulatoreSeriale::Ricevuto() const {
    QMutexLocker l(&lock_);
    return ricevuto_;
}

QList<QByteArray> SimulatoreSeriale::Comandi() const {
    QMutexLocker l(&lock_);
    return comandi_;
}

void SimulatoreSeriale::Azzera() {
    // Empties the logs only; the clock keeps running.
    QMutexLocker l(&lock_);
    ricevuto_.clear();
    comandi_.clear();
}

void SimulatoreSeriale::Comando(const QByteArray &comando) {
    QMutexLocker l(&lock_);
    comandi_ << comando;
}

}  // namespace corvane
