/*
 * Turns lap lines from a serial decoder into passings timed from the race start. AvviaGara clears
 * the reference and sends the host-time command; Riga, on the decoder thread, takes the answer as
 * the new reference and drops laps until it has come. Each lap read during a race also goes
 * through a repetition filter, a growing list that only the decoder thread touches.
 */
#include "timing/decoders/families/SerdHXtra.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>

namespace corvane {

namespace {

TThSerRighe::Forma FormaDHXtra() {
    TThSerRighe::Forma f;
    f.baud = 19200;
    f.codiceStop = 1;
    f.inizi = "$#";
    return f;
}

// Integer at the start of the text as "%d" reads it (0 when none).
int32_t Intero(const QByteArray &t) {
    int v = 0;
    return std::sscanf(t.constData(), "%d", &v) == 1 ? v : 0;
}

}  // namespace

TThSerdHXtra::TThSerdHXtra(int tipo, int numeroPorta, int modo) : TThSerRighe(tipo, numeroPorta, modo, FormaDHXtra()) {
    attivo = PortaAperta();
    Avvia();
}

TThSerdHXtra::~TThSerdHXtra() { Ferma(); }

int64_t TThSerdHXtra::AvviaGara() {
    if (!PortaAperta()) return 0;
    // Reset before the command is sent, so the answer cannot be overwritten.
    riferimento_ = -1;
    // The filter's list belongs to the decoder thread, so it is only marked here; Ripetizione
    // empties it at the next lap.
    azzera_ = true;
    InviaComando("HOST TIME");
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerdHXtra::FermaGara() {
    if (PortaAperta()) inGara = false;
}

void TThSerdHXtra::InviaComando(const QByteArray &comando) { ScriviPortaDaQualsiasi("#0:2" + comando + "\r\n"); }

// A repetition leaves the stored time alone, so the window runs from the last lap that was not
// one: after 10000, 14999 is dropped and 15000 kept.
bool TThSerdHXtra::Ripetizione(int32_t transponder, int32_t tempo) {
    if (azzera_.exchange(false)) transp_.clear();
    TTransp *voce = nullptr;
    for (TTransp &t : transp_) {
        // Entries fill from the front, so the first free one ends the search.
        if (t.numero == 0) {
            t.numero = transponder;
            voce = &t;
            break;
        }
        if (t.numero == transponder) {
            // Widened to 64 bits so the difference cannot overflow.
            if (std::abs(static_cast<int64_t>(tempo) - t.tempo) < kRipetizioneMs) return true;
            voce = &t;
            break;
        }
    }
    if (!voce) {
        const size_t primo = transp_.size();
        transp_.resize(primo + kCrescita);
        // The pointer is taken after the resize, which may move the entries. The other new ones
        // are zero, hence free.
        voce = &transp_[primo];
        voce->numero = transponder;
        capacita_ = static_cast<int>(transp_.size());
    }
    voce->tempo = tempo;
    return false;
}

void TThSerdHXtra::Riga(const QByteArray &riga) {
    // The line's text leaves out its last character.
    const QByteArray testo = riga.left(riga.size() - 1);
    const qsizetype s = testo.indexOf("/S");
    if (s < 0) {
        const qsizetype h = testo.indexOf("HOST TIME");
        if (h < 0) return;
        // From the third character of the words to the last but one of the line.
        bool ok = false;
        const int32_t v = riga.mid(h + 2, riga.size() - 1 - (h + 2)).trimmed().toInt(&ok);
        riferimento_ = ok ? v : 0;
        timbroGara = Clock().TickMs();
        attivo = true;
        return;
    }
    if (!inGara.load()) return;
    const QByteArray dopo = testo.mid(s + 2);
    const qsizetype duePunti = dopo.indexOf(':');
    bool ok = false;
    int32_t transponder = (duePunti < 0 ? dopo : dopo.left(duePunti)).trimmed().toInt(&ok);
    if (!ok) transponder = 0;
    // Missing fields stay 0. With "\LAP3,1,65250,0,12,90" and a reference of 4000 the time is
    // 61250 ms, sent as 0, 1, 1, 250 along with 12 and 90.
    int campi[6] = {0, 0, 0, 0, 0, 0};
    const qsizetype lap = testo.indexOf("\\LAP");
    if (lap >= 0)
        std::sscanf(testo.mid(lap + 4).constData(), "%d,%d,%d,%d,%d,%d", &campi[0], &campi[1], &campi[2], &campi[3],
                    &campi[4], &campi[5]);
    const int32_t rif = riferimento_.load();
    const int64_t d = rif < 0 ? 0 : static_cast<int64_t>(campi[2]) - rif;
    // Runs before the test on `d`, so a lap refused there still sets the transponder's time in the
    // filter.
    if (Ripetizione(transponder, campi[2])) return;
    if (d <= 0) return;
    InviaPassaggio(modo, transponder, static_cast<uint16_t>(d / 3600000), static_cast<uint16_t>(d / 60000 % 60),
                   static_cast<uint16_t>(d / 1000 % 60), static_cast<uint16_t>(d % 1000), 0, campi[4], campi[5], false,
                   0, -1, -1, 0, false);
}

}  // namespace corvane
