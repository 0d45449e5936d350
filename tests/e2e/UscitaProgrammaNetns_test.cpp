// The timing program ends when its operator leaves it: ESCI, then "Sì" to the exit question,
// ends the process; "No" keeps it running; a second start is refused while the first runs and
// succeeds once it has ended. Each program is a process of its own: this test program started
// again with the timing program's start-up as its main() runs it, its message boxes answered
// over its standard input. A box waits in a loop of its own, as a real box does. In a network
// namespace of its own: the program serves its database and stream on fixed ports.
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/testenv.h"
#include "timing/frame/Startup.h"
#include "timing/race/FormGara.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kAvvio = 90000;  // a start-up under the sanitizers on a busy machine
constexpr int kRisposta = 20000;

// ------------------------------------------------------------------ the driven program

// One line of standard input (the driver writes whole lines).
QByteArray LeggiRiga() {
    QByteArray riga;
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') riga += c;
    return riga;
}

void Scrivi(const QString &riga) {
    std::fprintf(stdout, "%s\n", riga.toUtf8().constData());
    std::fflush(stdout);
}

// The commands of the driver: "esci" runs the race window's exit command, "si"/"no" answer an
// open question, "ping" is answered "pong" by the running loop.
class Comandi : public QObject {
public:
    Comandi() : notifier_(0, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Leggi(); });
    }
    // Answers a box in a loop of its own until the driver has answered a question.
    MsgResult Rispondi(const MessageRequest &r) {
        if (r.buttons != MsgButtons::YesNo) {
            Scrivi(QStringLiteral("messaggio ") + r.text);
            return r.defaultButton;
        }
        Scrivi(QStringLiteral("domanda ") + r.text);
        QEventLoop loop;
        domanda_ = &loop;
        const int risposta = loop.exec();
        domanda_ = nullptr;
        return risposta == 1 ? mrYes : mrNo;
    }

private:
    void Leggi() {
        const QByteArray c = LeggiRiga();
        if (c == "si" || c == "no") {
            if (domanda_) domanda_->exit(c == "si" ? 1 : 2);
        } else if (c == "ping") {
            Scrivi(QStringLiteral("pong"));
        } else if (c == "esci") {
            // after this handler: the question's loop reads the answer through it
            QTimer::singleShot(0, this, [] {
                auto *gara = dynamic_cast<timing::TFormGara *>(StartSequence::ProgramMainWindow());
                if (!gara) return;
                gara->ACT_close->trigger();
                if (gara->isVisible()) Scrivi(QStringLiteral("aperta"));
            });
        }
    }
    QSocketNotifier notifier_;
    QEventLoop *domanda_ = nullptr;
};

// Runs the timing program when this test program was started as one (CORVANE_GUIDATO set to
// the folder tree of the driver, which the programs share as on one computer).
TEST(ProgrammaGuidato, Esegui) {
    const QString radice = qEnvironmentVariable("CORVANE_GUIDATO");
    if (radice.isEmpty()) GTEST_SKIP() << "started by the exit tests only";
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(v, qgetenv((QByteArray("CORVANE_GUIDATO_") + v).constData()));
    SetCurrentProfile(ProgramProfile::Time());
    Comandi comandi;
    SetMessageHandler([&comandi](const MessageRequest &r) { return comandi.Rispondi(r); });
    const int codice = test::EseguiTimingFiglio(Scrivi);
    Scrivi(QStringLiteral("fine %1").arg(codice));
    std::_Exit(codice);
}

// ------------------------------------------------------------------ the driver

class Programma : public FiglioGuidato {
public:
    Programma() : FiglioGuidato(QStringLiteral("CORVANE_GUIDATO"), tempDir(), QStringLiteral("ProgrammaGuidato.Esegui")) {}
};

class UscitaProgrammaNetns : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        CreaDatabaseGara();
    }
    // ESCI and "Sì": the process ends within 2 s of the answer, with code 0.
    static void EsciConSi(Programma &p) {
        p.Invia("esci");
        ASSERT_TRUE(p.Attendi(QStringLiteral("domanda Confermi l'uscita dal programma?"), kRisposta)) << p.Uscita();
        QElapsedTimer t;
        t.start();
        p.Invia("si");
        ASSERT_TRUE(p.Finito(2000)) << "still running " << t.elapsed() << " ms after the answer: " << p.Uscita();
        EXPECT_EQ(p.Proc().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.Proc().exitCode(), 0) << p.Uscita();
    }
};

}  // namespace

TEST_F(UscitaProgrammaNetns, ExitQuestionAnsweredNoKeepsTheProgramAndYesEndsIt) {
    Programma p;
    ASSERT_TRUE(p.Avvia());
    ASSERT_TRUE(p.Attendi(QStringLiteral("mostrata"), kAvvio)) << p.Uscita();

    p.Invia("esci");
    ASSERT_TRUE(p.Attendi(QStringLiteral("domanda Confermi l'uscita dal programma?"), kRisposta)) << p.Uscita();
    p.Invia("no");
    ASSERT_TRUE(p.Attendi(QStringLiteral("aperta"), kRisposta)) << p.Uscita();
    // the loop goes on answering
    p.Invia("ping");
    ASSERT_TRUE(p.Attendi(QStringLiteral("pong"), kRisposta)) << p.Uscita();
    EXPECT_EQ(p.Proc().state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(EsciConSi(p));
    EXPECT_TRUE(p.Righe().contains(QStringLiteral("fine 0"))) << p.Uscita();
}

TEST_F(UscitaProgrammaNetns, SecondStartIsRefusedWhileTheFirstRunsAndStartsOnceItEnded) {
    Programma primo;
    ASSERT_TRUE(primo.Avvia());
    ASSERT_TRUE(primo.Attendi(QStringLiteral("mostrata"), kAvvio)) << primo.Uscita();

    {
        Programma secondo;
        ASSERT_TRUE(secondo.Avvia());
        ASSERT_TRUE(secondo.Finito(kAvvio)) << secondo.Uscita();
        EXPECT_EQ(secondo.Proc().exitCode(), 0);
        EXPECT_TRUE(secondo.Righe().contains(QStringLiteral("messaggio CorvaneTime was already started...")))
            << secondo.Uscita();
        EXPECT_FALSE(secondo.Righe().contains(QStringLiteral("mostrata")));
    }
    EXPECT_EQ(primo.Proc().state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(EsciConSi(primo));

    Programma terzo;
    ASSERT_TRUE(terzo.Avvia());
    ASSERT_TRUE(terzo.Attendi(QStringLiteral("mostrata"), kAvvio)) << terzo.Uscita();
    EXPECT_FALSE(terzo.Righe().join(QLatin1Char('|')).contains(QStringLiteral("already started")));
    ASSERT_NO_FATAL_FAILURE(EsciConSi(terzo));
}
