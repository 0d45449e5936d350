/*
 * Plays a binary decoder whose records open with 00 and a code and close with CR LF. Dati gathers
 * bytes until they match a whole command frame, then Comando logs the command and Risposta answers
 * it. The calendar time is inizio_ plus the base class clock, so command 3 sets the first and
 * restarts the second. The settings are atomics, while inizio_ and the list of unanswered codes
 * are guarded by lock_.
 */
#include "timing/decoders/families/SimulatoreMyWer.h"

#include "timing/decoders/families/SerMyWer.h"

namespace corvane {

namespace {

// `lunghezza` counts the whole record, header and CR LF included. Shorter data is padded with
// zeros; longer data is kept whole, so the length is a minimum.
QByteArray Record(uint8_t codice, QByteArray dati, int lunghezza) {
    QByteArray r;
    r += '\0';
    r += static_cast<char>(codice);
    r += dati;
    if (r.size() < lunghezza - 2) r += QByteArray(lunghezza - 2 - r.size(), '\0');
    return r + "\r\n";
}

// Appends the low `n` bytes of `v`, highest first: 300 in two bytes gives 01 2C.
void Be(QByteArray &b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

SimulatoreMyWer::SimulatoreMyWer(int fd)
    : SimulatoreSeriale(fd), inizio_(QDateTime(QDate(2024, 5, 18), QTime(10, 0), Qt::UTC)) {}

void SimulatoreMyWer::ImpostaDataOra(const QDateTime &inizio) {
    QMutexLocker l(&lock_);
    inizio_ = inizio;
}

QDateTime SimulatoreMyWer::DataOra() const {
    QDateTime t;
    {
        // Only the copy is made under lock_; Orologio then takes the base class's own lock, so the
        // two are not nested.
        QMutexLocker l(&lock_);
        t = inizio_;
    }
    return t.addMSecs(Orologio());
}

void SimulatoreMyWer::Rispondi(uint8_t codice, bool si) {
    QMutexLocker l(&lock_);
    // Removing first keeps a code in the list at most once, however often it is muted.
    muti_.removeAll(codice);
    if (!si) muti_ << codice;
}

QByteArray SimulatoreMyWer::RecordPassaggio(const QDateTime &t, uint32_t transponder, int hits, bool stato) {
    const QDate d = t.date();
    const QTime o = t.time();
    QByteArray b;
    b += '\0';
    // The year goes out as two digits; `b` starts at byte 2 of the record, so these six values
    // fill bytes 3-8.
    for (int v : {d.year() % 100, d.month(), d.day(), o.hour(), o.minute(), o.second()}) b += static_cast<char>(v);
    b += QByteArray(4, '\0');  // 9-12
    Be(b, transponder, 4);     // 13-16
    b += QByteArray(2, '\0');  // 17-18
    Be(b, static_cast<uint32_t>(o.msec()), 2);
    Be(b, static_cast<uint32_t>(hits), 2);
    b += static_cast<char>(stato ? 1 : 0);
    return Record(80, b, 32);
}

QByteArray SimulatoreMyWer::RecordStato(int rumore, int v1, int v2, int tensione10, int temperatura, int v5) {
    QByteArray b(11, '\0');  // 2-12
    b += static_cast<char>(rumore);
    b += static_cast<char>(v1);
    // Sign and magnitude travel in separate bytes: -5 is sent as 1, 5.
    b += static_cast<char>(v2 < 0 ? 1 : 0);
    b += static_cast<char>(std::abs(v2));
    b += static_cast<char>(tensione10);
    b += static_cast<char>(temperatura < 0 ? 1 : 0);
    b += static_cast<char>(std::abs(temperatura));
    b += static_cast<char>(v5);
    return Record(81, b, 27);
}

QByteArray SimulatoreMyWer::RecordDataOra(const QDateTime &t) {
    const QDate d = t.date();
    const QTime o = t.time();
    QByteArray b;
    b += '\0';
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday); the remainder turns Sunday into 0.
    for (int v : {d.year() % 100, d.month(), d.day(), d.dayOfWeek() % 7, o.hour(), o.minute(), o.second()})
        b += static_cast<char>(v);
    b += QByteArray(2, '\0');  // 10-11
    Be(b, static_cast<uint32_t>(o.msec()), 2);
    return Record(133, b, 20);
}

void SimulatoreMyWer::PassaggioOra(uint32_t transponder, int hits, int) { Passaggio(DataOra(), transponder, hits, false); }

void SimulatoreMyWer::StatoOra(int rumore, int temperatura, int tensione10) {
    Scrivi(RecordStato(rumore, 0, 0, tensione10, temperatura, 0));
}

void SimulatoreMyWer::Dati(const QByteArray &dati) {
    for (const char c : dati) {
        buf_ += c;
        // Bounds the buffer when no frame ever completes.
        if (buf_.size() > 4000) buf_.clear();
        if (buf_.size() < 9 || !buf_.endsWith("\r\n")) continue;
        // 00, code, 01, arguments, four check bytes, 13, 10
        const qsizetype inizio = buf_.indexOf('\0');
        if (inizio < 0) {
            buf_.clear();
            continue;
        }
        const QByteArray f = buf_.mid(inizio);
        // Besides the code and arguments, a frame has eight bytes: 00, 01, four check bytes and CR
        // LF. A 16-byte frame thus gives the code plus 7 argument bytes.
        const QByteArray comando = f.mid(1, 1) + f.mid(3, f.size() - 9);
        // Rebuilding the frame from the command and comparing it whole verifies the check bytes
        // too. After a mismatch of up to 20 bytes the buffer is kept, so a CR LF falling inside a
        // frame does not cut it short.
        if (f.size() < 9 || f[2] != '\x01' || TThSerMyWer::Cornice(comando) != f) {
            if (f.size() >= 9 && f[2] == '\x01') ++errati_;
            if (f.size() > 20) buf_.clear();  // not a command: start again
            continue;
        }
        buf_.clear();
        Comando(comando);
        Risposta(comando);
    }
}

void SimulatoreMyWer::Risposta(const QByteArray &comando) {
    const auto codice = static_cast<uint8_t>(comando[0]);
    {
        QMutexLocker l(&lock_);
        if (muti_.contains(codice)) return;
    }
    if (Silenzioso()) return;
    switch (codice) {
    case 3: {
        // The code and seven arguments are needed; a shorter command gets no answer. Byte 4 is not
        // read.
        if (comando.size() < 8) return;
        auto b = [&](int i) { return static_cast<uint8_t>(comando[i]); };
        const QDateTime t(QDate(2000 + b(1), b(2), b(3)), QTime(b(5), b(6), b(7)), Qt::UTC);
        // An impossible date, such as month 13, leaves the clock as it was but is still
        // acknowledged. Restarting the running clock from 0 makes DataOra begin at `t`.
        if (t.isValid()) {
            ImpostaDataOra(t);
            ImpostaOrologio(0, true);
        }
        Scrivi(Record(131, QByteArray(6, '\0'), 10));
        break;
    }
    // The text makes this record 19 bytes long, past the minimum of 9, so no padding is added.
    case 1: Scrivi(Record(129, QByteArray(1, '\0') + "MyWer Sim 2.1" + QByteArray(1, '\0'), 9)); break;
    case 5: Scrivi(RecordDataOra(DataOra())); break;
    case 53:
        // A command without both values is acknowledged but changes nothing.
        if (comando.size() >= 3) {
            modo_ = static_cast<uint8_t>(comando[1]);
            valore_ = static_cast<uint8_t>(comando[2]);
        }
        Scrivi(Record(181, QByteArray(6, '\0'), 10));
        break;
    case 54: {
        QByteArray b(1, '\0');
        b += static_cast<char>(modo_.load());
        b += static_cast<char>(valore_.load());
        Scrivi(Record(182, b, 11));
        break;
    }
    default:
        break;
    }
}

}  // namespace corvane
