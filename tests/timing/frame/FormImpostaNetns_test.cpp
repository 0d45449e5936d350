// The Transponder page against the network decoder simulator: a real broadcast search from
// the dialog's own decoder front, reachability from this computer's adapters, and the change
// of address. Each test runs in a network namespace of its own.
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/frame/DLG_cambioIP.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::timing;

namespace {

// Drives the dialog's search and its change of address against SimulatoreP3 over a real broadcast.
// The base SetUp runs first, since it clears the program key and installs a front that creates no
// decoder; this one then removes that front and stores port kind 2 and decoder type 4, so that
// showing the dialog starts a TCP search. The network and the simulator must be up before Mostra.
// The helpers filter the datagrams the simulator has kept, so a test can prove both what was sent
// and that nothing was.
class FormImpostaNetns : public FormImpostaTest {
protected:
    void SetUp() override {
        FormImpostaTest::SetUp();
        TFORM_imposta::ImpostaCreaDecoderProprio(nullptr);  // the real search-only front
        // The base SetUp clears only the program key, so a value left in the common key has to be
        // removed here.
        RegKey::Common().DeleteValue(QStringLiteral("broadcast"));
        RegKey::Program().WriteString("tipoPorta", "2");
        Impo().tipoTransponder = 4;
    }
};

// Keeps the records of one type in the order of the simulator's list; a datagram that does not
// decode is passed over without a failure.
QList<p3::Record> Ricevuti(const SimulatoreP3 &sim, uint16_t tipo) {
    QList<p3::Record> r;
    for (const QByteArray &d : sim.Datagrammi()) {
        p3::Record rec;
        if (p3::Decodifica(d, rec) == p3::Esito::Ok && rec.tipo == tipo) r << rec;
    }
    return r;
}

// Change-of-address records (the search request is of the same type, without a MAC).
QList<p3::Record> Cambi(const SimulatoreP3 &sim) {
    QList<p3::Record> r;
    for (const p3::Record &rec : Ricevuti(sim, 22))
        if (rec.Ha(129)) r << rec;
    return r;
}

QStringList Figli(QTreeWidgetItem *n) {
    QStringList c;
    for (int i = 0; i < n->childCount(); ++i) c << n->child(i)->text(0);
    return c;
}

}  // namespace

TEST_F(FormImpostaNetns, SearchListsTheSimulatorAndChangesItsAddressAfterTheQuestion) {
    ASSERT_TRUE(setupBroadcastNetwork());
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    auto f = Mostra();  // showing starts the search
    ASSERT_NE(f->DecoderProprio(), nullptr);
    ASSERT_TRUE(waitFor([&] { return f->TRV_trova->topLevelItemCount() > 0; }, 8000));
    ASSERT_EQ(f->TRV_trova->topLevelItemCount(), 1);  // answers that came twice make one node
    const NodoTrova &n = f->NodiTrova()[0];
    EXPECT_EQ(n.Caption(), "<BODY bgcolor=\"clLime\" bgcolorto=\"clGreen\" dir=\"v\"><B>\"RC4 Sim\"</B> - IP:10.77.0.2");
    EXPECT_EQ(Figli(f->TRV_trova->topLevelItem(0)),
              QStringList({"Serial: \t\t00-04-B7-12-34-56", "Ver.: \t\t4.5", "Rel.: \t\t15/03/2021",
                           "Name: \t\t\"Corvane sim\"", "Index: \t\t2", "Active IP: \t10.77.0.2",
                           "Active Subnet: \t255.255.255.0", "Obtained: \tStatic"}));
    EXPECT_FALSE(n.dati.irraggiungibile);  // v0 is 10.77.0.1/24
    // -1 is no picture: 1 marks an unreachable decoder and 0 the one whose address is already in
    // EDI_tcp, and neither holds here.
    EXPECT_EQ(n.immagine, -1);
    f->TRV_trova->setCurrentItem(f->TRV_trova->topLevelItem(0));
    f->POP_comandiPopup();
    EXPECT_TRUE(f->ACT_usa->isEnabled());
    f->TRV_trovaDblClick();
    EXPECT_EQ(f->EDI_tcp->text(), "10.77.0.2");

    // No to the question: nothing is sent
    const int ricerca = static_cast<int>(sim.Datagrammi().size());
    AlProssimoModale([](QDialog *d) {
        auto *dlg = qobject_cast<TDLG_cambioIP *>(d);
        dlg->EDI_tcp->setText("10.77.0.9");
        dlg->EDI_mask->setText("255.255.0.0");
        d->accept();
    });
    // The answer is queued before the action runs, because the question is asked inside
    // ACT_cambiaIPExecute, after the dialog has been accepted from its own loop.
    messages().answers = {mrNo};
    f->ACT_cambiaIPExecute();
    EXPECT_TRUE(Cambi(sim).isEmpty());
    EXPECT_EQ(sim.Datagrammi().size(), ricerca);

    // Yes: the settings record for this MAC, then the restart
    AlProssimoModale([](QDialog *d) {
        auto *dlg = qobject_cast<TDLG_cambioIP *>(d);
        dlg->EDI_tcp->setText("10.77.0.9");
        dlg->EDI_mask->setText("255.255.0.0");
        d->accept();
    });
    messages().answers = {mrYes};
    f->ACT_cambiaIPExecute();
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 0);
    // The simulator takes the change on its own time, so its restart is awaited before its address
    // and records are read.
    ASSERT_TRUE(waitFor([&] { return sim.Riavvii() >= 1; }));
    EXPECT_EQ(sim.Ip().toString(), "10.77.0.9");
    EXPECT_EQ(sim.Maschera().toString(), "255.255.0.0");
    const QList<p3::Record> cambi = Cambi(sim);
    ASSERT_EQ(cambi.size(), 1);
    EXPECT_EQ(cambi[0].Testo(2), QByteArray("\x09\x00\x4d\x0a", 4));
    EXPECT_EQ(cambi[0].Testo(3), QByteArray("\x00\x00\xff\xff", 4));
    // From the MAC 00-04-B7-12-34-56 only the last three bytes are sent, in reverse order and
    // followed by a zero byte.
    EXPECT_EQ(cambi[0].Testo(129), QByteArray("\x56\x34\x12\x00", 4));
    ASSERT_EQ(Ricevuti(sim, 0).size(), 1);
    EXPECT_EQ(Ricevuti(sim, 0)[0].Testo(129), QByteArray("\x56\x34\x12\x00", 4));

    // a new search lists the decoder with its new address
    f->BUT_trova->click();
    ASSERT_TRUE(waitFor([&] { return f->TRV_trova->topLevelItemCount() > 0; }, 8000));
    EXPECT_EQ(f->NodiTrova()[0].TestoPiano(), "\"RC4 Sim\" - IP:10.77.0.9");
    EXPECT_TRUE(f->NodiTrova()[0].dati.irraggiungibile);  // 255.255.0.0 is no adapter's mask
}

TEST_F(FormImpostaNetns, DecoderOnAnotherSubnetWithAutomaticAddressCannotBeUsedNorChanged) {
    ASSERT_TRUE(setupBroadcastNetwork());
    SimulatoreP3::Opzioni o;
    o.ip = QHostAddress(QStringLiteral("172.16.9.9"));
    o.ottenuto = 2;  // DHCP
    SimulatoreP3 sim(o);
    ASSERT_TRUE(sim.Avvia());
    // Differs from the simulator's address, so a decoder wrongly taken into use would show in
    // EDI_tcp.
    RegKey::Program().WriteString("port1", "10.77.0.50");
    auto f = Mostra();
    ASSERT_TRUE(waitFor([&] { return f->TRV_trova->topLevelItemCount() > 0; }, 8000));
    const NodoTrova &n = f->NodiTrova()[0];
    EXPECT_TRUE(n.dati.irraggiungibile);
    EXPECT_TRUE(n.dati.automatico);
    EXPECT_EQ(n.immagine, 1);
    EXPECT_TRUE(n.Caption().startsWith("<BODY bgcolor=\"clYellow\" bgcolorto=\"clRed\" dir=\"v\">"));
    f->TRV_trova->setCurrentItem(f->TRV_trova->topLevelItem(0)->child(0));
    f->POP_comandiPopup();
    EXPECT_FALSE(f->ACT_usa->isEnabled());
    // Called directly, past the disabled action, to prove that the method itself refuses an
    // unreachable decoder.
    f->ACT_usaExecute();
    EXPECT_EQ(f->EDI_tcp->text(), "10.77.0.50");
    // No AlProssimoModale is set up, since the refusal has to come before the address dialog
    // opens.
    f->ACT_cambiaIPExecute();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Warning);
    EXPECT_TRUE(messages().shown[0].text.contains("indirizzo automatico"));
    EXPECT_TRUE(Cambi(sim).isEmpty());
    EXPECT_TRUE(Ricevuti(sim, 0).isEmpty());
}
