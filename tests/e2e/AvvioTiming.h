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

}  // namespace corvane::test
