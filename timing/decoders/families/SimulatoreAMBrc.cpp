/*
 * Plays a text-record decoder on a serial line: Dati assembles the driver's bytes into commands,
 * checks them, logs them through Comando and has Risposta answer. Answers, passings and status
 * records are built by Record and sent with Scrivi. Bytes arrive on the reader thread, which alone
 * uses buf_, while the version texts and the id list are shared with callers under lock_.
 */
#include "timing/decoders/families/SimulatoreAMBrc.h"

#include "timing/decoders/Seriale.h"

namespace corvane {

SimulatoreAMBrc::SimulatoreAMBrc(int fd, int id) : SimulatoreSeriale(fd), id_(id) {}

// Stops the reader while Dati and the members it uses still exist; the base destructor would be
// too late.
SimulatoreAMBrc::~SimulatoreAMBrc() { Ferma(); }

void SimulatoreAMBrc::ImpostaVersione(const QByteArrayList &testi) {
    QMutexLocker l(&lock_);
    versione_ = testi;
}

// The CRC covers the type and the tabbed fields, not byte 1 or the "x", and is written in
// upper-case hex without leading zeros.
QByteArray SimulatoreAMBrc::Record(char tipo, const QByteArrayList &campi) {
    QByteArray testo(1, tipo);
    testo += '\t';
    for (const QByteArray &c : campi) testo += c + '\t';
    return "\x01" + testo + "x" + QByteArray::number(TThSeriale::CrcTesto(testo.constData()), 16).toUpper() + "\r\n";
}

QByteArray SimulatoreAMBrc::Secondi(int64_t ms) {
    // The sign is taken apart because -500 / 1000 is 0 and would lose it: -500 gives "-0.500", and
    // 5 gives "0.005".
    const char *segno = ms < 0 ? "-" : "";
    const int64_t a = ms < 0 ? -ms : ms;
    return QByteArray(segno) + QByteArray::number(a / 1000) + '.' + QByteArray::number(a % 1000).rightJustified(3, '0');
}

void SimulatoreAMBrc::Dati(const QByteArray &dati) {
    for (const char c : dati) {
        if (c == '\x01') {
            buf_ = QByteArray(1, c);
            continue;
        }
        buf_ += c;
        if (c != '\n') continue;
        const QByteArray r = buf_;
        buf_.clear();
        if (r.size() < 4 || r[0] != '\x01' || r[r.size() - 2] != '\r') continue;
        // "?;<id>;0;<command>;" "x" CRC
        const QByteArray corpo = r.mid(1, r.size() - 3);
        // Searched from the end, since the text may hold an "x" but the hex digits after it
        // cannot.
        const qsizetype x = corpo.lastIndexOf('x');
        if (x < 0) continue;
        const QByteArray testo = corpo.left(x);
        if (corpo.mid(x + 1) != QByteArray::number(TThSeriale::CrcTesto(testo.constData()), 16).toUpper()) {
            ++errati_;
            continue;
        }
        const QByteArrayList parti = testo.split(';');
        if (parti.size() < 5 || parti[0] != "?" || !testo.endsWith(';')) continue;
        // "?;7;0;37;0;" splits into six parts, the last one empty; dropping the first three and
        // the last leaves "37;0".
        const QByteArray comando = parti.mid(3, parti.size() - 4).join(';');
        {
            // Released before Risposta, which takes the same non-recursive lock for "33".
            QMutexLocker l(&lock_);
            idComandi_ << parti[1].toInt();
        }
        Comando(comando);
        Risposta(comando);
    }
}

void SimulatoreAMBrc::Risposta(const QByteArray &comando) {
    if (Silenzioso()) return;
    const QByteArray id = QByteArray::number(id_);
    if (comando == "37;0") {
        if (conferma_) Scrivi(Record('$', {id, "0", "37", "0"}));
    } else if (comando == "33") {
        QByteArrayList campi{id, "0", "33"};
        {
            QMutexLocker l(&lock_);
            campi += versione_;
        }
        campi << QByteArray();
        Scrivi(Record('$', campi));
    } else if (comando == "10") {
        Scrivi(Record('$', {id, "0", "10", Secondi(Orologio())}));
    }
}

void SimulatoreAMBrc::Passaggio(uint32_t numero, uint32_t transponder, int64_t tempoMs, int hits, int forza,
                                int flags) {
    Scrivi(Record('@', {"0", QByteArray::number(numero), QByteArray::number(transponder), Secondi(tempoMs),
                        QByteArray::number(hits), QByteArray::number(forza), QByteArray::number(flags)}));
}

void SimulatoreAMBrc::Stato(int rumore) { Scrivi(Record('#', {"0", "0", QByteArray::number(rumore)})); }

void SimulatoreAMBrc::PassaggioOra(uint32_t transponder, int hits, int forza) {
    Passaggio(numero_++, transponder, Orologio(), hits, forza, 0);
}

void SimulatoreAMBrc::StatoOra(int rumore, int, int) { Stato(rumore); }

QList<int> SimulatoreAMBrc::Id() const {
    QMutexLocker l(&lock_);
    return idComandi_;
}

}  // namespace corvane
