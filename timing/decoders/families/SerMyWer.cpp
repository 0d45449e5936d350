/*
 * Talks to a serial decoder whose clock is set from the PC and whose date-time then serves as the
 * race reference. Dati cuts the byte stream into records, and Record updates the atomics, reports
 * status and turns passings into race times, holding them while no reference is known. Commands go
 * out through InviaEAttendi, which watches the code of the last handled record for the matching
 * answer. Apri sets the clock before it reads the reference, and Giro keeps asking if a race runs
 * without one.
 */
#include "timing/decoders/families/SerMyWer.h"

#include "platform/Clock.h"

#include <QDate>

namespace corvane {

namespace {

// Reading past the end gives 0, so the parsing code needs no length checks of its own.
uint8_t Byte(const QByteArray &r, int i) { return i < r.size() ? static_cast<uint8_t>(r[i]) : 0; }
int Be16(const QByteArray &r, int i) { return (Byte(r, i) << 8) | Byte(r, i + 1); }
// A sign byte precedes the magnitude: 1, 5 is -5 and 0, 5 is 5.
int Segnato(const QByteArray &r, int segno) { return Byte(r, segno) != 0 ? -Byte(r, segno + 1) : Byte(r, segno + 1); }

}  // namespace

TThSerMyWer::TThSerMyWer(int tipo, int numeroPorta, int modo) : TThSeriale(tipo, numeroPorta, 115200, 'N', 8, 1, modo) {
    Avvia();
}

TThSerMyWer::~TThSerMyWer() { Ferma(); }

QByteArray TThSerMyWer::Cornice(const QByteArray &comando) {
    QByteArray f;
    f += '\0';
    f += comando.left(1);
    f += '\x01';
    f += comando.mid(1);
    // The sum covers 00, the code, 01 and the arguments. For the bare command 5 it is 0 + 5 + 1 =
    // 6, so the check bytes are 0, 0, 0, 3.
    uint32_t s = 0;
    for (const char c : f) s += static_cast<uint8_t>(c);
    for (int k : {25, 17, 9, 1}) f += static_cast<char>((s >> k) & 0xFF);
    return f + "\r\n";
}

// Dati uses this to tell a real terminator from a 13, 10 inside the data. An unlisted code has to
// reach 100 bytes before it is accepted.
int TThSerMyWer::LunghezzaMinima(uint8_t codice) {
    switch (codice) {
    case 0: return 3;
    case 80: return 32;
    case 81: return 27;
    case 83: return 13;
    case 129: return 9;
    case 131: return 10;
    case 133: return 20;
    case 181: return 10;
    case 182: return 11;
    case 255: return 12;
    default: return 100;
    }
}

int64_t TThSerMyWer::DataOra(const QByteArray &r, int anno, int ora, int ms) {
    // In 2031, for example, this is 2000, and a year byte of 31 gives 2031.
    const int secolo = QDate::currentDate().year() / 100 * 100;
    const QDate d(secolo + Byte(r, anno), Byte(r, anno + 1), Byte(r, anno + 2));
    const QTime t(Byte(r, ora), Byte(r, ora + 1), Byte(r, ora + 2));
    if (!d.isValid() || !t.isValid()) return 0;
    return QDateTime(d, t, Qt::UTC).toMSecsSinceEpoch() + Be16(r, ms);
}

void TThSerMyWer::Execute() {
    if (!Porta()) return;
    QObject::connect(Porta(), &QSerialPort::readyRead, Porta(), [this]() { Dati(LeggiPorta()); });
    ultimoRecord_ = Clock().TickMs();
    CicloEventi(40, [this]() { Giro(); });
}

void TThSerMyWer::Dati(const QByteArray &b) {
    // Working byte by byte separates several records that arrive in one read and keeps an
    // incomplete one for the next.
    for (const char c : b) {
        buf_ += c;
        // Limits the buffer when no acceptable record end arrives; everything collected so far is
        // discarded.
        if (buf_.size() >= 2000) {
            buf_.clear();
            continue;
        }
        if (buf_.size() <= 2 || !buf_.endsWith("\r\n")) continue;
        // A candidate that does not begin with 00 loses the bytes before its next 00.
        if (buf_[0] != '\0') {
            const qsizetype zero = buf_.indexOf('\0');
            if (zero < 0) {
                buf_.clear();
                continue;
            }
            buf_.remove(0, zero);
            if (buf_.size() <= 2) continue;
        }
        if (buf_.size() < LunghezzaMinima(Byte(buf_, 1))) continue;  // 13, 10 inside the data
        const QByteArray r = buf_;
        buf_.clear();
        Record(r);
    }
}

void TThSerMyWer::Record(const QByteArray &r) {
    vivo = true;
    ultimoRecord_ = Clock().TickMs();
    const uint8_t codice = Byte(r, 1);
    switch (codice) {
    case 80: {
        if (!inGara.load()) break;
        const int64_t t = DataOra(r, 3, 6, 19);
        // Without a reference the raw record is kept and its time is worked out again on delivery.
        // Beyond the limit further passings are dropped.
        if (riferimento_.load() == 0) {
            if (trattenuti_.size() < kMaxTrattenuti) trattenuti_ << r;
            break;
        }
        Passaggio(r, t);
        break;
    }
    case 81:
        stato1_ = Byte(r, 14);
        stato2_ = Segnato(r, 15);
        tensione10_ = Byte(r, 17);
        temperatura_ = Segnato(r, 18);
        stato5_ = Byte(r, 20);
        // The voltage is kept in tenths as an integer: 74 is reported as 7.4.
        InviaStato(modo, vivo.load(), Byte(r, 13), static_cast<float>(temperatura_.load()),
                   static_cast<float>(tensione10_.load()) * 0.1f, false, -1);
        break;
    case 129: {
        const QByteArray testo = r.mid(3);
        const qsizetype fine = testo.indexOf('\0');
        QMutexLocker lock(&testiLock);
        // The text ends at its first zero byte; without one, only the closing 13, 10 are cut off.
        nome = fine < 0 ? testo.chopped(2) : testo.left(fine);
        break;
    }
    case 133: {
        const int64_t t = DataOra(r, 3, 7, 12);
        // An invalid date leaves the old reference in place. A valid one is stored before the held
        // passings are delivered, since Passaggio subtracts it.
        if (t == 0) break;
        riferimento_ = t;
        timbroGara = Clock().TickMs();
        attivo = true;
        const QList<QByteArray> trattenuti = std::move(trattenuti_);
        trattenuti_.clear();
        for (const QByteArray &p : trattenuti) Passaggio(p, DataOra(p, 3, 6, 19));
        break;
    }
    case 182:
        modoImp_ = Byte(r, 3);
        valoreImp_ = Byte(r, 4);
        break;
    default:
        break;
    }
    // Stored last: a waiting InviaEAttendi wakes on this code, and its caller may then read the
    // values set above.
    ultimoCodice_ = codice;
}

void TThSerMyWer::Passaggio(const QByteArray &r, int64_t t) {
    const int64_t d = t - riferimento_.load();
    if (t == 0 || d < 1) return;  // at or before the reference
    // The number is big-endian over four bytes. The first is made unsigned before the shift,
    // because a value from 128 up would overflow a signed int.
    const auto numero = static_cast<int32_t>((static_cast<uint32_t>(Byte(r, 13)) << 24) | (Byte(r, 14) << 16) |
                                             (Byte(r, 15) << 8) | Byte(r, 16));
    InviaPassaggio(modo, numero, static_cast<uint16_t>(d / 3600000), static_cast<uint16_t>(d / 60000 % 60),
                   static_cast<uint16_t>(d / 1000 % 60), static_cast<uint16_t>(d % 1000), 0, Be16(r, 21), -1,
                   Byte(r, 23) != 0, 0, -1, -1, 0, false);
}

void TThSerMyWer::Giro() {
    const uint32_t ora = Clock().TickMs();
    if (vivo.load() && TickDiff(ora, ultimoRecord_) > kWatchdogMs) {
        InviaStato(modo, false, -1, -1, -1, false, -1);
        vivo = false;
    }
    // A race without its reference asks for it again every second.
    if (inGara.load() && riferimento_.load() == 0 && TickDiff(ora, richiestaTick_) >= 1000) {
        richiestaTick_ = ora;
        ScriviPorta(Cornice(QByteArray(1, 5)));
    }
    DoveriCiclo();
}

bool TThSerMyWer::InviaEAttendi(const QByteArray &comando, int timeoutMs) {
    // An answer carries the command code plus 128, so 5 waits for 133 and 54 for 182. The command
    // must not be empty.
    const int atteso = static_cast<uint8_t>(comando[0]) + 128;
    // Reset before sending, so an earlier record with the same code is not taken for the answer.
    ultimoCodice_ = -1;
    if (!ScriviPortaDaQualsiasi(Cornice(comando))) return false;
    return Attendi([this, atteso]() { return ultimoCodice_.load() == atteso; }, timeoutMs, 10);
}

// The condition is never true, so the wait lasts its full time.
void TThSerMyWer::Pausa(int ms) { Attendi([]() { return false; }, ms, 10); }

void TThSerMyWer::Apri() {
    if (!PortaAperta()) return;
    const QDateTime ora = QDateTime::currentDateTime();
    const QDate d = ora.date();
    const QTime t = ora.time();
    QByteArray orologio(1, 3);
    // Qt numbers the days 1 for Monday to 7 for Sunday; the remainder turns Sunday into 0.
    for (int v : {d.year() % 100, d.month(), d.day(), d.dayOfWeek() % 7, t.hour(), t.minute(), t.second()})
        orologio += static_cast<char>(v);
    // The work is done in the loop condition: up to three attempts, ending at the first answer.
    for (int i = 0; i < 3 && !InviaEAttendi(orologio, 3000); ++i) {}
    Pausa(200);
    for (int i = 0; i < 3 && !InviaEAttendi(QByteArray(1, 1), 2000); ++i) {}
    Pausa(200);
    // Tests the reference rather than the answer, because a record with an invalid date is an
    // answer that sets nothing.
    for (int i = 0; i < 3 && riferimento_.load() == 0; ++i) InviaEAttendi(QByteArray(1, 5), 2000);
}

int64_t TThSerMyWer::AvviaGara() {
    if (!PortaAperta()) return 0;
    // Cleared first, so that passings of the new race are held rather than measured against the
    // old reference.
    riferimento_ = 0;
    Esegui([this]() {
        trattenuti_.clear();
        richiestaTick_ = Clock().TickMs();
    });
    // Waits 800 ms at most; after that the race starts anyway and Giro repeats the request. The
    // return value is 0 either way, and the reference is read through Riferimento().
    for (int i = 0; i < 2 && riferimento_.load() == 0; ++i) InviaEAttendi(QByteArray(1, 5), 400);
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerMyWer::FermaGara() {
    if (PortaAperta()) inGara = false;
}

void TThSerMyWer::InviaComando(const QByteArray &comando) {
    if (comando.isEmpty()) return;
    // After this reset, UltimoCodice() shows a record that arrived after the command.
    ultimoCodice_ = -1;
    ScriviPortaDaQualsiasi(Cornice(comando));
}

QString TThSerMyWer::DescrizionePorta() {
    const int n = numeroPorta.load();
    return n != 0 ? QStringLiteral("Com. %1").arg(n) : QString();
}

void TThSerMyWer::ScriviImpostazioni(int32_t modoImp, int32_t valore) {
    QByteArray c(1, 53);
    c += static_cast<char>(modoImp > 1 ? 1 : modoImp < 0 ? 0 : modoImp);
    // An out-of-range value becomes 4 and not the nearest limit, so 9 gives 4. The mode above is
    // clamped instead: 7 gives 1 and -3 gives 0.
    c += static_cast<char>(valore >= 1 && valore <= 5 ? valore : 4);
    InviaEAttendi(c, 1000);
    Pausa(400);
    InviaEAttendi(c, 1000);
    // Reads the settings back, so that record 182 refreshes the values LeggiImpostazioni returns.
    InviaEAttendi(QByteArray(1, 54), 1000);
    Pausa(200);
}

void TThSerMyWer::LeggiImpostazioni(int32_t &modoImp, int32_t &valore) {
    InviaEAttendi(QByteArray(1, 54), 1000);
    // If no answer came, these are the last values received, or 0 if there were none.
    modoImp = modoImp_.load();
    valore = valoreImp_.load();
    Pausa(200);
}

void TThSerMyWer::LeggiStato(int32_t &v1, int32_t &v2, int32_t &temperatura, float &tensione, int32_t &v5) {
    // Nothing is sent: the values come from the latest status record 81 and are 0 before the first
    // one.
    v1 = stato1_.load();
    v2 = stato2_.load();
    temperatura = temperatura_.load();
    tensione = static_cast<float>(tensione10_.load()) * 0.1f;
    v5 = stato5_.load();
}

}  // namespace corvane
