// The management program on the database the timing program serves, when the timing program
// dies while a driver is being stored and is started again: the whole management program runs
// in a process of its own (this test program started again with the program's start-up as its
// main() runs it), driven over its standard input as an operator drives it: the driver editor
// opened from the drivers page, its boxes typed, OK clicked. While the store waits for the
// database, commands arriving on the socket and ticks of a timer that read the database wait for
// the end of the call; no box opens inside the wait; the next driver is stored once the
// database is back; the editor opens whole after a restart of either program. In a network
// namespace of its own (the server port 12005 is fixed).
#include "apps/manager/ProgrammaManager.h"
#include "manager/core/Avvio.h"
#include "manager/core/FormMain.h"
#include "manager/core/db/DataB.h"
#include "manager/drivers/FormImpoNomi.h"
#include "manager/drivers/FormNomi.h"
#include "platform/Dialogs.h"
#include "platform/Instance.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/WaitGate.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kAvvio = 60000;  // a start-up under the sanitizers on a busy machine
constexpr int kRisposta = 20000;

// ------------------------------------------------------------------ the driven program

void Scrivi(const QString &riga) {
    std::fprintf(stdout, "%s\n", riga.toUtf8().constData());
    std::fflush(stdout);
}

QWidget *AvvisoAttesa() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormAttesaDB") && w->isVisible()) return w;
    return nullptr;
}

// The operator's commands, one line each:
//   nuovo <cognome> <transponder>   the drivers page's "add": the editor opens ("editor <w>x<h>
//                                   <categories>"), the boxes are typed ("scritto") and OK is
//                                   clicked; its end is "chiuso <1 accepted, 0 not>"
//   scrivi <cognome> <transponder>  the same without OK
//   ok                              OK clicked again in the open editor
//   leggi                           a read of the settings and a rebuild of the timetable, as
//                                   work that arrives on a socket: "letto <attesa 0|1>"
//   battito                         a timer that reads the settings every 100 ms from now on
class Operatore : public QObject {
public:
    Operatore() : notifier_(0, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Leggi(); });
        // Tells when the wait notice shows (instrumentation, not work of the program).
        db::RunsDuringWaits(&sonda_);
        connect(&sonda_, &QTimer::timeout, this, [this] {
            const bool ora = AvvisoAttesa() != nullptr;
            if (ora && !avviso_) Scrivi(QStringLiteral("avviso"));
            avviso_ = ora;
        });
        sonda_.start(20);
        connect(&battito_, &QTimer::timeout, this, [this] {
            if (manager::DataB) manager::DataB->LeggiImpo(QStringLiteral("titolo"), QString());
            if (db::CallWaiting()) Scrivi(QStringLiteral("battito in attesa"));
        });
    }
    MsgResult Rispondi(const MessageRequest &r) {
        Scrivi(QStringLiteral("messaggio %1 %2").arg(db::CallWaiting() || AvvisoAttesa() ? 1 : 0).arg(r.text));
        return r.defaultButton;
    }

private:
    void Leggi() {
        QByteArray riga;
        char c = 0;
        while (::read(0, &c, 1) == 1 && c != '\n') riga += c;
        const QList<QByteArray> parti = riga.split(' ');
        const QByteArray comando = parti.value(0);
        if ((comando == "nuovo" || comando == "scrivi") && parti.size() >= 3) {
            const QString cognome = QString::fromUtf8(parti[1]), transp = QString::fromUtf8(parti[2]);
            const bool ok = comando == "nuovo";
            // the editor's loop runs after this handler
            QTimer::singleShot(0, this, [this, cognome, transp, ok] {
                if (!manager::FormNomi) return Scrivi(QStringLiteral("senza pagina"));
                // The operator types once the editor is on the screen, never inside a wait.
                auto *mano = new QTimer(this);
                connect(mano, &QTimer::timeout, this, [mano, cognome, transp, ok] {
                    if (!manager::FormImpoNomi || !manager::FormImpoNomi->isVisible()) return;
                    mano->deleteLater();
                    mano->stop();
                    Compila(cognome, transp, ok);
                });
                mano->start(20);
                manager::FormNomi->ACT_aggiungiExecute();
                Scrivi(QStringLiteral("chiuso %1").arg(manager::FormImpoNomi && manager::FormImpoNomi->result() ==
                                                                QDialog::Accepted
                                                            ? 1
                                                            : 0));
            });
        } else if (comando == "ok") {
            if (auto *e = manager::FormImpoNomi; e && e->isVisible())
                QTest::mouseClick(e->BBT_ok, Qt::LeftButton, {}, e->BBT_ok->rect().center());
        } else if (comando == "leggi") {
            const bool attesa = db::CallWaiting();
            if (manager::DataB) manager::DataB->LeggiImpo(QStringLiteral("titolo"), QString());
            if (manager::FormMain) PostMessage(manager::FormMain, WM_ORARI, 0, 2);
            Scrivi(QStringLiteral("letto %1").arg(attesa ? 1 : 0));
        } else if (comando == "battito") {
            battito_.start(100);
        }
    }
    // Types a driver into the open editor, as the operator does, and clicks OK.
    static void Compila(const QString &cognome, const QString &transp, bool ok) {
        manager::TFormImpoNomi *e = manager::FormImpoNomi;
        if (!e || !e->isVisible()) return Scrivi(QStringLiteral("editor chiuso"));
        Scrivi(QStringLiteral("editor %1x%2 %3").arg(e->width()).arg(e->height()).arg(e->CBX_cat->count()));
        QTest::keyClicks(e->EDI_cognome, cognome);
        QTest::keyClicks(e->EDI_nome, QStringLiteral("Luca"));
        if (e->CBX_cat->count() > 0) e->CBX_cat->setCurrentIndex(0);
        QTest::keyClicks(e->EDI_transp, transp);
        if (ok) QTest::mouseClick(e->BBT_ok, Qt::LeftButton, {}, e->BBT_ok->rect().center());
        Scrivi(QStringLiteral("scritto"));
    }

    QSocketNotifier notifier_;
    QTimer sonda_;
    QTimer battito_;
    bool avviso_ = false;
};

// Runs the management program when this test program was started as one.
TEST(ManagerGuidato, Esegui) {
    if (qEnvironmentVariable("CORVANE_MANAGER_GUIDATO").isEmpty()) GTEST_SKIP() << "started by the restart tests only";
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(v, qgetenv((QByteArray("CORVANE_MANAGER_GUIDATO_") + v).constData()));
    SetCurrentProfile(ProgramProfile::Manager());
    QApplication::setApplicationName(CurrentProfile().processName);
    Operatore operatore;
    SetMessageHandler([&operatore](const MessageRequest &r) { return operatore.Rispondi(r); });
    QTimer mostrata;
    QObject::connect(&mostrata, &QTimer::timeout, [&] {
        if (manager::FormMain && manager::FormMain->isVisible()) {
            if (manager::DataB)
                QObject::connect(manager::DataB, &manager::TDataB::sessioneRipristinata,
                                 [] { Scrivi(QStringLiteral("ripristinata")); });
            Scrivi(QStringLiteral("mostrata"));
            mostrata.stop();
        }
    });
    mostrata.start(10);
    manager::ModuliAvvio moduli;
    manager::RegistraProgramma(moduli);
    const int codice = manager::EseguiAvvio(moduli);
    Scrivi(QStringLiteral("fine %1").arg(codice));
    std::_Exit(codice);
}

// ------------------------------------------------------------------ the driver

class Manager : public FiglioGuidato {
public:
    Manager() : FiglioGuidato(QStringLiteral("CORVANE_MANAGER_GUIDATO"), QStringLiteral("1"), QStringLiteral("ManagerGuidato.Esegui")) {}
    // The lines "messaggio ..." so far.
    QStringList Messaggi() const {
        QStringList m;
        for (const QString &r : Righe())
            if (r.startsWith(QLatin1String("messaggio "))) m << r;
        return m;
    }
    // The last line that starts with `inizio`.
    QString Ultima(const QString &inizio) const {
        for (qsizetype i = Righe().size() - 1; i >= 0; --i)
            if (Righe()[i].startsWith(inizio)) return Righe()[i];
        return QString();
    }
};

bool Ascolta(quint16 porta) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), porta);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

QString NomeTest() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') + QString::fromLatin1(info->name());
}

class ManagerRiavvioNetns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(binPath("CorvaneTime"))) GTEST_SKIP() << "CorvaneTime not built";
        ASSERT_TRUE(inOwnNetns());
        SetCurrentProfile(ProgramProfile::Manager());
        for (const QString &n : RegKey::Program().ValueNames()) RegKey::Program().DeleteValue(n);
        for (const char *v : {"dbUser", "dbPassword", "dbEncryption"}) RegKey::Common().DeleteValue(QLatin1String(v));
        RegKey::Common().WriteString("serverDati", "127.0.0.1");
        time_ = std::make_unique<Child>(QStringLiteral("CorvaneTime"), tempDir() + "/" + NomeTest());
        ASSERT_NO_FATAL_FAILURE(AvviaTime());
        // the meeting's category, written as another office's program would
        {
            manager::TDataB m;
            ASSERT_TRUE(m.DataBCreate()) << messages().texts().join('|').toStdString();
            m.DBDatabase1().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Touring', 1)");
        }
        // the management program of this computer is the driven one
        ReleaseSingleInstance(ProgramProfile::Manager().processName);
    }
    void TearDown() override {
        time_.reset();
        RegKey::Common().DeleteValue("serverDati");
        messages().clear();
    }

    void AvviaTime() {
        time_->Proc().start();
        ASSERT_TRUE(time_->Proc().waitForStarted(10000));
        ASSERT_TRUE(waitFor([] { return Ascolta(db::kDefaultServerPort); }, kAvvio)) << time_->Err().toStdString();
    }
    void UccidiTime() {
        time_->Signal(SIGKILL);
        ASSERT_TRUE(time_->Proc().waitForFinished(10000));
    }
    static void AvviaManager(Manager &m) {
        ASSERT_TRUE(m.Avvia());
        ASSERT_TRUE(m.Attendi(QStringLiteral("mostrata"), kAvvio)) << m.Uscita();
    }
    // A driver added from the drivers page: the editor opens whole and the driver is stored.
    void Aggiungi(Manager &m, const QString &cognome, const QString &transp) {
        m.Invia(QStringLiteral("nuovo %1 %2").arg(cognome, transp).toUtf8());
        ASSERT_TRUE(m.Attendi(QStringLiteral("editor "), kRisposta)) << m.Uscita();
        ASSERT_NO_FATAL_FAILURE(EditorIntero(m.Ultima(QStringLiteral("editor "))));
        ASSERT_TRUE(m.Attendi(QStringLiteral("chiuso "), kRisposta)) << m.Uscita();
        EXPECT_EQ(m.Ultima(QStringLiteral("chiuso ")), QStringLiteral("chiuso 1")) << m.Uscita();
        EXPECT_EQ(Cognomi().count(cognome), 1) << Cognomi().join(',').toStdString();
    }
    // "editor <w>x<h> <categories>": the editor at its own size with the meeting's category.
    static void EditorIntero(const QString &riga) {
        const QStringList p = riga.split(QLatin1Char(' '));
        ASSERT_EQ(p.size(), 3) << riga.toStdString();
        const QStringList wh = p[1].split(QLatin1Char('x'));
        EXPECT_GE(wh.value(0).toInt(), 400) << riga.toStdString();
        EXPECT_GE(wh.value(1).toInt(), 293) << riga.toStdString();
        EXPECT_EQ(p[2], QStringLiteral("1")) << riga.toStdString();
    }
    // The drivers stored, read from the timing program's database file.
    QStringList Cognomi() const {
        db::LocalSession file;
        file.Open(time_->DataDir() + "Corvane5.db");
        QStringList c;
        for (const auto &r : file.Execute("SELECT cognome FROM nomi ORDER BY idx").rows) c << r[0].toString();
        return c;
    }
    // No box opened while a database call waited, and none told of a busy database.
    static void NessunBoxNellAttesa(const Manager &m) {
        for (const QString &r : m.Messaggi()) {
            EXPECT_FALSE(r.startsWith(QLatin1String("messaggio 1 "))) << r.toStdString();
            EXPECT_FALSE(r.contains(QLatin1String("busy"))) << r.toStdString();
        }
        EXPECT_FALSE(m.Righe().contains(QStringLiteral("battito in attesa")));
        EXPECT_FALSE(m.Righe().contains(QStringLiteral("letto 1")));
    }

    std::unique_ptr<Child> time_;
};

}  // namespace

TEST_F(ManagerRiavvioNetns, KilledDuringAStoreAndStartedAgainTheManagerStoresTheNextDriverAndOpensTheEditorWhole) {
    {
        Manager m;
        ASSERT_NO_FATAL_FAILURE(AvviaManager(m));
        ASSERT_NO_FATAL_FAILURE(Aggiungi(m, QStringLiteral("Rossi"), QStringLiteral("1111111")));
        m.Invia("battito");

        // The store waits on the frozen program; meanwhile work arrives on the socket.
        m.Invia("scrivi Bianchi 2222222");
        ASSERT_TRUE(m.Attendi(QStringLiteral("editor "), kRisposta)) << m.Uscita();
        ASSERT_NO_FATAL_FAILURE(EditorIntero(m.Ultima(QStringLiteral("editor "))));
        ASSERT_TRUE(m.Attendi(QStringLiteral("scritto"), kRisposta)) << m.Uscita();
        time_->Signal(SIGSTOP);
        ASSERT_TRUE(waitFor([&] { return time_->Stopped(); }, 10000));
        m.Invia("ok");
        ASSERT_TRUE(m.Attendi(QStringLiteral("avviso"), kRisposta)) << m.Uscita();
        m.Invia("leggi");
        // Killed in the middle of the store, and started again.
        ASSERT_NO_FATAL_FAILURE(UccidiTime());
        ASSERT_TRUE(m.Attendi(QStringLiteral("letto "), kRisposta)) << m.Uscita();
        ASSERT_NO_FATAL_FAILURE(AvviaTime());
        // The session comes back by itself; the editor kept what was typed, and OK stores it.
        ASSERT_TRUE(m.Attendi(QStringLiteral("ripristinata"), kRisposta)) << m.Uscita();
        m.Invia("ok");
        ASSERT_TRUE(m.Attendi(QStringLiteral("chiuso 1"), 10000)) << m.Uscita();
        EXPECT_EQ(Cognomi().count(QStringLiteral("Bianchi")), 1) << Cognomi().join(',').toStdString();
        ASSERT_NO_FATAL_FAILURE(Aggiungi(m, QStringLiteral("Verdi"), QStringLiteral("3333333")));
        NessunBoxNellAttesa(m);
        EXPECT_TRUE(m.Proc().state() == QProcess::Running) << m.Uscita();
    }
    // The office starts the management program again: the editor opens whole.
    Manager m;
    ASSERT_NO_FATAL_FAILURE(AvviaManager(m));
    ASSERT_NO_FATAL_FAILURE(Aggiungi(m, QStringLiteral("Neri"), QStringLiteral("4444444")));
    NessunBoxNellAttesa(m);
    EXPECT_EQ(m.Messaggi(), QStringList{}) << m.Uscita();
}

TEST_F(ManagerRiavvioNetns, AfterTheTimingProgramIsStartedAgainTheEditorOpensWholeAndStores) {
    Manager m;
    ASSERT_NO_FATAL_FAILURE(AvviaManager(m));
    ASSERT_NO_FATAL_FAILURE(Aggiungi(m, QStringLiteral("Rossi"), QStringLiteral("1111111")));
    ASSERT_NO_FATAL_FAILURE(UccidiTime());
    ASSERT_NO_FATAL_FAILURE(AvviaTime());
    ASSERT_NO_FATAL_FAILURE(Aggiungi(m, QStringLiteral("Bianchi"), QStringLiteral("2222222")));
    NessunBoxNellAttesa(m);
}
