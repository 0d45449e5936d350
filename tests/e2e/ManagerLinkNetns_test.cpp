// The management link between the built management program, started first, and the timing
// program: as two processes, and with the timing program's own start-up in this process so
// that its race window and the end of a run can be driven. In a network namespace of its
// own: the link's port 6630 and the servers of the timing program are fixed.
#include "manager/core/db/DataB.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "platform/db/LocalSession.h"
#include "tests/support/pdftools.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/testenv.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/race/RaceTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kAttesa = 30000;  // ms: a program start under the sanitizers is slow
constexpr quint16 kPortaLink = 6630;

// Local ports of the established TCP connections of process `pid` to `porta` on this host
// (this namespace's /proc/net/tcp, the sockets matched by inode in /proc/<pid>/fd).
QList<quint16> Connessioni(qint64 pid, quint16 porta) {
    QSet<QByteArray> inode;
    const QString dir = QStringLiteral("/proc/%1/fd/").arg(pid);
    for (const QString &n : QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[128];
        const ssize_t len = ::readlink(QFile::encodeName(dir + n).constData(), buf, sizeof buf - 1);
        if (len <= 0) continue;
        const QByteArray l(buf, len);
        if (l.startsWith("socket:[") && l.endsWith(']')) inode.insert(l.mid(8, l.size() - 9));
    }
    QList<quint16> out;
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly)) return out;
    tcp.readLine();  // titles
    while (!tcp.atEnd()) {
        const QList<QByteArray> c = tcp.readLine().simplified().split(' ');
        if (c.size() < 10 || c[3] != "01") continue;  // 01: established
        const QList<QByteArray> locale = c[1].split(':'), remoto = c[2].split(':');
        if (remoto.size() != 2 || remoto[1].toUShort(nullptr, 16) != porta) continue;
        if (inode.contains(c[9])) out << locale[1].toUShort(nullptr, 16);
    }
    return out;
}

// A built program started with this test's folders (settings, race database, documents).
class Programma {
public:
    explicit Programma(const QString &nome) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.contains(QLatin1String("detect_leaks")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
        proc.setProcessEnvironment(env);
        proc.setProgram(binPath(nome));
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Programma() { Ferma(); }
    bool Avvia() {
        proc.start();
        return proc.waitForStarted(10000);
    }
    void Ferma() {
        if (proc.state() == QProcess::NotRunning) return;
        proc.kill();
        proc.waitForFinished(10000);
    }
    bool Attivo() const { return proc.state() == QProcess::Running; }
    qint64 Pid() const { return proc.processId(); }
    QProcess proc;
};

// The management program's single-instance lock is held by `pid`: it is past its first steps.
bool AvviatoManager(qint64 pid) {
    QLockFile blocco(PrivateTempDir() + ProgramProfile::Manager().processName + QStringLiteral(".lock"));
    qint64 p = 0;
    QString host, app;
    return blocco.getLockInfo(&p, &host, &app) && p == pid;
}

class ManagerLinkNetns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(binPath(QStringLiteral("CorvaneManager"))) ||
            !QFileInfo::exists(binPath(QStringLiteral("CorvaneTime"))))
            GTEST_SKIP() << "CorvaneManager and CorvaneTime not built";
        SetCurrentProfile(ProgramProfile::Time());
        for (const QString &n : RegKey::Program().ValueNames()) RegKey::Program().DeleteValue(n);
        RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 0);  // timing by keyboard
        Gara() = s_gara{};
        Impo() = s_impo{};
        SetAudioRecording(true);
        SetClock(&clock_);
        messages().clear();
    }
    void TearDown() override {
        ChiudiTiming();
        SetClock(nullptr);
        SetAudioRecording(false);
        Gara() = s_gara{};
        Impo() = s_impo{};
    }

    static QString FileDati() { return timing::TDataB::FileDatabase(CommonDataDir()); }

    // The race database as the management program makes it: heat 3 of "Buggy" with two
    // drivers, and an automatic printer "Podio" mapped to a PDF file; the management
    // program prints automatically at the end of a run, or after its real-time ranking.
    void CreaDatabase(bool classRealt = false) {
        const std::unique_ptr<manager::TDataB> dati = CreaDatabaseGara();
        manager::TDataB &m = *dati;
        m.ScriviImpo(QStringLiteral("tempoGara"), QStringLiteral("00:05:00"));
        m.ScriviImpo(QStringLiteral("giriGara"), QStringLiteral("0"));
        m.ScriviImpo(QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06"));
        m.ScriviImpo(QStringLiteral("classRealt"), classRealt ? QStringLiteral("1") : QStringLiteral("0"));
        db::Session &d = m.DBDatabase1();
        d.Execute(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                                 "VALUES (3, 'Batteria 3', 0, 1, 0, '', 0)"));
        const QList<std::pair<QString, int>> piloti = {{QStringLiteral("Rossi"), 1234567}, {QStringLiteral("Bianchi"), 2345678}};
        for (int k = 0; k < piloti.size(); ++k) {
            d.Execute(QStringLiteral("INSERT INTO nomi (idx, nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                     "VALUES (:i, 'Mario', :c, 'ITA', 27.145, 1, :t, 0, 1)"),
                      {{QStringLiteral("i"), 11 + k}, {QStringLiteral("c"), piloti[k].first}, {QStringLiteral("t"), piloti[k].second}});
            d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (3, 0, :p, :i)"),
                      {{QStringLiteral("p"), k + 1}, {QStringLiteral("i"), 11 + k}});
        }
        pdf_ = tempDir() + QStringLiteral("/Podio.pdf");
        QFile::remove(pdf_);
        d.Execute(QStringLiteral("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) "
                                 "VALUES ('sys_Podio', 'Podio', 1, 1, 1)"));
        RegKey::Sub(QStringLiteral("Manager/StampantiFile")).WriteString(QStringLiteral("sys_Podio"), pdf_);
        RegKey::Sub(QStringLiteral("Manager")).WriteBool(QStringLiteral("CHB_autoEnabled"), true);
    }

    void AvviaTiming() { ASSERT_NO_FATAL_FAILURE(test::AvviaTiming(clock_, sequenza_, gara_, kAttesa)); }
    void ChiudiTiming() {
        if (sequenza_) sequenza_->Free();
        sequenza_.reset();
        gara_ = nullptr;
        ReleaseSingleInstance(ProgramProfile::Time().processName);
    }
    // Run 2 of heat 3 timed by keyboard: Rossi 2 laps, Bianchi 1, then stopped.
    void Corsa() {
        gara_->CaricaBatteria(3, 2, 0);
        ASSERT_TRUE(Gara().battCaricata);
        gara_->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        for (const auto &[slot, ms] : {std::pair{0, 20000}, {1, 21500}, {0, 40250}}) {
            clock_.Set(Gara().tickAvvio + ms);
            SendMessage(gara_, WM_DECODER, kDecPassaggio, 0, gara_->Control().PassaggioTastiera(slot, clock_.TickMs()));
        }
        ASSERT_EQ(Gara().piloti[0].giri, 2);
        gara_->IMG_stopClick(false);
        ASSERT_TRUE(Gara().fineGara);
    }
    bool Stampato() const { return QFileInfo(pdf_).size() > 0 && !pdfText(pdf_).isEmpty(); }
    // "Stampe NON attive!" on the race window.
    bool StampeNonAttive() const {
        return !gara_->LAB_errore->isHidden() && gara_->LAB_errore->text().contains(QLatin1String("Stampe NON attive!"));
    }

    TestClock clock_{50000};
    std::unique_ptr<StartSequence> sequenza_;
    timing::TFormGara *gara_ = nullptr;
    QString pdf_;
};

// Both programs as processes: the management program waits for the timing program, connects
// to it once it runs, and again after the timing program was stopped and started anew.
TEST_F(ManagerLinkNetns, TheManagementProgramStartedFirstConnectsAndReconnectsAfterARestart) {
    CreaDatabase();
    Programma manager(QStringLiteral("CorvaneManager"));
    ASSERT_TRUE(manager.Avvia());
    ASSERT_TRUE(waitFor([&] { return AvviatoManager(manager.Pid()); }, kAttesa));
    EXPECT_TRUE(Connessioni(manager.Pid(), kPortaLink).isEmpty());

    QList<quint16> prima;
    {
        Programma time(QStringLiteral("CorvaneTime"));
        ASSERT_TRUE(time.Avvia());
        ASSERT_TRUE(waitFor([&] { return (prima = Connessioni(manager.Pid(), kPortaLink)).size() == 1; }, kAttesa));
        EXPECT_TRUE(time.Attivo());
        time.Ferma();
    }
    ASSERT_TRUE(waitFor([&] { return Connessioni(manager.Pid(), kPortaLink).isEmpty(); }, kAttesa));

    Programma time(QStringLiteral("CorvaneTime"));
    ASSERT_TRUE(time.Avvia());
    QList<quint16> dopo;
    ASSERT_TRUE(waitFor([&] { return (dopo = Connessioni(manager.Pid(), kPortaLink)).size() == 1; }, kAttesa));
    EXPECT_NE(dopo, prima);  // a new session
    EXPECT_TRUE(manager.Attivo());
    EXPECT_TRUE(time.Attivo());
}

// The management program as a process, the timing program in this one: "Stampe NON attive!"
// goes once the link is up, the end of a run is printed automatically by the management
// program, and a restarted timing program gets the link back.
TEST_F(ManagerLinkNetns, TheEndOfARunIsPrintedByTheManagementProgram) {
    CreaDatabase();
    Programma manager(QStringLiteral("CorvaneManager"));
    ASSERT_TRUE(manager.Avvia());
    ASSERT_TRUE(waitFor([&] { return AvviatoManager(manager.Pid()); }, kAttesa));

    AvviaTiming();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return Connessioni(manager.Pid(), kPortaLink).size() == 1; }, kAttesa));
    EXPECT_TRUE(waitFor([&] { return !StampeNonAttive(); }, kAttesa)) << gara_->LAB_errore->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(Corsa());
    ASSERT_TRUE(waitFor([&] { return Stampato(); }, kAttesa)) << "no automatic print in " << pdf_.toStdString();
    const QString testo = pdfText(pdf_);
    EXPECT_TRUE(testo.contains(QLatin1String("Batteria 3"))) << testo.toStdString();
    EXPECT_LT(testo.indexOf(QLatin1String("Rossi")), testo.indexOf(QLatin1String("Bianchi"))) << testo.toStdString();
    EXPECT_GE(testo.indexOf(QLatin1String("Rossi")), 0);
    EXPECT_TRUE(gara_->LSV_classifica->topLevelItemCount() == 0);  // no real-time ranking
    EXPECT_TRUE(manager.Attivo());

    // the timing program closes: the race window's successor hears of the link again
    ChiudiTiming();
    ASSERT_TRUE(waitFor([&] { return Connessioni(manager.Pid(), kPortaLink).isEmpty(); }, kAttesa));
    AvviaTiming();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return Connessioni(manager.Pid(), kPortaLink).size() == 1; }, kAttesa));
    EXPECT_TRUE(waitFor([&] { return !StampeNonAttive(); }, kAttesa));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    EXPECT_TRUE(manager.Attivo());
}

// With the real-time ranking on, the end of a run makes the management program rank the
// category and send the ranking back: the race window lists it, leader first, and the run is
// printed after the ranking.
TEST_F(ManagerLinkNetns, TheRealTimeRankingComesBackToTheRaceWindow) {
    CreaDatabase(true);
    Programma manager(QStringLiteral("CorvaneManager"));
    ASSERT_TRUE(manager.Avvia());
    ASSERT_TRUE(waitFor([&] { return AvviatoManager(manager.Pid()); }, kAttesa));
    AvviaTiming();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return !StampeNonAttive(); }, kAttesa));
    // the operator shows the ranking list ("Vedi Class.") on a wide window
    gara_->resize(1400, 900);
    ASSERT_TRUE(waitFor([&] { return gara_->width() >= 1080; }, kAttesa));
    gara_->ACT_classRT->trigger();
    ASSERT_TRUE(waitFor([&] { return gara_->LSV_classifica->isVisible() && gara_->LSV_classifica->height() > 100; }, kAttesa));

    ASSERT_NO_FATAL_FAILURE(Corsa());
    ASSERT_TRUE(waitFor([&] { return gara_->LSV_classifica->topLevelItemCount() == 2; }, kAttesa))
        << gara_->testoClassifica.toStdString();
    const QTreeWidgetItem *primo = gara_->LSV_classifica->topLevelItem(0);
    EXPECT_EQ(primo->text(0), QStringLiteral("1"));
    EXPECT_EQ(primo->text(1), QStringLiteral("Rossi M."));
    EXPECT_EQ(gara_->LSV_classifica->topLevelItem(1)->text(1), QStringLiteral("Bianchi M."));
    EXPECT_TRUE(waitFor([&] { return Stampato(); }, kAttesa)) << "no automatic print in " << pdf_.toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    EXPECT_TRUE(manager.Attivo());
}

}  // namespace
