// The start-up sequence: order, main window, splash time on the wrapping tick, failures,
// the message loop until the main window closes, and the timing program's own start-up.
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/frame/DLG_cambioIP.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/frame/Startup.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QLockFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::timing;

namespace {

// Exercises the start-up sequence and the registry that fills it with steps. Windows and plain
// objects that log their own destruction take the place of the program's forms and modules, so a
// string list can show what was created and freed, and in which order. A test clock moved on by
// the wait callback turns the splash time into a countable number of turns. Run blocks until the
// main window closes, so whatever must happen inside its loop is queued on timers beforehand.
class Finestra : public QWidget {
public:
    explicit Finestra(QStringList *log = nullptr, QString nome = QString()) : log_(log), nome_(std::move(nome)) {}
    ~Finestra() override {
        if (log_) log_->append("~" + nome_);
    }
    bool rifiuta = false;
    std::function<bool()> domanda;  // asked at every close; false refuses it

protected:
    void closeEvent(QCloseEvent *e) override {
        // A plain refusal wins without the question being asked; with neither member set the close
        // is accepted.
        if (rifiuta || (domanda && !domanda()))
            e->ignore();
        else
            e->accept();
    }

private:
    QStringList *log_;
    QString nome_;
};

// Counterpart of Finestra for steps that make no window. Its log is used without a null check, so
// it must be given and must outlive the object.
class Modulo : public QObject {
public:
    Modulo(QStringList *log, QString nome) : log_(log), nome_(std::move(nome)) {}
    ~Modulo() override { log_->append("~" + nome_); }

private:
    QStringList *log_;
    QString nome_;
};

// A clock that the wait itself moves on.
struct Orologio {
    explicit Orologio(uint32_t inizio) : clock(inizio) {}
    // Sets one wait turn to passo milliseconds: at the default 100, a full 3000 ms splash takes 30
    // turns. The sequence is handed pointers into this object, so declare it before the sequence,
    // to be destroyed after it.
    void Prepara(StartSequence &s, uint32_t passo = 100) {
        s.SetClock(&clock);
        s.SetWaitTurn([this, passo] { clock.Advance(passo); });
    }
    TestClock clock;
};

}  // namespace

TEST(StartSequence, CreatesInOrderWithTheFirstFormAsMainWindowWhileTheSplashShows) {
    QStringList log;
    QPointer<QWidget> splash;
    Orologio o(1000);
    StartSequence s("Corvane Time");
    o.Prepara(s);
    s.SetSplash([&] {
        auto w = std::make_unique<QWidget>();
        // Only observes: the sequence owns the widget, and the QPointer turns null when it is
        // deleted, which is how the test sees the splash go.
        splash = w.get();
        return w;
    });
    auto passo = [&](const QString &nome, bool form) {
        // The name and the flag are captured by value because the step runs in Create, long after
        // this helper's arguments are gone.
        s.Add({nome, [&, nome, form] {
                   log << nome + (splash && splash->isVisible() ? "+splash" : "");
                   if (form) return Created::Form(std::make_unique<Finestra>(&log, nome));
                   return Created::Module(std::make_unique<Modulo>(&log, nome));
               }});
    };
    passo("TDataB", false);
    passo("TDM_gara", false);
    passo("TFormGara", true);
    passo("TAboutBox", true);
    ASSERT_TRUE(s.Create());
    EXPECT_EQ(log, QStringList({"TDataB+splash", "TDM_gara+splash", "TFormGara+splash", "TAboutBox+splash"}));
    EXPECT_EQ(s.CreatedNames(), QStringList({"TDataB", "TDM_gara", "TFormGara", "TAboutBox"}));
    ASSERT_NE(s.MainWindow(), nullptr);
    EXPECT_EQ(StartSequence::ProgramMainWindow(), s.MainWindow());
    EXPECT_TRUE(splash.isNull());  // freed after the wait
    EXPECT_EQ(s.StartTick(), 1000u);
    EXPECT_EQ(s.WaitTurns(), 30);  // nothing took time: the wait makes up the 3000 ms
    EXPECT_EQ(ApplicationTitle(), "Corvane Time");
    log.clear();
    s.Free();
    // Freed in reverse, so an object goes before the ones created ahead of it.
    EXPECT_EQ(log, QStringList({"~TAboutBox", "~TFormGara", "~TDM_gara", "~TDataB"}));
}

// The expected turns follow from elapsed time taken as an unsigned 32-bit difference. From
// 0xFFFFFF00, 500 ms of creation brings the tick to 244; the difference is still 500, which leaves
// 2500 ms, or 25 turns. With 2950 ms used, the last 50 ms still cost one whole turn.
TEST(StartSequence, SplashWaitCountsCreationTimeOnTheWrappingTick) {
    struct Caso {
        uint32_t inizio, creazione;
        int giri;
    } casi[] = {
        {1000, 3500, 0},              // creation took longer: no wait
        {1000, 3000, 0},
        {1000, 2950, 1},
        {0xFFFFFF00u, 500, 25},       // wraps during creation
        {0xFFFFFF00u, 0x2000, 0},     // wraps and takes long
        {0xFFFFF000u, 0, 30},         // wraps during the wait
    };
    for (const Caso &c : casi) {
        Orologio o(c.inizio);
        StartSequence s("t");
        o.Prepara(s);
        s.Add({"TDataB", [&] {
                   // Creation time is played by moving the clock inside the step; the empty result
                   // is accepted and leaves nothing to free.
                   o.clock.Advance(c.creazione);
                   return Created{};
               }});
        ASSERT_TRUE(s.Create());
        EXPECT_EQ(s.WaitTurns(), c.giri) << c.inizio << " " << c.creazione;
    }
}

TEST(StartSequence, FailingStepIsShownAndEndsTheStartUp) {
    struct Caso {
        std::function<void()> lancia;
        // What Run returns: 1 for a thrown error, or the number carried by ProgramExit, which ends
        // the start-up without a message.
        int codice;
        QStringList messaggi;
    } casi[] = {
        {[] { throw std::runtime_error("Database reading error"); }, 1, {"Database reading error"}},
        {[] { throw 42; }, 1, {""}},  // any other thrown value: an empty message
        {[] { throw ProgramExit{0}; }, 0, {}},
        {[] { throw ProgramExit{3}; }, 3, {}},
    };
    for (const Caso &c : casi) {
        // The message log is shared by all cases, so texts of the previous one would spoil the
        // comparison.
        messages().clear();
        QStringList log;
        Orologio o(1);
        StartSequence s("t");
        o.Prepara(s);
        s.Add({"A", [&] { return Created::Module(std::make_unique<Modulo>(&log, "A")); }});
        s.Add({"B", [&] {
                   c.lancia();
                   return Created{};
               }});
        s.Add({"C", [&] {
                   log << "C";
                   return Created::Form(std::make_unique<Finestra>());
               }});
        EXPECT_EQ(s.Run(), c.codice);
        EXPECT_EQ(s.CreatedNames(), QStringList({"A"}));
        EXPECT_EQ(s.FailedStep(), "B");
        // A failed creation skips the splash wait altogether.
        EXPECT_EQ(s.WaitTurns(), 0);
        EXPECT_EQ(log, QStringList({"~A"}));  // C never created, A freed
        EXPECT_EQ(messages().texts(), c.messaggi);
        for (const MessageRequest &r : messages().shown) EXPECT_EQ(r.type, MsgType::Error);
    }
}

TEST(StartSequence, LoopRunsUntilTheMainWindowClosesAndARefusedCloseKeepsItRunning) {
    QStringList log;
    Orologio o(1);
    StartSequence s("t");
    o.Prepara(s);
    Finestra *principale = nullptr;
    s.Add({"TFormGara", [&] {
               auto w = std::make_unique<Finestra>(&log, "TFormGara");
               // A plain pointer for the timers below; ownership moves to the sequence with the
               // return.
               principale = w.get();
               principale->rifiuta = true;
               return Created::Form(std::move(w));
           }});
    s.Add({"TFormStop", [&] { return Created::Form(std::make_unique<Finestra>(&log, "TFormStop")); }});
    QTimer::singleShot(0, [&] {
        log << (principale->isVisible() ? "shown" : "hidden");
        principale->close();  // refused
        // The second attempt waits for another turn of the loop, so reaching it proves that the
        // refused close did not end Run.
        QTimer::singleShot(0, [&] {
            log << (principale->isVisible() ? "still open" : "closed");
            principale->rifiuta = false;
            principale->close();
        });
    });
    EXPECT_EQ(s.Run(), 0);
    // Both windows are already freed when Run returns.
    EXPECT_EQ(log, QStringList({"shown", "still open", "~TFormStop", "~TFormGara"}));
}

// The exit question runs a loop of its own, as a message box does, while the window is
// still shown: "Yes" ends the loop once the window has closed, "No" keeps it running.
TEST(StartSequence, CloseAskedInALoopOfItsOwnEndsTheLoopOnYesAndKeepsItOnNo) {
    QStringList log;
    Orologio o(1);
    StartSequence s("t");
    o.Prepara(s);
    Finestra *principale = nullptr;
    // One answer is taken per close, so exactly two closes are expected.
    QList<bool> risposte = {false, true};
    s.Add({"TFormGara", [&] {
               auto w = std::make_unique<Finestra>(&log, "TFormGara");
               principale = w.get();
               principale->domanda = [&] {
                   QEventLoop domanda;
                   const bool si = risposte.takeFirst();
                   // Fires inside the nested loop; its exit code, 1 or 0, becomes the result of
                   // exec and so the logged "yes" or "no".
                   QTimer::singleShot(20, &domanda, [&] { domanda.exit(si ? 1 : 0); });
                   log << (domanda.exec() ? "yes" : "no");
                   return si;
               };
               return Created::Form(std::move(w));
           }});
    // ends the loop with 99 when it still runs 2 s after the last answer; the timer goes with
    // the test
    QObject ambito;
    auto dopoRisposta = [&] {
        QTimer::singleShot(2000, &ambito, [&] {
            log << "loop still running";
            QCoreApplication::exit(99);
        });
    };
    QTimer::singleShot(0, [&] {
        principale->close();
        // Armed only after close has returned, that is, after the "no" was given and the nested
        // loop left.
        QTimer::singleShot(50, [&] {
            log << (principale->isVisible() ? "still open" : "closed");
            principale->close();
            dopoRisposta();
        });
    });
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(log, QStringList({"no", "still open", "yes", "~TFormGara"}));
}

TEST(StartSequence, MainWindowFreedOnCloseEndsTheLoopAndIsNotFreedTwice) {
    Orologio o(1);
    StartSequence s("t");
    o.Prepara(s);
    QStringList log;
    s.Add({"TFormGara", [&] {
               auto w = std::make_unique<Finestra>(&log, "TFormGara");
               // Qt deletes this window itself once it closes, so the sequence must notice and not
               // delete it again; the single log entry shows that.
               w->setAttribute(Qt::WA_DeleteOnClose);
               return Created::Form(std::move(w));
           }});
    // The window is looked up when the timer fires, since it does not exist yet at this point.
    QTimer::singleShot(0, [&] { s.MainWindow()->close(); });
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(log, QStringList({"~TFormGara"}));
}

TEST(StartSequence, ExceptionInTheLoopIsShownAndTheLoopGoesOn) {
    messages().clear();
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw std::runtime_error("Invalid port number (0)!"); }));
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw 7; }));
    EXPECT_TRUE(GuardedDelivery([] { return true; }));
    EXPECT_EQ(messages().texts(), QStringList({"Invalid port number (0)!", ""}));
}

TEST(ModuliAvvio, StepsFollowTheFixedOrderWhateverTheRegistration) {
    ASSERT_EQ(ModuliAvvio::Ordine().size(), 23);
    EXPECT_EQ(ModuliAvvio::Ordine().first(), "TDataB");
    EXPECT_EQ(ModuliAvvio::Ordine()[5], "TFormGara");
    EXPECT_EQ(ModuliAvvio::Ordine()[8], "TFORM_imposta");
    EXPECT_EQ(ModuliAvvio::Ordine()[21], "TDLG_cambioIP");
    EXPECT_EQ(ModuliAvvio::Ordine().last(), "TDataNet");
    ModuliAvvio m;
    for (const char *n : {"TDataNet", "TDLG_cambioIP", "TFormGara", "TDataB", "TFORM_imposta"})
        EXPECT_TRUE(m.Imposta(n, [] { return Created{}; }));
    // A name outside the fixed order is refused and adds no step.
    EXPECT_FALSE(m.Imposta("TFormNomi", [] { return Created{}; }));
    StartSequence s("t");
    m.Prepara(s);
    QStringList nomi;
    for (const StartStep &p : s.Steps()) nomi << p.name;
    // Places in the order with nothing registered are skipped: 23 names, five steps.
    EXPECT_EQ(nomi, QStringList({"TDataB", "TFormGara", "TFORM_imposta", "TDLG_cambioIP", "TDataNet"}));
}

class AvvioTime : public FormImpostaTest {};

TEST_F(AvvioTime, FrameMakesItsDialogsForTheMainWindow) {
    ModuliAvvio m;
    RegistraFrame(m);
    // the race window's place in the order, held here by a plain window
    m.Imposta("TFormGara", [] {
        auto w = std::make_unique<QWidget>();
        w->setWindowTitle(CurrentProfile().title);
        return Created::Form(std::move(w));
    });
    Orologio o(5);
    StartSequence s(CurrentProfile().title);
    o.Prepara(s);
    m.Prepara(s);
    QStringList visto;
    // Returning false asks for another try later; true ends the polling once the window has been
    // seen and closed.
    Ripeti([&] {
        QWidget *w = s.MainWindow();
        if (!w || !w->isVisible()) return false;  // events may be seen while the modules are created
        visto << w->windowTitle();
        visto << (FORM_imposta && FORM_imposta->parentWidget() == w ? "imposta" : "-");
        visto << (DLG_cambioIP ? "cambioIP" : "-");
        w->close();
        return true;
    });
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(visto, QStringList({"Corvane Time", "imposta", "cambioIP"}));
    // The global pointers must be null again after Run, not left pointing at freed dialogs.
    EXPECT_EQ(FORM_imposta, nullptr);
    EXPECT_EQ(DLG_cambioIP, nullptr);
}
