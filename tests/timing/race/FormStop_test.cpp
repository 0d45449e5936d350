// The splash and about picture: the program's name is drawn whole inside the rounded box. The
// stop list and the about box as a window manager frames them.
#include "platform/Registry.h"
#include "platform/Clock.h"
#include "platform/StartSequence.h"
#include "tests/support/SchermoX.h"
#include "timing/race/FormStop.h"

#include <QImage>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// Columns of the name's row (y 90..150) that hold white ink.
std::pair<int, int> InchiostroNome(const QImage &img) {
    int primo = img.width(), ultimo = -1;
    for (int y = 90; y < 150; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0 && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                primo = std::min(primo, x);
                ultimo = std::max(ultimo, x);
            }
        }
    return {primo, ultimo};
}

class SplashTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { SetCurrentProfile(ProgramProfile::Manager()); }
};

TEST_P(SplashTest, TheProgramNameIsNotClipped) {
    SetCurrentProfile(GetParam() == 0 ? ProgramProfile::Manager() : ProgramProfile::Time());
    const QImage img = timing::TfStartApp::Immagine();
    const auto [primo, ultimo] = InchiostroNome(img);
    ASSERT_GE(ultimo, 0) << "no name drawn";
    // whole and clear of the edges: the letters start and end inside the box
    EXPECT_GE(primo, 10);
    EXPECT_LE(ultimo, img.width() - 11);
    // and still large: at least half the width of the box
    EXPECT_GE(ultimo - primo, img.width() / 2);
}

INSTANTIATE_TEST_SUITE_P(Programmi, SplashTest, ::testing::Values(0, 1),
                         [](const auto &i) { return i.param == 0 ? std::string("Manager") : std::string("Time"); });

// The stop list has the system menu only and its own caption whole; the about box its own
// caption, with nothing of the program's title added.
TEST(FinestreTempoX, StopListHasTheSystemMenuOnlyAndCaptionsReadAsTheWindowsGiveThem) {
    SottoWindowManager([] {
        SetCurrentProfile(ProgramProfile::Time());
        StartSequence avvio(CurrentProfile().title);  // the program's title, as its start-up sets it
        TestClock orologio(0);  // the splash time passes at once
        avvio.SetClock(&orologio);
        avvio.SetWaitTurn([&orologio] { orologio.Advance(100); });
        ASSERT_TRUE(avvio.Create());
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
        SetCurrentProfile(ProgramProfile::Manager());
    });
}

}  // namespace
}  // namespace corvane::test
