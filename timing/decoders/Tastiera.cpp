/*
 * Provides a race clock for passings entered by hand: port number 0 makes the base open nothing,
 * and a 15 ms loop turns the stored number into an event.
 */
#include "timing/decoders/Tastiera.h"

namespace corvane {

TThTastiera::TThTastiera(int tipo) : TThSeriale(tipo, 0, 9600, 'N', 8, 1) {
    vivo = true;
    attivo = true;
    Avvia();
}

TThTastiera::~TThTastiera() { Ferma(); }

void TThTastiera::Execute() {
    CicloEventi(15, [this]() { Giro(); });
}

// Unlike DoveriCiclo, this also sends a pending passing while no race runs, and clock events carry
// zero milliseconds.
void TThTastiera::Giro() {
    const uint32_t t = TempoGaraMs();
    const auto ore = static_cast<uint16_t>(t / 3600000);
    const auto minuti = static_cast<uint16_t>(t / 60000 % 60);
    const int secondo = static_cast<int>(t / 1000 % 60);
    if (inGara.load() && secondo != ultimoSecondo.load()) {
        ultimoSecondo = secondo;
        InviaOrologio(modo, ore, minuti, static_cast<uint16_t>(secondo), 0);
    }
    const int32_t p = pendente.exchange(0);
    if (p != 0)
        InviaPassaggio(modo, p, ore, minuti, static_cast<uint16_t>(secondo), static_cast<uint16_t>(t % 1000), -1, -1,
                       -1, false, 0, -1, -1, 0, false);
}

void TThTastiera::Apri() { InviaStato(modo, true, -1, -1, -1, false, -1); }

int64_t TThTastiera::AvviaGara() {
    // The stamp comes before the flag, so the loop cannot see a running race with an old start.
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThTastiera::FermaGara() { inGara = false; }

QString TThTastiera::DescrizionePorta() { return QStringLiteral("Kbd"); }

}  // namespace corvane
