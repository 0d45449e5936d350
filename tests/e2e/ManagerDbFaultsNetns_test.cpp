// The management program's database module on a database served by another program that
// fails: the timing program frozen, killed and started again; the stand-alone server behind a
// cable that holds its bytes or drops its connections. The window keeps painting, the
// operator gets one message naming the database computer, and work goes on by itself when the
// database is back. In a network namespace of its own (the server port 12005 is fixed).
#include "manager/core/db/DataB.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/FormImpoNomi.h"
#include "platform/Lang.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/WaitGate.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/Relay.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace corvane;
using corvane::test::Child;
using corvane::test::messages;
using corvane::test::Relay;
using corvane::test::waitFor;

namespace {

bool Listening(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

QString TestName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') + QString::fromLatin1(info->name());
}

// The wait notice while it is shown.
QWidget *Avviso() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormAttesaDB") && w->isVisible()) return w;
    return nullptr;
}

// Measures the longest pause of the event loop while it lives.
class Battito {
public:
    Battito() {
        t_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            max_ = qMax(max_, t_.restart());
        });
        // It measures the loop of the waits too: it is no work of the program that waits.
        db::RunsDuringWaits(&timer_);
        timer_.start(20);
    }
    qint64 PausaMassima() const { return qMax(max_, t_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer t_;
    qint64 max_ = 0;
};

class ManagerDbFaultsNetns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::inOwnNetns());
        messages().clear();
        Lang().SetActive(kItaliano);
        for (const char *v : {"serverDati", "dbUser", "dbPassword", "dbEncryption"})
            RegKey::Common().DeleteValue(QLatin1String(v));
        RegKey::Common().WriteString("serverDati", "127.0.0.1");
    }
    void TearDown() override {
        RegKey::Common().DeleteValue("serverDati");
        messages().clear();
    }

    static void AvviaTime(Child &time) {
        time.Proc().start();
        ASSERT_TRUE(time.Proc().waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return Listening(db::kDefaultServerPort); }, 60000)) << time.Err().toStdString();
    }

    // The messages shown since the last call.
    static QStringList Mostrati() {
        const QStringList t = messages().texts();
        messages().shown.clear();
        return t;
    }
};

TEST_F(ManagerDbFaultsNetns, TheManagerAnswersDuringAFreezeAndStoresTheNextDriverAfterTheTimingProgramIsKilledAndStartedAgain) {
    if (!QFile::exists(test::binPath("CorvaneTime"))) GTEST_SKIP() << "CorvaneTime not built";
    Child time("CorvaneTime", test::tempDir() + "/" + TestName());
    AvviaTime(time);
    manager::TDataB m;
    ASSERT_TRUE(m.DataBCreate()) << messages().texts().join('|').toStdString();
    db::Session &s = m.DBDatabase1();
    s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Touring', 1)");
    const int touring = static_cast<int>(s.LastInsertId());

    // Frozen: the window goes on painting, the notice names the computer, the call ends well.
    time.Signal(SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return time.Stopped(); }, 10000));
    QElapsedTimer congelato;
    congelato.start();
    QString avviso;
    QTimer sveglia;
    QObject::connect(&sveglia, &QTimer::timeout, [&] {
        if (QWidget *w = Avviso(); w && avviso.isEmpty()) {
            const QList<QLabel *> l = w->findChildren<QLabel *>("LAB_attesa");
            avviso = l.isEmpty() ? QStringLiteral("?") : l[0]->text();
        }
        // A freeze of 4 s, as a busy or stuck computer.
        if (congelato.elapsed() >= 4000) time.Signal(SIGCONT);
    });
    db::RunsDuringWaits(&sveglia);  // the operator of the other computer, not of this program
    sveglia.start(50);
    {
        Battito battito;
        EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM cat").rows[0][0].toInt(), 1);
        EXPECT_LT(battito.PausaMassima(), 1500);  // a window waiting on the socket would stop for seconds
    }
    sveglia.stop();
    EXPECT_GE(congelato.elapsed(), 4000);
    EXPECT_TRUE(avviso.contains("127.0.0.1")) << avviso.toStdString();
    EXPECT_EQ(Avviso(), nullptr);
    EXPECT_EQ(Mostrati(), QStringList{});

    // Killed: the driver editor meets the lost database with one message naming it.
    time.Signal(SIGKILL);
    ASSERT_TRUE(time.Proc().waitForFinished(10000));
    manager::TDM_nomi dm;
    dm.Collega(&s);
    {
        manager::TFormImpoNomi editor(dm);
        editor.modo = 3;
        editor.show();
        const QStringList t = Mostrati();
        ASSERT_EQ(t.size(), 1) << t.join('|').toStdString();
        EXPECT_TRUE(t[0].startsWith("Database non raggiungibile (127.0.0.1)!")) << t[0].toStdString();
        editor.BBT_cancelClick();
    }

    // Started again: the session is back by itself and the next driver typed in is stored.
    AvviaTime(time);
    ASSERT_TRUE(waitFor([&] { return m.SessioneAttiva(); }, 20000));
    {
        manager::TFormImpoNomi editor(dm);
        editor.modo = 3;
        editor.show();
        EXPECT_EQ(Mostrati(), QStringList{});
        ASSERT_GE(editor.CBX_cat->findData(touring), 0);
        editor.EDI_cognome->setText("Bianchi");
        editor.EDI_nome->setText("Luca");
        editor.CBX_cat->setCurrentIndex(editor.CBX_cat->findData(touring));
        editor.EDI_transp->setText("1234567");
        editor.BBT_okClick();
        EXPECT_EQ(Mostrati(), QStringList{});
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    db::LocalSession file;
    file.Open(time.DataDir() + "Corvane5.db");
    EXPECT_EQ(file.Execute("SELECT cognome FROM nomi WHERE nome = 'Luca'").rows[0][0].toString(), "Bianchi");
}

// The driver editor opened while the timing program that serves the database is dead: when the
// program is started again, the session comes back and the editor reads its lists and prepares
// its row by itself, keeping what was typed meanwhile.
TEST_F(ManagerDbFaultsNetns, TheDriverEditorOpenWhileTheDatabaseIsAwayReadsItsListsWhenItIsBack) {
    if (!QFile::exists(test::binPath("CorvaneTime"))) GTEST_SKIP() << "CorvaneTime not built";
    Child time("CorvaneTime", test::tempDir() + "/" + TestName());
    AvviaTime(time);
    manager::TDataB m;
    ASSERT_TRUE(m.DataBCreate()) << messages().texts().join('|').toStdString();
    db::Session &s = m.DBDatabase1();
    s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Touring', 1)");
    s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 2)");
    s.Execute("INSERT INTO nomi (cognome, nome, team) VALUES ('Verdi', 'Anna', 'Blu')");
    manager::TDM_nomi dm;
    dm.Collega(&s);
    manager::TFormImpoNomi editor(dm);

    time.Signal(SIGKILL);
    ASSERT_TRUE(time.Proc().waitForFinished(10000));
    editor.modo = 3;
    editor.show();
    const QStringList t = Mostrati();
    ASSERT_EQ(t.size(), 1) << t.join('|').toStdString();
    EXPECT_EQ(editor.CBX_cat->count(), 0);
    QTest::keyClicks(editor.EDI_cognome, "Bianchi");

    bool ripristinata = false;
    QObject::connect(&m, &manager::TDataB::sessioneRipristinata, [&] { ripristinata = true; });
    AvviaTime(time);
    ASSERT_TRUE(waitFor([&] { return ripristinata && editor.CBX_cat->count() == 2; }, 30000))
        << editor.CBX_cat->count() << " " << Mostrati().join('|').toStdString();
    EXPECT_EQ(editor.EDI_cognome->text(), "Bianchi");
    EXPECT_EQ(editor.CBX_team->count(), 1);
    // the category chosen with the keys, the rest typed, Enter
    editor.CBX_cat->setFocus();
    QTest::keyClick(editor.CBX_cat, Qt::Key_Down);
    QTest::keyClick(editor.CBX_cat, Qt::Key_Down);
    ASSERT_EQ(editor.CBX_cat->currentText(), "Buggy");
    QTest::keyClicks(editor.EDI_nome, "Luca");
    QTest::keyClicks(editor.EDI_transp, "7654321");
    QTest::keyClick(editor.EDI_transp, Qt::Key_Return);
    EXPECT_EQ(Mostrati(), QStringList{});
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    db::LocalSession file;
    file.Open(time.DataDir() + "Corvane5.db");
    const db::Result r = file.Execute("SELECT nomi.nome, cat.descriz, nomi.transp FROM nomi JOIN cat ON cat.num = nomi.cat "
                                      "WHERE cognome = 'Bianchi'");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "Luca");
    EXPECT_EQ(r.rows[0][1].toString(), "Buggy");
    EXPECT_EQ(r.rows[0][2].toInt(), 7654321);
}

TEST_F(ManagerDbFaultsNetns, ACableThatHoldsItsBytesCanBeAbandonedAndOneThatDropsThemIsToldOnce) {
    if (!QFile::exists(test::binPath("CorvaneDBServer"))) GTEST_SKIP() << "CorvaneDBServer not built";
    Child server("CorvaneDBServer", test::tempDir() + "/" + TestName());
    server.Proc().setArguments({"--port", "0", "--listen", "127.0.0.1"});
    server.Proc().start();
    ASSERT_TRUE(server.Proc().waitForStarted(10000));
    const quint16 porta = server.ListeningPort();
    ASSERT_NE(porta, 0);
    // The cable between the two computers: the manager reaches the server's port through it.
    Relay cavo(porta, db::kDefaultServerPort);
    manager::TDataB m;
    ASSERT_TRUE(m.DataBCreate()) << messages().texts().join('|').toStdString();
    db::Session &s = m.DBDatabase1();
    s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");

    // Bytes held: the operator abandons the wait from the notice; the window kept painting.
    cavo.Hold();
    QTimer abbandono;
    QObject::connect(&abbandono, &QTimer::timeout, [&] {
        if (QWidget *w = Avviso())
            if (auto *b = w->findChild<QPushButton *>("BBT_abbandona"); b && w->windowHandle())
                // a press of the mouse, handed by the window system to the notice's window
                QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, b->mapTo(w, b->rect().center()));
    });
    db::RunsDuringWaits(&abbandono);  // the operator's hand on the notice
    abbandono.start(50);
    QString errore;
    {
        Battito battito;
        try {
            s.Execute("SELECT COUNT(*) FROM cat");
        } catch (const db::DbError &e) {
            errore = e.message();
        }
        EXPECT_LT(battito.PausaMassima(), 1500);  // a window waiting on the socket would stop for seconds
    }
    abbandono.stop();
    EXPECT_TRUE(errore.contains("abandoned")) << errore.toStdString();
    EXPECT_EQ(Avviso(), nullptr);
    cavo.Release();
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM cat").rows[0][0].toInt(), 1);

    // Connections dropped: one message naming the computer, however many calls fail.
    cavo.Cut();
    for (int i = 0; i < 3; ++i) m.LeggiImpo("titolo", "");
    const QStringList t = Mostrati();
    ASSERT_EQ(t.size(), 1) << t.join('|').toStdString();
    EXPECT_TRUE(t[0].startsWith("Database non raggiungibile (127.0.0.1)!")) << t[0].toStdString();
    EXPECT_FALSE(m.SessioneAttiva());
    // Back by itself, and told to the windows.
    bool ripristinata = false;
    QObject::connect(&m, &manager::TDataB::sessioneRipristinata, [&] { ripristinata = true; });
    cavo.Restore();
    ASSERT_TRUE(waitFor([&] { return ripristinata; }, 20000));
    EXPECT_TRUE(m.SessioneAttiva());
    m.ScriviImpo("titolo", "Gara sociale");
    EXPECT_EQ(m.LeggiImpo("titolo", ""), "Gara sociale");
    EXPECT_EQ(Mostrati(), QStringList{});
}

TEST_F(ManagerDbFaultsNetns, AServerThatCannotBeReachedAtTheStartIsToldAndNoLocalDatabaseTakesItsPlace) {
    ASSERT_FALSE(Listening(db::kDefaultServerPort));
    const QString locale = CommonDataDir() + QStringLiteral("Corvane5.db");
    QFile::remove(locale);
    messages().answers << mrOk << mrNo;
    {
        manager::TDataB m;
        EXPECT_FALSE(m.DataBCreate());
        EXPECT_EQ(m.ExitCode(), 1);
    }
    const QStringList t = Mostrati();
    ASSERT_EQ(t.size(), 2) << t.join('|').toStdString();
    EXPECT_EQ(t[0], "Errore nella connessione al DBServer!\nIndirizzo: 127.0.0.1");
    EXPECT_FALSE(QFile::exists(locale));
    EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "127.0.0.1");
}

}  // namespace
