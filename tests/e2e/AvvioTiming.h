#pragma once
// The timing program's start-up in the test process, as its main() runs it, up to the shown
// race window: for end-to-end tests that drive the race window while talking to it (or to a
// built program) over the real ports.
#include "manager/core/db/DataB.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "tests/support/testenv.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/race/RaceTypes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace corvane::test {

// The timing program's state as a fresh process has it, the test clock set, sounds recorded
// and the network decoder of the settings dialog on 127.0.0.1 (binary protocol over TCP).
inline void PreparaTiming(TestClock &clock) {
    SetCurrentProfile(ProgramProfile::Time());
    for (const QString &n : RegKey::Program().ValueNames()) RegKey::Program().DeleteValue(n);
    RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
    Gara() = s_gara{};
    Impo() = s_impo{};
    Audio() = type_audio{};
    SetAudioRecording(true);
    SetClock(&clock);
    messages().clear();
    RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
    RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("127.0.0.1"));
}

// Ends the in-process timing program started by AvviaTiming and clears its state.
inline void ChiudiTimingAvviato(std::unique_ptr<StartSequence> &sequenza) {
    if (sequenza) sequenza->Free();
    sequenza.reset();
    ReleaseSingleInstance(ProgramProfile::Time().processName);
    SetClock(nullptr);
    SetAudioRecording(false);
    Gara() = s_gara{};
    Impo() = s_impo{};
}

// Fills `sequenza` and `gara`; the start-up's waits move `clock`. Use with ASSERT_NO_FATAL_FAILURE.
inline void AvviaTiming(TestClock &clock, std::unique_ptr<StartSequence> &sequenza, timing::TFormGara *&gara,
                        int attesaMs) {
    timing::ModuliAvvio moduli;
    timing::RegistraDataB(moduli);
    timing::RegistraFrame(moduli);
    timing::RegistraGara(moduli);
    sequenza = std::make_unique<StartSequence>(CurrentProfile().title);
    sequenza->SetClock(&clock);
    sequenza->SetWaitTurn([&clock] { clock.Advance(100); });
    moduli.Prepara(*sequenza);
    ASSERT_TRUE(sequenza->Create()) << messages().texts().join("|").toStdString();
    gara = dynamic_cast<timing::TFormGara *>(sequenza->MainWindow());
    ASSERT_NE(gara, nullptr);
    gara->show();
    ASSERT_TRUE(waitFor([&gara] { return gara->isVisible(); }, attesaMs));
}

// The race database as the management program creates it, where the timing program reads it.
inline std::unique_ptr<manager::TDataB> CreaDatabaseGara() {
    ForceDirectories(CommonDataDir());
    auto s = std::make_unique<db::LocalSession>();
    s->Open(timing::TDataB::FileDatabase(CommonDataDir()));
    auto m = std::make_unique<manager::TDataB>();
    m->ImpostaSessione(std::move(s));
    m->CreaTabelle();
    return m;
}

// Runs the timing program's start-up and message loop in a child process of a test, as its
// main() does; `scrivi` gets "mostrata" once the race window is shown. Returns the exit code.
inline int EseguiTimingFiglio(const std::function<void(const QString &)> &scrivi) {
    timing::ModuliAvvio moduli;
    timing::RegistraDataB(moduli);
    timing::RegistraFrame(moduli);
    timing::RegistraGara(moduli);
    StartSequence s(CurrentProfile().title);
    moduli.Prepara(s);
    QTimer mostrata;
    QObject::connect(&mostrata, &QTimer::timeout, [&] {
        if (s.MainWindow() && s.MainWindow()->isVisible()) {
            scrivi(QStringLiteral("mostrata"));
            mostrata.stop();
        }
    });
    mostrata.start(10);
    return s.Run();
}

// The test program started again as a child that runs the test `filtro` in place of the tests:
// the variable `variabile` set to `valore`, this test's folders handed over as
// `variabile`_HOME and the like. The child answers with lines on stdout and takes commands
// on stdin.
class FiglioGuidato {
public:
    FiglioGuidato(const QString &variabile, const QString &valore, const QString &filtro) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(variabile, valore);
        for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.insert(variabile + QLatin1Char('_') + QLatin1String(v), qEnvironmentVariable(v));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proc_.setProcessEnvironment(env);
        proc_.setProgram(QCoreApplication::applicationFilePath());
        proc_.setArguments({QStringLiteral("--gtest_filter=") + filtro});
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += proc_.readAllStandardOutput();
            qsizetype fine;
            while ((fine = buffer_.indexOf('\n')) >= 0) {
                righe_ << QString::fromUtf8(buffer_.left(fine));
                buffer_.remove(0, fine + 1);
            }
        });
        QObject::connect(&proc_, &QProcess::readyReadStandardError, [this] {
            errori_ = (errori_ + QString::fromLocal8Bit(proc_.readAllStandardError())).right(4000);
        });
    }
    ~FiglioGuidato() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    FiglioGuidato(const FiglioGuidato &) = delete;
    FiglioGuidato &operator=(const FiglioGuidato &) = delete;

    bool Avvia() {
        proc_.start();
        return proc_.waitForStarted(10000);
    }
    void Invia(const QByteArray &comando) {
        proc_.write(comando + '\n');
        proc_.waitForBytesWritten(1000);
    }
    // Waits for a line that starts with `inizio`, after the lines already seen.
    bool Attendi(const QString &inizio, int ms) {
        return waitFor(
            [&] {
                while (visto_ < righe_.size())
                    if (righe_[visto_++].startsWith(inizio)) return true;
                return false;
            },
            ms);
    }
    bool Finito(int ms) {
        return waitFor([&] { return proc_.state() == QProcess::NotRunning; }, ms);
    }
    qint64 Pid() const { return proc_.processId(); }
    QProcess &Proc() { return proc_; }
    const QStringList &Righe() const { return righe_; }
    // What the child wrote (stdout lines, the end of stderr), for failure messages.
    std::string Uscita() const { return (righe_.join(QLatin1Char('|')) + QStringLiteral(" / ") + errori_).toStdString(); }

private:
    QProcess proc_;
    QByteArray buffer_;
    QStringList righe_;
    QString errori_;
    qsizetype visto_ = 0;
};

}  // namespace corvane::test
