/*
 * Builds the text lines of three simple serial decoders and splits the bytes they receive into
 * commands. The line builders depend on their arguments alone; the PassaggioOra methods choose the
 * values, two of them from the simulator's clock, and pass them on for writing. SimulatoreTranX
 * also reads commands and keeps an unfinished one in its buffer until the next call.
 */
#include "timing/decoders/families/SimulatoriSemplici.h"

namespace corvane {

namespace {

QByteArray Due(int64_t v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }

// Keeps the last n digits: 10 in two digits is "0A", and 0xFFFFFFFF is cut to "FF".
QByteArray Hex(uint32_t v, int n) { return QByteArray::number(v, 16).toUpper().rightJustified(n, '0').right(n); }

}  // namespace

QList<QByteArray> RigheComando(QByteArray &buf, const QByteArray &dati) {
    QList<QByteArray> out;
    buf += dati;
    // Bytes after the last CR LF stay in the buffer, so a command split over two reads is still
    // found.
    for (qsizetype i; (i = buf.indexOf("\r\n")) >= 0;) {
        out << buf.left(i);
        buf.remove(0, i + 2);
    }
    if (buf.size() > 4000) buf.clear();
    return out;
}

// Transponder 7 at 3723450 ms with 12 hits gives "@070102034512": 01:02:03 and 45 hundredths.
QByteArray SimulatoreAMB20::RigaPassaggio(int transponder, int64_t tempoMs, int hits) {
    return "@" + Due(transponder) + Due(tempoMs / 3600000) + Due(tempoMs / 60000 % 60) + Due(tempoMs / 1000 % 60) +
           Due(tempoMs % 1000 / 10) + Due(hits) + "\r\n";
}

QByteArray SimulatoreAMB20::RigaOrologio(int64_t tempoMs) {
    return "@00" + Due(tempoMs / 3600000) + Due(tempoMs / 60000 % 60) + Due(tempoMs / 1000 % 60) + "\r\n";
}

void SimulatoreAMB20::PassaggioOra(uint32_t transponder, int hits, int) {
    Passaggio(static_cast<int>(transponder % 100), Orologio(), hits);
}

QByteArray SimulatoreCompNT::RigaPassaggio(int transponder) { return "@" + Due(transponder) + "\r\n"; }

QByteArray SimulatoreTranX::RigaPassaggio(int flags, uint32_t transponder, int32_t tempoMs, int hits, int forza) {
    return "$01" + Hex(static_cast<uint32_t>(flags), 2) + Hex(transponder, 6) + Hex(static_cast<uint32_t>(tempoMs), 8) +
           Hex(static_cast<uint32_t>(hits), 2) + Hex(static_cast<uint32_t>(forza), 2) + "\r\n";
}

QByteArray SimulatoreTranX::RigaStato(int rumore) { return "#01" + Hex(static_cast<uint32_t>(rumore), 2) + "\r\n"; }

void SimulatoreTranX::PassaggioOra(uint32_t transponder, int hits, int forza) {
    Passaggio(0, transponder, static_cast<int32_t>(Orologio()), hits, forza);
}

void SimulatoreTranX::Dati(const QByteArray &dati) {
    for (const QByteArray &c : RigheComando(buf_, dati)) {
        Comando(c);
        if (c == "t" && !Silenzioso()) Passaggio(0, 9993, static_cast<int32_t>(Orologio()), 0, 0);
    }
}

}  // namespace corvane
