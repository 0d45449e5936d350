/*
 * Converts between named registry values and the records the timing program runs on, with defaults
 * for absent values. Writing pairs two parallel lists by position: the names from OrdineScrittura
 * and the texts built in ScriviImpostazioni. The meaning of "port1" depends on "tipoPorta";
 * TestoPort1 composes that text and LeggiSceltaPorta takes it apart again. A DecoderPrima has to
 * be read before the settings are written, because Cambiata compares that snapshot with what the
 * registry holds afterwards.
 */
#include "timing/race/ImpostaDati.h"

#include "platform/SecretStore.h"

namespace corvane::timing {

// The flags of a row stand for serial, USB and TCP in that order: type 3 offers serial and USB,
// type 4 serial and TCP, type 0 no port. The table is built on the first call and callers share it
// by reference.
const std::array<TipoDecoder, kTipiDecoder> &VLE_decoder() {
    static const std::array<TipoDecoder, kTipiDecoder> tabella = {{
        {0, "Tastiera", false, false, false},
        {1, "Compatibile no timer", true, false, false},
        {2, "AMB20", true, false, false},
        {3, "AMBrc", true, true, false},
        {4, "MyLAPS RC3/4 (p3)", true, false, true},
        {5, "AMB TranX", true, false, false},
        {6, "MyLAPS X2", true, false, false},
        {7, "DeHaardt XTra", true, false, false},
        {8, "MyWer MCI 330", true, false, false},
    }};
    return tabella;
}

// Compares the whole name, case included. The 0 for an unknown name is also the type of
// "Tastiera", so the result cannot tell the two apart.
int TipoDaNome(const QString &nome) {
    for (const TipoDecoder &t : VLE_decoder())
        if (nome == QLatin1String(t.nome)) return t.tipo;
    return 0;
}

void LeggiImpostazioni(const RegKey &reg, s_impo &impo, type_audio &audio) {
    impo.wndStop = reg.ReadBool(QStringLiteral("wndStop"), true);
    impo.autoStart = reg.ReadBool(QStringLiteral("autoStart"), false);
    impo.countdownStart = reg.ReadBool(QStringLiteral("countdownStart"), false);
    impo.suoni = reg.ReadBool(QStringLiteral("suoni"), true);
    impo.sndResta = reg.ReadBool(QStringLiteral("sndResta"), false);
    impo.sndStartO = reg.ReadBool(QStringLiteral("sndStartO"), false);
    // The stored integer is cut to 16 bits: -1 arrives as 65535, and 65536 as 0, which TickSuoni
    // takes as no lap sound.
    impo.sndLap = static_cast<uint16_t>(reg.ReadInteger(QStringLiteral("sndLap"), 0));
    impo.sndCallStart = reg.ReadInteger(QStringLiteral("sndCallStart"), 0);
    impo.sndTimerCD = reg.ReadBool(QStringLiteral("sndTimerCD"), true);
    impo.snd10secCD = reg.ReadBool(QStringLiteral("snd10secCD"), false);
    impo.sndPistaAperta = reg.ReadBool(QStringLiteral("sndPistaAperta"), false);
    impo.sndFineGara = reg.ReadBool(QStringLiteral("sndFineGara"), false);
    impo.sndStop = reg.ReadBool(QStringLiteral("sndStop"), true);
    impo.posNum = reg.ReadInteger(QStringLiteral("posNum"), 1);
    impo.segnaleTransp = reg.ReadBool(QStringLiteral("segnaleTransp"), true);
    impo.flagNaz = reg.ReadBool(QStringLiteral("flagNaz"), true);
    impo.startNetL2 = reg.ReadBool(QStringLiteral("startNetL2"), false);
    impo.autoTestTimer = reg.ReadBool(QStringLiteral("autoTestTimer"), false);
    impo.video = reg.ReadBool(QStringLiteral("video"), false);
    impo.noSalvaDB = reg.ReadBool(QStringLiteral("noSalvaDB"), false);
    audio.didPiloti = reg.ReadInteger(QStringLiteral("didPiloti"), 0);
    // A negative device number silences RaceSounds::SuonaInterno; the default 0 does not.
    audio.didInterno = reg.ReadInteger(QStringLiteral("didInterno"), 0);
}

// The index of a name selects the text at the same index of `valori` in ScriviImpostazioni, so an
// insertion, removal or swap must be made in both. Index 3, for example, is sndLap in each.
const QStringList &OrdineScrittura() {
    static const QStringList nomi = {
        QStringLiteral("suoni"),          QStringLiteral("sndResta"),     QStringLiteral("sndStartO"),
        QStringLiteral("sndLap"),         QStringLiteral("sndCallStart"), QStringLiteral("sndTimerCD"),
        QStringLiteral("snd10secCD"),     QStringLiteral("sndPistaAperta"), QStringLiteral("sndFineGara"),
        QStringLiteral("sndStop"),        QStringLiteral("wndStop"),      QStringLiteral("autoStart"),
        QStringLiteral("countdownStart"), QStringLiteral("posNum"),       QStringLiteral("segnaleTransp"),
        QStringLiteral("flagNaz"),        QStringLiteral("startNetL2"),   QStringLiteral("autoTestTimer"),
        QStringLiteral("video"),          QStringLiteral("noSalvaDB"),    QStringLiteral("didPiloti"),
        QStringLiteral("didInterno"),     QStringLiteral("port1"),        QStringLiteral("tipoTransponder"),
        QStringLiteral("tipoPorta"),      QStringLiteral("addrTime"),     QStringLiteral("DBPathL2"),
        QStringLiteral("loop2"),
    };
    return nomi;
}

namespace {
QString B(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString N(int v) { return QString::number(v); }
}  // namespace

void ScriviImpostazioni(const RegKey &reg, const s_impo &impo, const type_audio &audio, const ValoriPorta &porta,
                        const ValoriLoop2 &loop2) {
    const QString valori[] = {
        B(impo.suoni),         B(impo.sndResta),     B(impo.sndStartO),      N(impo.sndLap),
        N(impo.sndCallStart),  B(impo.sndTimerCD),   B(impo.snd10secCD),     B(impo.sndPistaAperta),
        B(impo.sndFineGara),   B(impo.sndStop),      B(impo.wndStop),        B(impo.autoStart),
        B(impo.countdownStart), N(impo.posNum),      B(impo.segnaleTransp),  B(impo.flagNaz),
        B(impo.startNetL2),    B(impo.autoTestTimer), B(impo.video),         B(impo.noSalvaDB),
        N(audio.didPiloti),    N(audio.didInterno),  porta.port1,            N(porta.tipoTransponder),
        N(porta.tipoPorta),    loop2.addrTime,       loop2.DBPathL2,         B(loop2.loop2),
    };
    const QStringList &nomi = OrdineScrittura();
    // Fixes only the number of texts at compile time. The loop below runs to nomi.size(), so a
    // name added without its text would index past the end of `valori`.
    static_assert(std::size(valori) == 28);
    for (int i = 0; i < nomi.size(); ++i) reg.WriteString(nomi[i], valori[i]);
}

QString TestoPort1(int tipoPorta, int portaScelta, const QString &indirizzo) {
    // Com with port 3 gives "3"; Com with port 0 means no port chosen and falls through to the
    // address field.
    if (tipoPorta == kPortaCom && portaScelta != 0) return QString::number(portaScelta);
    if (tipoPorta == kPortaUsb) return TestoPortaUsb();
    return indirizzo;
}

SceltaPorta LeggiSceltaPorta(const RegKey &reg, bool decoderGara, int portaScelta) {
    SceltaPorta s;
    s.portaScelta = portaScelta;
    s.tipoPorta = reg.ReadInteger(QStringLiteral("tipoPorta"), kPortaCom);
    if (s.tipoPorta == kPortaTcp) {
        s.indirizzo = reg.ReadString(QStringLiteral("port1"), QString());
        s.conIndirizzo = true;
    } else if (s.tipoPorta != kPortaUsb) {
        // A stored kind outside the enum, such as 7, is shown as Com instead of being passed on.
        s.tipoPorta = kPortaCom;
        // "port1" can still hold "usb" or an address from an earlier kind. Such text is no number
        // and gives port 0, which TestoPort1 treats as no serial port chosen.
        s.portaScelta = decoderGara ? StrToInt(reg.ReadString(QStringLiteral("port1"), QStringLiteral("0")), 0) : 1;
    }
    return s;
}

QString LeggiAddrTime(const RegKey &reg) {
    // Trimmed before the empty test, so a value made of blanks alone also gets the default.
    const QString a = reg.ReadString(QStringLiteral("addrTime")).trimmed();
    return a.isEmpty() ? QStringLiteral("127.0.0.1") : a;
}

DecoderPrima DecoderPrima::Leggi(const RegKey &reg) {
    DecoderPrima p;
    p.port1 = reg.ReadString(QStringLiteral("port1"));
    p.tipo = reg.ReadInteger(QStringLiteral("tipoTransponder"), -1);
    return p;
}

bool DecoderPrima::Cambiata(const RegKey &reg) const {
    // The default here differs from the one in Leggi, so a type missing both before and after
    // counts as changed (-2 against -1). Otherwise either a different type or a different port
    // text is enough.
    return reg.ReadInteger(QStringLiteral("tipoTransponder"), -2) != tipo ||
           reg.ReadString(QStringLiteral("port1")) != port1;
}

// These strings are constructed at program start. Leggi must not be called from a static
// initialiser in another source file, where they may not exist yet.
const QString CredenzialiVendor::kUtente = QStringLiteral("utenteX2");
const QString CredenzialiVendor::kPassword = QStringLiteral("passwordX2");
const QString CredenzialiVendor::kUtentePredefinito = QStringLiteral("user");

CredenzialiVendor CredenzialiVendor::Leggi(const RegKey &reg) {
    CredenzialiVendor c;
    c.utente = reg.ReadString(kUtente, kUtentePredefinito);
    // Read before the stored value is rewritten below, so the returned password does not depend on
    // that step.
    c.password = ReadSecret(reg, kPassword, QStringLiteral("quvol"));
    // a password found in clear is stored protected from now on
    ProtectStoredSecret(reg, kPassword);
    return c;
}

}  // namespace corvane::timing
