// The video player in the whole management start-up: page 11, the video receiver, and
// "Vedi Video" opening the selected run's file.
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/FormVideo.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/timing/race/video/CameraIP.h"

#include <QLabel>

using namespace corvane;
using namespace corvane::manager;

namespace {
class ProgrammaAvvioVideo : public test::FrameFixture {};
}  // namespace

TEST_F(ProgrammaAvvioVideo, PlayerIsPageElevenAndOpensTheRunsVideo) {
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(FormVideo);
    const TPagina *p = PaginaRegistrata(PAG_video);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->form, FormVideo);
    EXPECT_EQ(Ricevitore(Destinatario::Video), FormVideo);

    DataB->fileVideo = FileVideo(2, 1, 0);
    ASSERT_TRUE(test::CreaVideoProva(DataB->fileVideo, 160, 120, 2));
    FormMain->ACT_videoExecute();
    EXPECT_EQ(FormMain->PaginaMostrata(), PAG_video);
    EXPECT_TRUE(test::waitFor([] { return FormVideo->LAB_durata->text() == "00:00:02"; }, 10000));
}
