#pragma once
// Simulated lap-record decoder (type 7): "#0:2<command>" lines from the driver; "HOST TIME" is
// answered with a host-time line and restarts the lap-record clock at 0. Each line it sends
// ends with one check character before CR LF.
#include "timing/decoders/families/SimulatoreSeriale.h"

namespace corvane {

class SimulatoredHXtra : public SimulatoreSeriale {
public:
    explicit SimulatoredHXtra(int fd) : SimulatoreSeriale(fd) {}
    ~SimulatoredHXtra() override { Ferma(); }

    static QByteArray RigaGiro(uint32_t transponder, int32_t tempoMs, int hits, int forza, int giro = 1);
    static QByteArray RigaOra();
    void Giro(uint32_t transponder, int32_t tempoMs, int hits, int forza) {
        Scrivi(RigaGiro(transponder, tempoMs, hits, forza, ++giri_));
    }
    void PassaggioOra(uint32_t transponder, int hits, int forza) override;
    void StatoOra(int, int, int) override {}

protected:
    void Dati(const QByteArray &dati) override;

private:
    QByteArray buf_;
    std::atomic<int> giri_{0};
};

}  // namespace corvane
