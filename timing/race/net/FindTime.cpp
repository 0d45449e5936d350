/*
 * Sends one UDP query and waits, while events keep running, for a reply whose tags become the
 * result. The four-argument Cerca does the work: it owns the socket for the length of the wait,
 * and the other ways in lead to it. The datagram handler runs inside that wait and reports back
 * through trovato_ and the result fields, so a search needs an object that outlives the call. A
 * module-wide flag turns away a search started while another waits.
 */
#include "timing/race/net/FindTime.h"

#include "platform/Ansi.h"
#include "platform/Framing.h"
#include "platform/Registry.h"
#include "manager/core/db/Helper.h"
#include "timing/race/net/StreamMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace corvane {

TFindTime *FindTime = nullptr;

namespace {
bool g_inCerca = false;  // one search at a time: the local port is one
}

TFindTime::TFindTime(QObject *parent) : TFindTime(Opzioni{}, parent) {}

TFindTime::TFindTime(const Opzioni &opzioni, QObject *parent) : QObject(parent), opzioni_(opzioni) {
    // The first instance takes the global pointer and later ones leave it alone; the destructor
    // clears it only for the instance that holds it.
    if (!FindTime) FindTime = this;
}

TFindTime::~TFindTime() {
    if (FindTime == this) FindTime = nullptr;
}

QString TFindTime::Cerca(QString &versione, QString &dbsa, bool &net, bool &dbs) {
    // The wait below processes events, so a click or timer can come back here before the first
    // search has ended.
    if (g_inCerca) return QString();
    g_inCerca = true;
    trovato_ = false;
    // Emptied so that a timeout or an unreadable reply returns an empty address and not the one
    // from an earlier search.
    ip_.clear();
    QString risultato;
    try {
        QUdpSocket socket;
        // Points to a local object, so it must be null again on both ways out; the handler tests
        // it before use.
        WSK_udp = &socket;
        connect(&socket, &QUdpSocket::readyRead, this, [this] { WSK_udpDataAvailable(); });
        const QString dove = opzioni_.indirizzo.isEmpty()
                                 ? RegKey::Common().ReadString(QStringLiteral("broadcast"), QStringLiteral("255.255.255.255"))
                                 : opzioni_.indirizzo;
        if (socket.bind(QHostAddress::AnyIPv4, opzioni_.portaLocale, QAbstractSocket::ReuseAddressHint) &&
            socket.writeDatagram(QByteArray("Corvane?") + kEndByte, QHostAddress(dove), opzioni_.portaRemota) > 0) {
            const QDeadlineTimer scadenza(opzioni_.attesaMs);
            // readyRead is delivered inside processEvents, which is how trovato_ can change
            // between two tests of this condition.
            while (!trovato_ && !scadenza.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!trovato_) WSK_udpDataAvailable();  // a datagram that came with the last turn
        }
        socket.close();
        WSK_udp = nullptr;
        versione = versione_;
        dbsa = dbsa_;
        net = net_;
        dbs = dbs_;
        risultato = ip_;
    } catch (...) {
        WSK_udp = nullptr;
        risultato.clear();
    }
    g_inCerca = false;
    return risultato;
}

QString TFindTime::CercaIndirizzo() {
    QString v, d;
    bool n = false, s = false;
    return Cerca(v, d, n, s);
}

bool TFindTime::Cerca(timing::TimeTrovato &t) {
    bool n = false, s = false;
    t.ip = Cerca(t.versione, t.dbsa, n, s);
    // When another search is running, net and dbs become 0 here while the two texts in t stay as
    // they were.
    t.net = n ? 1 : 0;
    t.dbs = s ? 1 : 0;
    return !t.ip.isEmpty();
}

void TFindTime::WSK_udpDataAvailable() {
    if (!WSK_udp) return;
    while (WSK_udp->hasPendingDatagrams()) {
        const QByteArray dati = WSK_udp->receiveDatagram().data();
        if (trovato_) continue;  // only the first datagram counts
        // Set before the content is checked, so a reply without the block ends the search with ip_
        // still empty.
        trovato_ = true;
        QByteArray interno;
        if (dati.isEmpty() || !TrovaBlocco(dati, "CORVANE_TIME", &interno)) continue;
        QString nome;
        QStringList valori;
        // Unknown names are passed over. NET and DBS text that is no number reads 0, hence false.
        while (EstraiTag(interno, nome, valori)) {
            const QString v = valori.value(0);
            if (nome == QLatin1String("VER"))
                versione_ = v;
            else if (nome == QLatin1String("IP"))
                ip_ = v;
            else if (nome == QLatin1String("NET"))
                net_ = v.trimmed().toInt() != 0;
            else if (nome == QLatin1String("DBS"))
                dbs_ = v.trimmed().toInt() != 0;
            else if (nome == QLatin1String("DBSA"))
                dbsa_ = v;
        }
    }
}

bool CercaTimeRete(timing::TimeTrovato &trovato) {
    if (FindTime) return FindTime->Cerca(trovato);
    // With no other instance alive, this one holds the global pointer until the function returns.
    TFindTime proprio;
    return proprio.Cerca(trovato);
}

}  // namespace corvane
