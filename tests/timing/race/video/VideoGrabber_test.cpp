/*
 * Checks the encoder by reading its file back, and the grabber by pointing it at a local HTTP
 * camera that serves a short encoded clip. The grabber tests set source, URL and times before
 * starting, then poll its frame counters and the camera's request count, because pictures arrive
 * while the test waits. The 15-second waits are upper bounds, not expected durations.
 */
#include "tests/support/testenv.h"
#include "tests/timing/race/video/CameraIP.h"
#include "timing/race/video/LetturaVideo.h"
#include "timing/race/video/VideoGrabber.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace corvane::test {
namespace {

using video::TVideoGrabber;

// Two seconds at 25 frames a second give 50 frames, and dividing the 100 ns duration by 10000
// gives milliseconds, about 2000. The sampled pixel at y 60 lies well above the moving bar, which
// covers y 180 to 209, so it must show the background within the codec's colour loss.
TEST(CodificaVideo, FileReadBackHoldsItsFramesSizeAndRate) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/prova";
    ASSERT_TRUE(CreaVideoProva(file, 321, 240, 2));
    const video::InfoVideo info = video::LeggiInfoVideo(file);
    ASSERT_TRUE(info.valido);
    EXPECT_EQ(info.larghezza, 320);  // cut to an even size
    EXPECT_EQ(info.altezza, 240);
    EXPECT_DOUBLE_EQ(info.fps, 25.0);
    EXPECT_NEAR(info.fotogrammi, 50, 1);
    EXPECT_NEAR(info.durata100ns / 10000, 2000, 80);
    const QList<QImage> f = video::LeggiFotogrammi(file, 3);
    ASSERT_EQ(f.size(), 3);
    const QColor c = f[0].pixelColor(160, 60);
    EXPECT_NEAR(c.red(), SfondoProva().red(), 12);
    EXPECT_NEAR(c.blue(), SfondoProva().blue(), 12);
}

TEST(VideoGrabber, IpCameraRecordingHasOverlayAndHeldRecordingWritesNothing) {
    CameraIP cam(640, 360, 4);
    ASSERT_TRUE(cam.Pronta());
    QTemporaryDir dir;
    const QString file = dir.path() + "/CVvid_1_1_0";
    TVideoGrabber g;
    g.SetVideoSource(TVideoGrabber::kSorgenteIP);
    g.SetIPCameraURL(cam.Url());
    g.SetTempi(6000, 4000);
    g.Overlay().attiva = true;
    g.StartRecording(file, true);
    // Waiting for three frames first proves that pictures are flowing, so the absent file is due
    // to the hold and not to a camera still being opened.
    ASSERT_TRUE(waitFor([&] { return g.FotogrammiRicevuti() >= 3; }, 15000));
    EXPECT_TRUE(g.Trattenuta());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(g.VideoWidth(), 640);
    g.ResumeRecording();
    ASSERT_TRUE(waitFor([&] { return g.FotogrammiScritti() >= 10; }, 15000));
    g.StopRecording();
    EXPECT_EQ(g.State(), TVideoGrabber::Fermo);
    const QList<QImage> f = video::LeggiFotogrammi(file, 2);
    ASSERT_FALSE(f.isEmpty());
    EXPECT_EQ(f[0].size(), QSize(640, 360));
}

TEST(VideoGrabber, StreamThatEndsIsOpenedAgainAfterTheSilence) {
    CameraIP cam(160, 120, 1);
    ASSERT_TRUE(cam.Pronta());
    TVideoGrabber g;
    g.SetVideoSource(TVideoGrabber::kSorgenteIP);
    g.SetIPCameraURL(cam.Url());
    g.SetTempi(6000, 300);
    g.StartPreview();
    ASSERT_TRUE(waitFor([&] { return g.FotogrammiRicevuti() >= 1; }, 15000));
    EXPECT_TRUE(waitFor([&] { return cam.Richieste() >= 2; }, 15000));
    // Taken after the second request; the clip has 25 frames, so over 20 more need nearly a whole
    // further serving.
    const int primo = g.FotogrammiRicevuti();
    EXPECT_TRUE(waitFor([&] { return g.FotogrammiRicevuti() > primo + 20; }, 15000));  // pictures again
    g.Stop();
}

TEST(VideoGrabber, CameraThatNeverAnswersIsOpenedAgainAfterTheOpeningTime) {
    CameraIP cam(160, 120, 1);
    ASSERT_TRUE(cam.Pronta());
    // Must come before StartPreview, or the first request could be answered. A muted camera still
    // counts requests, which is how the second opening is seen.
    cam.Muta(true);
    TVideoGrabber g;
    g.SetVideoSource(TVideoGrabber::kSorgenteIP);
    g.SetIPCameraURL(cam.Url());
    g.SetTempi(300, 100);
    QElapsedTimer t;
    t.start();
    g.StartPreview();
    EXPECT_LT(t.elapsed(), 200);  // the window is never held up by the camera
    EXPECT_TRUE(waitFor([&] { return cam.Richieste() >= 2; }, 15000));
    EXPECT_EQ(g.FotogrammiRicevuti(), 0);
    t.restart();
    g.Stop();  // an open in progress is cut short
    EXPECT_LT(t.elapsed(), 1000);
}

}  // namespace
}  // namespace corvane::test
