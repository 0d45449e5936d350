// The end of a run announced over the management link reaches the printing window and is
// printed on the automatic printer with the run's new places.
#include "manager/core/NetTime.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QTcpServer>
#include <QTcpSocket>

using namespace corvane;
using namespace corvane::manager;

class LinkStampaTest : public test::PrintFixture {};

TEST_F(LinkStampaTest, AutomaticPrintOfARunEndedInTheTimingProgram) {
    Meeting();
    const QString file = Printer(QStringLiteral("Podio"), 1, 1);
    form->CaricaStampanti();
    form->CHB_autoEnabled->setChecked(true);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int aggiorna = 0;
    FunctionReceiver main([&](const WinMessage &m) {
        if (m.msg == WM_AGGIORNA) ++aggiorna;
        return intptr_t(0);
    });
    TNetTime::Opzioni o;
    o.porta = server.serverPort();
    TNetTime link(o);
    link.Connetti(&main, form.get(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(test::waitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket *s = server.nextPendingConnection();
    s->write("Welcome to CorvaneTime\x03<STAMPA_GARA_AUTO><batteria=1><prova=2><finale=0><END_STAMPA_GARA_AUTO>\x03");
    ASSERT_TRUE(test::waitFor([&] { return aggiorna == 1; }, 20000));
    // the print ran before the main window heard of the end of the run
    const QString text = test::pdfText(file);
    const int neri = text.indexOf(QStringLiteral("Neri Paolo")), bianchi = text.indexOf(QStringLiteral("Bianchi Luca")),
              rossi = text.indexOf(QStringLiteral("Rossi Mario"));
    ASSERT_GE(neri, 0) << text.toStdString();
    EXPECT_LT(neri, bianchi);
    EXPECT_LT(bianchi, rossi);
    EXPECT_EQ(Places("gara", 1, 2, 0)[4], 1);
    EXPECT_TRUE(test::messages().shown.isEmpty());
}
