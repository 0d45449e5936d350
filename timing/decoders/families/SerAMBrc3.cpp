/*
 * Drives one timing decoder over a serial port or TCP, and finds or readdresses network decoders
 * by UDP broadcast. Execute owns the sockets on the decoder thread, passes incoming bytes through
 * a splitter and hands each frame to GestisciRecord, while Giro does the periodic work:
 * reconnecting, closing a search, repeating the time request and noticing silence. Calls from
 * other threads queue their work with Esegui and wait on atomics that the record handler sets. A
 * race start asks for the decoder time; passings wait in a list until that answer sets the
 * reference, then ConsegnaPassaggio subtracts it and reports them.
 */
#include "timing/decoders/families/SerAMBrc3.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QIODevice>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <limits>
#include <memory>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace corvane {

namespace {

// Passings beyond this number are dropped while the reference is awaited, so a decoder that never
// gives its time cannot grow the list without bound.
constexpr int kMaxTrattenuti = 10000;

// Release date: seconds since 1970 UTC as a calendar date.
QByteArray DataRilascio(uint64_t secondi) {
    const QDate d = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secondi), Qt::UTC).date();
    return d.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
}

// Only the low 24 bits of v are printed, after a fixed prefix: 0x0A0B0C ends in 0A-0B-0C.
QString Mac(uint64_t v) {
    return QString::asprintf("MAC: 00-04-B7-%02X-%02X-%02X", static_cast<unsigned>((v >> 16) & 0xFF),
                             static_cast<unsigned>((v >> 8) & 0xFF), static_cast<unsigned>(v & 0xFF));
}

QString Indirizzo(uint64_t v) {
    return QString::asprintf("%u.%u.%u.%u", static_cast<unsigned>((v >> 24) & 0xFF),
                             static_cast<unsigned>((v >> 16) & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
                             static_cast<unsigned>(v & 0xFF));
}

// Cuts control bytes and blanks (also the zero bytes that pad a code) from both ends.
QByteArray Spuntato(const QByteArray &t) {
    // The range is half open, so a text of blanks alone ends with i equal to j and gives an empty
    // result. The casts matter where char is signed: without them bytes from 0x80 up would compare
    // as negative and be cut too.
    qsizetype i = 0, j = t.size();
    while (i < j && static_cast<uint8_t>(t[i]) <= 0x20) ++i;
    while (j > i && static_cast<uint8_t>(t[j - 1]) <= 0x20) --j;
    return t.mid(i, j - i);
}

QString Ottenuto(uint64_t v) {
    switch (v) {
    case 1: return QStringLiteral("Static");
    case 2: return QStringLiteral("DHCP");
    case 3: return QStringLiteral("APIPA");
    default: return QStringLiteral("-");
    }
}

}  // namespace

TThSerAMBrc3::TThSerAMBrc3(int tipo, int numeroPorta, int modo)
    : TThSeriale(tipo, numeroPorta, 9600, 'N', 8, 1, modo), rete_(false) {
    // Starts as alive so that the watchdog in Giro reports a silent decoder even when no record
    // has ever come.
    vivo = true;
    Avvia();
}

TThSerAMBrc3::TThSerAMBrc3(int tipo, const QString &indirizzo, int modo)
    : TThSeriale(tipo, 0, 9600, 'N', 8, 1, modo), rete_(true), indirizzo_(indirizzo.trimmed()) {
    // The search-only driver starts as not alive, which keeps the watchdog from reporting the
    // silence of a decoder it does not have.
    vivo = !indirizzo_.isEmpty();
    Avvia();
}

// Ferma must be called here: the members that Execute and its lambdas use are destroyed as soon as
// this body ends, before the base destructor runs.
TThSerAMBrc3::~TThSerAMBrc3() { Ferma(); }

QHostAddress TThSerAMBrc3::IndirizzoBroadcast() {
    const QHostAddress a(RegKey::Common().ReadString(QStringLiteral("broadcast"), QStringLiteral("255.255.255.255")));
    // A setting that does not parse as an address gives a null QHostAddress, so the general
    // broadcast address is used instead.
    return a.isNull() ? QHostAddress(QHostAddress::Broadcast) : a;
}

void TThSerAMBrc3::Execute() {
    // The sockets are created here so that they belong to the thread running Execute, and the
    // smart pointers destroy them on that same thread. tcp_ and udp_ are only borrowed views of
    // them.
    std::unique_ptr<QTcpSocket> tcp;
    std::unique_ptr<QUdpSocket> udp;
    if (rete_) {
        udp = std::make_unique<QUdpSocket>();
        udp_ = udp.get();
        QObject::connect(udp_, &QUdpSocket::readyRead, udp_, [this]() {
            while (udp_->hasPendingDatagrams()) {
                const QNetworkDatagram dg = udp_->receiveDatagram();
                // The datagram is taken off the queue before this test. Skipping it unread would
                // leave it pending and the loop would never end.
                if (!ricercaAttiva_) continue;
                // Each datagram gets its own splitter, so a truncated answer cannot run into the
                // next one or into the TCP stream.
                p3::Separatore s;
                s.Aggiungi(dg.data(), [this](const QByteArray &f) { GestisciRisposta(f); });
            }
        });
        if (!indirizzo_.isEmpty()) {
            tcp = std::make_unique<QTcpSocket>();
            tcp_ = tcp.get();
            QObject::connect(tcp_, &QTcpSocket::connected, tcp_, [this]() {
                ImpostaKeepAlive();
                // A partial frame left from the previous connection must not be joined to the
                // first bytes of this one.
                separatore_.Svuota();
                connesso_ = true;
            });
            QObject::connect(tcp_, &QTcpSocket::disconnected, tcp_, [this]() {
                // The handler only sets flags; Giro makes the new connection, outside the socket's
                // own signal.
                connesso_ = false;
                riconnetti_ = true;
            });
            // A failed connection attempt never emits disconnected, so the retry has to be armed
            // here. Errors that leave the socket in another state do not touch the flags.
            QObject::connect(tcp_, &QTcpSocket::errorOccurred, tcp_, [this](QAbstractSocket::SocketError) {
                if (tcp_->state() == QAbstractSocket::UnconnectedState) {
                    connesso_ = false;
                    riconnetti_ = true;
                }
            });
            QObject::connect(tcp_, &QTcpSocket::readyRead, tcp_, [this]() {
                const QByteArray b = tcp_->readAll();
                separatore_.Aggiungi(b, [this](const QByteArray &f) { GestisciRecord(f); });
            });
        }
    } else {
        if (!Porta()) return;
        QObject::connect(Porta(), &QSerialPort::readyRead, Porta(), [this]() {
            const QByteArray b = LeggiPorta();
            separatore_.Aggiungi(b, [this](const QByteArray &f) { GestisciRecord(f); });
        });
    }
    // Without this stamp the watchdog would count from tick 0 and could expire on the first pass.
    ultimoRecord_ = Clock().TickMs();
    riconnetti_ = true;

    CicloEventi(40, [this]() { Giro(); });

    // The order matters: abort can emit disconnected, so tcp_ is cleared only afterwards, and both
    // pointers are cleared before the sockets are destroyed on return.
    connesso_ = false;
    if (tcp_) tcp_->abort();
    tcp_ = nullptr;
    udp_ = nullptr;
}

void TThSerAMBrc3::Giro() {
    const uint32_t ora = Clock().TickMs();
    // The search ends by time alone, whatever number of decoders answered. The socket is closed
    // before the list goes out, and an empty list is sent too.
    if (ricercaAttiva_ && TickDiff(ora, inizioRicerca_) > kRicercaMs) {
        ChiudiUdp();
        ricercaAttiva_ = false;
        cercando_ = false;
        InviaLista(trovati_);
    }
    // The flag is cleared before the attempt, so there is one attempt per failure, and the error
    // or disconnect handler sets it again. If the old connection is still closing, the flag stays
    // set for a later pass.
    if (tcp_ && riconnetti_ && tcp_->state() == QAbstractSocket::UnconnectedState) {
        riconnetti_ = false;
        tcp_->connectToHost(indirizzo_, kPortaDecoder);
    }
    // RichiediTempo renews the stamp at each request, which spaces the repeats at least one second
    // apart.
    if (inGara && rifMancante_ && PuoInviare() && TickDiff(ora, richiestaTempoTick_) >= 1000) RichiediTempo();
    // Clearing vivo makes this report go out once per silence; the next frame sets it again. The
    // -1 values stand for readings that are not available.
    if (TickDiff(ora, ultimoRecord_) > kWatchdogMs && vivo) {
        vivo = false;
        InviaStato(modo, false, -1, -1, -1, false, -1);
    }
    DoveriCiclo();
}

// Needs a connected socket, since the descriptor is read here. On Linux the first probe goes out
// after 8 idle seconds and unanswered ones repeat every 3, so a peer that vanished without closing
// is noticed far sooner than with the system defaults. The socket then reports an error or
// disconnect, which leads to a reconnect.
void TThSerAMBrc3::ImpostaKeepAlive() {
    tcp_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(tcp_->socketDescriptor());
    if (fd >= 0) {
        const int inattivo = 8, intervallo = 3;
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &inattivo, sizeof inattivo);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervallo, sizeof intervallo);
    }
#endif
}

// Reads the atomic rather than the socket state because other threads call this, and the socket
// belongs to the decoder thread.
bool TThSerAMBrc3::PuoInviare() const { return rete_ ? connesso_.load() : PortaAperta(); }

bool TThSerAMBrc3::Scrivi(const QByteArray &frame) {
    if (rete_) {
        if (!tcp_ || tcp_->state() != QAbstractSocket::ConnectedState) return false;
        // A short write counts as failure. True means that Qt accepted the bytes, not that the
        // decoder received them.
        return tcp_->write(frame) == frame.size();
    }
    return ScriviPorta(frame);
}

bool TThSerAMBrc3::InviaCorpo(const QByteArray &corpo) {
    if (!PuoInviare()) return false;
    const QByteArray frame = p3::Incornicia(corpo);
    // On the decoder thread the result is that of the write. From another thread true only means
    // that the frame was queued, because the outcome of the later write is not passed back.
    if (QThread::currentThread() == this) return Scrivi(frame);
    Esegui([this, frame]() { Scrivi(frame); });
    return true;
}

void TThSerAMBrc3::RichiediTempo() {
    // Stamped even if the write fails: Giro measures its retry interval from here, and a late
    // answer uses it to work back to the race start.
    richiestaTempoTick_ = Clock().TickMs();
    Scrivi(p3::Incornicia(p3::RichiestaTempo()));
}

// Blocks the caller through up to four waits, about 9 seconds at worst on the network: 3 for the
// connection and 2 for each of three answers. A request that times out does not stop the next one.
// Each flag is cleared before its request is sent, so an earlier answer cannot satisfy the wait.
void TThSerAMBrc3::Apri() {
    if (rete_) {
        if (indirizzo_.isEmpty()) return;
        if (!Attendi([this]() { return connesso_.load(); }, 3000, 20)) return;
    }
    attivo = false;
    if (PuoInviare()) {
        Esegui([this]() { RichiediTempo(); });
        Attendi([this]() { return attivo.load(); }, 2000, 10);
    }
    idRisposta_ = false;
    if (InviaCorpo(p3::RichiestaIdentificazione())) Attendi([this]() { return idRisposta_.load(); }, 2000, 10);
    impRisposta_ = false;
    if (InviaCorpo(p3::RichiestaImpostazioni())) Attendi([this]() { return impRisposta_.load(); }, 2000, 10);
}

int64_t TThSerAMBrc3::AvviaGara() {
    // A changed counter shows that a new answer came, whatever time value it carries.
    const uint32_t prima = risposteTempo_.load();
    const bool inviato = PuoInviare();
    // These changes run on the decoder thread, so no record is handled halfway through them.
    // Waiting must be switched on and the old list emptied before the request goes out.
    Esegui([this]() {
        recuperando_ = false;
        riferimento_ = 0;
        attesaRif_ = true;
        rifMancante_ = false;
        trattenuti_.clear();
        RichiediTempo();
    });
    // When nothing could be sent the wait is skipped and the race starts at once without a
    // reference.
    const bool risposto = inviato && Attendi([&]() { return risposteTempo_.load() != prima; }, 1000, 10);
    SegnaInizioGara();
    inGara = true;
    // Without an answer the passings wait for the reference, which is asked for again.
    Esegui([this, prima]() {
        // Checked again on the decoder thread, because the answer may have been handled after the
        // wait gave up. In that case the reference is in place and nothing is missing.
        if (attesaRif_ && risposteTempo_.load() == prima) rifMancante_ = true;
    });
    return risposto ? riferimento_.load() : 0;
}

// Only the flag changes: the reference stays, and a running recovery still lets passings through.
void TThSerAMBrc3::FermaGara() { inGara = false; }

void TThSerAMBrc3::InviaComando(const QByteArray &comando) { InviaCorpo(comando); }

void TThSerAMBrc3::RecuperaPassaggi(int32_t da, int32_t a, bool aDato, int64_t riferimento, QIODevice *stream) {
    QByteArray file;
    const bool daFile = stream != nullptr;
    if (stream) {
        // A sequential device cannot seek, so it is read from where it stands. The content is read
        // on the calling thread, and the decoder thread never touches the stream.
        if (!stream->isSequential()) stream->seek(0);
        file = stream->readAll();
    }
    // Set here so that Recuperando() is true on return, and again in the queued step because work
    // handled in between may have cleared it.
    recuperando_ = true;
    Esegui([this, da, a, aDato, riferimento, daFile, file]() {
        recuperando_ = true;
        riferimento_ = riferimento;
        // The caller supplies the reference, so recovered passings need not wait for a time
        // answer.
        attesaRif_ = false;
        rifMancante_ = false;
        da_ = da;
        a_ = a;
        aDato_ = aDato;
        if (!daFile) {
            Scrivi(p3::Incornicia(p3::RichiestaRecupero(da, a, aDato)));
            return;
        }
        // Records from a file take the same path as live ones, so the da/a filter and the
        // end-of-recovery record work alike for both sources.
        for (const QByteArray &r : p3::RecordDaFile(file)) GestisciRecord(r);
    });
}

QString TThSerAMBrc3::DescrizionePorta() {
    if (rete_) return indirizzo_;
    if (numeroPorta.load() != 0) return QStringLiteral("Com. %1").arg(numeroPorta.load());
    return QString();
}

void TThSerAMBrc3::GestisciRecord(const QByteArray &frame) {
    // Any frame counts as a sign of life, even one that fails to decode below.
    vivo = true;
    ultimoRecord_ = Clock().TickMs();
    p3::Record r;
    QByteArray grezzo;
    const p3::Esito esito = p3::Decodifica(frame, r, &grezzo);
    if (esito == p3::Esito::Crc) {
        ultimoErrore = -5;
        return;
    }
    if (esito != p3::Esito::Ok) return;
    if (debug.load()) InviaDebug(modo, r.tipo, p3::TestoDump(r), grezzo, static_cast<int32_t>(grezzo.size()));

    switch (r.tipo) {
    case p3::kPassaggio:
        GestisciPassaggio(r);
        break;
    case p3::kStato:
        // A field that is absent is reported as -1. Field 12 is in tenths, so 123 becomes 12.3.
        InviaStato(modo, vivo.load(), r.Ha(1) ? static_cast<int32_t>(r.Numero(1)) : -1,
                   r.Ha(7) ? static_cast<float>(r.Numero(7)) : -1.0f,
                   r.Ha(12) ? static_cast<float>(r.Numero(12)) * 0.1f : -1.0f, (r.Numero(6) & 1) != 0,
                   r.Ha(10) ? static_cast<int32_t>(r.Numero(10)) : -1);
        // While no time answer has come, each status record triggers the start-up requests again.
        // This covers a decoder that connects after Apri has given up.
        if (!attivo.load()) {
            RichiediTempo();
            Scrivi(p3::Incornicia(p3::RichiestaIdentificazione()));
            Scrivi(p3::Incornicia(p3::RichiestaImpostazioni()));
        }
        break;
    case p3::kIdentificazione: {
        const QByteArray n = "0x" + QByteArray::number(static_cast<qulonglong>(r.Numero(1)), 16) + " \"" +
                             r.Testo(2) + "\" \"" + r.Testo(3) + "\" " + DataRilascio(r.Numero(4));
        {
            // The text is built before locking, so the lock is held only for the assignment. The
            // answer flag is set afterwards, so a waiting Apri finds the new text.
            QMutexLocker lock(&testiLock);
            nome = n;
        }
        idRisposta_ = true;
        break;
    }
    case p3::kRecupero:
        // The last argument, true here and false for real passings, marks the end of the recovery.
        recuperando_ = false;
        InviaPassaggio(modo, 0, 0, 0, 0, 0, static_cast<int32_t>(r.Numero(2)), -1, -1, false, 0, -1, -1, 0, true);
        break;
    case p3::kTempo: {
        const auto v = static_cast<int64_t>(r.Numero(1));
        // Once a race or a recovery measures against its reference, a further answer (a slow
        // one to a repeated request, say) leaves it as it is.
        const bool fisso = (inGara.load() || recuperando_.load()) && !attesaRif_.load() && !rifMancante_;
        if (!fisso) {
            int64_t rif = v;
            // A late answer: back to the decoder time of the race start.
            if (rifMancante_) {
                // Ticks are milliseconds and decoder times microseconds. With the race stamped at
                // tick 5000 and the request at 8000, 3000000 is subtracted from v. Casting the
                // unsigned difference to a signed 32-bit value keeps it right when the tick
                // counter wraps.
                const int64_t ritardo =
                    static_cast<int64_t>(static_cast<int32_t>(richiestaTempoTick_ - timbroGara.load())) * 1000;
                if (__builtin_sub_overflow(v, ritardo, &rif)) rif = v;
            }
            riferimento_ = rif;
        }
        attesaRif_ = false;
        rifMancante_ = false;
        attivo = true;
        // Counted only after the reference is stored, so AvviaGara reads the new value once it
        // sees the change.
        ++risposteTempo_;
        // The held passings are delivered in order of arrival, now that the reference is set, and
        // before any later record is handled.
        const QList<p3::Record> trattenuti = std::move(trattenuti_);
        trattenuti_.clear();
        for (const p3::Record &p : trattenuti) ConsegnaPassaggio(p);
        break;
    }
    case p3::kImpostazioni: {
        const QByteArray i = "0x" + QByteArray::number(static_cast<qulonglong>(r.Numero(2)), 16) + " \"" +
                             r.Testo(1) + "\" " + QByteArray::number(static_cast<qlonglong>(r.Numero(4)));
        {
            QMutexLocker lock(&testiLock);
            info = i;
        }
        impRisposta_ = true;
        break;
    }
    default:
        break;  // errors (65535) and other records are dropped
    }
}

void TThSerAMBrc3::GestisciPassaggio(const p3::Record &r) {
    if (!inGara.load() && !recuperando_.load()) return;
    // A recovery brings its own reference, so its passings are never held.
    if (attesaRif_.load() && !recuperando_.load()) {
        if (trattenuti_.size() < kMaxTrattenuti) trattenuti_ << r;
        return;
    }
    ConsegnaPassaggio(r);
}

void TThSerAMBrc3::ConsegnaPassaggio(const p3::Record &r) {
    int64_t us = 0;
    if (__builtin_sub_overflow(static_cast<int64_t>(r.Numero(4)), riferimento_.load(), &us)) {
        ultimoErrore = -5;  // a time no race can have: dropped like a corrupt record
        return;
    }
    const int64_t ms = us / 1000;
    // Hours must fit 16 bits; otherwise the cast below would wrap and 65536 hours would show as 0.
    if (ms / 3600000 > std::numeric_limits<uint16_t>::max()) {
        ultimoErrore = -5;
        return;
    }
    uint16_t ore = 0, minuti = 0, secondi = 0, millesimi = 0;
    // For example 3723004 ms gives 1 h, 2 min, 3 s and 4 ms. A negative time leaves all four at
    // zero and is dropped further down.
    if (ms >= 0) {
        ore = static_cast<uint16_t>(ms / 3600000);
        minuti = static_cast<uint16_t>(ms / 60000 % 60);
        secondi = static_cast<uint16_t>(ms / 1000 % 60);
        millesimi = static_cast<uint16_t>(ms % 1000);
    }
    auto numero = static_cast<int32_t>(r.Numero(3));
    const QByteArray codice = r.Testo(10);
    // With a hyphen as third character, the digits after it replace the number of field 3:
    // "AB-0123" gives 123. Spuntato removes the padding first, and text that is not a number gives
    // 11.
    if (codice.size() > 3 && codice[2] == '-') {
        bool ok = false;
        const int v = Spuntato(codice.mid(3)).toInt(&ok);
        numero = ok ? v : 11;
    }
    const int32_t nPassaggio = r.Ha(1) ? static_cast<int32_t>(r.Numero(1)) : -1;
    if (recuperando_.load()) {
        // Both ends are included: da_ 5 and a_ 9 let 5 to 9 through. The upper end counts only
        // when it was given.
        if (nPassaggio < da_) return;
        if (aDato_ && nPassaggio > a_) return;
    }
    // Drops passings before the reference or less than one millisecond after it.
    if (ore == 0 && minuti == 0 && secondi == 0 && millesimi == 0) return;
    const auto flags = static_cast<int32_t>(r.Numero(8));
    // Field 48 is in tenths; field 49 carries an offset of 100 so that it can express negative
    // values: 125 means 25 and 90 means -10.
    InviaPassaggio(modo, numero, ore, minuti, secondi, millesimi, nPassaggio,
                   r.Ha(6) ? static_cast<int32_t>(r.Numero(6)) : -1, r.Ha(5) ? static_cast<int32_t>(r.Numero(5)) : -1,
                   (flags & 1) != 0, flags, r.Ha(48) ? static_cast<float>(r.Numero(48)) * 0.1f : -1.0f,
                   r.Ha(49) ? static_cast<float>(static_cast<int64_t>(r.Numero(49)) - 100) : -1.0f,
                   static_cast<int32_t>(r.Numero(64)), false);
}

void TThSerAMBrc3::GestisciRisposta(const QByteArray &frame) {
    p3::Record r;
    if (p3::Decodifica(frame, r) != p3::Esito::Ok) return;
    const QString mac = Mac(r.Numero(129));
    switch (r.tipo) {
    case p3::kIdentificazione:
        trovati_ << mac + QStringLiteral("; Desc: \"") + FromAnsi(r.Testo(2)) + QStringLiteral("\"; Ver: \"") +
                        FromAnsi(r.Testo(3)) + QStringLiteral("\"; Rel: ") + QString::fromLatin1(DataRilascio(r.Numero(4)));
        break;
    case p3::kImpostazioni:
        trovati_ << mac + QStringLiteral("; Name: \"") + FromAnsi(r.Testo(1)) +
                        QStringLiteral("\"; Index: %1").arg(r.Numero(2) % 256);
        break;
    case p3::kRete:
        trovati_ << mac + QStringLiteral("; Active IP: ") + Indirizzo(r.Numero(8)) + QStringLiteral("; Active Subnet: ") +
                        Indirizzo(r.Numero(9)) + QStringLiteral("; Obtained: ") + Ottenuto(r.Numero(7));
        break;
    default:
        break;
    }
    // trovati_ belongs to the decoder thread, so other threads read this count instead. It counts
    // lines, not decoders: one that answers all three questions adds three.
    risposteRicerca_ = static_cast<int>(trovati_.size());
}

void TThSerAMBrc3::ChiudiUdp() {
    if (udp_) udp_->close();
}

bool TThSerAMBrc3::ApriUdp() {
    if (!udp_) return false;
    // A socket that is already bound cannot be bound again, so it is closed first.
    udp_->close();
    if (udp_->bind(QHostAddress::AnyIPv4, kPortaLocaleUdp, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return true;
    udp_->close();
    return false;
}

void TThSerAMBrc3::CercaDecoder() {
    // The exchange tests and claims in one step, so of two simultaneous calls only one starts a
    // search.
    if (!rete_ || cercando_.exchange(true)) return;
    const QHostAddress broadcast = IndirizzoBroadcast();
    const uint32_t inizio = Clock().TickMs();
    Esegui([this, broadcast, inizio]() { AvviaRicerca(broadcast, inizio); });
}

void TThSerAMBrc3::AvviaRicerca(const QHostAddress &broadcast, uint32_t inizio) {
    ricercaAttiva_ = false;
    if (!ApriUdp()) {
        // Each failure path has to release cercando_, or CercaDecoder would refuse every later
        // search.
        cercando_ = false;
        return;
    }
    trovati_.clear();
    risposteRicerca_ = 0;
    for (const QByteArray &corpo : {p3::RicercaIdentificazione(), p3::RicercaImpostazioni(), p3::RicercaRete()}) {
        if (udp_->writeDatagram(p3::Incornicia(corpo), broadcast, kPortaDecoder) < 0) {
            ChiudiUdp();
            cercando_ = false;
            return;
        }
    }
    inizioRicerca_ = inizio;
    // Set after inizioRicerca_, which Giro compares with. Answers cannot slip by before this,
    // because they are handled on this same thread once it returns to its event loop.
    ricercaAttiva_ = true;
}

void TThSerAMBrc3::CambiaIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                                   const std::array<uint8_t, 4> &maschera) {
    if (!rete_) return;
    const QHostAddress broadcast = IndirizzoBroadcast();
    const QByteArray cambio = p3::Incornicia(p3::CambioIndirizzo(mac, ip, maschera));
    const QByteArray riavvio = p3::Incornicia(p3::Riavvio(mac));
    Esegui([this, broadcast, cambio, riavvio]() { EseguiCambio(broadcast, cambio, riavvio); });
}

void TThSerAMBrc3::EseguiCambio(const QHostAddress &broadcast, const QByteArray &cambio, const QByteArray &riavvio) {
    if (!ApriUdp()) return;
    // The restart goes out only if the address change was sent. No answer is awaited for either.
    if (udp_->writeDatagram(cambio, broadcast, kPortaDecoder) >= 0) udp_->writeDatagram(riavvio, broadcast, kPortaDecoder);
    ChiudiUdp();
}

}  // namespace corvane
