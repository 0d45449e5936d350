/*
 * Talks to the decoder in CRC-checked text lines, over a serial port or a USB byte device. Execute
 * attaches the reader for the form in use; its bytes pass through the line collector to Record,
 * which acts on each line, while Giro reports a silent decoder. Commands leave through Invia under
 * the decoder id that Record learns from a reply. Record and the public methods meet in shared
 * state: `pronto_` lets Apri go on, and `riferimento_` with `inGara` decides which passings are
 * reported.
 */
#include "timing/decoders/families/SerAMBrc.h"

#include "platform/Clock.h"
#include "timing/decoders/PorteCom.h"
#include "timing/decoders/families/Righe.h"

#include <QFile>
#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {

constexpr qsizetype kMaxComando = 199;

// Writes no leading zeros: 0x00A3 becomes "A3". Record compares the CRC as text, so this exact
// form matters.
QByteArray Esadecimale(uint16_t v) { return QByteArray::number(v, 16).toUpper(); }

#ifndef Q_OS_WIN
// Opens a byte device for reading and writing, not shared; a terminal is set raw.
int ApriDispositivo(const QString &percorso) {
    if (percorso.isEmpty()) return -1;
    // Non-blocking mode lets LeggiUsb read until the device is empty without stalling its thread,
    // and O_NOCTTY keeps a terminal device from becoming the controlling terminal of the process.
    const int fd = ::open(QFile::encodeName(percorso).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // The lock is tried without waiting, so a device already locked elsewhere counts as not
    // opened.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    if (::isatty(fd)) {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    return fd;
}

#endif

}  // namespace

TThSerAMBrc::TThSerAMBrc(int tipo, int numeroPorta, int modo)
    : TThSeriale(tipo, numeroPorta, 9600, 'N', 8, 2, modo), usb_(false), righe_(std::make_unique<RaccoltaRighe>("\x01")) {
    Avvia();
    if (Aperto()) Invia("37;0");
}

TThSerAMBrc::TThSerAMBrc(FormaUsb, int tipo, int indice, int modo)
    : TThSeriale(tipo, 0, 9600, 'N', 8, 2, modo), usb_(true), righe_(std::make_unique<RaccoltaRighe>("\x01")) {
#ifndef Q_OS_WIN
    // The device has to be open before Avvia, because Execute returns at once when `fd_` is
    // negative.
    fd_ = ApriDispositivo(PercorsoUsb(indice));
#else
    (void)indice;
#endif
    Avvia();
    if (Aperto()) Invia("37;0");
}

TThSerAMBrc::~TThSerAMBrc() {
    if (Aperto()) {
        // The closing command goes out before Ferma, and the descriptor is closed only after it,
        // since the reader set up by Execute uses `fd_`.
        const QByteArray c = Comando(id_.load(), "0");
#ifndef Q_OS_WIN
        if (usb_)
            ScriviDispositivo(fd_, c);
        else
#endif
            ScriviPortaEAttendi(c);
    }
    Ferma();
#ifndef Q_OS_WIN
    if (fd_ >= 0) ::close(fd_);
#endif
    fd_ = -1;
}

QByteArray TThSerAMBrc::Comando(int id, const QByteArray &comando) {
    // The CRC covers the text from "?" to the last semicolon, without byte 1 and the "x". Id 5
    // with command "33" gives "?;5;0;33;" as the text.
    const QByteArray testo = "?;" + QByteArray::number(id) + ";0;" + comando + ";";
    return "\x01" + testo + "x" + Esadecimale(CrcTesto(testo.constData())) + "\r\n";
}

void TThSerAMBrc::Invia(const QByteArray &comando) {
    const QByteArray c = Comando(id_.load(), comando);
#ifndef Q_OS_WIN
    if (usb_) {
        if (fd_ >= 0) ScriviDispositivo(fd_, c);
        return;
    }
#endif
    ScriviPortaDaQualsiasi(c);
}

void TThSerAMBrc::Execute() {
    std::unique_ptr<QSocketNotifier> notifica;
    if (usb_) {
        if (fd_ < 0) return;
        // Created here and not in the constructor, because a QSocketNotifier works in the thread
        // it belongs to.
        notifica = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QSocketNotifier *n = notifica.get();
        QObject::connect(n, &QSocketNotifier::activated, n, [this, n]() {
            LeggiUsb();
            // A device at its end stays readable, so the notifier would otherwise fire without
            // pause.
            if (perso_) n->setEnabled(false);
        });
    } else {
        if (!Porta()) return;
        QObject::connect(Porta(), &QSerialPort::readyRead, Porta(), [this]() {
            righe_->Aggiungi(LeggiPorta(), [this](const QByteArray &r) { Record(r); });
        });
    }
    // The watchdog counts its silence from this moment, not from tick 0.
    ultimoRecord_ = Clock().TickMs();
    CicloEventi(40, [this]() { Giro(); });
}

void TThSerAMBrc::LeggiUsb() {
#ifndef Q_OS_WIN
    for (;;) {
        char buf[512];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            righe_->Aggiungi(QByteArrayView(buf, n), [this](const QByteArray &r) { Record(r); });
            continue;
        }
        // The device went away: nothing more is read, the watchdog reports the silence.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) perso_ = true;
        // An interrupted read also returns here; the notifier fires again while data is waiting.
        return;
    }
#endif
}

void TThSerAMBrc::Giro() {
    // Clearing `vivo` makes one silence give one report; the next line sets it again in Record.
    if (vivo.load() && TickDiff(Clock().TickMs(), ultimoRecord_) > kWatchdogMs) {
        InviaStato(modo, false, -1, -1, -1, false, -1);
        vivo = false;
    }
    DoveriCiclo();
}

void TThSerAMBrc::Record(const QByteArray &r) {
    // Set before the CRC check, so even a damaged line counts as a sign of life for the watchdog.
    vivo = true;
    ultimoRecord_ = Clock().TickMs();
    const QByteArray corpo = r.mid(1);
    const qsizetype ultimaTab = corpo.lastIndexOf('\t');
    if (ultimaTab >= 0) {
        QByteArray crc = corpo.mid(ultimaTab + 1);
        if (crc.startsWith('x')) crc.remove(0, 1);
        // The CRC covers the text up to and including the last tab. On a mismatch the line is
        // dropped and only the error code is left behind.
        if (crc != Esadecimale(CrcTesto(corpo.left(ultimaTab + 1).constData()))) {
            ultimoErrore = -5;
            return;
        }
    }
    if (corpo.isEmpty()) return;
    // Fields are the tab-ended pieces behind the type and its separator.
    QByteArrayList pezzi = corpo.mid(2).split('\t');
    // The piece behind the last tab is the CRC, not a field.
    pezzi.removeLast();
    // Fields count from 1, and one that is absent reads as empty, which `numero` turns into 0.
    auto testo = [&](int i) { return i >= 1 && i <= pezzi.size() ? pezzi[i - 1] : QByteArray(); };
    auto numero = [&](int i) -> int64_t {
        const QByteArray t = testo(i);
        // The decimal point decides the unit: "12.5" is taken as seconds and gives 12500, while
        // "12" stays 12.
        if (t.contains('.')) return SecondiInMs(t);
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        return ok ? v : 0;
    };

    switch (corpo[0]) {
    case '#':
        InviaStato(modo, vivo.load(), static_cast<int32_t>(numero(3)), -1, -1, false, -1);
        break;
    case '$': {
        const int64_t messaggio = numero(3);
        const int64_t valore = numero(4);
        if (messaggio == 33) {
            QByteArray n;
            // Joins the fields from the fourth to the first empty one, each followed by a space:
            // "AB" and "C" give "AB C ".
            for (int i = 4; i <= pezzi.size() && !pezzi[i - 1].isEmpty(); ++i) n += pezzi[i - 1] + ' ';
            QMutexLocker lock(&testiLock);
            nome = n;
        }
        // Until an id is known, commands carry 0. The first "$" line supplies it, and "37;0" is
        // sent again under the new id.
        if (id_.load() == 0) {
            id_ = static_cast<int>(numero(1) & 0xFF);
            Invia("37;0");
        }
        // The acknowledgement of "37;0" switches the stop bits and releases the wait in Apri.
        if (messaggio == 37 && valore == 0) {
            const TDcb d = ImpostazioniPorta(9600, 'N', 8, 15);
            if (Porta()) Porta()->setStopBits(d.bitStop);
            codiceStop_ = 15;
            pronto_ = true;
        }
        if (messaggio == 10) {
            // The decoder's answer to command "10" becomes the zero point that passings are
            // measured from.
            riferimento_ = valore;
            timbroGara = Clock().TickMs();
            attivo = true;
        }
        break;
    }
    case '@': {
        if (!inGara.load()) break;
        // Read once, so the test and the subtraction use the same value. It is -1 until the clock
        // answer arrives, and passings before that answer, or not later than the zero point, are
        // dropped.
        const int64_t rif = riferimento_.load();
        const int64_t d = numero(4) - rif;
        if (rif < 0 || d <= 0) break;
        const auto flags = static_cast<int32_t>(numero(7));
        // Splits the elapsed milliseconds: 3725007 gives 1 hour, 2 minutes, 5 seconds and 7
        // thousandths.
        InviaPassaggio(modo, static_cast<int32_t>(numero(3)), static_cast<uint16_t>(d / 3600000),
                       static_cast<uint16_t>(d / 60000 % 60), static_cast<uint16_t>(d / 1000 % 60),
                       static_cast<uint16_t>(d % 1000), static_cast<int32_t>(numero(2)),
                       static_cast<int32_t>(numero(5)), static_cast<int32_t>(numero(6)), (flags & 1) != 0, flags, -1,
                       -1, 0, false);
        break;
    }
    default:
        break;
    }
}

void TThSerAMBrc::Apri() {
    if (!Aperto()) return;
    // The outcome of the wait is not looked at, so both commands go out even if the
    // acknowledgement did not come.
    Attendi([this]() { return pronto_.load(); }, 3000, 100);
    Invia("33");
    Invia("10");
}

int64_t TThSerAMBrc::AvviaGara() {
    if (!Aperto()) return 0;
    // Cleared before the command is sent: afterwards, a quick answer could be overwritten, and the
    // zero point of an earlier race must not serve the new one.
    riferimento_ = -1;
    Invia("10");
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerAMBrc::FermaGara() {
    if (Aperto()) inGara = false;
}

// The limit applies to the command alone; the frame around it comes on top.
void TThSerAMBrc::InviaComando(const QByteArray &comando) { Invia(comando.left(kMaxComando)); }

QString TThSerAMBrc::DescrizionePorta() {
    if (usb_) return QStringLiteral("USB");
    if (numeroPorta.load() != 0) return QStringLiteral("Com. %1").arg(numeroPorta.load());
    return QString();
}

}  // namespace corvane
