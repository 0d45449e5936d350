#pragma once
// Decoder types 2, 1 and 5: short fixed-layout text lines on a serial port.
//   TThSerAMB20 (2):  "@" TT HH MM SS CC NN; the decoder's clock in the line, clock lines with
//                     transponder 00; it sends only while RTS is raised.
//   TThSerCompNT (1): "@" TT; the passing time is the PC's since the race start.
//   TThSerTranX (5):  "$" passing and "#" status lines with hexadecimal fields; times count from
//                     the synchronisation line (transponder 9993) the decoder sends after "t".
// Each header of the three lives here; they share the line base.
#include "timing/decoders/families/SerRighe.h"

namespace corvane {

class TThSerAMB20 : public TThSerRighe {
public:
    static constexpr int kAttesaMs = 2400;

    TThSerAMB20(int tipo, int numeroPorta, int modo);
    ~TThSerAMB20() override;

    void Apri() override;
    int64_t AvviaGara() override;
    void FermaGara() override;

protected:
    void Riga(const QByteArray &riga) override;

private:
    std::atomic<bool> apertura_{false};
};

class TThSerCompNT : public TThSerRighe {
public:
    TThSerCompNT(int tipo, int numeroPorta, int modo);
    ~TThSerCompNT() override;

    int64_t AvviaGara() override;
    void FermaGara() override;

protected:
    void Riga(const QByteArray &riga) override;
};

class TThSerTranX : public TThSerRighe {
public:
    static constexpr int32_t kSincronismo = 9993;

    TThSerTranX(int tipo, int numeroPorta, int modo);
    ~TThSerTranX() override;

    int64_t AvviaGara() override;
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    QString DescrizionePorta() override { return PortaPunto(); }

    bool Sincronizzato() const { return sincronizzato_.load(); }

protected:
    void Riga(const QByteArray &riga) override;

private:
    std::atomic<bool> sincronizzato_{false};
    int32_t sincronismo_ = 0;  // decoder thread
};

// Two-character decimal field at `pos`; false when it is not two digits.
bool CampoDueCifre(const QByteArray &riga, qsizetype pos, int &valore);
// Hexadecimal field of `n` characters at `pos` (0 when it is no number).
uint32_t CampoEsadecimale(const QByteArray &riga, qsizetype pos, qsizetype n);

}  // namespace corvane
