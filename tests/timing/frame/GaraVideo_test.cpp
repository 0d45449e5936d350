// The race window's run filmed: the heat choice prepares the video, the start records, the
// end of the race stops and goes back to the preview.
#include "platform/SecretStore.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "tests/timing/race/video/CameraIP.h"
#include "timing/race/video/FORM_video.h"
#include "timing/frame/FORM_videoAvvio.h"
#include "timing/race/video/LetturaVideo.h"
#include "manager/core/db/VideoFile.h"

#include <QFile>

namespace corvane::test {
namespace {

using timing::TFORM_video;
using video::TVideoGrabber;

// Takes one run from heat choice to closed race with recording on. The race window is connected to
// a video form whose grabber reads a test camera, then the window's own actions are called in race
// order. The grabber should hold the recording until the start, write frames while the race runs
// and return to preview at the stop, leaving a readable file. The space reader and the video flag
// outlive a test, so TearDown resets both.
class GaraVideoTest : public FormGaraTest {
protected:
    void TearDown() override {
        TFORM_video::ImpostaLettoreSpazio(nullptr);
        Impo().video = false;
        FormGaraTest::TearDown();
    }
};

TEST_F(GaraVideoTest, ChosenRunIsFilmedFromTheStartToTheEndOfTheRace) {
    CameraIP cam(320, 240, 8);
    ASSERT_TRUE(cam.Pronta());
    const RegKey reg = RegKey::Program();
    reg.WriteInteger("video1", TVideoGrabber::kSorgenteIP);
    reg.WriteString("video4", cam.Url());
    TFORM_video::ImpostaLettoreSpazio([] { return qint64(50000); });
    TFORM_video video;
    timing::CollegaVideo(form->Peers());
    form->Peers().ImpostaVideo();
    Impo().video = true;
    // A file left by an earlier run could satisfy the validity check at the end.
    QFile::remove(FileVideo(1, 1, 0));

    HeatStandard();
    form->Peers().SceltaBatteria = [] {
        Gara().batteria = 1;
        Gara().manche = 1;
        Gara().finale = 0;
    };
    form->ACT_batteriaExecute();
    ASSERT_TRUE(Gara().battCaricata);
    EXPECT_TRUE(video.VideoGrabber->Trattenuta());
    EXPECT_EQ(video.VideoGrabber->RecordingFile(), FileVideo(1, 1, 0));
    // Frames arriving before the start show that the camera is delivering while the recording is
    // still held.
    ASSERT_TRUE(waitFor([&] { return video.VideoGrabber->FotogrammiRicevuti() >= 2; }, 15000));

    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    EXPECT_FALSE(video.VideoGrabber->Trattenuta());
    ASSERT_TRUE(waitFor([&] { return video.VideoGrabber->FotogrammiScritti() >= 5; }, 15000));
    // Queued beforehand, because the question comes up inside the stop call.
    messages().answers << mrYes;  // "Chiudere la gara?"
    form->IMG_stopClick(true);
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_EQ(video.VideoGrabber->State(), TVideoGrabber::Anteprima);
    EXPECT_TRUE(video::LeggiInfoVideo(FileVideo(1, 1, 0)).valido);
}

}  // namespace
}  // namespace corvane::test
