// Transponder page logic: text functions of the answer lines, the serial port tree, the
// found-decoders tree with reachability, and the bytes of a change of address.
#include "timing/frame/TrovaDecoder.h"

#include <gtest/gtest.h>

using namespace corvane::timing;

namespace {

// The MAC is the key that joins answer lines into one decoder: these three constants carry the
// same one, so together they describe a single decoder. Description, version and name keep their
// quotes, which the tree tests expect to find again in the captions.
const QString kDesc = QStringLiteral("MAC: 00-04-B7-12-34-56; Desc: \"RC4 Decoder\"; Ver: \"4.2\"; Rel: 2019-05-01");
const QString kNome = QStringLiteral("MAC: 00-04-B7-12-34-56; Name: \"Finish\"; Index: 3");
const QString kIndirizzo =
    QStringLiteral("MAC: 00-04-B7-12-34-56; Active IP: 192.168.1.20; Active Subnet: 255.255.255.0; Obtained: Static");

// Fills two parallel lists: the mask at an index belongs to the address at the same index, so both
// must grow together.
IndirizziAdattatori Adattatori(std::initializer_list<std::pair<const char *, const char *>> a) {
    IndirizziAdattatori l;
    for (const auto &[ip, m] : a) {
        l.indirizzi << ip;
        l.maschere << m;
    }
    return l;
}

// Captions of the direct children in tree order, so one comparison checks texts, markup and order
// together.
QStringList Figli(const NodoTrova &n) {
    QStringList c;
    for (const NodoTrova &f : n.figli) c << f.Caption();
    return c;
}

}  // namespace

TEST(TrovaTesti, ExtractMacFieldAndRest) {
    EXPECT_EQ(EstraiMAC(kDesc), "00-04-B7-12-34-56");
    EXPECT_EQ(EstraiMAC("MAC: 00-04-B7-12-34-56"), "");  // no ";"
    // A semicolon alone is not enough: a line that does not carry the MAC field gives an empty
    // text too.
    EXPECT_EQ(EstraiMAC("Desc: x; y"), "");
    EXPECT_EQ(EstraiCampo("Desc:", kDesc), "\"RC4 Decoder\"");
    EXPECT_EQ(EstraiCampo("Rel:", kDesc), "2019-05-01");
    EXPECT_EQ(EstraiCampo("IP:", kIndirizzo), "192.168.1.20");  // the first "IP:" is the one of "Active IP:"
    EXPECT_EQ(EstraiCampo("Subnet:", kIndirizzo), "255.255.255.0");
    // A key the line lacks gives an empty text, which a caller cannot tell from an empty value.
    EXPECT_EQ(EstraiCampo("Name:", kDesc), "");
    // Only the first field goes, with its separator; the quotes and later separators of the rest
    // stay as they are.
    EXPECT_EQ(TogliCampo(kNome), "Name: \"Finish\"; Index: 3");
    EXPECT_EQ(TogliCampo("no separator"), "");
}

// Quotes go only when the text opens with one and a closing one follows. A doubled quote inside
// stands for one quote, the first single quote ends the text and drops what comes after it ("a"b
// gives a), and an opening quote that is never closed leaves the input unchanged.
TEST(TrovaTesti, DequoteAsTheQuotedTextReader) {
    struct Caso {
        const char *in, *out;
    } casi[] = {
        {"\"abc\"", "abc"},     {"abc", "abc"},         {"\"a\"\"b\"", "a\"b"}, {"\"\"", ""},
        {"\"abc", "\"abc"},     {"\"a\"b", "a"},        {"", ""},               {"4.2", "4.2"},
    };
    for (const Caso &c : casi) EXPECT_EQ(Dequota(c.in), c.out) << c.in;
}

// Of the four lines the one without a separator is dropped. Port 5 is the wanted one and no line
// has it, so a fourth node is appended after the sorted ones, its name made from the pattern.
TEST(TrovaPorte, LinesSortedAsTextWithMissingPortNode) {
    const AlberoPorte a =
        CostruisciPorte({"2;USB Serial (COM2)", "10;Prolific (COM10)", "no separator", "1;Comm Port (COM1)"}, 5,
                        "?? Com%d non presente!");
    ASSERT_EQ(a.nodi.size(), 4);
    EXPECT_EQ(a.nodi[0].numero, 1);
    EXPECT_EQ(a.nodi[1].numero, 10);  // "10;" sorts before "2;"
    EXPECT_EQ(a.nodi[1].nome, "Prolific (COM10)");
    EXPECT_EQ(a.nodi[2].numero, 2);
    EXPECT_EQ(a.nodi[3].numero, 5);
    EXPECT_EQ(a.nodi[3].nome, "?? Com5 non presente!");
    // An index into the nodes, not a port number: the appended port 5 sits at index 3.
    EXPECT_EQ(a.scelto, 3);

    // Sorted as text the lines become "2;A", "3;", "x;B". Port 2 is present, so no node is added
    // and the chosen index is 0.
    const AlberoPorte b = CostruisciPorte({"2;A", "x;B", "3;"}, 2, "?? Com%d");
    ASSERT_EQ(b.nodi.size(), 3);
    EXPECT_EQ(b.scelto, 0);
    EXPECT_EQ(b.nodi[1].numero, 3);
    EXPECT_EQ(b.nodi[1].nome, "");  // a port without a friendly name
    EXPECT_EQ(b.nodi[2].numero, 0);  // a number that is no number reads 0

    EXPECT_EQ(CostruisciPorte({"1;A"}, 0, "?? Com%d").scelto, -1);  // nothing chosen, nothing added
    EXPECT_EQ(CostruisciPorte({}, 0, "?? Com%d").nodi.size(), 0);
}

TEST(TrovaAlbero, DecoderAnswerBecomesOneNodeWithItsChildren) {
    QList<NodoTrova> nodi;
    ASSERT_TRUE(CostruisciTrova({kDesc, kNome, kIndirizzo}, Adattatori({{"192.168.1.3", "255.255.255.0"}}), "0.0.0.0",
                                nodi));
    ASSERT_EQ(nodi.size(), 1);
    const NodoTrova &n = nodi[0];
    EXPECT_EQ(n.Caption(),
              "<BODY bgcolor=\"clLime\" bgcolorto=\"clGreen\" dir=\"v\"><B>\"RC4 Decoder\"</B> - IP:192.168.1.20");
    // Eight children: serial, version and release from the description line, two from the name
    // line and three from the address line. The description itself appears only in the node's
    // caption.
    EXPECT_EQ(Figli(n), QStringList({"Serial: \t\t<B>00-04-B7-12-34-56</B>", "Ver.: \t\t4.2", "Rel.: \t\t2019-05-01",
                                     "Name: \t\t<B>\"Finish\"</B>", "Index: \t\t3", "Active IP: \t<B>192.168.1.20</B>",
                                     "Active Subnet: \t<B>255.255.255.0</B>", "Obtained: \tStatic"}));
    EXPECT_EQ(n.dati.mac, "00-04-B7-12-34-56");
    EXPECT_EQ(n.dati.indirizzo, "192.168.1.20");
    EXPECT_EQ(n.dati.maschera, "255.255.255.0");
    EXPECT_FALSE(n.dati.automatico);
    EXPECT_FALSE(n.dati.irraggiungibile);
    EXPECT_EQ(n.immagine, -1);
}

TEST(TrovaAlbero, ReachabilityFromTheLocalAdapters) {
    struct Caso {
        const char *nome;
        IndirizziAdattatori adattatori;
        const char *scelto;
        bool irraggiungibile;
        int immagine;
    } casi[] = {
        {"same subnet", Adattatori({{"10.0.0.1", "255.0.0.0"}, {"192.168.1.77", "255.255.255.0"}}), "", false, -1},
        {"other subnet", Adattatori({{"192.168.2.3", "255.255.255.0"}}), "", true, 1},
        {"same network part, other mask text", Adattatori({{"192.168.1.3", "255.255.0.0"}}), "", true, 1},
        {"no adapters", Adattatori({}), "", true, 1},
        {"address in use", Adattatori({{"192.168.1.3", "255.255.255.0"}}), "192.168.1.20", false, 0},
        {"unreachable address in use", Adattatori({{"10.1.1.1", "255.255.255.0"}}), "192.168.1.20", true, 1},
    };
    for (const Caso &c : casi) {
        QList<NodoTrova> nodi;
        ASSERT_TRUE(CostruisciTrova({kDesc, kIndirizzo}, c.adattatori, c.scelto, nodi));
        ASSERT_EQ(nodi.size(), 1);
        EXPECT_EQ(nodi[0].dati.irraggiungibile, c.irraggiungibile) << c.nome;
        EXPECT_EQ(nodi[0].immagine, c.immagine) << c.nome;
        // The yellow to red heading must follow the same flag as the record, in place of the lime
        // to green one.
        const bool giallo = nodi[0].Caption().startsWith("<BODY bgcolor=\"clYellow\" bgcolorto=\"clRed\"");
        EXPECT_EQ(giallo, c.irraggiungibile) << c.nome;
    }
}

// Anything but "static", in whatever case, counts as automatic, even the "-" placeholder.
TEST(TrovaAlbero, AutomaticAddressUnlessStatic) {
    for (const char *ottenuto : {"DHCP", "APIPA", "-", "static", "Static"}) {
        QList<NodoTrova> nodi;
        const QString riga = QStringLiteral(
                                 "MAC: 00-04-B7-00-00-01; Active IP: 10.0.0.2; Active Subnet: 255.255.255.0; "
                                 "Obtained: %1")
                                 .arg(ottenuto);
        ASSERT_TRUE(CostruisciTrova({riga}, Adattatori({}), "", nodi));
        EXPECT_EQ(nodi[0].dati.automatico, QString(ottenuto).toLower() != "static") << ottenuto;
    }
}

// Lines are matched to nodes by MAC, not by being next to each other: the second decoder's line
// falls between those of the first. For a known MAC the first description stays, so neither the
// repeated lines nor the one with "Other" alter the caption or add to the eight children.
TEST(TrovaAlbero, RepeatedAnswersAddNoSecondNodeNorChildren) {
    QList<NodoTrova> nodi;
    const QString altro = QStringLiteral("MAC: 00-04-B7-AA-BB-CC; Desc: \"Second\"; Ver: \"1\"; Rel: 2020-01-01");
    ASSERT_TRUE(CostruisciTrova({kDesc, kNome, altro, kIndirizzo, kDesc, kNome, kIndirizzo,
                                 QStringLiteral("MAC: 00-04-B7-12-34-56; Desc: \"Other\"; Ver: \"9\"; Rel: x")},
                                Adattatori({{"192.168.1.3", "255.255.255.0"}}), "", nodi));
    ASSERT_EQ(nodi.size(), 2);
    EXPECT_EQ(nodi[0].figli.size(), 8);
    EXPECT_EQ(nodi[0].parti[0].testo, "\"RC4 Decoder\"");
    EXPECT_EQ(nodi[0].parti[1].testo, " - IP:192.168.1.20");
    EXPECT_EQ(nodi[1].figli.size(), 3);
    // Without an address line the caption ends after "IP:" and keeps the lime heading, since there
    // is no address to find unreachable.
    EXPECT_EQ(nodi[1].Caption(), "<BODY bgcolor=\"clLime\" bgcolorto=\"clGreen\" dir=\"v\"><B>\"Second\"</B> - IP:");
}

TEST(TrovaAlbero, LinesOfOneDecoderTakenInAnyOrder) {
    QList<NodoTrova> inOrdine, rovescio;
    const IndirizziAdattatori a = Adattatori({{"192.168.1.3", "255.255.255.0"}});
    ASSERT_TRUE(CostruisciTrova({kDesc, kNome, kIndirizzo}, a, "", inOrdine));
    ASSERT_TRUE(CostruisciTrova({kIndirizzo, kNome, kDesc}, a, "", rovescio));
    ASSERT_EQ(rovescio.size(), 1);
    // The caption puts the description before the address even when the address line came first.
    EXPECT_EQ(rovescio[0].Caption(), inOrdine[0].Caption());
    QStringList attesi = Figli(inOrdine[0]);
    // Serial, Ver. and Rel. lead; the others follow in the order their lines came
    EXPECT_EQ(Figli(rovescio[0]).mid(0, 3), attesi.mid(0, 3));
    // Whole lines change place, not single fields: entries 5 to 7 come from the address line, 3
    // and 4 from the name line.
    EXPECT_EQ(Figli(rovescio[0]).mid(3),
              QStringList({attesi[5], attesi[6], attesi[7], attesi[3], attesi[4]}));
}

// Keys and separators inside quotes are not read as fields: the version must be 2 and the index 4,
// not the 7 and 9 written within the quoted texts.
TEST(TrovaAlbero, NetworkTextsStayPlainPieces) {
    // A description or name holding tags, separators or keys stays one plain piece
    const QString desc = QStringLiteral("MAC: 00-04-B7-01-02-03; Desc: \"<B>x</B>; Ver: 7\"; Ver: \"2\"; Rel: r");
    const QString nome = QStringLiteral("MAC: 00-04-B7-01-02-03; Name: \"a; Index: 9\"; Index: 4");
    QList<NodoTrova> nodi;
    ASSERT_TRUE(CostruisciTrova({desc, nome}, Adattatori({}), "", nodi));
    ASSERT_EQ(nodi.size(), 1);
    EXPECT_EQ(nodi[0].parti[0].testo, "\"<B>x</B>; Ver: 7\"");
    // Bold is a flag beside the text, so the tags received from the network are kept apart from
    // the program's own markup.
    EXPECT_TRUE(nodi[0].parti[0].grassetto);
    EXPECT_EQ(nodi[0].figli[1].TestoPiano(), "Ver.: \t\t2");
    // Child 3 is the name, after the three of the description line; its piece 0 is the label and
    // piece 1 the value.
    EXPECT_EQ(nodi[0].figli[3].parti[1].testo, "\"a; Index: 9\"");
    EXPECT_EQ(nodi[0].figli[4].TestoPiano(), "Index: \t\t4");
}

// An address of three parts, given with a mask, makes the call return false. The nodes added so
// far stay in the list, including the one for the broken line's own MAC, so a caller can find a
// partly built tree after a failure.
TEST(TrovaAlbero, MalformedAddressEndsTheBuildingKeepingWhatWasAdded) {
    const QString rotto = QStringLiteral(
        "MAC: 00-04-B7-AA-BB-CC; Active IP: 10.0.0; Active Subnet: 255.255.255.0; Obtained: Static");
    QList<NodoTrova> nodi;
    EXPECT_FALSE(CostruisciTrova({kDesc, rotto, kIndirizzo}, Adattatori({}), "", nodi));
    ASSERT_EQ(nodi.size(), 2);
    EXPECT_FALSE(nodi[0].indirizzo);  // the line after the broken one was not taken
}

// The same three-part address does not stop the building here, because without a mask no address
// record is made. The caption and the children still show the text as received, while the record
// stays empty and reachability is not judged, even with no adapters.
TEST(TrovaAlbero, AddressLineWithoutSubnetAddsItsChildrenButNoRecord) {
    const QString senzaMaschera = QStringLiteral("MAC: 00-04-B7-12-34-56; Active IP: 10.0.0; Obtained: Static");
    const QString altro = QStringLiteral("MAC: 00-04-B7-AA-BB-CC; Desc: \"Second\"; Ver: \"1\"; Rel: r");
    QList<NodoTrova> nodi;
    ASSERT_TRUE(CostruisciTrova({kDesc, senzaMaschera, altro}, Adattatori({}), "", nodi));
    ASSERT_EQ(nodi.size(), 2);  // the building went on
    const NodoTrova &n = nodi[0];
    EXPECT_EQ(n.dati.indirizzo, "");
    EXPECT_EQ(n.dati.maschera, "");
    EXPECT_FALSE(n.dati.automatico);
    EXPECT_FALSE(n.dati.irraggiungibile);
    EXPECT_EQ(n.immagine, -1);
    EXPECT_EQ(n.Caption(), "<BODY bgcolor=\"clLime\" bgcolorto=\"clGreen\" dir=\"v\"><B>\"RC4 Decoder\"</B> - IP:10.0.0");
    EXPECT_EQ(Figli(n).mid(3), QStringList({"Active IP: \t<B>10.0.0</B>", "Obtained: \tStatic"}));
}

// No answers is a success with no nodes, distinct from the false of a malformed address.
TEST(TrovaAlbero, EmptyAnswerListGivesEmptyTree) {
    QList<NodoTrova> nodi;
    EXPECT_TRUE(CostruisciTrova({}, Adattatori({}), "", nodi));
    EXPECT_TRUE(nodi.isEmpty());
}

// Both functions return bytes in reverse of the written order. The MAC one takes only the last
// three parts, as hexadecimal: 12-34-56 gives 56, 34, 12.
TEST(TrovaCambio, MacTailAndAddressBytesLastFirst) {
    const auto mac = CodaMAC("00-04-B7-12-34-56");
    ASSERT_TRUE(mac);
    EXPECT_EQ(*mac, (std::array<uint8_t, 3>{0x56, 0x34, 0x12}));
    // One-digit parts and either letter case are accepted, so a-bc-F gives 0F, BC, 0A.
    EXPECT_EQ(*CodaMAC("0-4-b7-a-bc-F"), (std::array<uint8_t, 3>{0x0F, 0xBC, 0x0A}));
    EXPECT_FALSE(CodaMAC("00-04-B7-12-34"));
    EXPECT_FALSE(CodaMAC("00-04-B7-12-34-XY"));
    // Hexadecimal 100 is 256, one more than a byte holds; the address check below refuses a
    // decimal 256 likewise.
    EXPECT_FALSE(CodaMAC("00-04-B7-12-34-100"));
    const auto ip = OttettiInversi("192.168.1.10");
    ASSERT_TRUE(ip);
    EXPECT_EQ(*ip, (std::array<uint8_t, 4>{10, 1, 168, 192}));
    EXPECT_FALSE(OttettiInversi("192.168.1"));
    EXPECT_FALSE(OttettiInversi("192.168.1.256"));
    EXPECT_FALSE(OttettiInversi("a.b.c.d"));
}

TEST(TrovaAdattatori, SystemListHasNoZeroAddressAndPairsMasks) {
    IndirizziAdattatori a;
    // A leftover entry shows that a successful call replaces the list instead of adding to it.
    a.indirizzi << "stale";
    ASSERT_TRUE(IndirizziLocali(a));
    EXPECT_EQ(a.indirizzi.size(), a.maschere.size());
    EXPECT_FALSE(a.indirizzi.contains("0.0.0.0"));
    EXPECT_FALSE(a.indirizzi.contains("stale"));
    for (const QString &m : a.maschere) EXPECT_TRUE(LeggiOttetti(m).has_value()) << m.toStdString();

    // The replaced source outlives this test's local objects, so it has to be reset to null at the
    // end, or later calls in the same process would go on failing.
    ImpostaFonteAdattatori([](IndirizziAdattatori &) { return false; });
    IndirizziAdattatori prima = Adattatori({{"1.2.3.4", "255.0.0.0"}});
    EXPECT_FALSE(IndirizziLocali(prima));
    EXPECT_EQ(prima.indirizzi, QStringList({"1.2.3.4"}));  // left as it was
    ImpostaFonteAdattatori(nullptr);
}
