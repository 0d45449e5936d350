#pragma once
// Base of the serial decoder families that send text lines: the port's bytes go through a line
// collector, each line that counts marks the decoder heard, and the idle turn runs the
// watchdog and the loop duties.
#include "timing/decoders/families/Righe.h"
#include "timing/decoders/Seriale.h"

namespace corvane {

class TThSerRighe : public TThSeriale {
public:
    struct Forma {
        int baud = 9600;
        int codiceStop = 1;
        QByteArray inizi;         // start characters
        int sonnoMs = 40;         // idle turn
        uint32_t watchdogMs = 0;  // 0: no watchdog
        bool orologio = true;     // the PC clock's events while a race runs
    };

    ~TThSerRighe() override;

    void Execute() override;
    QString DescrizionePorta() override;

    // Lines dropped because they grew too long (decoder thread's count, for tests).
    int RigheScartate() const { return scartate_.load(); }
    // RTS requests handed to the port, in order (a pseudo-terminal refuses the line itself).
    QList<bool> RichiesteRts() const;

protected:
    TThSerRighe(int tipo, int numeroPorta, int modo, const Forma &forma);

    // A line that counts, from its start character up to before the CR (decoder thread).
    virtual void Riga(const QByteArray &riga) = 0;
    // Raises or drops RTS (any thread).
    void ImpostaRts(bool alto);
    // "Com. %d" of the port, empty without port (the base gives "Com: %d").
    QString PortaPunto() const;

private:
    void Giro();

    const Forma forma_;
    RaccoltaRighe righe_;
    uint32_t ultimaRiga_ = 0;
    std::atomic<int> scartate_{0};
    mutable QMutex rtsLock_;
    QList<bool> rts_;
};

}  // namespace corvane
