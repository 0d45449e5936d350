// The management program's video player on a recorded run, offscreen.
#include "manager/core/DataB.h"
#include "manager/core/FormVideo.h"
#include "platform/Registry.h"
#include "tests/support/testenv.h"
#include "tests/timing/race/video/CameraIP.h"
#include "timing/race/video/LetturaVideo.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QProcess>
#include <QLabel>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>

namespace corvane::test {
namespace {

using manager::TFormVideo;

// Each test gets a newly built form and a freshly made 320x240 video of 3 seconds, whose path is
// set in dataB. dataB is declared before f, so it is constructed first and destroyed last, and
// exists for the whole life of the form.
class FormVideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Manager());
        RegKey::Program().DeleteValue("videoDimensioniOriginali");
        messages().clear();
        file = manager::FileVideo(3, 2, 1);
        ASSERT_TRUE(CreaVideoProva(file, 320, 240, 3));
        // The duration and frame count read back from the file are what the tests compare the
        // form's figures with.
        info = video::LeggiInfoVideo(file);
        ASSERT_TRUE(info.valido);
        dataB.fileVideo = file;
        // The size test computes its rectangles from this 774x538, so the two must change
        // together.
        f.resize(774, 538);
        f.show();
    }
    // Opens the video through the form's message handler. Loading ends later, so the duration
    // label leaving "-" is the sign that it is done. A failed ASSERT here returns from this helper
    // only, and the calling test goes on.
    void Apri() {
        WinMessage m;
        m.msg = WM_AGGIORNA;
        m.lParam = 0;
        f.WndProc(m);
        ASSERT_TRUE(waitFor([&] { return f.LAB_durata->text() != "-"; }, 10000));
    }
    // The same message with lParam 1 closes the video. There is no wait: the tests read the reset
    // labels straight after the call.
    void Chiudi() {
        WinMessage m;
        m.msg = WM_AGGIORNA;
        m.lParam = 1;
        f.WndProc(m);
    }
    manager::TDataB dataB;
    TFormVideo f;
    QString file;
    video::InfoVideo info;
};

// The argument is in whole seconds and each field is padded to two digits, so 36000 + 59 keeps its
// "00" minutes.
TEST(FormVideoTempo, TimeTextIsHoursMinutesSeconds) {
    EXPECT_EQ(TFormVideo::TestoTempo(0), "00:00:00");
    EXPECT_EQ(TFormVideo::TestoTempo(42), "00:00:42");
    EXPECT_EQ(TFormVideo::TestoTempo(3723), "01:02:03");  // 1 h 2 min 3 s
    EXPECT_EQ(TFormVideo::TestoTempo(36000 + 59), "10:00:59");
}

TEST_F(FormVideoPlayerTest, OpensPausedAtTheFirstFrameWithDurationAndFrameCountThenPlays) {
    EXPECT_EQ(f.LAB_durata->text(), "-");
    EXPECT_EQ(f.LAB_cerca->text(), "-");
    Apri();
    // The duration comes in units of 100 ns, 10000000 to the second; the integer division drops
    // any part of a second left over.
    EXPECT_EQ(f.LAB_durata->text(), TFormVideo::TestoTempo(info.durata100ns / 10000000));
    EXPECT_EQ(f.LAB_durata->text(), "00:00:03");
    EXPECT_EQ(f.AdvTrackBar1->maximum(), info.fotogrammi);
    // 3 seconds at 25 frames a second, 40 ms each, make 75; the encoded file may differ by one
    // frame.
    EXPECT_NEAR(f.AdvTrackBar1->maximum(), 75, 1);
    EXPECT_EQ(f.LAB_cerca->text(), "00:00:00");
    EXPECT_EQ(f.tagCerca, 0);
    ASSERT_TRUE(waitFor([&] { return !f.VideoGrabber->Immagine().isNull(); }, 10000));  // first frame shown
    EXPECT_EQ(f.Player()->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(f.Player()->position(), 0);
    EXPECT_EQ(f.AdvTrackBar1->value(), 0);

    f.btnPlayerStartPlaying->click();
    EXPECT_TRUE(waitFor([&] { return f.Player()->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_TRUE(waitFor([&] { return f.AdvTrackBar1->value() > 0; }, 10000));
    f.btnPlayerPause->click();
    EXPECT_TRUE(waitFor([&] { return f.Player()->playbackState() == QMediaPlayer::PausedState; }));

    // Closing brings back the state from before Apri, with the bar's range at zero as well, and
    // must not have shown any message.
    Chiudi();
    EXPECT_EQ(f.LAB_durata->text(), "-");
    EXPECT_EQ(f.LAB_cerca->text(), "-");
    EXPECT_EQ(f.AdvTrackBar1->maximum(), 0);
    EXPECT_EQ(f.tagCerca, 0);
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(FormVideoPlayerTest, MouseOverTheBarTellsTheTimeAndARightClickSeeksThere) {
    Apri();
    const int w = f.AdvTrackBar1->width();
    ASSERT_GT(w, 0);
    // two thirds of the bar: frame 50 of 75, second 2
    f.AdvTrackBar1MouseMove(w * 2 / 3 + 1);
    // The extra pixel makes up for the fraction lost in w * 2 / 3, which could otherwise fall in
    // frame 49. Frame 50 at 25 frames a second is second 2.
    EXPECT_EQ(f.LAB_cerca->text(), "00:00:02");
    EXPECT_EQ(f.tagCerca, 2);
    // The click passes no position: it seeks to the time found by the last mouse move, so the move
    // has to come first.
    f.AdvTrackBar1MouseDown(Qt::RightButton);
    // The tag is 1 while a button is held on the bar and goes back to 0 on release.
    EXPECT_EQ(f.AdvTrackBar1->tag, 1);
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() >= 1900 && f.Player()->position() <= 2100; }, 10000));
    f.AdvTrackBar1MouseUp();
    EXPECT_EQ(f.AdvTrackBar1->tag, 0);
    EXPECT_TRUE(waitFor([&] { return f.AdvTrackBar1->value() == 50; }, 10000));
}

TEST_F(FormVideoPlayerTest, PlusOneStepsOneFrameWhenPaused) {
    Apri();
    // A value set on the bar seeks only between mouse down and mouse up, so setValue stands
    // between the two calls as a drag would.
    f.AdvTrackBar1MouseDown(Qt::LeftButton);
    f.AdvTrackBar1->setValue(10);
    f.AdvTrackBar1MouseUp();
    // Frame 10 is at 10 * 40 = 400 ms. The step must wait for this position, as it moves on from
    // wherever the player is: one frame more gives 440 ms and bar value 11.
    ASSERT_TRUE(waitFor([&] { return f.Player()->position() == 400; }, 10000));
    f.btnPlayerFrameStep->click();
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() == 440; }, 10000));
    EXPECT_TRUE(waitFor([&] { return f.AdvTrackBar1->value() == 11; }, 10000));
}

TEST_F(FormVideoPlayerTest, KeysOnTheBarSeek) {
    Apri();
    f.AdvTrackBar1->setFocus();
    // Keys seek without the mouse calls. One step to the right is one frame, 40 ms.
    QTest::keyClick(f.AdvTrackBar1, Qt::Key_Right);
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() == 40; }, 10000));
    QTest::keyClick(f.AdvTrackBar1, Qt::Key_End);
    // The end is worked out from the bar's own maximum, since the frame count may not be exactly
    // 75.
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() == f.AdvTrackBar1->maximum() * 40; }, 10000));
}

TEST_F(FormVideoPlayerTest, DraggingTheSliderSeeksFrameByFrame) {
    Apri();
    f.AdvTrackBar1MouseDown(Qt::LeftButton);
    f.AdvTrackBar1->setValue(25);
    // Frame 25 * 40 ms = 1000 ms, reached while the button is still held.
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() == 1000; }, 10000));
    EXPECT_EQ(f.LAB_posizione->text(), "00:00:01");
    f.AdvTrackBar1MouseUp();
    // released: a position change not made by the player seeks nothing
    f.AdvTrackBar1->setValue(60);
    EXPECT_TRUE(waitFor([&] { return f.Player()->position() == 1000; }, 500));
}

TEST_F(FormVideoPlayerTest, WithoutAVideoTheBarTellsNothingAndAMissingFileShowsTheError) {
    Chiudi();
    f.AdvTrackBar1MouseMove(f.AdvTrackBar1->width() / 2);  // frame rate 0: no division
    EXPECT_EQ(f.LAB_cerca->text(), "-");
    dataB.fileVideo = manager::FileVideo(9, 9, 9);
    WinMessage m;
    m.msg = WM_AGGIORNA;
    f.WndProc(m);
    // The error is counted right after the call, so a missing file must be reported before WndProc
    // returns, and only once.
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Errore nel caricamento dati!!");
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(f.LAB_durata->text(), "-");
}

TEST_F(FormVideoPlayerTest, OriginalSizeShowsTheVideoBelowThePanelAndIsRemembered) {
    Apri();
    // The video area starts 97 pixels down and by default fills the rest of the form, 774x441.
    // With the box checked it keeps that corner but takes the video's own 320x240.
    EXPECT_EQ(f.VideoGrabber->geometry(), QRect(0, 97, 774, 538 - 97));
    f.CHB_dimensione->click();
    EXPECT_EQ(f.VideoGrabber->geometry(), QRect(0, 97, 320, 240));
    EXPECT_TRUE(RegKey::Program().ReadBool("videoDimensioniOriginali", false));
    // A second form, built after the click, can know the choice only from the stored value.
    TFormVideo altro;
    EXPECT_TRUE(altro.CHB_dimensione->isChecked());
}

// The program's own start-up with QT_MEDIA_BACKEND set to any value: this test program, run
// again for the player test in a child process, opens and plays the video.
TEST(FormVideoBackend, PlayerWorksWhateverTheMediaBackEndVariableSays) {
    for (const char *backend : {"gstreamer", "nessuno", ""}) {
        QProcess p;
        // The child starts from this process's environment, so only the back end variable differs.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_MEDIA_BACKEND"), QString::fromLatin1(backend));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The filter names a single other test, which keeps the child from running this one again
        // without end. It must follow any renaming of that test.
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FormVideoPlayerTest.OpensPausedAtTheFirstFrameWithDurationAndFrameCountThenPlays")});
        ASSERT_TRUE(p.waitForStarted(10000));
        const bool finito = p.waitForFinished(120000);
        const QByteArray uscita = p.readAll();
        EXPECT_TRUE(finito) << backend;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << backend << "\n" << uscita.right(3000).toStdString();
        EXPECT_EQ(p.exitCode(), 0) << backend << "\n" << uscita.right(3000).toStdString();
        // A filter that matches nothing also exits with 0, so the count of passed tests is checked
        // too.
        EXPECT_TRUE(uscita.contains("[  PASSED  ] 1 test")) << backend;
    }
}

}  // namespace
}  // namespace corvane::test
