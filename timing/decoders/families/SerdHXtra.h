#pragma once
// Decoder type 7: one text line per lap of a transponder, with the lap-record time in ms of the
// decoder's clock, which the race start synchronises with the host-time command. Repeated
// detections of a transponder within 5000 ms are dropped.
#include "timing/decoders/families/SerRighe.h"

#include <vector>

namespace corvane {

// One transponder seen by the repetition filter.
struct TTransp {
    int32_t numero = 0;  // 0: free entry
    int32_t tempo = 0;   // lap-record time of its last delivered or refused passing
};

class TThSerdHXtra : public TThSerRighe {
public:
    static constexpr int32_t kRipetizioneMs = 5000;
    static constexpr int kCrescita = 100;

    TThSerdHXtra(int tipo, int numeroPorta, int modo);
    ~TThSerdHXtra() override;

    int64_t AvviaGara() override;
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    QString DescrizionePorta() override { return PortaPunto(); }

    int32_t Riferimento() const { return riferimento_.load(); }
    // Entries of the repetition filter (decoder thread's count).
    int Capacita() const { return capacita_.load(); }

protected:
    void Riga(const QByteArray &riga) override;

private:
    // True when the lap is a repetition; otherwise the transponder's time becomes `tempo`.
    bool Ripetizione(int32_t transponder, int32_t tempo);

    std::atomic<int32_t> riferimento_{-1};
    std::atomic<bool> azzera_{false};
    std::vector<TTransp> transp_;
    std::atomic<int> capacita_{0};
};

}  // namespace corvane
