/*
 * Drives the video window and its grabber through a run as the race window does: settings are
 * loaded, a recording is prepared but held, the start releases it, and the stop falls back to
 * preview. A fixture gives the tests an emptied settings key, message list and video folder, plus
 * a fake reading of free disk space. Frames come from a local test camera, so tests that need
 * pictures wait on the grabber's counters or state before checking files. The last test reruns
 * itself in a child process to fill a real, tiny disk.
 */
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "tests/support/testenv.h"
#include "tests/timing/race/video/CameraIP.h"
#include "timing/race/FormGara.h"
#include "timing/race/RaceTypes.h"
#include "timing/race/video/FORM_video.h"
#include "timing/frame/FORM_videoAvvio.h"
#include "timing/race/video/LetturaVideo.h"
#include "manager/core/db/VideoFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <sys/mount.h>
#include <unistd.h>

namespace corvane::test {
namespace {

using timing::TFORM_video;
using video::TVideoGrabber;

// Compared for exact equality with the messages shown. If the wording drifts from the window's,
// the checks expecting no warning would pass without proving anything.
const QString kAvviso = QStringLiteral("Spazio su disco insufficiente!\nIl video NON sarà registrato");

class FormVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        for (const QString &n : RegKey::Program().ValueNames()) RegKey::Program().DeleteValue(n);
        Impo() = s_impo{};
        Impo().video = true;
        messages().clear();
        // The lambda reads spazio at each call, so a test can change the free space after SetUp.
        // It captures the fixture, which is why TearDown has to unhook it before the fixture goes
        // away.
        TFORM_video::ImpostaLettoreSpazio([this] { return spazio; });
        for (const QFileInfo &f : QDir(CartellaVideo()).entryInfoList(QDir::Files)) QFile::remove(f.filePath());
    }
    void TearDown() override {
        TFORM_video::ImpostaLettoreSpazio(nullptr);
        Impo() = s_impo{};
    }
    // The stored settings of an IP camera at `url`.
    static void CameraInChiave(const QString &url, const QString &utente = {}, const QString &password = {}) {
        const RegKey reg = RegKey::Program();
        reg.WriteInteger("video1", TVideoGrabber::kSorgenteIP);
        reg.WriteString("video4", url);
        reg.WriteString("video5", utente);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(WriteSecret(reg, "video6", password));
    }
    int Avvisi() const {
        int n = 0;
        for (const auto &m : messages().shown) n += m.text == kAvviso;
        return n;
    }
    // Far above the 10000 limit, so a test that does not touch it gets no warning.
    qint64 spazio = 1000000;
};

// Share of pixels near `c` in a rectangle.
double Quota(const QImage &img, const QRect &r, QColor c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // The three channel differences are added up: against black, (20,20,20) gives 60 and
            // counts, (30,30,30) gives 90 and does not.
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 90;
        }
    // right() and bottom() of a QRect are inclusive, so the loops visit exactly width times height
    // pixels. The rectangle must not be empty and must lie inside the image.
    return double(n) / (r.width() * r.height());
}

TEST_F(FormVideoTest, RunFromIpCameraIsRecordedWithOverlayThenPreviewGoesOn) {
    CameraIP cam(1280, 720, 6);
    ASSERT_TRUE(cam.Pronta());
    cam.Credenziali("giudice", "p4ss");
    CameraInChiave(cam.Url(), "giudice", "p4ss");
    TFORM_video f;
    // Reads the settings stored just above, so the camera has to be in the key before this call.
    f.ImpostaVideo();
    EXPECT_EQ(f.VideoGrabber->TempoApertura(), 6000);
    EXPECT_EQ(f.VideoGrabber->TempoRiapertura(), 4000);
    f.PreparaVideo(3, 2, 1);
    EXPECT_EQ(Avvisi(), 0);
    // Frames must already be arriving while the recording is held, otherwise the missing file
    // below would prove nothing.
    ASSERT_TRUE(waitFor([&] { return f.VideoGrabber->FotogrammiRicevuti() >= 3; }, 15000));
    EXPECT_FALSE(QFile::exists(FileVideo(3, 2, 1)));  // held: nothing written yet
    f.AvviaVideo();
    ASSERT_TRUE(waitFor([&] { return f.VideoGrabber->FotogrammiScritti() >= 10; }, 15000));
    f.FermaVideo();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Anteprima);
    EXPECT_GT(cam.Rifiutate(), 0);  // asked for the credentials, and then let in

    // The name is spelled out here instead of taken from FileVideo, which pins the format: run 3,
    // 2, 1 gives CVvid_3_2_1.
    const QString file = CartellaVideo() + "CVvid_3_2_1";
    ASSERT_TRUE(QFile::exists(file));
    const video::InfoVideo info = video::LeggiInfoVideo(file);
    EXPECT_EQ(QSize(info.larghezza, info.altezza), QSize(1280, 720));
    const QList<QImage> immagini = video::LeggiFotogrammi(file, 2);
    ASSERT_FALSE(immagini.isEmpty());
    const QImage &img = immagini.first();
    // the overlay: white text on a black box at the top left; the pattern elsewhere
    const QRect box(2, 2, 60, 8);
    // The box has 480 pixels, so this asks for more than 144 dark ones and the next line for more
    // than 24 white ones. The limits are low because text and background share the box.
    EXPECT_GT(Quota(img, box, Qt::black), 0.3);
    EXPECT_GT(Quota(img, box, Qt::white), 0.05);
    EXPECT_GT(Quota(img, QRect(900, 2, 60, 8), SfondoProva()), 0.9);

    // the window shows the preview at most 720 x 576
    f.show();
    EXPECT_TRUE(waitFor([&] { return f.size() == QSize(720, 576); }));
    EXPECT_TRUE(waitFor([&] { return !f.Schermo->Immagine().isNull(); }));
}

TEST_F(FormVideoTest, FreeSpaceOfTenThousandUnitsOrLessWarnsAndTheStartDoesNotRecord) {
    struct Caso {
        qint64 spazio;
        bool avviso;
    };
    // Both sides of the limit: 10000 still warns, 10001 is the first value that records.
    for (const Caso c : {Caso{9999, true}, Caso{10000, true}, Caso{10001, false}}) {
        SCOPED_TRACE(c.spazio);
        messages().clear();
        spazio = c.spazio;
        TFORM_video f;
        f.PreparaVideo(1, 1, 0);
        EXPECT_EQ(Avvisi(), c.avviso ? 1 : 0);
        EXPECT_TRUE(f.VideoGrabber->Trattenuta());
        f.AvviaVideo();
        // After a warning the start leaves the recording held; without one it releases it.
        EXPECT_EQ(f.VideoGrabber->Trattenuta(), c.avviso);
        f.FermaVideo();
        EXPECT_FALSE(QFile::exists(FileVideo(1, 1, 0)));  // no source: no picture, no file
    }
}

TEST_F(FormVideoTest, FreeSpaceIsThatOfTheVideoFolderInUnitsOf1024By1012) {
    TFORM_video::ImpostaLettoreSpazio(nullptr);
    const QStorageInfo disco(CartellaVideo());
    // Two integer divisions, each rounding down: 1073741824 bytes give 1048576, then 1036 units.
    const qint64 atteso = disco.bytesAvailable() / 1024 / 1012;
    // The disk is read twice and others may write in between; 50 units allow for about 52 MB of
    // change.
    EXPECT_NEAR(double(TFORM_video::SpazioLibero()), double(atteso), 50.0);
}

TEST_F(FormVideoTest, WithVideoOffOnlyPreviewAndSettingsReachTheGrabber) {
    Impo().video = false;
    CameraInChiave("http://127.0.0.1:9/none");
    TFORM_video f;
    f.ImpostaVideo();
    EXPECT_EQ(f.VideoGrabber->VideoSource(), TVideoGrabber::kSorgenteIP);
    EXPECT_EQ(f.VideoGrabber->IPCameraURL(), "http://127.0.0.1:9/none");
    // No space at all would raise the warning if video were on, so the zero count below shows that
    // the setting is honoured first.
    spazio = 0;
    f.PreparaVideo(1, 2, 0);
    f.AvviaVideo();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Fermo);
    EXPECT_TRUE(f.VideoGrabber->RecordingFile().isEmpty());
    EXPECT_EQ(Avvisi(), 0);
    f.FermaVideo();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Fermo);  // no preview started either
    f.MostraVideo();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Anteprima);
    EXPECT_TRUE(f.isVisible());
    f.Chiudi();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Fermo);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FormVideoTest, RunChosenAndAbandonedLeavesEarlierVideoAlone) {
    CameraIP cam(320, 240, 4);
    ASSERT_TRUE(cam.Pronta());
    CameraInChiave(cam.Url());
    {
        QFile vecchio(FileVideo(1, 1, 0));
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("video di prima");
    }
    TFORM_video f;
    f.ImpostaVideo();
    f.PreparaVideo(1, 1, 0);
    ASSERT_TRUE(waitFor([&] { return f.VideoGrabber->FotogrammiRicevuti() >= 3; }, 15000));
    f.PreparaVideo(2, 1, 0);  // another run chosen before the start
    EXPECT_EQ(f.VideoGrabber->RecordingFile(), FileVideo(2, 1, 0));
    // Reading the old content back shows that preparing this run, even with frames coming in,
    // neither truncated nor replaced its file.
    QFile vecchio(FileVideo(1, 1, 0));
    ASSERT_TRUE(vecchio.open(QIODevice::ReadOnly));
    EXPECT_EQ(vecchio.readAll(), "video di prima");
    f.VideoGrabber->Stop();
    EXPECT_FALSE(QFile::exists(FileVideo(2, 1, 0)));
}

TEST_F(FormVideoTest, WindowIsVideoAndRemembersItsPosition) {
    const RegKey pos = RegKey::Sub("Time/FORM_video");
    pos.WriteInteger("Left", 123);
    pos.WriteInteger("Top", 45);
    {
        TFORM_video f;
        EXPECT_EQ(f.windowTitle(), "Video");
        EXPECT_EQ(f.size(), QSize(640, 480));
        f.show();
        EXPECT_EQ(f.pos(), QPoint(123, 45));
        f.move(200, 80);
        f.hide();
    }
    // Read after the window is destroyed, so saving on hide or on destruction both satisfy the
    // check.
    EXPECT_EQ(pos.ReadInteger("Left", 0), 200);
    EXPECT_EQ(pos.ReadInteger("Top", 0), 80);
}

TEST_F(FormVideoTest, RaceWindowHooksReachTheVideoWindow) {
    timing::RaceWindowPeers p;
    timing::CollegaVideo(p);
    // The hooks are connected before a window exists and must look it up when called: the same p
    // works once f is created.
    p.PreparaVideo(4, 1, 2);  // no window yet: nothing happens
    TFORM_video f;
    p.ImpostaVideo();
    EXPECT_EQ(f.VideoGrabber->TempoApertura(), 6000);
    p.PreparaVideo(4, 1, 2);
    EXPECT_EQ(f.VideoGrabber->RecordingFile(), FileVideo(4, 1, 2));
    EXPECT_TRUE(f.VideoGrabber->Trattenuta());
    p.AvviaVideo();
    EXPECT_FALSE(f.VideoGrabber->Trattenuta());
    p.FermaVideo();
    EXPECT_EQ(f.VideoGrabber->State(), TVideoGrabber::Anteprima);
    p.MostraVideo();
    EXPECT_TRUE(f.isVisible());
}

// A full disk: the video folder on a small tmpfs, in a mount namespace of the test's own
// (the test runs itself again under unshare).
TEST_F(FormVideoTest, FullDiskEndsTheRecordingAndRemovesThePartialFile) {
    if (qEnvironmentVariableIsEmpty("CORVANE_VIDEO_TMPFS")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_VIDEO_TMPFS", "1");
        p.setProcessEnvironment(env);
        // Mounting needs root. An ordinary user gets it with -r, which maps the user to root
        // inside a new user namespace.
        QStringList args = getuid() == 0 ? QStringList{"-m"} : QStringList{"-r", "-m"};
        // Private propagation keeps the mount from reaching the parent's namespace. The filter
        // repeats this test's name and must change with it, or the child runs no test.
        args << "--propagation" << "private" << QCoreApplication::applicationFilePath()
             << "--gtest_filter=FormVideoTest.FullDiskEndsTheRecordingAndRemovesThePartialFile";
        p.start("unshare", args);
        // Longer than the child's own waits, 15 and 20 seconds.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        ASSERT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
        return;
    }
    const QByteArray cartella = QFile::encodeName(CartellaVideo());
    // A skip here still fails the parent run, which requires one passed test.
    if (mount("tmpfs", cartella.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs mount here";
    CameraIP cam(640, 480, 6);
    ASSERT_TRUE(cam.Pronta());
    CameraInChiave(cam.Url());
    TFORM_video f;
    f.ImpostaVideo();
    // The fake reading still reports 1000000 units, so the tiny disk raises no warning and the
    // recording really starts.
    f.PreparaVideo(5, 1, 0);
    ASSERT_TRUE(waitFor([&] { return f.VideoGrabber->FotogrammiRicevuti() >= 2; }, 15000));
    f.AvviaVideo();
    // Nothing calls FermaVideo: the recording has to end by itself when writing fails.
    ASSERT_TRUE(waitFor([&] { return f.VideoGrabber->State() != TVideoGrabber::Registrazione; }, 20000));
    EXPECT_FALSE(QFile::exists(FileVideo(5, 1, 0)));
    // The mount belongs to the child's namespace, so it also disappears with the child if an
    // earlier ASSERT returns first.
    umount(cartella.constData());
}

}  // namespace
}  // namespace corvane::test
