// The management link end to end in one process: the management program's client, the
// timing program's server, the race window and a display of the race stream.
#include "manager/core/db/DataB.h"
#include "manager/core/NetTime.h"
#include "platform/Framing.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/NetManager.h"
#include "timing/race/net/StreamLogin.h"

#include <QTcpSocket>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Joins the management client, the timing program's server, the race window and the display stream
// over loopback TCP in one process. A ranking goes from the client through the link to the form,
// which passes it on to the stream; the end of a run goes the other way, from the form through the
// link to the client's two windows. SetUp opens the servers first, then wires the form's peers,
// then connects the client. Delivery is asynchronous, so tests wait for an effect before checking
// it.
class ManagerLinkTest : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        manager::s_impo.classRealt = false;
        TNetManager::Opzioni om;
        // Port 0 lets the system pick a free port; the client therefore takes its port from
        // link->Porta() once the server exists.
        om.porta = 0;
        link = std::make_unique<TNetManager>(om);
        TDataNet::Opzioni os;
        os.porta = 0;
        stream = std::make_unique<TDataNet>(os);
        ASSERT_TRUE(stream->Attiva(true));
        form->Peers().ImpostaFinestraManager = [this](MessageReceiver *f) { link->ImpostaFinestra(f); };
        form->Peers().StampaGara = [this](bool a, int b, int m, int f) { link->StampaGara(a, b, m, f); };
        form->Peers().InviaClassifica = [this](const QString &t) { stream->InviaClassifica(t); };
        // Calls the hook installed just above, which makes the form the receiver of what the link
        // gets from the client.
        form->Peers().ImpostaFinestraManager(form.get());
        manager::TNetTime::Opzioni oc;
        oc.porta = link->Porta();
        client = std::make_unique<manager::TNetTime>(oc);
        client->Connetti(&main, &stampa, QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(waitFor([&] { return client->Connesso(); }));
        ASSERT_TRUE(waitFor([&] { return form->LAB_errore->isHidden(); }));  // "Stampe NON attive!" goes
    }
    // The link holds a pointer to the form, so client and servers go before the base fixture is
    // torn down.
    void TearDown() override {
        client.reset();
        link.reset();
        stream.reset();
        FormGaraTest::TearDown();
    }
    // Both windows append to this one list, so a test tells their messages apart by number and
    // lParam, not by receiver.
    QList<WinMessage> ricevuti;
    FunctionReceiver main{[this](const WinMessage &m) -> intptr_t {
        ricevuti << m;
        return 0;
    }};
    FunctionReceiver stampa{[this](const WinMessage &m) -> intptr_t {
        ricevuti << m;
        return 0;
    }};
    std::unique_ptr<TNetManager> link;
    std::unique_ptr<TDataNet> stream;
    std::unique_ptr<manager::TNetTime> client;
};

TEST_F(ManagerLinkTest, RankingIsShownWithItsLeaderAndForwardedToTheDisplays) {
    QTcpSocket display;
    Byte3Framer framer;
    QList<QByteArray> testi;
    // TCP may deliver part of a text or several at once, so one framer is kept across all reads.
    QObject::connect(&display, &QTcpSocket::readyRead, [&] { testi += framer.Feed(display.readAll()); });
    display.connectToHost(QHostAddress::LocalHost, stream->Porta());
    ASSERT_TRUE(waitFor([&] { return display.state() == QAbstractSocket::ConnectedState; }));
    display.write(Byte3Framer::Frame(TestoLogin(kClientNET, QStringLiteral("D"), Now())));
    // The login is answered with three texts; waiting for them puts the ranking at index 3.
    ASSERT_TRUE(waitFor([&] { return testi.size() >= 3; }));

    form->resize(1400, 900);
    form->LSV_classifica->show();
    form->LSV_classifica->resize(220, 400);
    client->InviaClassifica({QStringLiteral("<pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">"),
                             QStringLiteral("<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">")});
    ASSERT_TRUE(waitFor([&] { return form->LSV_classifica->topLevelItemCount() == 2; }));
    const QTreeWidgetItem *primo = form->LSV_classifica->topLevelItem(0);
    EXPECT_EQ(primo->text(0), QStringLiteral("1"));
    // The surname and the initial of the first name are joined from two separate fields of the
    // ranking row.
    EXPECT_EQ(primo->text(1), QStringLiteral("Rossi M."));
    EXPECT_EQ(primo->text(2), QStringLiteral("10 / 5:02.345"));
    ASSERT_TRUE(waitFor([&] { return testi.size() >= 4; }));
    EXPECT_EQ(testi[3], "<CLASSIFICA_REALTIME><pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">\r\n"
                        "<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">\r\n<END_CLASSIFICA_REALTIME>");
}

TEST_F(ManagerLinkTest, EndOfARunAsksForTheAutomaticPrintOnce) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    form->IMG_stopClick(false);
    auto conta = [&](uint32_t msg, intptr_t l) {
        int n = 0;
        for (const WinMessage &m : ricevuti) n += m.msg == msg && m.lParam == l;
        return n;
    };
    // The print request is delivered before the refresh, so once the refresh is here the print
    // count can be checked without waiting.
    ASSERT_TRUE(waitFor([&] { return conta(WM_AGGIORNA, 1) == 1; }));
    EXPECT_EQ(conta(WM_STAMPA, 3), 1);
    for (const WinMessage &m : ricevuti) {
        if (m.msg != WM_AGGIORNA) continue;
        const auto g = std::any_cast<manager::TDatiMainBatt>(m.data);
        EXPECT_EQ(g.num, 1);
        EXPECT_EQ(g.prova, 1);
        EXPECT_EQ(g.finale, 0);
    }
    // the load request changes nothing on the race window
    client->CaricaGara(3, 1, 0);
    client->InviaClassifica({QStringLiteral("<pos=1,1,\"A\",\"\",\"x\">")});  // handled after it
    // Both requests travel on one connection in order, so the ranking's arrival proves that the
    // load request was handled. Without this wait the checks below could pass too early.
    ASSERT_TRUE(waitFor([&] { return !form->testoClassifica.isEmpty(); }));
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(conta(WM_AGGIORNA, 1), 1);
}

}  // namespace
