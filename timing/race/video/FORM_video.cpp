/*
 * Shows the finish-line camera in a window and links the race program's run commands to the
 * grabber. Pictures travel from the grabber's OnFrame to Schermo, while size, device and disk-full
 * events come back through callbacks set in the constructor. A run goes through PreparaVideo,
 * AvviaVideo and FermaVideo in that order, because AvviaVideo can only resume a recording that
 * PreparaVideo left held. Free space is tested in both of the first two steps against the same
 * limit.
 */
#include "timing/race/video/FORM_video.h"

#include "platform/Dialogs.h"
#include "platform/PosizioneFinestra.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "timing/race/RaceTypes.h"
#include "manager/core/db/VideoFile.h"

#include <QFile>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace corvane::timing {

TFORM_video *FORM_video = nullptr;

namespace {

// Held in a function-local static, so it is built on first use and shared by the static methods
// whether or not a window exists.
std::function<qint64()> &LettoreSpazio() {
    static std::function<qint64()> l;
    return l;
}

std::function<void()> &AlDispositivo() {
    static std::function<void()> f;
    return f;
}

// Built anew at each call, so the position is read and written under the profile current at that
// moment.
RegKey ChiavePosizione() { return RegKey::Sub(CurrentProfile().key + QStringLiteral("/FORM_video")); }

}  // namespace

qint64 TFORM_video::SpazioLibero() {
    if (LettoreSpazio()) return LettoreSpazio()();
    const QStorageInfo disco(CartellaVideo());
    // An unreadable disk counts as 0 free, which keeps AvviaVideo from recording.
    if (!disco.isValid()) return 0;
    // Whole units, rounded down: 10,362,880,000 free bytes give exactly 10000, which is still not
    // more than kSpazioMinimo, so no recording starts.
    return disco.bytesAvailable() / 1024 / 1012;
}

void TFORM_video::ImpostaLettoreSpazio(std::function<qint64()> lettore) { LettoreSpazio() = std::move(lettore); }

void TFORM_video::ImpostaAlDispositivo(std::function<void()> aggiorna) { AlDispositivo() = std::move(aggiorna); }

TFORM_video::TFORM_video(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FORM_video"));
    testi_.AddFile(QStringLiteral(":/lang/FORM_video.lang"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFORM_video"));
    VideoGrabber = new video::TVideoGrabber(this);
    Schermo = new SchermoVideo(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Schermo);
    resize(640, 480);
    VideoGrabber->OnFrame = [this](const QImage &img) {
        // A hidden window skips the drawing only; recording goes on inside the grabber.
        if (isVisible()) Schermo->Mostra(img);
    };
    VideoGrabber->OnVideoSizeChanged = [this] {
        if (isVisible()) AdattaDimensione();
    };
    VideoGrabber->OnDiskFull = [this] { VideoGrabberDiskFull(); };
    VideoGrabber->OnVideoDeviceSelected = [this] { VideoGrabberVideoDeviceSelected(); };
    FORM_video = this;
}

TFORM_video::~TFORM_video() {
    if (FORM_video == this) FORM_video = nullptr;
    // The grabber is a child object, deleted by the base destructor after this class's own members
    // are gone. Its callbacks are cut and its threads ended here, while the window is still whole.
    VideoGrabber->OnVideoDeviceSelected = nullptr;
    VideoGrabber->OnDiskFull = nullptr;
    VideoGrabber->Stop();
}

void TFORM_video::ImpostaVideo() {
    const RegKey reg = RegKey::Program();
    video::TVideoGrabber &g = *VideoGrabber;
    // This setter and SetVideoDevice each fire OnVideoDeviceSelected, so the refresh given to
    // ImpostaAlDispositivo runs before the later values are set.
    g.SetVideoSource(reg.ReadInteger(QStringLiteral("video1"), 0));
    g.SetVideoDevice(reg.ReadInteger(QStringLiteral("video2"), 0));
    g.SetVideoSize(reg.ReadInteger(QStringLiteral("video3"), 0));
    g.SetVideoInput(reg.ReadInteger(QStringLiteral("video7"), 0));
    g.SetAnalogVideoStandard(reg.ReadInteger(QStringLiteral("video8"), 0));
    g.SetIPCameraURL(reg.ReadString(QStringLiteral("video4")));
    g.SetAuthentication(reg.ReadString(QStringLiteral("video5")), ReadSecret(reg, QStringLiteral("video6")));
    g.SetTempi(6000, 4000);
    video::Sovraimpressione &o = g.Overlay();
    o.attiva = true;
    o.trasparente = false;
    o.punti = 8;
    o.grassetto = true;
    o.colore = Qt::white;
    o.sfondo = Qt::black;
    o.coloreOmbra = Qt::white;
    o.ombra = false;
}

void TFORM_video::PreparaVideo(int batteria, int manche, int finale) {
    if (!Impo().video) return;
    // Also stops the source when a recording was under way, so StartRecording opens it again with
    // the current settings.
    VideoGrabber->StopRecording();
    VideoGrabber->StartRecording(FileVideo(batteria, manche, finale), true);
    // the start records only with more room than this: say so now
    if (SpazioLibero() <= kSpazioMinimo)
        ShowMessage({QStringLiteral("Spazio su disco insufficiente!\nIl video NON sarà registrato"), QString(),
                     MsgType::Warning, MsgButtons::Ok, mrOk, this});
}

void TFORM_video::AvviaVideo() {
    if (!Impo().video) return;
    // Same limit as the warning in PreparaVideo: at 10000 or less the recording stays held and no
    // file is created.
    if (SpazioLibero() > kSpazioMinimo) VideoGrabber->ResumeRecording();
}

void TFORM_video::FermaVideo() {
    if (!Impo().video) return;
    VideoGrabber->StopRecording();
    // StopRecording has stopped the source as well, so the preview has to start it again.
    VideoGrabber->StartPreview();
}

void TFORM_video::MostraVideo() {
    VideoGrabber->StartPreview();
    show();
    raise();
    activateWindow();
}

void TFORM_video::Chiudi() {
    VideoGrabber->Stop();
    close();
}

void TFORM_video::FormShow() {
    if (VideoGrabber->State() == video::TVideoGrabber::Fermo) VideoGrabber->StartPreview();
    AdattaDimensione();
}

void TFORM_video::AdattaDimensione() {
    const int w = VideoGrabber->VideoWidth(), h = VideoGrabber->VideoHeight();
    if (w <= 0 || h <= 0) return;
    // Large pictures do not enlarge the window beyond 720 x 576: a 1280 x 720 camera gives a 720 x
    // 576 window, a 640 x 480 one keeps its size.
    resize(std::min(w, 720), std::min(h, 576));
}

void TFORM_video::VideoGrabberDiskFull() {
    const QString file = VideoGrabber->RecordingFile();
    // Waits for the encoder thread to close the file, so the removal below does not hit a file
    // still being written.
    VideoGrabber->StopRecording();
    if (!file.isEmpty() && QFile::exists(file)) QFile::remove(file);
}

void TFORM_video::VideoGrabberVideoDeviceSelected() {
    if (AlDispositivo()) AlDispositivo()();
}

void TFORM_video::showEvent(QShowEvent *e) {
    // The stored position is applied at the first show only; later shows keep the place the window
    // already has.
    if (!posizioneLetta_) {
        posizioneLetta_ = true;
        LeggiPosizione(this, ChiavePosizione());
    }
    QWidget::showEvent(e);
    FormShow();
}

void TFORM_video::hideEvent(QHideEvent *e) {
    ScriviPosizione(this, ChiavePosizione());
    QWidget::hideEvent(e);
}

}  // namespace corvane::timing
