/*
 * Translates between COM numbers and device paths, and builds the list of ports to choose from. A
 * mapping stored in the settings overrides the platform's default path for a number, and the
 * reverse lookup respects that, so a listed number leads back to its device. USB indexes have
 * their own settings key and no default path. Outside Windows there is also a timed write to an
 * open descriptor.
 */
#include "timing/decoders/PorteCom.h"

#include "platform/Registry.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QDeadlineTimer>
#include <QSet>

#ifndef Q_OS_WIN
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {

const QString kChiave = QStringLiteral("PorteCom");

QString NomeValore(int numero) { return QStringLiteral("COM%1").arg(numero); }

// Outside Windows each device family gets a block of 100 numbers: 1 is /dev/ttyS0, 100 is
// /dev/ttyS99, 101 is /dev/ttyUSB0 and 201 is /dev/ttyACM0. Numbers outside 1 to 400 give an empty
// path. NumeroPredefinito is the inverse, so the two must change together.
QString PercorsoPredefinito(int numero) {
    if (numero <= 0) return {};
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\COM%1").arg(numero);
#else
    if (numero <= 100) return QStringLiteral("/dev/ttyS%1").arg(numero - 1);
    if (numero <= 200) return QStringLiteral("/dev/ttyUSB%1").arg(numero - 101);
    if (numero <= 300) return QStringLiteral("/dev/ttyACM%1").arg(numero - 201);
    if (numero <= 400) return QStringLiteral("/dev/ttyAMA%1").arg(numero - 301);
    return {};
#endif
}

int NumeroPredefinito(const QString &percorso) {
#ifdef Q_OS_WIN
    static const QRegularExpression re(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM(\\d+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(percorso);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
#else
    static const QRegularExpression re(QStringLiteral("^/dev/tty(S|USB|ACM|AMA)(\\d+)$"));
    const auto m = re.match(percorso);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const int k = m.captured(2).toInt(&ok);
    if (!ok || k < 0) return 0;
    const QString famiglia = m.captured(1);
    const int base = famiglia == QLatin1String("S") ? 1 : famiglia == QLatin1String("USB") ? 101
                   : famiglia == QLatin1String("ACM") ? 201 : 301;
    // Keeps a device inside its family's block: ttyUSB3 gives 104, but ttyUSB100 would give 201,
    // which belongs to ttyACM0, so it gets 0 for no number.
    return k < 100 ? base + k : 0;
#endif
}

// Mapped numbers from the settings.
QList<int> NumeriMappati() {
    QList<int> out;
    const RegKey key = RegKey::Sub(kChiave);
    for (const QString &n : key.ValueNames()) {
        if (!n.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int v = n.mid(3).toInt(&ok);
        // Zero is skipped because callers use it for "no port"; toInt also returns it when the
        // text after COM is no number.
        if (ok && v != 0 && !key.ReadString(n).isEmpty()) out << v;
    }
    return out;
}

// Resolves symbolic links so that two names of one device compare equal. Qt returns an empty
// string for a path that doesn't exist, and the path is then compared as written.
QString Canonico(const QString &percorso) {
    const QString c = QFileInfo(percorso).canonicalFilePath();
    return c.isEmpty() ? percorso : c;
}

}  // namespace

QString PercorsoPorta(int numero) {
    const QString mappato = RegKey::Sub(kChiave).ReadString(NomeValore(numero));
    if (!mappato.isEmpty()) return mappato;
    return PercorsoPredefinito(numero);
}

// Mappings are tried before the default numbering. If COM1 is mapped to /dev/ttyUSB0, that device
// yields 1 rather than 101, while /dev/ttyS0 yields 0 unless another number is mapped to it.
int NumeroDaPercorso(const QString &percorso) {
    const QString c = Canonico(percorso);
    for (int n : NumeriMappati())
        if (Canonico(PercorsoPorta(n)) == c) return n;
    const int n = NumeroPredefinito(percorso);
    // A number whose setting leads elsewhere no longer reaches this device.
    return n != 0 && Canonico(PercorsoPorta(n)) == c ? n : 0;
}

// An empty path deletes the mapping, which brings back the default path of that number.
void MappaPorta(int numero, const QString &percorso) {
    const RegKey key = RegKey::Sub(kChiave);
    if (percorso.isEmpty())
        key.DeleteValue(NomeValore(numero));
    else
        key.WriteString(NomeValore(numero), percorso);
}

QString PercorsoUsb(int indice) {
    if (indice < 0) return {};
    return RegKey::Sub(QStringLiteral("PorteUsb")).ReadString(QStringLiteral("USB%1").arg(indice));
}

void MappaUsb(int indice, const QString &percorso) {
    const RegKey key = RegKey::Sub(QStringLiteral("PorteUsb"));
    if (percorso.isEmpty())
        key.DeleteValue(QStringLiteral("USB%1").arg(indice));
    else
        key.WriteString(QStringLiteral("USB%1").arg(indice), percorso);
}

#ifndef Q_OS_WIN
// Returns true once every byte is handed to the system, false on a write error or when time runs
// out, in which case part of the data may already have gone. The timeout holds only for a
// non-blocking descriptor, since a blocking one would wait inside write.
bool ScriviDispositivo(int fd, const QByteArray &dati, int timeoutMs) {
    qsizetype fatti = 0;
    QDeadlineTimer scadenza(timeoutMs);
    while (fatti < dati.size()) {
        const ssize_t w = ::write(fd, dati.constData() + fatti, static_cast<size_t>(dati.size() - fatti));
        if (w > 0) {
            fatti += w;
            continue;
        }
        // The deadline is looked at only after a write that made no progress. A full buffer or an
        // interrupting signal is retried.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || scadenza.hasExpired()) return false;
        // Waits at most 10 ms for room, which avoids a busy loop and still lets the deadline be
        // checked often.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}
#endif

QString NomePorta(int numero, const QString &percorso, const QString &descrizione) {
    // as a Windows friendly name names its port ("USB Serial Port (COM5)"), with the device
    QString nome = NomeValore(numero);
    const QString d = descrizione.trimmed();
    if (!d.isEmpty()) nome += QStringLiteral(" - ") + d;
    return nome + QStringLiteral(" (") + percorso + QLatin1Char(')');
}

// Appends entries of the form "number;name", detected ports first. The set of seen numbers keeps a
// port from appearing twice.
void ElencaPorteCom(QStringList &lista) {
    QSet<int> visti;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const int n = NumeroDaPercorso(info.systemLocation());
        if (n == 0 || visti.contains(n)) continue;
        visti.insert(n);
        lista << QStringLiteral("%1;%2").arg(n).arg(NomePorta(n, PercorsoPorta(n), info.description()));
    }
    // Adds mapped ports that the system's enumeration didn't yield, provided their path exists
    // now.
    for (int n : NumeriMappati()) {
        if (visti.contains(n)) continue;
        const QString p = PercorsoPorta(n);
        if (!QFileInfo::exists(p)) continue;
        visti.insert(n);
        lista << QStringLiteral("%1;%2").arg(n).arg(NomePorta(n, p, QSerialPortInfo(p).description()));
    }
}

}  // namespace corvane
