// Stored settings of the settings dialog: reading with defaults, writing every value, the
// decoder choice and the port text.
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "timing/race/ImpostaDati.h"
#include "timing/race/RaceTypes.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::timing;

namespace {

// Checks how the settings dialog's values travel between the program's registry key and the
// structures that hold them. Chiave selects the Time profile before it takes the key, so a test
// calls it first; Svuota then empties the key, because it is shared and values left by an earlier
// test would pass for stored ones. Settings are kept as text, and the tests fix what the readers
// make of missing, unreadable and valid text. The port choice, the decoder comparison and the
// vendor credentials are read from that same key, while the decoder table and the port text need
// no key at all.
RegKey Chiave() {
    SetCurrentProfile(ProgramProfile::Time());
    return RegKey::Program();
}

void Svuota(const RegKey &reg) {
    for (const QString &n : reg.ValueNames()) reg.DeleteValue(n);
}

}  // namespace

TEST(ImpostaDati, FreshConfigurationGivesTheDefaults) {
    const RegKey reg = Chiave();
    Svuota(reg);
    s_impo impo;
    // Set away from the default on purpose, like didInterno below: finding 1 and 0 afterwards
    // shows that the reader overwrites the fields even when nothing is stored.
    impo.posNum = 7;
    type_audio audio;
    audio.didInterno = 5;
    LeggiImpostazioni(reg, impo, audio);
    EXPECT_TRUE(impo.wndStop);
    EXPECT_FALSE(impo.autoStart);
    EXPECT_FALSE(impo.countdownStart);
    EXPECT_TRUE(impo.suoni);
    EXPECT_FALSE(impo.sndResta);
    EXPECT_FALSE(impo.sndStartO);
    EXPECT_EQ(impo.sndLap, 0);
    EXPECT_EQ(impo.sndCallStart, 0);
    EXPECT_TRUE(impo.sndTimerCD);
    EXPECT_FALSE(impo.snd10secCD);
    EXPECT_FALSE(impo.sndPistaAperta);
    EXPECT_FALSE(impo.sndFineGara);
    EXPECT_TRUE(impo.sndStop);
    EXPECT_EQ(impo.posNum, 1);
    EXPECT_TRUE(impo.segnaleTransp);
    EXPECT_TRUE(impo.flagNaz);
    EXPECT_FALSE(impo.startNetL2);
    EXPECT_FALSE(impo.autoTestTimer);
    EXPECT_FALSE(impo.video);
    EXPECT_FALSE(impo.noSalvaDB);
    EXPECT_EQ(audio.didPiloti, 0);
    EXPECT_EQ(audio.didInterno, 0);
}

TEST(ImpostaDati, StoredTextsAreReadAsTheirTypesAndUnreadableOnesGiveTheDefault) {
    const RegKey reg = Chiave();
    Svuota(reg);
    reg.WriteString("wndStop", "0");
    reg.WriteString("autoStart", "2");       // any non-zero integer is true
    reg.WriteString("suoni", "yes");         // not a number: default (true)
    reg.WriteString("sndStop", "abc");       // default (true)
    reg.WriteString("sndLap", "2");
    reg.WriteString("sndCallStart", "1500");
    reg.WriteString("posNum", "x");          // default 1
    // A negative number is a valid value here and is kept as -1, not replaced by the default.
    reg.WriteString("didInterno", "-1");
    reg.WriteString("didPiloti", "3");
    s_impo impo;
    type_audio audio;
    LeggiImpostazioni(reg, impo, audio);
    EXPECT_FALSE(impo.wndStop);
    EXPECT_TRUE(impo.autoStart);
    EXPECT_TRUE(impo.suoni);
    EXPECT_TRUE(impo.sndStop);
    EXPECT_EQ(impo.sndLap, 2);
    EXPECT_EQ(impo.sndCallStart, 1500);
    EXPECT_EQ(impo.posNum, 1);
    EXPECT_EQ(audio.didInterno, -1);
    EXPECT_EQ(audio.didPiloti, 3);
}

TEST(ImpostaDati, WritesEveryValueInItsOrderAsText) {
    EXPECT_EQ(OrdineScrittura(),
              QStringList({"suoni", "sndResta", "sndStartO", "sndLap", "sndCallStart", "sndTimerCD", "snd10secCD",
                           "sndPistaAperta", "sndFineGara", "sndStop", "wndStop", "autoStart", "countdownStart",
                           "posNum", "segnaleTransp", "flagNaz", "startNetL2", "autoTestTimer", "video", "noSalvaDB",
                           "didPiloti", "didInterno", "port1", "tipoTransponder", "tipoPorta", "addrTime", "DBPathL2",
                           "loop2"}));
    const RegKey reg = Chiave();
    Svuota(reg);
    s_impo impo;
    impo.suoni = true;
    impo.sndLap = 2;
    impo.sndCallStart = 250;
    impo.posNum = 9;
    impo.video = true;
    type_audio audio;
    audio.didPiloti = 1;
    audio.didInterno = -1;
    // The first group is the decoder choice: port text, type and port kind. The second is the two
    // addresses, the first left empty, and the loop flag.
    ScriviImpostazioni(reg, impo, audio, {"usb", 3, kPortaUsb}, {"", "10.0.0.9", true});
    // As many values as the order list has names, so false flags and empty texts are written too
    // and not skipped.
    EXPECT_EQ(reg.ValueNames().size(), 28);
    EXPECT_EQ(reg.ReadString("suoni"), "1");
    EXPECT_EQ(reg.ReadString("sndResta"), "0");
    EXPECT_EQ(reg.ReadString("sndLap"), "2");
    EXPECT_EQ(reg.ReadString("sndCallStart"), "250");
    EXPECT_EQ(reg.ReadString("posNum"), "9");
    EXPECT_EQ(reg.ReadString("video"), "1");
    EXPECT_EQ(reg.ReadString("didPiloti"), "1");
    EXPECT_EQ(reg.ReadString("didInterno"), "-1");
    EXPECT_EQ(reg.ReadString("port1"), "usb");
    EXPECT_EQ(reg.ReadString("tipoTransponder"), "3");
    EXPECT_EQ(reg.ReadString("tipoPorta"), "1");
    EXPECT_TRUE(reg.ValueExists("addrTime"));
    // The fallback "x" tells a stored empty text from a missing value: had addrTime not been
    // written, "x" would come back.
    EXPECT_EQ(reg.ReadString("addrTime", "x"), "");
    EXPECT_EQ(reg.ReadString("DBPathL2"), "10.0.0.9");
    EXPECT_EQ(reg.ReadString("loop2"), "1");

    // what was written reads back as it was
    s_impo letto;
    type_audio audioLetto;
    LeggiImpostazioni(reg, letto, audioLetto);
    EXPECT_EQ(letto.sndLap, 2);
    EXPECT_EQ(letto.posNum, 9);
    // wndStop was left unset and so stored as "0". The stored value wins over the reader's
    // default, which is true.
    EXPECT_FALSE(letto.wndStop);
    EXPECT_EQ(audioLetto.didInterno, -1);
}

TEST(ImpostaDati, DecoderTableHoldsNineTypesInListOrder) {
    const auto &t = VLE_decoder();
    const char *nomi[] = {"Tastiera",  "Compatibile no timer", "AMB20",         "AMBrc",        "MyLAPS RC3/4 (p3)",
                          "AMB TranX", "MyLAPS X2",            "DeHaardt XTra", "MyWer MCI 330"};
    for (int i = 0; i < kTipiDecoder; ++i) {
        // A type's number is also its place in the table, and it is this number that
        // tipoTransponder stores. Moving a row would make settings already stored point to another
        // decoder.
        EXPECT_EQ(t[static_cast<size_t>(i)].tipo, i);
        EXPECT_STREQ(t[static_cast<size_t>(i)].nome, nomi[i]);
        // The keyboard, type 0, is the one type without a serial port. USB belongs to type 3 alone
        // and TCP to type 4 alone.
        EXPECT_EQ(t[static_cast<size_t>(i)].com, i != 0);
        EXPECT_EQ(t[static_cast<size_t>(i)].usb, i == 3);
        EXPECT_EQ(t[static_cast<size_t>(i)].tcp, i == 4);
        EXPECT_EQ(TipoDaNome(nomi[i]), i);
    }
    // Names are compared with their case: "AMBrc" is type 3, but "AMBRC" is unknown. An unknown or
    // empty name gives 0, the same as the keyboard, so the caller cannot tell the two apart.
    EXPECT_EQ(TipoDaNome("AMBRC"), 0);
    EXPECT_EQ(TipoDaNome(""), 0);
}

TEST(ImpostaDati, Port1FollowsThePortKind) {
    // USB ignores both port number and address and gives a fixed word; TCP gives the address even
    // when a port is chosen. Only Com looks at the number, 12 becoming "12".
    struct Caso {
        int tipoPorta, porta;
        const char *indirizzo, *atteso;
    } casi[] = {
        {kPortaCom, 3, "0.0.0.0", "3"},
        {kPortaCom, 12, "10.0.0.5", "12"},
        {kPortaCom, 0, "10.0.0.5", "10.0.0.5"},  // Com without a chosen port keeps the address field
        {kPortaUsb, 3, "10.0.0.5", "usb"},
        {kPortaTcp, 3, "192.168.1.50", "192.168.1.50"},
    };
    for (const Caso &c : casi) EXPECT_EQ(TestoPort1(c.tipoPorta, c.porta, c.indirizzo), c.atteso) << c.atteso;
}

TEST(ImpostaDati, StoredPortChoiceAsTheDialogShowsIt) {
    const RegKey reg = Chiave();
    struct Caso {
        const char *tipoPorta;  // nullptr: missing
        const char *port1;
        // When true, a Com choice takes its number from port1, with 0 for a missing or unreadable
        // text. When false, the stored number is ignored and the port is 1, so a stored "7" gives
        // 7 or 1. An unknown kind such as "9" is treated as Com.
        bool decoderGara;
        int tipo, porta;
        const char *indirizzo;
    } casi[] = {
        {nullptr, nullptr, true, kPortaCom, 0, ""},
        {nullptr, nullptr, false, kPortaCom, 1, ""},
        {"0", "7", true, kPortaCom, 7, ""},
        {"0", "7", false, kPortaCom, 1, ""},
        {"0", "abc", true, kPortaCom, 0, ""},
        {"1", "usb", true, kPortaUsb, 1, ""},
        {"2", "10.1.2.3", true, kPortaTcp, 1, "10.1.2.3"},
        {"2", nullptr, true, kPortaTcp, 1, ""},
        {"9", "4", true, kPortaCom, 4, ""},
    };
    for (const Caso &c : casi) {
        Svuota(reg);
        if (c.tipoPorta) reg.WriteString("tipoPorta", c.tipoPorta);
        if (c.port1) reg.WriteString("port1", c.port1);
        // Without a third argument the port chosen before counts as 1, which is why the USB and
        // TCP rows expect 1.
        const SceltaPorta s = LeggiSceltaPorta(reg, c.decoderGara);
        EXPECT_EQ(s.tipoPorta, c.tipo) << c.tipoPorta << " " << c.port1;
        EXPECT_EQ(s.portaScelta, c.porta) << c.tipoPorta << " " << c.port1;
        EXPECT_EQ(s.indirizzo, c.indirizzo);
    }
}

TEST(ImpostaDati, UsbAndTcpKeepTheDialogsChosenPortAndOnlyTcpSetsTheAddress) {
    const RegKey reg = Chiave();
    struct Caso {
        const char *tipoPorta, *port1;
        bool decoderGara;
        // The port the dialog already has selected. USB and TCP carry no port number of their own
        // and hand it back, 5 staying 5. Com replaces it: in the last row 4 becomes 0 because
        // nothing is stored.
        int primaScelta;
        int tipo, porta;
        // Tells the dialog whether to fill its address field. An empty indirizzo would not be
        // enough, since a TCP choice may itself have no address stored.
        bool conIndirizzo;
    } casi[] = {
        {"1", "usb", true, 0, kPortaUsb, 0, false},
        {"1", "usb", false, 5, kPortaUsb, 5, false},
        {"2", "10.1.2.3", true, 0, kPortaTcp, 0, true},
        {"2", "10.1.2.3", false, 7, kPortaTcp, 7, true},
        {"0", "9", true, 0, kPortaCom, 9, false},
        {"0", "9", false, 0, kPortaCom, 1, false},
        {nullptr, nullptr, true, 4, kPortaCom, 0, false},
    };
    for (const Caso &c : casi) {
        Svuota(reg);
        if (c.tipoPorta) reg.WriteString("tipoPorta", c.tipoPorta);
        if (c.port1) reg.WriteString("port1", c.port1);
        const SceltaPorta s = LeggiSceltaPorta(reg, c.decoderGara, c.primaScelta);
        EXPECT_EQ(s.tipoPorta, c.tipo) << c.tipoPorta;
        EXPECT_EQ(s.portaScelta, c.porta) << c.tipoPorta << " " << c.primaScelta;
        EXPECT_EQ(s.conIndirizzo, c.conIndirizzo) << c.tipoPorta;
    }
}

TEST(ImpostaDati, EmptyAddrTimeReadsAsTheDefaultAddress) {
    const RegKey reg = Chiave();
    Svuota(reg);
    EXPECT_EQ(LeggiAddrTime(reg), "127.0.0.1");
    // An empty addrTime is a normal stored state, as the writer saves an empty field as it is. The
    // default is therefore applied on reading, and blanks count as empty.
    reg.WriteString("addrTime", "");
    EXPECT_EQ(LeggiAddrTime(reg), "127.0.0.1");
    reg.WriteString("addrTime", "  ");
    EXPECT_EQ(LeggiAddrTime(reg), "127.0.0.1");
    reg.WriteString("addrTime", "10.0.0.7");
    EXPECT_EQ(LeggiAddrTime(reg), "10.0.0.7");
}

TEST(ImpostaDati, DecoderChangeIsTypeOrPortText) {
    const RegKey reg = Chiave();
    struct Caso {
        // The pair stored before the dialog and the pair stored after it; a null pointer leaves
        // that value out of the key.
        const char *tipoPrima, *portPrima, *tipoDopo, *portDopo;
        bool cambiata;
    } casi[] = {
        {"4", "10.0.0.5", "4", "10.0.0.5", false},
        {"4", "10.0.0.5", "4", "10.0.0.6", true},
        {"1", "3", "2", "3", true},
        {nullptr, nullptr, "0", "", true},      // nothing stored before: -1 against 0
        {nullptr, "3", nullptr, "3", true},     // a missing type reads -1 before and -2 after
        {"1", "3", "1", "03", true},            // the port text is compared as text
    };
    for (const Caso &c : casi) {
        Svuota(reg);
        if (c.tipoPrima) reg.WriteString("tipoTransponder", c.tipoPrima);
        if (c.portPrima) reg.WriteString("port1", c.portPrima);
        // The snapshot has to be taken before the key is emptied and rewritten, because Cambiata
        // reads the key again and compares it with what was held here.
        const DecoderPrima prima = DecoderPrima::Leggi(reg);
        // Emptied again so that a null in the second pair really means missing, not left over from
        // the first.
        Svuota(reg);
        if (c.tipoDopo) reg.WriteString("tipoTransponder", c.tipoDopo);
        if (c.portDopo) reg.WriteString("port1", c.portDopo);
        EXPECT_EQ(prima.Cambiata(reg), c.cambiata) << c.tipoPrima << "/" << c.portPrima;
    }
}

TEST(ImpostaDati, VendorPasswordIsASettingWithItsDefault) {
    const RegKey reg = Chiave();
    Svuota(reg);
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "quvol");
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).utente, "user");
    // Each call to Leggi goes back to the key, so changed credentials count from the next reading
    // without any reload.
    reg.WriteString("passwordX2", "other");
    reg.WriteString("utenteX2", "op");
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "other");
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).utente, "op");
}

TEST(ImpostaDati, VendorPasswordIsKeptProtected) {
    const RegKey reg = Chiave();
    Svuota(reg);
    // Reads the raw settings file, so the checks are about what lies on disk and not about what
    // the registry functions return.
    auto fileImpostazioni = [] {
        QFile f(RegistryFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // stored protected: read back, never in clear in the settings file
    ASSERT_TRUE(WriteSecret(reg, "passwordX2", "segretissima"));
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "segretissima");
    EXPECT_FALSE(fileImpostazioni().contains("segretissima"));

    // stored in clear by an earlier installation: read, and protected from then on
    reg.WriteString("passwordX2", "inchiaro");
    // Reading also writes: a clear value is returned as it is and replaced in the key by its
    // protected form, which the next two checks confirm.
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "inchiaro");
    EXPECT_TRUE(SecretStore::IsProtected(reg.ReadString("passwordX2")));
    EXPECT_FALSE(fileImpostazioni().contains("inchiaro"));
    // This second reading goes through the protected form, showing that the conversion kept the
    // password.
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "inchiaro");

    // a value that does not open (the key file lost) gives the default
    QFile::remove(SecretStore::KeyFilePath());
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "quvol");
    // under another value's name it does not open either
    ASSERT_TRUE(WriteSecret(reg, "altraPassword", "x"));
    // The other value was protected after the key file was removed, so a working key exists again.
    // What stops this copy from opening is the name it was protected under, not a missing key.
    reg.WriteString("passwordX2", reg.ReadString("altraPassword"));
    EXPECT_EQ(CredenzialiVendor::Leggi(reg).password, "quvol");
}
