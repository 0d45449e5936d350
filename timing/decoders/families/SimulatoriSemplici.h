#pragma once
// Simulated decoders of the simple serial families (types 2, 1 and 5). Types 2 and 1 take no
// commands; type 5 answers "t" with its synchronisation line.
#include "timing/decoders/families/SimulatoreSeriale.h"

namespace corvane {

// Type 2: "@" TT HH MM SS CC NN passing lines and "@00HHMMSS" clock lines.
class SimulatoreAMB20 : public SimulatoreSeriale {
public:
    explicit SimulatoreAMB20(int fd) : SimulatoreSeriale(fd) {}
    ~SimulatoreAMB20() override { Ferma(); }

    static QByteArray RigaPassaggio(int transponder, int64_t tempoMs, int hits);
    static QByteArray RigaOrologio(int64_t tempoMs);
    void Passaggio(int transponder, int64_t tempoMs, int hits) { Scrivi(RigaPassaggio(transponder, tempoMs, hits)); }
    void OrologioOra() { Scrivi(RigaOrologio(Orologio())); }
    void PassaggioOra(uint32_t transponder, int hits, int forza) override;
    void StatoOra(int, int, int) override { OrologioOra(); }

protected:
    void Dati(const QByteArray &) override {}
};

// Type 1: "@" TT lines.
class SimulatoreCompNT : public SimulatoreSeriale {
public:
    explicit SimulatoreCompNT(int fd) : SimulatoreSeriale(fd) {}
    ~SimulatoreCompNT() override { Ferma(); }

    static QByteArray RigaPassaggio(int transponder);
    void PassaggioOra(uint32_t transponder, int, int) override { Scrivi(RigaPassaggio(static_cast<int>(transponder % 100))); }
    void StatoOra(int, int, int) override {}

protected:
    void Dati(const QByteArray &) override {}
};

// Type 5: "$" passing lines (flags, transponder, decoder time in ms, hits, strength in
// hexadecimal) and "#" status lines; "t" is answered with the line of transponder 9993.
class SimulatoreTranX : public SimulatoreSeriale {
public:
    explicit SimulatoreTranX(int fd) : SimulatoreSeriale(fd) {}
    ~SimulatoreTranX() override { Ferma(); }

    static QByteArray RigaPassaggio(int flags, uint32_t transponder, int32_t tempoMs, int hits, int forza);
    static QByteArray RigaStato(int rumore);
    void Passaggio(int flags, uint32_t transponder, int32_t tempoMs, int hits, int forza) {
        Scrivi(RigaPassaggio(flags, transponder, tempoMs, hits, forza));
    }
    void PassaggioOra(uint32_t transponder, int hits, int forza) override;
    void StatoOra(int rumore, int, int) override { Scrivi(RigaStato(rumore)); }

protected:
    void Dati(const QByteArray &dati) override;

private:
    QByteArray buf_;
};

// Splits CR LF ended command lines out of `buf` (the bytes before each CR LF).
QList<QByteArray> RigheComando(QByteArray &buf, const QByteArray &dati);

}  // namespace corvane
