// The display program's stop list and about box as a window manager frames them: the stop
// list with the system menu only, both captions as the windows give them, with nothing of the
// program's title "Corvane NET" added.
#include "display/DataBNET.h"
#include "platform/Clock.h"
#include "platform/StartSequence.h"
#include "tests/display/DisplayFixture.h"
#include "tests/support/SchermoX.h"
#include "timing/race/FormStop.h"

#include <QMainWindow>

using namespace corvane;
using namespace corvane::test;

TEST_F(DisplayTest, StopListHasTheSystemMenuOnlyAndCaptionsReadAsTheWindowsGiveThemUnderAWindowManager) {
    SottoWindowManager([] {
        // the start-up sets the timing program's title; the database module the display's
        StartSequence avvio(ProgramProfile::Time().title);
        TestClock orologio(0);  // the splash time passes at once
        avvio.SetClock(&orologio);
        avvio.SetWaitTurn([&orologio] { orologio.Advance(100); });
        ASSERT_TRUE(avvio.Create());
        display::TDataBNET dataB;
        ASSERT_TRUE(dataB.DataBCreate());
        QMainWindow principale;
        principale.setWindowTitle(CurrentProfile().title);
        principale.resize(800, 600);
        principale.show();

        timing::TFormStop stop(&principale);
        stop.show();
        AttendiSoloMenuDiSistema(&stop, "Stop");
        if (HasFatalFailure()) return;

        CorniceX c;
        timing::TAboutBox about(&principale);
        about.show();
        ASSERT_TRUE(Cornice(&about, c));
        EXPECT_EQ(c.titolo.toStdString(), "About");
        ASSERT_TRUE(Cornice(&principale, c));
        EXPECT_EQ(c.titolo.toStdString(), "Corvane NET");
    });
}
