/*
 * Checks the tagged texts built from race records, and the functions that take them apart again,
 * against exact expected bytes. One filled record with two drivers feeds the parameterised tests,
 * which run once under the C locale and once under an Italian one, so a builder that printed the
 * locale's decimal comma would fail. The plain tests go the other way: TrovaBlocco cuts a block
 * out of a text, EstraiTag pulls items off it, and the values are compared. The login tests
 * multiply a clock value by a factor per client kind, undo that, and hold the result against the
 * server's clock.
 */
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamMessages.h"

#include "manager/core/db/Helper.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>
#include <limits>

using namespace corvane;

namespace {

// Times in the records are fractions of a day, so one second is 1/86400: 180 * kS is three minutes
// and prints as 0.0020833333.
constexpr double kS = 1.0 / 86400.0;

// A loaded heat with two drivers, the second one finished.
void Fixture(s_gara &g, s_impo &impo) {
    // The comma inside the title shows that the builder keeps the string whole between quotes,
    // although commas also separate values.
    g.descGara = QStringLiteral("[Touring] Batteria 1, A");
    g.batteria = 3;
    g.manche = 2;
    g.finale = 0;
    g.tipoStart = 1;
    g.tipoOrdina = 0;
    g.tempoGara = 180 * kS;
    g.giriGara = 0;
    g.tempoMinimo = 6 * kS;
    g.fastPilota = 2;
    g.laps = 7;
    g.inCorso = true;
    g.pausa = true;
    g.pausaInizio = 123456;
    g.pausaTotale = 2500;
    g.tempoCorrente = 130000;
    impo.tempoFlyingS = 2 * kS;
    impo.nGiriCons = 3;

    s_piloti &a = g.piloti[0];
    a.nomeid = 15;
    a.nome = QStringLiteral("Rossi Mario");
    a.ordPartenza = 2;
    a.freq = 27.145f;
    a.naz = QStringLiteral("ITA");
    // Zero entries are left out of the transponder text, so this driver yields two items, numbered
    // from 1: I1 and I3.
    a.transp = {1234567, 0, 89, 0, 0, 0, 0, 0, 0};
    a.posiz = 2;
    a.giri = 5;
    // The lap count sent is giri plus corrGiri, so 5 laps and a correction of 1 go out as G6.
    a.corrGiri = 1;
    a.nMeglio = 3;
    a.cambioLeader = true;
    a.tTotale = 75.25 * kS;
    a.tMeglio = 14.5 * kS;
    a.tUltimoGiro = 15.0 * kS;
    // The distance is printed as stored: 11 becomes D11.0000000000, and the half second in
    // distPrec becomes R0.0000057870.
    a.distLeader = 11.0;
    a.distPrec = 0.5 * kS;
    a.hits = 12;
    a.strength = -3;
    a.trTemp = 25.5f;
    a.trVolt = -1.0f;
    a.tPrevisto = 0.003;
    a.giriPrevisti = 20;
    a.posizPrevista = 1;

    s_piloti &b = g.piloti[1];
    b.nomeid = 22;
    b.nome = QString::fromUtf8("Müller Jörg");
    b.ordPartenza = 1;
    b.freq = 40.685f;
    b.naz = QStringLiteral("GER");
    b.transp[8] = 42;
    b.arrivato = true;
    b.posiz = 1;
    b.giri = 6;
    b.tTotale = 61.234 * kS;
    b.trVolt = 3.3f;
}

// Gives the items expected for unused slots, from the 1-based slot passed in up to 20, so 3 yields
// 18 items. Unused slots are sent as zeros rather than left out.
QByteArray EmptyGiro(int from) {
    QByteArray t;
    for (int k = from; k <= 20; ++k)
        t += "<driver" + QByteArray::number(k) +
             "= N0;P0;G0;B0;X0;C0;T0.0000000000;M0.0000000000;L0.0000000000;S0.0000000000;D0.0000000000;"
             "R0.0000000000;A0;h0;s0;t0.000000;v0.000000;b0.0000000000;E0.0000000000;e0;p0>";
    return t;
}

// The same filler for the new-heat text, whose values are split by commas and include quoted
// strings. N is the driver's id here, while in the lap text it carries the finished flag.
QByteArray EmptyGara(int from) {
    QByteArray t;
    for (int k = from; k <= 20; ++k) t += "<driver" + QByteArray::number(k) + "= N0,D\"\",S0,F0.000,Z\"\">";
    return t;
}

// The parameter chooses the locale: true for Italian, false for C. Both runs expect identical
// bytes.
class StreamTextTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
            // The C library's locale is set as well as Qt's, because printf-style formatting
            // follows this one. The second name is tried when the first is not installed; with
            // neither present only the Qt half changes.
            if (!std::setlocale(LC_ALL, "it_IT.UTF-8")) std::setlocale(LC_ALL, "it_IT");
        } else {
            QLocale::setDefault(QLocale::c());
        }
        Fixture(g, impo);
    }
    // Both locales are global to the process, so they are put back for the tests that follow.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    s_gara g;
    s_impo impo;
};

TEST_P(StreamTextTest, StatoGara) {
    // The remaining time is passed before the elapsed time, but the text has them the other way
    // round: 90 s prints as 0.0010416667 and 210 s as 0.0024305556. The pause item joins the flag,
    // its start, the total paused and the current tick.
    EXPECT_EQ(TestoStatoGara(g, 210 * kS, 90 * kS),
              QByteArray("<STATO_GARA><trascorso= 0.0010416667><resta= 0.0024305556><laps= 7><inTest= 0>"
                         "<inCorso= 1><fineGara= 0><pausa= 1,123456,2500,130000><END_STATO_GARA>"));
    EXPECT_EQ(TestoStatoGara(s_gara{}, 0, 0),
              QByteArray("<STATO_GARA><trascorso= 0.0000000000><resta= 0.0000000000><laps= 0><inTest= 0>"
                         "<inCorso= 0><fineGara= 0><pausa= 0,0,0,0><END_STATO_GARA>"));
}

TEST_P(StreamTextTest, NuovoGiro) {
    // Driver 1 has N0 although its id is 15, because N is arrivato in this text; driver 2 has
    // finished and gets N1. A1 goes with the nonzero lap correction. Times have ten decimals,
    // while t and v have six.
    const QByteArray want =
        "<NUOVO_GIRO><fastPilota= 2><tPrimo= 0.0000000000>"
        "<driver1= N0;P2;G6;B3;X1;C0;T0.0008709491;M0.0001678241;L0.0001736111;S0.0000000000;D11.0000000000;"
        "R0.0000057870;A1;h12;s-3;t25.500000;v-1.000000;b0.0000000000;E0.0030000000;e20;p1>"
        "<driver2= N1;P1;G6;B0;X0;C0;T0.0007087269;M0.0000000000;L0.0000000000;S0.0000000000;D0.0000000000;"
        "R0.0000000000;A0;h0;s0;t0.000000;v3.300000;b0.0000000000;E0.0000000000;e0;p0>" +
        EmptyGiro(3) + "<END_NUOVO_GIRO>";
    EXPECT_EQ(TestoNuovoGiro(g), want);
}

TEST_P(StreamTextTest, NuovaGara) {
    // Names go out with one byte per letter: the u umlaut is the single byte fc, not a UTF-8 pair.
    // The hex escapes end where they should only because the next letters, l and r, are not hex
    // digits.
    const QByteArray want =
        "<NUOVA_GARA><tempoGara= 0.0020833333><giriGara= 0><tempoMinimo= 0.0000694444>"
        "<tempoFlyingS= 0.0000231481><descGara= \"[Touring] Batteria 1, A\"><batteria= 3><manche= 2>"
        "<finale= 0><tipoStart= 1><nGiriCons= 3><tipoOrdina= 0>"
        "<driver1= N15,D\"Rossi Mario\",S2,F27.145,Z\"ITA\">"
        "<driver2= N22,D\"M\xfcller J\xf6rg\",S1,F40.685,Z\"GER\">" +
        EmptyGara(3) + "<END_NUOVA_GARA>";
    EXPECT_EQ(TestoNuovaGara(g, impo), want);
}

TEST_P(StreamTextTest, EmptyRecordSendsTwentyZeroSlots) {
    // With nothing loaded, the heat and lap texts still carry all twenty slots, while the
    // transponder text shrinks to its two enclosing tags.
    const s_gara vuota;
    const s_impo nessuna;
    EXPECT_EQ(TestoNuovaGara(vuota, nessuna),
              "<NUOVA_GARA><tempoGara= 0.0000000000><giriGara= 0><tempoMinimo= 0.0000000000>"
              "<tempoFlyingS= 0.0000000000><descGara= \"\"><batteria= 0><manche= 0><finale= 0><tipoStart= 0>"
              "<nGiriCons= 0><tipoOrdina= 0>" +
                  EmptyGara(1) + "<END_NUOVA_GARA>");
    EXPECT_EQ(TestoNuovoGiro(vuota),
              "<NUOVO_GIRO><fastPilota= 0><tPrimo= 0.0000000000>" + EmptyGiro(1) + "<END_NUOVO_GIRO>");
    EXPECT_EQ(TestoTransponder(vuota), QByteArray("<DATI_TRANSPONDER><END_DATI_TRANSPONDER>"));
}

TEST_P(StreamTextTest, SmallerTexts) {
    EXPECT_EQ(TestoDurataGara(g), QByteArray("<DATI_DURATA_GARA><tempoGara= 0.0020833333><giriGara= 0>"
                                             "<tempoMinimo= 0.0000694444><tipoStart= 1><END_DATI_DURATA_GARA>"));
    // There is one item per nonzero transponder, so driver 1 appears twice. Index 8 of the second
    // driver becomes I9.
    EXPECT_EQ(TestoTransponder(g),
              QByteArray("<DATI_TRANSPONDER><driver1= N15,I1,T1234567><driver1= N15,I3,T89>"
                         "<driver2= N22,I9,T42><END_DATI_TRANSPONDER>"));
    EXPECT_EQ(TestoCountDown(10, true, false),
              QByteArray("<COUNT_DOWN><tempo= 10><autoStart= 1><inCorso= 0><END_COUNT_DOWN>"));
    // The ranking is wrapped without any change, line break and quotes included.
    const QByteArray rank = "<pos=1,15,\"Rossi Mario\",\"Touring\",\"6 / 1:15.250\">\r\n<pos=2,22,\"B\",\"T\",\"x\">";
    EXPECT_EQ(TestoClassifica(rank), "<CLASSIFICA_REALTIME>" + rank + "<END_CLASSIFICA_REALTIME>");
    // The result text also merges the lap correction, which is why both drivers show G6.
    EXPECT_EQ(TestoRisultatoRete(g), "<NET_RACE_RESULT><batteria= 3><manche= 2><finale= 0>"
                                     "<driver1= N15,G6,T0.0008709491><driver2= N22,G6,T0.0007087269>" +
                                         [] {
                                             QByteArray t;
                                             for (int k = 3; k <= 20; ++k)
                                                 t += "<driver" + QByteArray::number(k) + "= N0,G0,T0.0000000000>";
                                             return t;
                                         }() +
                                         "<END_NET_RACE_RESULT>");
}

TEST_P(StreamTextTest, LoginTexts) {
    EXPECT_EQ(BloccoLogin(RispostaLogin(kLoginOk, QStringLiteral("OK"))),
              QByteArray("<CLIENT_LOGIN><RO=0,\"OK\"><END_CLIENT_LOGIN>"));
    EXPECT_EQ(BloccoLogin(RispostaLogin(kLoginErrore, QStringLiteral("LOGIN ERROR"))),
              QByteArray("<CLIENT_LOGIN><RO=101,\"LOGIN ERROR\"><END_CLIENT_LOGIN>"));
    EXPECT_EQ(BloccoLogin(MsgErroreLoop2(QStringLiteral("10.0.0.7"))),
              QByteArray("<CLIENT_LOGIN><MSG_ERROR><RO=102,\"LOOP2 ALREADY IN: 10.0.0.7\"><END_MSG_ERROR>"
                         "<END_CLIENT_LOGIN>"));
    // Half a day is exact in binary, so the scaled values can be compared as text: 45500.5 times 3
    // is 136501.5 for NET, and times 5 is 227502.5 for Loop2.
    const TDateTime ora = 45500.5;
    EXPECT_EQ(TestoLogin(kClientNET, QStringLiteral("PC-1"), ora),
              QByteArray("<CLIENT_LOGIN><client=1><pcname=\"PC-1\"><login=136501.500000000><END_CLIENT_LOGIN>"));
    EXPECT_EQ(TestoLogin(kClientLoop2, QStringLiteral("L2"), ora),
              QByteArray("<CLIENT_LOGIN><client=2><pcname=\"L2\"><login=227502.500000000><END_CLIENT_LOGIN>"));
}

INSTANTIATE_TEST_SUITE_P(Locales, StreamTextTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) { return std::string(i.param ? "Italian" : "C"); });

// ---------------------------------------------------------------------------------------

TEST(StreamText, NuovoGiroItemsSplitBySemicolons) {
    s_gara g;
    s_impo impo;
    Fixture(g, impo);
    QByteArray inner;
    // The block must be unwrapped first, as EstraiTag works on the items inside it. Each call
    // removes the item it returns, and that is what ends the loop.
    ASSERT_TRUE(TrovaBlocco(TestoNuovoGiro(g), "NUOVO_GIRO", &inner));
    QString name;
    QStringList values;
    int drivers = 0;
    while (EstraiTag(inner, name, values)) {
        // Skips the items for the whole heat, such as fastPilota, which have no list of driver
        // values.
        if (!name.startsWith(QLatin1String("driver"))) continue;
        ++drivers;
        ASSERT_EQ(values.size(), 21) << name.toStdString();
    }
    EXPECT_EQ(drivers, 20);
    // the management program's parser splits by "," only
    QByteArray one = "<driver1= N0;P2;G6>";
    ASSERT_TRUE(EstraiTag(one, name, values, TagSyntax::Manager));
    EXPECT_EQ(values.size(), 1);
}

TEST(StreamText, BackupCarriesEveryByte) {
    // Three rounds of all 256 values make 768 bytes, among them the angle brackets, quotes and
    // commas that the tag syntax uses itself.
    QByteArray dati;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) dati.append(static_cast<char>(i));
    const QByteArray t = TestoBackup(QStringLiteral("B15062024103000.bkp"), dati);
    // Byte 3 occurs three times in the data but must not appear in the text, so the builder has to
    // encode it and the reader has to restore it.
    ASSERT_FALSE(t.contains(char(3)));
    QByteArray inner;
    ASSERT_TRUE(TrovaBlocco(t, "DB_BACKUP", &inner));
    // Byte arrays are used here instead of QString, so no text decoding can alter the data.
    QByteArray name;
    QList<QByteArray> values;
    QByteArray nomeFile, letti;
    while (EstraiTag(inner, name, values)) {
        if (name == "nomeFile") nomeFile = values.value(0);
        if (name == "dati") letti = values.value(0);
    }
    EXPECT_EQ(nomeFile, QByteArray("B15062024103000.bkp"));
    EXPECT_EQ(letti, dati);
}

TEST(StreamText, TrovaBloccoCountsFromTheStartOfTheLine) {
    QByteArray inner;
    EXPECT_TRUE(TrovaBlocco(QByteArray("<A>x<END_A>"), "A", &inner));
    EXPECT_EQ(inner, QByteArray("x"));
    // The length of the opening tag is skipped from the start of the text, not from where the tag
    // was found. Dropping three characters from this input removes "zz<" and leaves "A>x".
    EXPECT_TRUE(TrovaBlocco(QByteArray("zz<A>x<END_A>"), "A", &inner));
    EXPECT_EQ(inner, QByteArray("A>x"));
    // Both tags are present, so the call succeeds, but nothing lies before the closing one and the
    // result is empty.
    EXPECT_TRUE(TrovaBlocco(QByteArray("<END_A><A>"), "A", &inner));
    EXPECT_TRUE(inner.isEmpty());
    EXPECT_FALSE(TrovaBlocco(QByteArray("<A>x"), "A", &inner));
    EXPECT_FALSE(TrovaBlocco(QByteArray("x<END_A>"), "A"));
    QString s;
    EXPECT_TRUE(TrovaBlocco(QStringLiteral("<CLIENT_LOGIN><client=1><END_CLIENT_LOGIN>"), "CLIENT_LOGIN", &s));
    EXPECT_EQ(s, QStringLiteral("<client=1>"));
}

TEST(StreamText, RisultatoReteReadsBack) {
    s_gara g;
    s_impo impo;
    Fixture(g, impo);
    QByteArray inner;
    ASSERT_TRUE(TrovaBlocco(TestoRisultatoRete(g), "NET_RACE_RESULT", &inner));
    s_gara r;
    // An item for slot 25 is passed over without making the read fail.
    ASSERT_TRUE(LeggiRisultatoRete(inner + "<driver25= N9,G9,T1.0>", r));
    EXPECT_EQ(r.batteria, 3);
    EXPECT_EQ(r.manche, 2);
    EXPECT_EQ(r.finale, 0);
    EXPECT_EQ(r.piloti[0].nomeid, 15);
    EXPECT_EQ(r.piloti[0].giri, 6);
    // Ten decimals round by at most half of 1e-10 of a day, so this tolerance covers what printing
    // loses.
    EXPECT_NEAR(r.piloti[0].tTotale, 75.25 * kS, 1e-10);
    EXPECT_EQ(r.piloti[1].nomeid, 22);
    EXPECT_NEAR(r.piloti[1].tTotale, 61.234 * kS, 1e-10);

    s_gara stop;
    // Items apply one by one and the first bad value ends the read. What was stored before it
    // stays, so a false result can leave a partly filled record.
    EXPECT_FALSE(LeggiRisultatoRete("<batteria= 4><driver1= N5,Gx,T0.1><driver2= N6,G1,T0.1>", stop));
    EXPECT_EQ(stop.batteria, 4);
    EXPECT_EQ(stop.piloti[0].nomeid, 5);  // read before the error
    EXPECT_EQ(stop.piloti[1].nomeid, 0);  // after it: not read
}

TEST(StreamLogin, FactorAndTolerance) {
    const TDateTime ora = 45500.25;
    // The unlisted kind 9 must also survive the round trip, so it needs a usable factor too.
    for (int tipo : {kClientConnesso, kClientNessuno, kClientNET, kClientLoop2, kClientSB, kClientLT, 9}) {
        const double valore = ora * FattoreLogin(tipo);
        EXPECT_NEAR(OraLogin(valore, tipo), ora, 1e-9) << tipo;
    }
    EXPECT_EQ(FattoreLogin(kClientConnesso), FattoreLogin(kClientNessuno));
    EXPECT_NE(FattoreLogin(kClientNET), FattoreLogin(kClientLoop2));
    // Clocks may differ by some hours in either direction: 2.9 pass and 3.1 do not.
    EXPECT_TRUE(OraLoginValida(ora + 2.9 / 24, ora));
    EXPECT_TRUE(OraLoginValida(ora - 2.9 / 24, ora));
    EXPECT_FALSE(OraLoginValida(ora + 3.1 / 24, ora));
    EXPECT_FALSE(OraLoginValida(0, ora));
    EXPECT_FALSE(OraLoginValida(std::numeric_limits<double>::quiet_NaN(), ora));
    // a display that scales with the Loop2 factor fails the plain check
    EXPECT_FALSE(OraLoginValida(OraLogin(ora * FattoreLogin(kClientLoop2), kClientNET), ora));
    // For NET and Loop2 the position in this list equals the client number in the login text, 1
    // and 2.
    EXPECT_EQ(TipiClient(), (QStringList{"-", "NET", "Loop2", "SB", "LT"}));
}

TEST(StreamLogin, ClockCheckOfALogInValue) {
    const TDateTime server = 45500.25;
    const double h = 1.0 / 24;
    // Each row gives the value sent, the kind claimed and the expected verdict. A value is divided
    // by the factor of the claimed kind: server * 2 claimed as NET gives about 30333.5 against
    // 45500.25 and is refused, while (server + 2 * h) * 3 comes back two hours ahead and passes.
    struct Case {
        double valore;
        int tipo;
        bool ok;
        TDateTime ora;  // the client's clock taken, when accepted
    } cases[] = {
        {(server + 2 * h) * 3, kClientNET, true, server + 2 * h},      // the kind's own factor
        {(server - 2 * h) * 5, kClientLoop2, true, server - 2 * h},
        {server * 2, kClientConnesso, true, server},
        {server * 2, kClientNET, false, 0},                            // the factor of "-" claimed as NET
        {server * 3, kClientLoop2, false, 0},
        {server, kClientNET, false, 0},                                // no factor at all
        {server * 7, kClientNET, false, 0},
        {(server + 4 * h) * 3, kClientNET, false, 0},                  // clock beyond the tolerance
        {(server + 1.0) * 1, kClientNET, false, 0},
        {(server - 30.0) * 4, kClientNET, false, 0},
        {server * 2.5, kClientNET, false, 0},
        {server * 0.5, kClientNET, false, 0},
        {0, kClientNET, false, 0},
        {-server * 3, kClientNET, false, 0},
        {std::numeric_limits<double>::infinity(), kClientNET, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), kClientNET, false, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1, a value no row expects, so an accepted row that left it unset would show.
        TDateTime ora = -1;
        EXPECT_EQ(VerificaOraLogin(c.valore, c.tipo, server, ora), c.ok) << c.valore;
        if (c.ok) EXPECT_NEAR(ora, c.ora, 1e-6) << c.valore;
    }
    TDateTime ora = -1;
    EXPECT_FALSE(VerificaOraLogin(0, kClientNET, server, ora));
    EXPECT_EQ(ora, 0.0);  // no number: the clock stays at zero
}

}  // namespace
