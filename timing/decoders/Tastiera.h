#pragma once
// Keyboard driver: no port; passings are typed in the race window, the driver keeps the race clock.
#include "timing/decoders/Seriale.h"

namespace corvane {

class TThTastiera : public TThSeriale {
public:
    explicit TThTastiera(int tipo = 0);
    ~TThTastiera() override;

    void Execute() override;
    void Apri() override;
    int64_t AvviaGara() override;
    void FermaGara() override;
    QString DescrizionePorta() override;

private:
    void Giro();
};

}  // namespace corvane
