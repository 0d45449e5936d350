/*
 * Runs a decoder driver as a thread that owns a serial port and reports to a receiver living on
 * another thread. ApriPorta opens and sets up the port on the constructing thread, Avvia passes it
 * to the decoder thread, and run closes it there once Execute returns. Events leave through Invia
 * by way of the current InoltroEventi relay; work arrives through Esegui in a queue that
 * CicloEventi drains on the decoder thread. Atomic fields and two mutexes guard what both sides
 * touch, and Ferma has to end the thread before anything it uses is destroyed.
 */
#include "timing/decoders/Seriale.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "timing/decoders/PorteCom.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace corvane {

// Delivers the events of one decoder to its receiver. It lives on the receiver's thread; once
// switched off (the decoder is being destroyed) it drops what is still queued.
class InoltroEventi final : public QObject, public MessageReceiver {
public:
    explicit InoltroEventi(MessageReceiver *destinazione)
        : destinazione_(destinazione), contesto_(destinazione->MessageContext()) {
        // Allowed here because the relay was just created on the calling thread and has no parent;
        // Qt lets an object be moved only from the thread it lives on.
        if (contesto_) moveToThread(contesto_->thread());
    }
    intptr_t WndProc(const WinMessage &m) override {
        // Runs on the receiver's thread, so an event queued before the relay was switched off
        // still ends here without reaching the receiver.
        if (spento.load() || !contesto_) return 0;
        return destinazione_->WndProc(m);
    }
    QObject *MessageContext() override { return this; }

    MessageReceiver *destinazione_;
    // Becomes null by itself when the context object is deleted, which keeps WndProc from using
    // destinazione_ afterwards.
    QPointer<QObject> contesto_;
    std::atomic<bool> spento{false};
};

namespace {

// Entry i is byte i placed in the high half and shifted out bit by bit, top bit first. For i = 1,
// seven shifts turn 0x0100 into 0x8000, and the eighth drops the top bit and applies the
// polynomial, so t[1] is 0x1021.
constexpr std::array<uint16_t, 256> CostruisciTabella() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i << 8);
        for (int j = 0; j < 8; ++j) v = static_cast<uint16_t>((v & 0x8000) ? (v << 1) ^ 0x1021 : (v << 1));
        t[i] = v;
    }
    return t;
}

constexpr std::array<uint16_t, 256> kTabella = CostruisciTabella();

}  // namespace

TThSeriale::TThSeriale(int tipo, int numeroPorta, int baud, char parita, int bitDati, int codiceStop, int modo) {
    ApriPorta(tipo, numeroPorta, baud, parita, bitDati, codiceStop, modo);
}

TThSeriale::TThSeriale(int tipo, int numeroPorta, int baud, char parita, int bitDati, int codiceStop)
    : TThSeriale(tipo, numeroPorta, baud, parita, bitDati, codiceStop, 0) {}

TThSeriale::TThSeriale() = default;

TThSeriale::~TThSeriale() {
    Ferma();
    for (InoltroEventi *w : inoltri_) {
        // A relay belongs to the receiver's thread. From another thread it may only be scheduled
        // for deletion, because its own thread could be delivering to it right now.
        if (w->thread() == QThread::currentThread())
            delete w;
        else
            w->deleteLater();
    }
    inoltri_.clear();
    // A port whose thread never ran is still ours.
    delete porta;
    porta = nullptr;
    portaAperta_ = false;
}

// The flags are set before the wait: senzaAttesa_ frees a decoder thread that is blocked in
// SendMessage, which would otherwise deadlock when the caller is the receiver's own thread.
// fermare_ is not reset, so a stopped driver cannot be started again; a second call finds no
// running thread and returns.
void TThSeriale::Ferma() {
    fermare_ = true;
    senzaAttesa_ = true;
    for (InoltroEventi *w : inoltri_) w->spento = true;
    if (isRunning()) {
        requestInterruption();
        quit();
        wait();
    }
}

void TThSeriale::Avvia() {
    // Has to happen before start and on the thread that holds the port. From here on, only the
    // decoder thread may use the port object.
    if (porta) porta->moveToThread(this);
    start(QThread::HighPriority);
}

void TThSeriale::run() {
    Execute();
    // The port belongs to this thread while it runs.
    if (porta) {
        // Cleared before the port goes, so that writers on other threads are turned away from this
        // point on.
        portaAperta_ = false;
        porta->close();
        delete porta;
        porta = nullptr;
    }
}

// Number 0 returns early with no error and no port, which is how a driver without a serial device
// is built. On failure a message is shown, the code is kept in ultimoErrore and fermare_ is set,
// so a thread started later leaves CicloEventi without a turn and Invia sends nothing.
void TThSeriale::ApriPorta(int tipo_, int numero, int baud, char parita, int bitDati, int codiceStop, int modo_) {
    ultimoErrore = 0;
    numeroPorta = 0;
    vivo = false;
    inGara = false;
    attivo = false;
    debug = false;
    modo = modo_;
    tipo = tipo_;
    {
        QMutexLocker lock(&testiLock);
        nome.clear();
        info.clear();
    }
    if (numero == 0) return;

    const QString prefisso = QStringLiteral("Error opening COM (%1).\n").arg(numero);
    const QString percorso = PercorsoPorta(numero);
    auto errore = [&](int codice, const QString &testo) {
        ShowError(prefisso + testo);
        ultimoErrore = codice;
    };

#ifndef Q_OS_WIN
    struct stat st {};
    // Refuses an existing path that is not a character device, such as a regular file. A path that
    // does not exist passes this test and fails at open with -2 instead.
    if (!percorso.isEmpty() && ::stat(QFile::encodeName(percorso).constData(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        errore(-3, QStringLiteral("Not a COM Handle!"));
        fermare_ = true;
        return;
    }
#endif

    // Created without a parent, since Avvia could not move a child object to the decoder thread.
    auto *p = new QSerialPort;
    p->setPortName(percorso);
    if (percorso.isEmpty() || !p->open(QIODevice::ReadWrite)) {
        errore(-2, QStringLiteral("Invalid Handle!"));
    } else {
        dcb = ImpostazioniPorta(baud, parita, bitDati, codiceStop);
        // Four data bits get through ImpostazioniPorta but QSerialPort has no such setting, so
        // they are refused here and end as error -8.
        const bool ok = dcb.bitDati >= 5 && p->setBaudRate(dcb.baudRate) &&
                        p->setDataBits(static_cast<QSerialPort::DataBits>(dcb.bitDati)) &&
                        p->setParity(dcb.parita) && p->setStopBits(dcb.bitStop) && p->setFlowControl(dcb.flusso);
        if (!ok) {
            errore(-8, QStringLiteral("Error setting COM status !"));
        } else {
            // Devices without modem lines refuse these; that is no error.
            p->setDataTerminalReady(false);
            p->setRequestToSend(true);
            p->setRequestToSend(false);
            // Forgets the errors left by refused line changes, so that a later look at the port's
            // error state does not find them.
            p->clearError();
        }
    }

    if (ultimoErrore != 0) {
        fermare_ = true;
        delete p;
        porta = nullptr;
        numeroPorta = 0;
        return;
    }
    porta = p;
    numeroPorta = numero;
    portaAperta_ = true;
}

TDcb TThSeriale::ImpostazioniPorta(int baud, char parita, int bitDati, int codiceStop) {
    TDcb d;
    switch (baud) {
    case 110: case 300: case 600: case 1200: case 2400: case 4800: case 19200: case 38400: case 57600:
    case 115200: case 128000: case 256000: d.baudRate = baud; break;
    default: d.baudRate = 9600;
    }
    // A 4 is kept so that ApriPorta can report it, while 3 or 9 silently becomes 8.
    d.bitDati = (bitDati >= 4 && bitDati <= 7) ? bitDati : 8;
    switch (parita) {
    case 'E': case 'e': d.parita = QSerialPort::EvenParity; break;
    case 'O': case 'o': d.parita = QSerialPort::OddParity; break;
    default: d.parita = QSerialPort::NoParity;
    }
    if (codiceStop == 2)
        d.bitStop = QSerialPort::TwoStop;
    else if (codiceStop == 15)
#ifdef Q_OS_WIN
        d.bitStop = QSerialPort::OneAndHalfStop;
#else
        d.bitStop = QSerialPort::TwoStop;  // one and a half cannot be set here
#endif
    else
        d.bitStop = QSerialPort::OneStop;
    d.flusso = QSerialPort::NoFlowControl;
    d.dtr = false;
    d.rts = false;
    return d;
}

const std::array<uint16_t, 256> &TThSeriale::TabellaCrc() { return kTabella; }

// Each byte enters at the low end of the register and the table index is the old high byte alone,
// so a routine that mixes the byte into the index gives other values. A single byte 0x01 gives
// 0x1EF0 ^ 0xFF00 ^ 0x01 = 0xE1F1; no bytes give 0xFFFF.
uint16_t TThSeriale::CrcDati(const uint8_t *dati, qsizetype conta) {
    uint16_t r = 0xFFFF;
    for (qsizetype i = 0; i < conta; ++i)
        r = static_cast<uint16_t>(kTabella[r >> 8] ^ static_cast<uint16_t>(r << 8) ^ dati[i]);
    return r;
}

// Null counts as empty text and gives 0xFFFF. The cast to uint8_t matters where char is signed:
// 0x80 would otherwise widen to 0xFF80 and disturb the high byte.
uint16_t TThSeriale::CrcTesto(const char *testo) {
    uint16_t r = 0xFFFF;
    if (!testo) return r;
    for (const char *c = testo; *c; ++c)
        r = static_cast<uint16_t>(kTabella[r >> 8] ^ static_cast<uint16_t>(r << 8) ^ static_cast<uint8_t>(*c));
    return r;
}

// There is one slot, with 0 meaning empty: a second number stored before the next loop turn
// replaces the first.
void TThSeriale::SegnaPassaggio(int32_t transponder) { pendente = transponder; }

QString TThSeriale::DescrizionePorta() { return QStringLiteral("Com: %1").arg(numeroPorta.load()); }

QString TThSeriale::NomeDecoder() {
    QMutexLocker lock(&testiLock);
    return FromAnsi(nome);
}

QString TThSeriale::InfoDecoder() {
    QMutexLocker lock(&testiLock);
    return FromAnsi(info);
}

// The old relay is switched off but not deleted, because the decoder thread may still be sending
// through it; inoltri_ keeps it until the destructor. That list has no lock, so calls to this
// method and to Ferma must not overlap. A receiver without a message context counts as none.
void TThSeriale::ImpostaFinestra(MessageReceiver *finestra) {
    InoltroEventi *w = nullptr;
    if (finestra && finestra->MessageContext()) {
        w = new InoltroEventi(finestra);
        inoltri_ << w;
    }
    InoltroEventi *vecchio = inoltro_.exchange(w);
    if (vecchio) vecchio->spento = true;
}

MessageReceiver *TThSeriale::Finestra() const {
    InoltroEventi *w = inoltro_.load();
    return w ? w->destinazione_ : nullptr;
}

// Blocks the decoder thread until the receiver is done, so a caller must not hold testiLock: a
// receiver asking for NomeDecoder would then wait forever. The address of senzaAttesa_ is passed
// so that Ferma can also release a wait already under way.
intptr_t TThSeriale::Invia(intptr_t tipoEvento, std::any dati) {
    InoltroEventi *w = inoltro_.load();
    if (!w || fermare_.load()) return 0;
    return SendMessage(w, WM_DECODER, tipoEvento, 0, std::move(dati), &senzaAttesa_);
}

void TThSeriale::InviaPassaggio(int32_t modo_, int32_t numero, uint16_t ore, uint16_t minuti, uint16_t secondi,
                                uint16_t millesimi, int32_t nPassaggio, int32_t hits, int32_t forza, bool bitStato,
                                int32_t flags, float tensioneTransp, float temperaturaTransp, int32_t extra,
                                bool fineRecupero) {
    if (!inoltro_.load()) return;
    TDatiPassaggio d;
    d.modo = modo_;
    d.numero = numero;
    d.ore = ore;
    d.minuti = minuti;
    d.secondi = secondi;
    d.millesimi = millesimi;
    d.nPassaggio = nPassaggio;
    d.hits = hits;
    d.forza = forza;
    d.bitStato = bitStato;
    d.flags = flags;
    d.tensioneTransp = tensioneTransp;
    d.temperaturaTransp = temperaturaTransp;
    d.extra = extra;
    d.fineRecupero = fineRecupero;
    Invia(kDecPassaggio, d);
}

void TThSeriale::InviaStato(int32_t modo_, bool decoderVivo, int32_t rumore, float temperaturaDecoder,
                            float tensioneDecoder, bool gps, int32_t satelliti) {
    if (!inoltro_.load()) return;
    TDatiPassaggio d;
    d.modo = modo_;
    d.decoderVivo = decoderVivo;
    d.rumore = rumore;
    d.temperaturaDecoder = temperaturaDecoder;
    d.tensioneDecoder = tensioneDecoder;
    d.gps = gps;
    d.satelliti = satelliti;
    Invia(kDecStato, d);
}

void TThSeriale::InviaOrologio(int32_t modo_, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi) {
    if (!inoltro_.load()) return;
    TDatiPassaggio d;
    d.modo = modo_;
    d.ore = ore;
    d.minuti = minuti;
    d.secondi = secondi;
    d.millesimi = millesimi;
    Invia(kDecOrologio, d);
}

void TThSeriale::InviaDebug(int32_t modo_, int32_t tipoRecord, const QByteArray &testo, const QByteArray &dati,
                            int32_t lunghezza) {
    if (!inoltro_.load()) return;
    TDatiDecoderDBG d;
    d.modo = modo_;
    d.tipoRecord = tipoRecord;
    d.lunghezza = lunghezza;
    d.testo = testo;
    // The record's array is fixed, so longer data is cut: of 2500 bytes the first 2000 are copied,
    // while lunghezza keeps the count given by the caller.
    const qsizetype n = std::min<qsizetype>(dati.size(), TDatiDecoderDBG::kMaxDati);
    std::copy_n(reinterpret_cast<const uint8_t *>(dati.constData()), n, d.dati.begin());
    Invia(kDecDebug, d);
}

void TThSeriale::InviaLista(const QStringList &lista) {
    if (!inoltro_.load()) return;
    Invia(kDecLista, lista);
}

// Call this before setting inGara, or a loop turn could measure from the previous stamp. The value
// -1 matches no second, so the first turn of the race sends the clock at once.
void TThSeriale::SegnaInizioGara() {
    timbroGara = Clock().TickMs();
    ultimoSecondo = -1;
}

uint32_t TThSeriale::TempoGaraMs() const { return TickDiff(Clock().TickMs(), timbroGara.load()); }

void TThSeriale::DoveriOrologio() {
    if (!inGara.load()) return;
    const uint32_t t = TempoGaraMs();
    const int secondo = static_cast<int>(t / 1000 % 60);
    if (secondo != ultimoSecondo.load()) {
        ultimoSecondo = secondo;
        // Hours are not reduced to a day: 3723456 ms gives 1:02:03.456, and 90000000 ms gives hour
        // 25.
        InviaOrologio(modo, static_cast<uint16_t>(t / 3600000), static_cast<uint16_t>(t / 60000 % 60),
                      static_cast<uint16_t>(secondo), static_cast<uint16_t>(t % 1000));
    }
}

// Outside a race the pending number is thrown away, so one stored before the start is not reported
// after it. A passing is stamped when the loop picks it up, not when SegnaPassaggio was called.
void TThSeriale::DoveriCiclo(bool orologio) {
    if (!inGara.load()) {
        pendente = 0;
        return;
    }
    if (orologio) DoveriOrologio();
    const uint32_t t = TempoGaraMs();
    // Reading and emptying in one step keeps a number stored by another thread in between from
    // being wiped unseen.
    const int32_t p = pendente.exchange(0);
    if (p != 0)
        InviaPassaggio(modo, p, static_cast<uint16_t>(t / 3600000), static_cast<uint16_t>(t / 60000 % 60),
                       static_cast<uint16_t>(t / 1000 % 60), static_cast<uint16_t>(t % 1000), -1, -1, -1, false, 0,
                       -1, -1, 0, false);
}

// The context object and the timer are locals of the decoder thread, so their calls run on that
// thread. Each tick tests Fermato as well, which ends the loop without relying on quit alone.
void TThSeriale::CicloEventi(int intervalloMs, const std::function<void()> &giro) {
    QObject contesto;
    {
        QMutexLocker lock(&comandiLock_);
        contesto_ = &contesto;
    }
    QTimer timer;
    timer.setInterval(intervalloMs);
    QObject::connect(&timer, &QTimer::timeout, &contesto, [this, &giro]() {
        if (Fermato()) {
            quit();
            return;
        }
        giro();
    });
    // Work handed over before contesto_ was set woke nobody, so it is picked up here.
    SvuotaComandi();
    if (!Fermato()) {
        timer.start();
        giro();
        exec();
    }
    // Under the lock, contesto_ is cleared before the local object dies; otherwise Esegui could
    // post to a destroyed object. Commands still queued are dropped.
    QMutexLocker lock(&comandiLock_);
    contesto_ = nullptr;
    comandi_.clear();
}

void TThSeriale::Esegui(std::function<void()> lavoro) {
    QMutexLocker lock(&comandiLock_);
    if (fermare_.load()) return;
    comandi_.push_back(std::move(lavoro));
    if (contesto_) QMetaObject::invokeMethod(contesto_, [this]() { SvuotaComandi(); }, Qt::QueuedConnection);
}

void TThSeriale::SvuotaComandi() {
    for (;;) {
        std::function<void()> lavoro;
        {
            QMutexLocker lock(&comandiLock_);
            if (comandi_.empty()) return;
            lavoro = std::move(comandi_.front());
            comandi_.pop_front();
        }
        if (Fermato()) return;
        // Runs with the lock released, so the work may itself call Esegui and other threads can
        // queue more meanwhile.
        lavoro();
    }
}

// The condition is tested before the deadline, so even a timeout of 0 checks it once and a late
// success still counts. Stopping the driver ends the wait with false.
bool TThSeriale::Attendi(const std::function<bool()> &pronto, int timeoutMs, int passoMs) {
    QDeadlineTimer scadenza(timeoutMs);
    for (;;) {
        InoltroEventi *w = inoltro_.load();
        // The decoder thread may be blocked until this very thread handles its event. Delivering
        // the relay's calls by hand lets it go on, and other objects' events stay queued.
        if (w && w->thread() == QThread::currentThread()) QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
        if (pronto()) return true;
        if (scadenza.hasExpired() || fermare_.load()) return false;
        QThread::msleep(static_cast<unsigned long>(std::max(1, passoMs)));
    }
}

QByteArray TThSeriale::LeggiPorta() { return porta ? porta->readAll() : QByteArray(); }

// True means the port's buffer took all the bytes, not that they have left for the device.
bool TThSeriale::ScriviPorta(const QByteArray &dati) {
    if (!porta) return false;
    return porta->write(dati) == dati.size();
}

// From another thread, true only means the bytes were handed over; Esegui drops them without
// notice if the driver is stopping.
bool TThSeriale::ScriviPortaDaQualsiasi(const QByteArray &dati) {
    if (!portaAperta_.load()) return false;
    if (QThread::currentThread() == this) return ScriviPorta(dati);
    Esegui([this, dati]() { ScriviPorta(dati); });
    return true;
}

bool TThSeriale::ScriviPortaEAttendi(const QByteArray &dati, int timeoutMs) {
    if (!portaAperta_.load()) return false;
    if (QThread::currentThread() == this || !isRunning()) {
        // Before the start the port lives on the thread that opened it; any other caller is
        // refused, because a QSerialPort must be used from its own thread.
        if (!porta || porta->thread() != QThread::currentThread()) return false;
        const bool ok = ScriviPorta(dati);
        porta->waitForBytesWritten(timeoutMs);
        return ok;
    }
    // Shared with the queued work, because the wait can time out and return before that work runs;
    // a local flag would be gone by then.
    auto fatto = std::make_shared<std::atomic<bool>>(false);
    Esegui([this, dati, fatto, timeoutMs]() {
        if (ScriviPorta(dati)) porta->waitForBytesWritten(timeoutMs);
        *fatto = true;
    });
    return Attendi([fatto]() { return fatto->load(); }, timeoutMs, 5);
}

}  // namespace corvane
