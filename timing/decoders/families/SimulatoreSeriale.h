#pragma once
// Base of the simulated serial decoders: plays a decoder on the master end of a pseudo-terminal
// (or any byte device). A reader thread hands the bytes the driver sends to the family, which
// records the commands it understood and answers them. Every method may be called from any
// thread. Used by the tests and by tools/sim_serial.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <atomic>
#include <cstdint>
#include <thread>

namespace corvane {

class SimulatoreSeriale {
public:
    // `fd` is the master end; it is not closed by the simulator.
    explicit SimulatoreSeriale(int fd);
    virtual ~SimulatoreSeriale();
    SimulatoreSeriale(const SimulatoreSeriale &) = delete;
    SimulatoreSeriale &operator=(const SimulatoreSeriale &) = delete;

    // Starts and stops the reader thread (derived destructors call Ferma).
    void Avvia();
    void Ferma();

    bool Scrivi(const QByteArray &dati);

    // Decoder clock in milliseconds: fixed at `ms`, or running from it.
    void ImpostaOrologio(int64_t ms, bool corre);
    int64_t Orologio() const;

    // Answers nothing while silent.
    void Silenzio(bool si) { silenzio_ = si; }
    bool Silenzioso() const { return silenzio_.load(); }

    // Every byte received, and the commands understood, as they came.
    QByteArray Ricevuto() const;
    QList<QByteArray> Comandi() const;
    void Azzera();

    // A passing of `transponder` now on the decoder clock, and a status, in the family's form
    // (what the family has no field for is left out).
    virtual void PassaggioOra(uint32_t transponder, int hits, int forza) = 0;
    virtual void StatoOra(int rumore, int temperatura, int tensione10) = 0;

protected:
    // Bytes from the driver (reader thread).
    virtual void Dati(const QByteArray &dati) = 0;
    void Comando(const QByteArray &comando);

private:
    void Ciclo();

    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silenzio_{false};
    mutable QMutex lock_, scrittura_;
    QByteArray ricevuto_;
    QList<QByteArray> comandi_;
    QElapsedTimer orologio_;
    int64_t base_ = 0;
    bool corre_ = false;
};

}  // namespace corvane

#include <memory>

namespace corvane {

// The simulator of serial decoder type `tipo` on `fd`, not started; nullptr for a type that has
// none.
std::unique_ptr<SimulatoreSeriale> CreaSimulatore(int tipo, int fd);

}  // namespace corvane
