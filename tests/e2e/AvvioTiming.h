#pragma once
// The timing program's start-up in the test process, as its main() runs it, up to the shown
// race window: for end-to-end tests that drive the race window while talking to it (or to a
// built program) over the real ports.
#include "manager/core/DataB.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "tests/support/testenv.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormGaraAvvio.h"

#include <gtest/gtest.h>
#include <memory>

namespace corvane::test {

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

}  // namespace corvane::test
