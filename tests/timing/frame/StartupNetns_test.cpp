// The timing program's whole start-up with its database module, on a fresh configuration,
// and the refusal of a second start while the built program runs. In a network namespace of
// their own: the database module may serve the race database on its fixed port.
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"

#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::timing;

namespace {

class AvvioCompletoNetns : public FormImpostaTest {
protected:
    void TearDown() override {
        ReleaseSingleInstance(ProgramProfile::Time().processName);
        FormImpostaTest::TearDown();
    }

    // Runs the program's start-up in this process; `mostrato` runs once the main window shows.
    int Avvia(const std::function<void(QWidget *)> &mostrato) {
        ModuliAvvio m;
        RegistraDataB(m);
        RegistraFrame(m);
        RegistraGara(m);
        StartSequence s(CurrentProfile().title);
        clock_.Set(10);
        s.SetClock(&clock_);
        s.SetWaitTurn([this] { clock_.Advance(100); });
        m.Prepara(s);
        Ripeti([&] {
            QWidget *w = s.MainWindow();
            if (!w || !w->isVisible()) return false;
            mostrato(w);
            w->close();
            return true;
        });
        const int codice = s.Run();
        principale_ = s.MainWindow();
        return codice;
    }

    TestClock clock_;
    QWidget *principale_ = nullptr;
};

}  // namespace

TEST_F(AvvioCompletoNetns, FreshConfigurationOpensTheMainWindow) {
    {
        // the race database as the management program creates it; the settings are fresh
        ForceDirectories(CommonDataDir());
        auto sessione = std::make_unique<db::LocalSession>();
        sessione->Open(TDataB::FileDatabase(CommonDataDir()));
        manager::TDataB m;
        m.ImpostaSessione(std::move(sessione));
        m.CreaTabelle();
    }
    QStringList visto;
    EXPECT_EQ(Avvia([&](QWidget *w) {
                  visto << w->windowTitle();
                  visto << (DataB ? "DataB" : "-");
                  visto << (FORM_imposta ? "imposta" : "-");
              }),
              0);
    EXPECT_EQ(visto, QStringList({"Corvane Time", "DataB", "imposta"}));
    // no box on the way up; closing the race window asks whether to leave the program
    EXPECT_EQ(messages().texts(), QStringList({"Confermi l'uscita dal programma?"}));
    EXPECT_EQ(DataB, nullptr);  // freed at the end
}

TEST_F(AvvioCompletoNetns, SecondStartIsRefusedWhileTheProgramRuns) {
    const QString programma = binPath(QStringLiteral("CorvaneTime"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "CorvaneTime not built";
    QProcess primo;
    // the first program holds the single-instance lock
    ASSERT_TRUE(startHoldingInstance(primo, ProgramProfile::Time().processName));
    EXPECT_EQ(primo.state(), QProcess::Running);

    bool mostrato = false;
    EXPECT_EQ(Avvia([&](QWidget *) { mostrato = true; }), 0);
    EXPECT_FALSE(mostrato);
    EXPECT_EQ(principale_, nullptr);  // nothing after the database module was created
    EXPECT_EQ(messages().texts(), QStringList({"CorvaneTime was already started..."}));
    EXPECT_EQ(DataB, nullptr);

    EXPECT_EQ(primo.state(), QProcess::Running);
    primo.kill();
    primo.waitForFinished(10000);
}
