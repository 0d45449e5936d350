/*
 * Turns text lines into the data behind the port list and the tree of found decoders, and checks
 * which decoders this computer can reach. CostruisciTrova groups the answer lines by MAC, cuts
 * their values out with the text helpers and compares each address with the adapter list it is
 * given, which IndirizziLocali can supply. CostruisciPorte does the simpler job for serial ports.
 * The only shared state is the replaceable adapter source, guarded by a mutex; the rest works on
 * its arguments alone.
 */
#include "timing/frame/TrovaDecoder.h"

#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>
#include <algorithm>

namespace corvane::timing {

QString EstraiMAC(const QString &linea) {
    if (!linea.contains(QLatin1String("MAC:"))) return QString();
    // The key is four characters long, so a line that begins with it has its value from index 4:
    // "MAC:00-04-B7-01-02-03; Name: x" gives "00-04-B7-01-02-03".
    const QString resto = linea.mid(4);
    const qsizetype p = resto.indexOf(QLatin1Char(';'));
    return p < 0 ? QString() : resto.left(p).trimmed();
}

QString EstraiCampo(const QString &chiave, const QString &linea) {
    const qsizetype p = linea.indexOf(chiave);
    if (p < 0) return QString();
    // The extra 1 steps over the blank behind the key: with key "Name:", the line "Name: Box;
    // Index: 2" leaves "Box; Index: 2", cut to "Box" below.
    QString resto = linea.mid(p + chiave.size() + 1);
    const qsizetype q = resto.indexOf(QLatin1Char(';'));
    // The last field of a line has no ";" and runs to the end.
    if (q >= 0) resto = resto.left(q);
    return resto.trimmed();
}

QString TogliCampo(const QString &linea) {
    const qsizetype p = linea.indexOf(QLatin1Char(';'));
    return p < 0 ? QString() : linea.mid(p + 1).trimmed();
}

QString Dequota(const QString &valore) {
    const QChar q = QLatin1Char('"');
    if (valore.isEmpty() || valore[0] != q) return valore;
    QString r;
    qsizetype i = 1;
    while (i < valore.size()) {
        // A quote inside the text counts as the closing one unless a second quote follows at once:
        // "a""b" between outer quotes is read as a"b.
        if (valore[i] == q) {
            if (i + 1 < valore.size() && valore[i + 1] == q) {
                r += q;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        r += valore[i++];
    }
    // i now stands behind the closing quote, or at the end when none was found. Text after a
    // closing quote is dropped, provided something was read between the quotes.
    const bool allaFine = i >= valore.size();
    // an unterminated or empty quoted text stays as it was, unless it is quoted at both ends
    if ((r.isEmpty() || allaFine) && valore.back() != q) return valore;
    return r;
}

void OrdinaPorte(QStringList &righe) {
    // as text, the separator before every digit and letter: 1, 10, 2
    auto chiave = [](QString s) { return s.replace(QLatin1Char(';'), QChar(1)); };
    // Left as it is, ";" sorts after the digits, so "10;" would come before "1;". Replaced by
    // character 1 it sorts before them. The sort is stable, so lines that compare equal keep their
    // order.
    std::stable_sort(righe.begin(), righe.end(), [&](const QString &a, const QString &b) {
        return QString::compare(chiave(a), chiave(b), Qt::CaseInsensitive) < 0;
    });
}

// righe is taken by value, so the sorting does not disturb the caller's list.
AlberoPorte CostruisciPorte(QStringList righe, int portaScelta, const QString &mancante) {
    OrdinaPorte(righe);
    AlberoPorte albero;
    for (const QString &r : righe) {
        const qsizetype p = r.indexOf(QLatin1Char(';'));
        if (p < 0) continue;
        bool ok = false;
        int numero = r.left(p).trimmed().toInt(&ok);
        // A line whose number cannot be read still gets a node, with number 0.
        if (!ok) numero = 0;
        albero.nodi.append({numero, r.mid(p + 1)});
        // The node was just appended, so its index is the size less one. If two lines carry the
        // chosen number, the later one wins.
        if (numero == portaScelta) albero.scelto = static_cast<int>(albero.nodi.size()) - 1;
    }
    // Port 0 or below means no real choice, so no node is made up for it.
    if (portaScelta > 0 && albero.scelto < 0) {
        albero.nodi.append({portaScelta, QString(mancante).replace(QLatin1String("%d"), QString::number(portaScelta))});
        albero.scelto = static_cast<int>(albero.nodi.size()) - 1;
    }
    return albero;
}

namespace {
// Guards g_fonte, which can be replaced while another thread asks for the adapters.
QMutex g_fonteLock;
std::function<bool(IndirizziAdattatori &)> g_fonte;

bool AdattatoriSistema(IndirizziAdattatori &lista) {
    const QList<QNetworkInterface> interfacce = QNetworkInterface::allInterfaces();
    // indirizzi and maschere are filled in step: the same index in both lists means the same
    // adapter.
    IndirizziAdattatori nuova;
    for (const QNetworkInterface &i : interfacce) {
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            // Entries of other protocols are passed over until the first IPv4 one. An adapter
            // without any adds nothing.
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            const QString ip = e.ip().toString();
            if (ip != QLatin1String("0.0.0.0")) {
                nuova.indirizzi.append(ip);
                nuova.maschere.append(e.netmask().toString());
            }
            break;  // the first IPv4 entry of the adapter only
        }
    }
    lista = nuova;
    return true;
}
}  // namespace

bool IndirizziLocali(IndirizziAdattatori &lista) {
    std::function<bool(IndirizziAdattatori &)> fonte;
    {
        QMutexLocker lock(&g_fonteLock);
        // The function is copied under the lock and called outside it. A source that itself called
        // ImpostaFonteAdattatori would otherwise block on the mutex, which is not recursive.
        fonte = g_fonte;
    }
    if (fonte) {
        // The source fills a fresh list, so a failing one cannot leave the caller's half changed.
        IndirizziAdattatori nuova;
        if (!fonte(nuova)) return false;
        lista = nuova;
        return true;
    }
    return AdattatoriSistema(lista);
}

void ImpostaFonteAdattatori(std::function<bool(IndirizziAdattatori &)> fonte) {
    QMutexLocker lock(&g_fonteLock);
    g_fonte = std::move(fonte);
}

std::optional<std::array<uint8_t, 4>> LeggiOttetti(const QString &testo) {
    const QStringList parti = testo.trimmed().split(QLatin1Char('.'));
    if (parti.size() != 4) return std::nullopt;
    std::array<uint8_t, 4> o{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parti[i].trimmed().toInt(&ok, 10);
        if (!ok || v < 0 || v > 255) return std::nullopt;
        o[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return o;
}

QString NodoTrova::Caption() const {
    QString c;
    // Child nodes from Figlio have no colour, so their caption has no BODY tag.
    if (!colore.isEmpty())
        c = QStringLiteral("<BODY bgcolor=\"%1\" bgcolorto=\"%2\" dir=\"v\">").arg(colore, coloreA);
    for (const ParteTesto &p : parti)
        c += p.grassetto ? QStringLiteral("<B>") + p.testo + QStringLiteral("</B>") : p.testo;
    return c;
}

QString NodoTrova::TestoPiano() const {
    QString c;
    for (const ParteTesto &p : parti) c += p.testo;
    return c;
}

namespace {

NodoTrova Figlio(const QString &etichetta, const QString &valore, bool grassetto) {
    // A child caption is two pieces: the plain label, and the value that may be bold.
    NodoTrova n;
    n.parti = {{etichetta, false}, {valore, grassetto}};
    return n;
}

// Values of "K0: v0; K1: v1; ..." (the text after the MAC). Later keys are searched from the
// end, so that an earlier value (a decoder's description or name) may itself hold "; ".
QStringList Valori(const QString &testo, const QStringList &chiavi) {
    QStringList valori(chiavi.size());
    qsizetype fine = testo.size();
    // Each key found moves the end back for the keys before it. In "Desc: A; B; Ver: 1; Rel: 2"
    // first Rel, then Ver is cut off, and "A; B" stays whole for Desc.
    for (qsizetype i = chiavi.size() - 1; i >= 1; --i) {
        const QString segno = QStringLiteral("; ") + chiavi[i];
        const qsizetype p = testo.left(fine).lastIndexOf(segno);
        // A missing key leaves its value empty and the end where it was.
        if (p < 0) continue;
        const qsizetype inizio = p + segno.size() + 1;
        // With an empty value such as "; Ver:; Rel: 2" the start lies one past the end, giving -1,
        // which mid() takes as "to the end of the text". The lower bound of 0 keeps the value
        // empty.
        valori[i] = testo.mid(inizio, std::max<qsizetype>(0, fine - inizio)).trimmed();
        fine = p;
    }
    // The first key has no "; " in front, so it counts only at the very start.
    if (testo.startsWith(chiavi[0])) {
        const qsizetype inizio = chiavi[0].size() + 1;
        valori[0] = testo.mid(inizio, std::max<qsizetype>(0, fine - inizio)).trimmed();
    }
    return valori;
}

}  // namespace

// The first line of a MAC creates its node and later lines fill it in. nodi is added to, not
// cleared, so nodes already in it are matched too.
bool CostruisciTrova(const QStringList &righe, const IndirizziAdattatori &adattatori, const QString &indirizzoScelto,
                     QList<NodoTrova> &nodi) {
    static const QStringList kDesc = {QStringLiteral("Desc:"), QStringLiteral("Ver:"), QStringLiteral("Rel:")};
    static const QStringList kNome = {QStringLiteral("Name:"), QStringLiteral("Index:")};
    static const QStringList kIndirizzo = {QStringLiteral("Active IP:"), QStringLiteral("Active Subnet:"),
                                           QStringLiteral("Obtained:")};
    for (const QString &linea : righe) {
        const QString mac = EstraiMAC(linea);
        auto it = std::find_if(nodi.begin(), nodi.end(), [&](const NodoTrova &n) { return n.dati.mac == mac; });
        if (it == nodi.end()) {
            NodoTrova n;
            n.colore = QStringLiteral("clLime");
            n.coloreA = QStringLiteral("clGreen");
            // The first piece waits for the description and the second for the address, since
            // either line may come first.
            n.parti = {{QString(), true}, {QStringLiteral(" - IP:"), false}};
            n.dati.mac = mac;
            // The serial is always child 0, which makes the insert positions 1 and 2 below valid
            // whatever has arrived.
            n.figli.append(Figlio(QStringLiteral("Serial: \t\t"), Dequota(mac), true));
            nodi.append(n);
            // append() may move the list's storage, so the iterator is taken again.
            it = nodi.end() - 1;
        }
        NodoTrova &n = *it;
        const QString resto = TogliCampo(linea);

        if (resto.startsWith(kDesc[0])) {
            if (n.descrizione) continue;
            n.descrizione = true;
            const QStringList v = Valori(resto, kDesc);
            n.parti[0].testo = v[0];
            // Version and release go directly under the serial, even when name or address lines
            // were appended earlier.
            n.figli.insert(1, Figlio(QStringLiteral("Ver.: \t\t"), Dequota(v[1]), false));
            n.figli.insert(2, Figlio(QStringLiteral("Rel.: \t\t"), Dequota(v[2]), false));
        } else if (resto.startsWith(kNome[0])) {
            if (n.nome) continue;
            n.nome = true;
            const QStringList v = Valori(resto, kNome);
            if (!v[0].isEmpty()) n.figli.append(Figlio(QStringLiteral("Name: \t\t"), v[0], true));
            if (!v[1].isEmpty()) n.figli.append(Figlio(QStringLiteral("Index: \t\t"), Dequota(v[1]), false));
        } else if (resto.startsWith(kIndirizzo[0])) {
            if (n.indirizzo) continue;
            n.indirizzo = true;
            const QStringList v = Valori(resto, kIndirizzo);
            // the record and the reachability come from a line with the subnet mask
            if (linea.contains(QLatin1String("Subnet:"))) {
                n.dati.maschera = v[1];
                n.dati.indirizzo = v[0];
                // Any wording without "static" counts as automatic, and so does a missing
                // "Obtained:" value.
                n.dati.automatico = !v[2].toLower().contains(QLatin1String("static"));
                const auto ip = LeggiOttetti(n.dati.indirizzo);
                const auto maschera = LeggiOttetti(n.dati.maschera);
                // The node stays without its address children, and the lines that follow are not
                // read.
                if (!ip || !maschera) return false;
                n.dati.irraggiungibile = true;
                for (qsizetype a = 0; a < adattatori.indirizzi.size() && a < adattatori.maschere.size(); ++a) {
                    // The masks must agree as text before the network parts are compared.
                    if (adattatori.maschere[a] != n.dati.maschera) continue;
                    const auto locale = LeggiOttetti(adattatori.indirizzi[a]);
                    if (!locale) continue;
                    bool stessa = true;
                    for (size_t k = 0; k < 4; ++k)
                        stessa = stessa && ((*locale)[k] & (*maschera)[k]) == ((*ip)[k] & (*maschera)[k]);
                    if (stessa) {
                        n.dati.irraggiungibile = false;
                        break;
                    }
                }
                // Unreachable goes first: the chosen address also gets image 1 when no adapter
                // shares its subnet.
                if (n.dati.irraggiungibile) {
                    n.colore = QStringLiteral("clYellow");
                    n.coloreA = QStringLiteral("clRed");
                    n.immagine = 1;
                } else if (n.dati.indirizzo == indirizzoScelto) {
                    n.immagine = 0;
                }
            }
            if (!v[0].isEmpty()) {
                const QString ipTesto = Dequota(v[0]);
                n.figli.append(Figlio(QStringLiteral("Active IP: \t"), ipTesto, true));
                n.parti[1].testo.replace(QLatin1String("IP:"), QStringLiteral("IP:") + ipTesto);
            }
            if (!v[1].isEmpty()) n.figli.append(Figlio(QStringLiteral("Active Subnet: \t"), Dequota(v[1]), true));
            if (!v[2].isEmpty()) n.figli.append(Figlio(QStringLiteral("Obtained: \t"), Dequota(v[2]), false));
        }
    }
    return true;
}

std::optional<std::array<uint8_t, 3>> CodaMAC(const QString &mac) {
    const QStringList parti = mac.trimmed().split(QLatin1Char('-'));
    if (parti.size() != 6) return std::nullopt;
    std::array<uint8_t, 3> coda{};
    // All six bytes are checked although only the last three are kept, so a damaged first half is
    // refused too.
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = parti[i].trimmed().toUInt(&ok, 16);
        if (!ok || v > 255) return std::nullopt;
        // Index 3 goes to 2, 4 to 1 and 5 to 0: "00-04-B7-12-34-56" gives 56, 34, 12 in hex.
        if (i >= 3) coda[static_cast<size_t>(5 - i)] = static_cast<uint8_t>(v);
    }
    return coda;
}

std::optional<std::array<uint8_t, 4>> OttettiInversi(const QString &indirizzo) {
    auto o = LeggiOttetti(indirizzo);
    if (!o) return std::nullopt;
    std::reverse(o->begin(), o->end());
    return o;
}

}  // namespace corvane::timing
