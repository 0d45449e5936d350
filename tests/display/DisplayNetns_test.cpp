// The display program as its main() starts it, in a network namespace of its own (the fixed
// ports 6630, 6634, 6641 and 6648): what it sends to a timing program, what it does not
// serve or create, following a running race lap by lap, and a second start.
#include "display/DisplayAvvio.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/StartSequence.h"
#include "tests/display/DisplayFixture.h"
#include "manager/core/db/Helper.h"
#include "timing/frame/Startup.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/race/FormLogRX.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamMessages.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QUdpSocket>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kAttesa = 10000;

QMap<QString, QString> Registro() {
    QSettings s(RegistryFilePath(), QSettings::IniFormat);
    QMap<QString, QString> m;
    for (const QString &k : s.allKeys()) m.insert(k, s.value(k).toString());
    return m;
}

// The keys that differ between two readings of the settings.
QStringList Cambiati(const QMap<QString, QString> &prima, const QMap<QString, QString> &dopo) {
    QStringList out;
    for (auto it = dopo.begin(); it != dopo.end(); ++it)
        if (prima.value(it.key(), QStringLiteral("\x01")) != it.value()) out << it.key();
    for (auto it = prima.begin(); it != prima.end(); ++it)
        if (!dopo.contains(it.key())) out << it.key();
    return out;
}

// A race window that the stream server feeds with nothing: the timing side's race core.
class FinestraTempo : public IRaceWindow {};

class DisplayNetns : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        QFile::remove(timing::TDataB::FileDatabase(CommonDataDir()));
        prima_ = Registro();
    }
    void TearDown() override {
        if (sequenza_) sequenza_->Free();
        sequenza_.reset();
        server_.reset();
        ReleaseSingleInstance(ProgramProfile::Net().processName);
        DisplayTest::TearDown();
    }

    // The program's start-up as its main() runs it, up to the shown race window.
    void Avvia() {
        timing::ModuliAvvio moduli;
        display::RegistraDisplay(moduli);
        sequenza_ = std::make_unique<StartSequence>(CurrentProfile().title);
        sequenza_->SetClock(&clock);
        sequenza_->SetWaitTurn([this] { clock.Advance(100); });
        moduli.Prepara(*sequenza_);
        ASSERT_TRUE(sequenza_->Create()) << messages().texts().join("|").toStdString();
        form_ = dynamic_cast<display::TFormGaraNET *>(sequenza_->MainWindow());
        ASSERT_NE(form_, nullptr);
        form_->resize(1280, 800);
        form_->show();
        ASSERT_TRUE(waitFor([this] { return form_->isVisible(); }, kAttesa));
    }

    // The timing program's race stream on its fixed port, with its own race record.
    bool AvviaStream() {
        server_ = std::make_unique<TDataNet>();
        server_->ImpostaSorgente(&tempo_, &impoTempo_);
        return server_->Attiva(true);
    }

    QString Testo(int riga, int colonna) const { return form_->righe[riga].l[colonna]->text(); }

    QMap<QString, QString> prima_;
    std::unique_ptr<StartSequence> sequenza_;
    display::TFormGaraNET *form_ = nullptr;
    s_gara tempo_;
    s_impo impoTempo_;
    std::unique_ptr<TDataNet> server_;
};

}  // namespace

TEST_F(DisplayNetns, StartsAsTheTimingProgramAndSendsOnlyItsLogIn) {
    ASSERT_TRUE(inOwnNetns());
    QTcpServer stream, feed;
    ASSERT_TRUE(stream.listen(QHostAddress::AnyIPv4, 6634));
    ASSERT_TRUE(feed.listen(QHostAddress::AnyIPv4, 6648));
    Avvia();

    // the timing program's modules in their order, with the display's own
    timing::ModuliAvvio tempo;
    timing::RegistraDataB(tempo);
    timing::RegistraFrame(tempo);
    timing::RegistraGara(tempo);
    QStringList attesi;
    for (const QString &n : tempo.Ordine())
        if (tempo.Registrato(n)) attesi << n;
    EXPECT_EQ(sequenza_->CreatedNames(), attesi);
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Corvane NET"));
    ASSERT_NE(timing::DataB, nullptr);
    EXPECT_TRUE(timing::DataB->ProgrammaDisplay());

    // both links reach the timing program at 127.0.0.1
    ASSERT_TRUE(waitFor([&] { return stream.hasPendingConnections(); }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return feed.hasPendingConnections(); }, kAttesa));
    QTcpSocket *s = stream.nextPendingConnection();
    QTcpSocket *f = feed.nextPendingConnection();
    QByteArray ricevuto, ricevutoFeed;
    QObject::connect(s, &QTcpSocket::readyRead, [&] { ricevuto += s->readAll(); });
    QObject::connect(f, &QTcpSocket::readyRead, [&] { ricevutoFeed += f->readAll(); });
    ASSERT_TRUE(waitFor(
        [&] {
            ricevuto += s->readAll();
            return ricevuto.endsWith('\x03');
        },
        kAttesa));

    // the timing program answers and streams a race; the display follows without a word
    s_gara g;
    g.descGara = QStringLiteral("[Buggy] Batteria 1");
    g.batteria = 1;
    g.manche = 1;
    g.piloti[0].nomeid = 7;
    g.piloti[0].nome = QStringLiteral("Rossi Mario");
    g.piloti[0].ordPartenza = 1;
    g.piloti[0].posiz = 1;
    s_impo i;
    for (const QByteArray &t : {BloccoLogin(RispostaLogin(0, QStringLiteral("OK"))), TestoNuovaGara(g, i),
                                TestoStatoGara(g, 0, 0), TestoClassifica("<pos=1,0,\"Rossi\",\"Mario\",\"1:00.000\">")})
        s->write(t + '\x03');
    g.inCorso = true;
    g.piloti[0].giri = 1;
    g.piloti[0].tTotale = 20.5 / 86400;
    s->write(TestoStatoGara(g, 0, 0) + '\x03' + TestoNuovoGiro(g) + '\x03');
    ASSERT_TRUE(waitFor([&] { return form_->ColoreLed() == QLatin1String("#00FF00"); }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return Testo(0, 2) == QLatin1String("1"); }, kAttesa));
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Rossi Mario"));
    EXPECT_EQ(form_->LSV_classifica->topLevelItemCount(), 1);
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const QRegularExpression login(QStringLiteral(
        "^<CLIENT_LOGIN><client=1><pcname=\"([^\"]+)\"><login=(\\d+\\.\\d{9})><END_CLIENT_LOGIN>\x03$"));
    ricevuto += s->readAll();
    ricevutoFeed += f->readAll();
    const QRegularExpressionMatch m = login.match(QString::fromLatin1(ricevuto));
    ASSERT_TRUE(m.hasMatch()) << ricevuto.toStdString();
    EXPECT_EQ(m.captured(1), timing::DataB->pcname);
    EXPECT_TRUE(ricevutoFeed.isEmpty()) << ricevutoFeed.toStdString();

    // the receive log, should it be shown: no port and no decoder fields
    timing::TFORM_logRX *log = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *l = dynamic_cast<timing::TFORM_logRX *>(w)) log = l;
    ASSERT_NE(log, nullptr);
    log->show();
    for (QWidget *w : {static_cast<QWidget *>(log->LAB_port), static_cast<QWidget *>(log->LAB_addr1),
                       static_cast<QWidget *>(log->LAB_noise),
                       static_cast<QWidget *>(log->LAB_input), static_cast<QWidget *>(log->LAB_temp)})
        EXPECT_TRUE(w->isHidden());
    log->hide();

    // nothing of the display listens on the management link or the discovery port
    QTcpServer gestione;
    EXPECT_TRUE(gestione.listen(QHostAddress::AnyIPv4, 6630)) << gestione.errorString().toStdString();
    QUdpSocket scoperta;
    EXPECT_TRUE(scoperta.bind(QHostAddress::AnyIPv4, 6641)) << scoperta.errorString().toStdString();
}

TEST_F(DisplayNetns, FollowsARunningRaceLapByLapAndCreatesNothing) {
    ASSERT_TRUE(inOwnNetns());
    Avvia();
    // nothing listens on the fixed ports of a timing program while the display runs
    {
        QTcpServer gestione;
        EXPECT_TRUE(gestione.listen(QHostAddress::AnyIPv4, 6630)) << gestione.errorString().toStdString();
        QUdpSocket scoperta;
        EXPECT_TRUE(scoperta.bind(QHostAddress::AnyIPv4, 6641)) << scoperta.errorString().toStdString();
    }
    ASSERT_TRUE(AvviaStream());  // 6634 was free as well

    // the timing program's heat: three drivers with their transponders; a race of 3 laps
    tempo_.descGara = QStringLiteral("[Buggy] Batteria 1");
    tempo_.batteria = 1;
    tempo_.manche = 1;
    tempo_.giriGara = 3;
    const int transp[] = {1234567, 2345678, 0, 3456789};
    const char *nomi[] = {"Rossi Mario", "Smith John", "", "Dupré Luc"};
    for (int k = 0; k < 4; ++k) {
        s_piloti &p = tempo_.piloti[k];
        p.nomeid = transp[k] ? 10 + k : 0;
        p.nome = QString::fromUtf8(nomi[k]);
        p.transp[0] = transp[k];
        p.ordPartenza = k + 1;
        p.posiz = k + 1;
    }
    RaceCore core(tempo_, impoTempo_, clock);
    FinestraTempo finestra;
    core.ImpostaFinestra(&finestra);
    core.ImpostaStream(server_.get());

    // the operator's connect command: the stream link comes up at once
    form_->Peers().ConnettiTime(form_, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return form_->ColoreLed() == QLatin1String("#00FF00"); }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return Testo(1, 1) == QLatin1String("Smith John"); }, kAttesa));
    EXPECT_EQ(Testo(3, 1), QStringLiteral("Dupré Luc"));
    EXPECT_EQ(form_->LAB_batteria->text(), QStringLiteral("[Buggy] Batteria 1"));

    core.AvviaStatoGara(0);
    server_->InviaStatoGara(tempo_.tempoGara, 0);
    ASSERT_TRUE(waitFor([&] { return Gara().inCorso; }, kAttesa));

    // passings at race times (ms), in order
    const struct {
        int slot;
        int ms;
    } passaggi[] = {{1, 20100}, {0, 20500}, {3, 21900}, {0, 40200}, {1, 40300}, {3, 43000},
                    {0, 60000}, {1, 60700}, {3, 64100}};
    int n = 0;
    for (const auto &p : passaggi) {
        SCOPED_TRACE(QStringLiteral("passing %1").arg(n).toStdString());
        TDatiPassaggio d;
        d.numero = transp[p.slot];
        d.ore = 0;
        d.minuti = static_cast<uint16_t>(p.ms / 60000);
        d.secondi = static_cast<uint16_t>(p.ms / 1000 % 60);
        d.millesimi = static_cast<uint16_t>(p.ms % 1000);
        d.nPassaggio = ++n;
        d.modo = 1;  // a transponder's passing
        clock.Set(tempo_.tickAvvio + static_cast<uint32_t>(p.ms));
        const int giri = tempo_.piloti[p.slot].giri;
        core.MsgDecoder(kDecPassaggio, &d);
        ASSERT_EQ(tempo_.piloti[p.slot].giri, giri + 1);
        // every row of the display shows the timing program's standing
        ASSERT_TRUE(waitFor(
            [&] {
                for (int k : {0, 1, 3}) {
                    const s_piloti &t = tempo_.piloti[k];
                    const s_piloti &v = Gara().piloti[k];
                    if (v.giri != t.giri || v.posiz != t.posiz || ToMs(v.tTotale) != ToMs(t.tTotale)) return false;
                }
                return true;
            },
            kAttesa));
        for (int k : {0, 1, 3}) {
            const s_piloti &t = tempo_.piloti[k];
            const int riga = t.posiz - 1;
            EXPECT_EQ(Testo(riga, 1), t.nome);
            if (t.giri == 0) continue;
            EXPECT_EQ(Testo(riga, 2), QString::number(t.giri));
            EXPECT_EQ(Testo(riga, 3), FormattaTempoMs(true, t.tTotale));
        }
    }
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Rossi Mario"));
    // the last driver finished: the end on the screen; the race ends with the timing program's state
    ASSERT_TRUE(waitFor([&] { return !form_->LAB_batteria->toolTip().isEmpty(); }, kAttesa))
        << Gara().piloti[0].arrivato << Gara().piloti[1].arrivato << Gara().piloti[3].arrivato << " "
        << tempo_.piloti[0].arrivato << tempo_.piloti[1].arrivato << tempo_.piloti[3].arrivato << " " << Gara().fineGara;
    EXPECT_EQ(form_->LAB_batteria->toolTip(), QStringLiteral("Ultima cronometrata: [Buggy] Batteria 1  Manche 1"));
    EXPECT_TRUE(Gara().inCorso);
    tempo_.inCorso = false;
    tempo_.fineGara = true;
    server_->InviaStatoGara(0, tempo_.trascorso);
    ASSERT_TRUE(waitFor([&] { return Gara().fineGara && !Gara().inCorso; }, kAttesa));

    // the screen as it stands, for a look
    QApplication::processEvents();
    const QPixmap schermo = form_->grab();
    EXPECT_EQ(schermo.size(), QSize(1280, 800));
    EXPECT_TRUE(schermo.save(QStringLiteral(CORVANE_BIN_DIR "/../display-race-1280x800.png")));

    // no race database, and only the display's own settings changed
    EXPECT_FALSE(QFile::exists(timing::TDataB::FileDatabase(CommonDataDir())));
    for (const QString &k : Cambiati(prima_, Registro()))
        EXPECT_TRUE(k.startsWith(QStringLiteral("Corvane5/NET/"))) << k.toStdString();
}

TEST_F(DisplayNetns, SecondStartIsRefused) {
    const QString programma = binPath(QStringLiteral("CorvaneNET"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "CorvaneNET not built";
    QProcess primo;
    ASSERT_TRUE(startHoldingInstance(primo, ProgramProfile::Net().processName));

    timing::ModuliAvvio moduli;
    display::RegistraDisplay(moduli);
    StartSequence s(CurrentProfile().title);
    s.SetClock(&clock);
    s.SetWaitTurn([this] { clock.Advance(100); });
    moduli.Prepara(s);
    EXPECT_FALSE(s.Create());
    EXPECT_EQ(s.MainWindow(), nullptr);
    EXPECT_EQ(messages().texts(), QStringList({"CorvaneNET was already started..."}));
    EXPECT_EQ(timing::DataB, nullptr);
    EXPECT_EQ(primo.state(), QProcess::Running);
    primo.kill();
    primo.waitForFinished(10000);
}

TEST_F(DisplayNetns, BuiltProgramLogsInAsADisplayAndServesNothing) {
    const QString programma = binPath(QStringLiteral("CorvaneNET"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "CorvaneNET not built";
    ASSERT_TRUE(AvviaStream());
    QProcess net;
    ASSERT_TRUE(startHoldingInstance(net, ProgramProfile::Net().processName));
    // the running display logs in as "NET" with this computer's name
    QStringList righe;
    ASSERT_TRUE(waitFor(
        [&] {
            server_->ElencoClient(righe);
            return righe.size() == 1 && righe[0].startsWith(QStringLiteral("NET - 127.0.0.1 - "));
        },
        20000))
        << righe.join("|").toStdString();
    EXPECT_EQ(righe[0], QStringLiteral("NET - 127.0.0.1 - ") + ComputerName());
    QTcpServer gestione;
    EXPECT_TRUE(gestione.listen(QHostAddress::AnyIPv4, 6630)) << gestione.errorString().toStdString();
    QUdpSocket scoperta;
    EXPECT_TRUE(scoperta.bind(QHostAddress::AnyIPv4, 6641)) << scoperta.errorString().toStdString();
    EXPECT_FALSE(QFile::exists(timing::TDataB::FileDatabase(CommonDataDir())));
    EXPECT_EQ(net.state(), QProcess::Running);
    net.kill();
    net.waitForFinished(10000);
    for (const QString &k : Cambiati(prima_, Registro()))
        EXPECT_TRUE(k.startsWith(QStringLiteral("Corvane5/NET/"))) << k.toStdString();
}
