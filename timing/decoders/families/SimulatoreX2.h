#pragma once
// The decoder behind the simulated vendor library (tools/plugin/x2sim.cpp): listens on TCP,
// checks the log-in, tells its clock, loops and transponders, and sends passings and status
// when told. It runs on a thread of its own; every method may be called from any thread. Used
// by the tests and by tools/sim_x2.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <memory>

namespace corvane {

class SimulatoreX2 {
public:
    struct Opzioni {
        QHostAddress ascolto = QHostAddress(QHostAddress::LocalHost);
        quint16 porta = 0;  // 0: any free port
        QByteArray utente = "user";
        QByteArray password = "quvol";
    };
    struct Passaggio {
        int64_t tempo = 0;  // library clock, microseconds
        uint32_t loop = 1;
        uint32_t transponder = 1;
        int16_t forza = -6000;  // hundredths of a decibel
        uint16_t hits = 10;
    };

    SimulatoreX2();
    explicit SimulatoreX2(const Opzioni &opzioni);
    ~SimulatoreX2();
    SimulatoreX2(const SimulatoreX2 &) = delete;
    SimulatoreX2 &operator=(const SimulatoreX2 &) = delete;

    bool Avvia();
    quint16 Porta() const;
    // "127.0.0.1:<port>", the decoder address to give the driver.
    QString Indirizzo() const;

    // Library clock told at the log-in and to every client: fixed at `us` or running from it.
    void ImpostaOrologio(int64_t us, bool corre);
    int64_t Orologio() const;
    void Anello(uint32_t id, const QByteArray &nome);
    void Transponder(uint32_t id, uint32_t numero, uint32_t flags);
    void Passaggi(int kind, const QList<Passaggio> &passaggi);
    // `rumori`: the noise figures of loops 1, 2, ... in decibels (empty: none).
    void Stato(int kind, uint32_t loop, const QList<int> &rumori, int temperatura, int tensione10);
    void ChiudiConnessioni();

    int Connessioni() const;  // logged in right now
    // Log-ins tried: "user:accepted" or "user:refused" (the password is never kept).
    QList<QByteArray> Accessi() const;

private:
    class Motore;
    std::unique_ptr<Motore> m_;
};

}  // namespace corvane
