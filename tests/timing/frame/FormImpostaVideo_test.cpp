// The settings dialog's "Video" page working on the video window's grabber.
#include "platform/SecretStore.h"
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/race/video/FORM_video.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::timing;
using video::TVideoGrabber;

namespace {

// Tests a page that edits a grabber living in another window: a change in a control reaches the
// TVideoGrabber at once, so Cancel has to bring the stored values back and OK has to write the
// grabber's state to the key. The fixture owns one TFORM_video per test and registers a callback
// through which an open dialog follows the device. The callback goes through the global
// FORM_imposta, which may be null when no dialog exists, and TearDown removes it before the video
// window is destroyed.
class FormImpostaVideoTest : public FormImpostaTest {
protected:
    void SetUp() override {
        FormImpostaTest::SetUp();
        video = std::make_unique<TFORM_video>();
        TFORM_video::ImpostaAlDispositivo([] {
            if (FORM_imposta) FORM_imposta->AggiornaVideo();
        });
    }
    void TearDown() override {
        TFORM_video::ImpostaAlDispositivo(nullptr);
        video.reset();
        FormImpostaTest::TearDown();
    }
    TVideoGrabber &G() { return *video->VideoGrabber; }
    std::unique_ptr<TFORM_video> video;
};

TEST_F(FormImpostaVideoTest, IpCameraEnablesAddressUserPasswordAndDisablesTheDeviceLists) {
    auto f = Mostra();
    ASSERT_EQ(f->CBX_Vsource->count(), 5);
    // The row number is the grabber's source number: row 4 is kSorgenteIP and row 0 is
    // kSorgenteDispositivo.
    f->CBX_Vsource->setCurrentIndex(4);
    EXPECT_EQ(G().VideoSource(), TVideoGrabber::kSorgenteIP);
    for (QWidget *w : std::initializer_list<QWidget *>{f->EDI_Vaddress, f->EDI_Vuser, f->EDI_Vpassw, f->Label4,
                                                       f->Label5, f->Label6})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{f->CBX_Vdevice, f->CBX_Vsize, f->CBX_Vinputs, f->CBX_AVstandard,
                                                       f->Label3, f->Label8, f->Label7})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    f->CBX_Vsource->setCurrentIndex(0);
    EXPECT_EQ(G().VideoSource(), TVideoGrabber::kSorgenteDispositivo);
    for (QWidget *w : std::initializer_list<QWidget *>{f->EDI_Vaddress, f->EDI_Vuser, f->EDI_Vpassw})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(f->CBX_Vdevice->isEnabled());
    EXPECT_TRUE(f->CBX_Vsize->isEnabled());
    // no inputs or analogue standards here
    EXPECT_FALSE(f->CBX_Vinputs->isEnabled());
    EXPECT_FALSE(f->CBX_AVstandard->isEnabled());
    f->reject();
}

TEST_F(FormImpostaVideoTest, CancelBringsTheGrabberBackToTheStoredValues) {
    const RegKey reg = RegKey::Program();
    reg.WriteInteger("video1", 0);
    reg.WriteString("video4", "http://127.0.0.1:8081/a");
    // Loads the stored values into the grabber, so that it starts from source 0 and the first
    // address, the state Cancel has to restore.
    video->ImpostaVideo();
    auto f = Mostra();
    EXPECT_EQ(f->EDI_Vaddress->text(), "http://127.0.0.1:8081/a");
    f->CBX_Vsource->setCurrentIndex(4);
    f->EDI_Vaddress->setText("http://127.0.0.1:8082/b");
    f->EDI_Vuser->setText("mario");
    // The dialog is still open, yet the grabber already has the new values.
    EXPECT_EQ(G().VideoSource(), 4);
    EXPECT_EQ(G().IPCameraURL(), "http://127.0.0.1:8082/b");
    EXPECT_EQ(G().IPCameraUser(), "mario");
    f->BBT_annulla->click();
    EXPECT_EQ(G().VideoSource(), 0);
    EXPECT_EQ(G().IPCameraURL(), "http://127.0.0.1:8081/a");
    // No user was stored, so Cancel has to empty the field in the grabber and not leave "mario"
    // there.
    EXPECT_EQ(G().IPCameraUser(), "");
    EXPECT_EQ(Reg("video1"), "0");
}

TEST_F(FormImpostaVideoTest, OkStoresTheGrabbersChoiceAndThePasswordOnlyProtected) {
    const RegKey reg = RegKey::Program();
    reg.WriteString("video6", "vecchiaInChiaro");  // stored in clear by an earlier version
    auto f = Mostra();
    // A value without protection still has to be readable, so that the user does not lose the
    // password; the next OK replaces it with a protected one.
    EXPECT_EQ(f->EDI_Vpassw->text(), "vecchiaInChiaro");
    EXPECT_EQ(f->EDI_Vpassw->echoMode(), QLineEdit::Password);
    f->CBX_Vsource->setCurrentIndex(4);
    f->EDI_Vaddress->setText("rtsp://127.0.0.1/cam");
    f->EDI_Vuser->setText("giudice");
    f->EDI_Vpassw->setText("Segreto-42");
    f->BBT_ok->click();
    EXPECT_EQ(Reg("video1"), "4");
    EXPECT_EQ(Reg("video4"), "rtsp://127.0.0.1/cam");
    EXPECT_EQ(Reg("video5"), "giudice");
    EXPECT_TRUE(SecretStore::IsProtected(Reg("video6")));
    EXPECT_EQ(ReadSecret(reg, "video6"), "Segreto-42");
    // The file is read raw, because reading through RegKey would not show a clear copy left
    // elsewhere in it.
    QFile file(RegistryFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray testo = file.readAll();
    EXPECT_FALSE(testo.contains("Segreto-42"));
    EXPECT_FALSE(testo.contains("vecchiaInChiaro"));
    // closing applied the stored values to the grabber
    EXPECT_EQ(G().IPCameraPassword(), "Segreto-42");
}

TEST_F(FormImpostaVideoTest, OkStoresTheGrabbersCurrentSourceEvenWhenTheListShowsAnother) {
    auto f = Mostra();
    EXPECT_EQ(f->CBX_Vsource->currentIndex(), 0);
    // The list stays on row 0 while the grabber is at 4, so the stored "4" can only come from the
    // grabber.
    G().SetVideoSource(4);  // the grabber changed behind the list
    EXPECT_EQ(f->CBX_Vsource->currentIndex(), 0);
    f->BBT_ok->click();
    EXPECT_EQ(Reg("video1"), "4");
}

TEST_F(FormImpostaVideoTest, ShowVideoShowsThePreviewAndLocksTheSourceUntilReleased) {
    auto f = Mostra();
    // The button is a toggle: the first click shows the window and starts the preview, the second
    // hides it and stops. GroupBox1 is disabled for as long as the preview runs.
    f->SPB_video->click();
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(G().State(), TVideoGrabber::Anteprima);
    EXPECT_FALSE(f->GroupBox1->isEnabled());
    f->SPB_video->click();
    EXPECT_FALSE(video->isVisible());
    EXPECT_EQ(G().State(), TVideoGrabber::Fermo);
    EXPECT_TRUE(f->GroupBox1->isEnabled());
    // hiding the dialog releases the button
    f->SPB_video->click();
    f->reject();
    EXPECT_FALSE(f->SPB_video->isChecked());
}

}  // namespace
