#include "timing/decoders/families/SimulatoredHXtra.h"

#include "timing/decoders/families/SimulatoriSemplici.h"

namespace corvane {

namespace {

// Check character of a line: the sum of its bytes, as a letter.
QByteArray Chiusa(const QByteArray &testo) {
    unsigned s = 0;
    for (const char c : testo) s += static_cast<uint8_t>(c);
    return testo + char('A' + s % 26) + "\r\n";
}

}  // namespace

QByteArray SimulatoredHXtra::RigaGiro(uint32_t transponder, int32_t tempoMs, int hits, int forza, int giro) {
    return Chiusa("$0:/S" + QByteArray::number(transponder) + ":\\LAP" + QByteArray::number(giro) + ",0," +
                  QByteArray::number(tempoMs) + ",0," + QByteArray::number(hits) + "," + QByteArray::number(forza));
}

QByteArray SimulatoredHXtra::RigaOra() { return Chiusa("#0:HOST TIME OK"); }

void SimulatoredHXtra::PassaggioOra(uint32_t transponder, int hits, int forza) {
    Giro(transponder, static_cast<int32_t>(Orologio()), hits, forza);
}

void SimulatoredHXtra::Dati(const QByteArray &dati) {
    for (QByteArray c : RigheComando(buf_, dati)) {
        if (c.startsWith("#0:2")) c.remove(0, 4);
        // answered before it is recorded: a line sent once the command is seen comes after the answer
        if (c == "HOST TIME" && !Silenzioso()) {
            ImpostaOrologio(0, true);
            Scrivi(RigaOra());
        }
        Comando(c);
    }
}

}  // namespace corvane
