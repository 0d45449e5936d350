/*
 * Plays a video file in a frameless window with a control panel above the picture and a track bar
 * that counts frames. A WM_AGGIORNA message opens the file named in DataB or, with lParam 1,
 * closes the player. Apri reads the file's data and starts loading; the panel is filled when the
 * player reports the media as loaded. From then on player positions in milliseconds become frames
 * on the bar, and moves of the bar become positions, with aggiornaBarra_ keeping the first from
 * causing the second. An empty file_ or an fps_ of 0 stands for no open video.
 */
#include "manager/core/FormVideo.h"

#include "manager/core/Avvio.h"
#include "manager/core/db/DataB.h"
#include "manager/core/Frame.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "timing/race/video/LetturaVideo.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace corvane::manager {

TFormVideo *FormVideo = nullptr;

namespace {

// Height in pixels of the strip for the controls; Disponi puts the picture directly below it.
constexpr int kAltezzaPannello = 97;
const QString kDimensione = QStringLiteral("videoDimensioniOriginali");

}  // namespace

// ---------------------------------------------------------------- track bar

TAdvTrackBar::TAdvTrackBar(QWidget *parent) : QSlider(Qt::Horizontal, parent) {
    // Without tracking, Qt reports mouse moves only while a button is held, and the time under the
    // pointer couldn't follow a plain hover.
    setMouseTracking(true);
    setMinimum(0);
    setMaximum(0);
}

void TAdvTrackBar::mouseMoveEvent(QMouseEvent *e) {
    if (onMouseMove) onMouseMove(static_cast<int>(e->position().x()));
    QSlider::mouseMoveEvent(e);
}

void TAdvTrackBar::mousePressEvent(QMouseEvent *e) {
    // Called before the base class, so that tag is already 1 when the slider's own handling of the
    // press changes the value; AdvTrackBar1Change needs that to seek.
    if (onMouseDown) onMouseDown(e->button());
    QSlider::mousePressEvent(e);
}

void TAdvTrackBar::mouseReleaseEvent(QMouseEvent *e) {
    // The reverse of the press: the slider finishes first, so a last change of value still counts
    // as made by the mouse, and then onMouseUp ends the drag.
    QSlider::mouseReleaseEvent(e);
    if (onMouseUp) onMouseUp();
}

// ---------------------------------------------------------------- window

QString TFormVideo::TestoTempo(qint64 secondi) {
    if (secondi < 0) secondi = 0;
    // 3725 seconds give 01:02:05. Two digits are the least width, so 100 hours or more simply take
    // more room.
    return QStringLiteral("%1:%2:%3")
        .arg(secondi / 3600, 2, 10, QLatin1Char('0'))
        .arg(secondi / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secondi % 60, 2, 10, QLatin1Char('0'));
}

TFormVideo::TFormVideo(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormVideo"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    testi_.AddFile(QStringLiteral(":/lang/FormVideo.lang"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    VideoGrabber = new SchermoVideo(this);
    VideoGrabber->setObjectName(QStringLiteral("VideoGrabber"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    {
        // the panel in the ordinary colours, whatever the black window around it
        QPalette normale = QApplication::palette();
        // Looks like it changes nothing, but setting a colour marks the role as chosen for this
        // widget. Unmarked roles would be inherited from the window, and the panel would turn
        // black.
        for (const auto ruolo : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                 QPalette::Base, QPalette::Text})
            normale.setColor(ruolo, normale.color(ruolo));
        Panel1->setPalette(normale);
    }

    const auto pulsante = [this](const char *nome, QStyle::StandardPixmap icona) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QLatin1String(nome));
        // SP_CustomBase serves here as the mark for no icon; the frame step button uses it and
        // shows a text instead.
        if (icona != QStyle::SP_CustomBase) b->setIcon(style()->standardIcon(icona));
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoRaise(true);
        testi_.Bind(b, "toolTip", QLatin1String(nome));
        return b;
    };
    btnPlayerPause = pulsante("btnPlayerPause", QStyle::SP_MediaPause);
    btnPlayerStop = pulsante("btnPlayerStop", QStyle::SP_MediaStop);
    btnPlayerStartPlaying = pulsante("btnPlayerStartPlaying", QStyle::SP_MediaPlay);
    btnPlayerFrameStep = pulsante("btnPlayerFrameStep", QStyle::SP_CustomBase);
    btnPlayerFrameStep->setText(QStringLiteral("+1"));
    // The number of frames to advance, read back in btnPlayerFrameStepClick.
    btnPlayerFrameStep->setProperty("tag", 1);
    const auto etichetta = [this](const char *nome) {
        auto *l = new QLabel(Panel1);
        l->setObjectName(QLatin1String(nome));
        return l;
    };
    Label1 = etichetta("Label1");
    LAB_durata = etichetta("LAB_durata");
    Label3 = etichetta("Label3");
    LAB_cerca = etichetta("LAB_cerca");
    LAB_posizione = etichetta("LAB_posizione");
    testi_.Bind(Label1, "text", QStringLiteral("Label1"));
    testi_.Bind(Label3, "text", QStringLiteral("Label3"));
    CHB_dimensione = new QCheckBox(Panel1);
    CHB_dimensione->setObjectName(QStringLiteral("CHB_dimensione"));
    testi_.Bind(CHB_dimensione, "text", QStringLiteral("CHB_dimensione"));
    AdvTrackBar1 = new TAdvTrackBar(Panel1);
    AdvTrackBar1->setObjectName(QStringLiteral("AdvTrackBar1"));
    LAB_durata->setText(QStringLiteral("-"));
    LAB_cerca->setText(QStringLiteral("-"));

    // Four buttons, 36 pixels apart from 8, leave x at 152; the labels and the check box are
    // placed from there.
    int x = 8;
    for (QToolButton *b : {btnPlayerPause, btnPlayerStop, btnPlayerStartPlaying, btnPlayerFrameStep}) {
        b->setGeometry(x, 8, 32, 32);
        x += 36;
    }
    Label1->setGeometry(x + 12, 8, 70, 16);
    LAB_durata->setGeometry(x + 84, 8, 80, 16);
    Label3->setGeometry(x + 12, 26, 70, 16);
    LAB_cerca->setGeometry(x + 84, 26, 80, 16);
    CHB_dimensione->setGeometry(x + 190, 16, 200, 20);

    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoOutput(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
        // An invalid frame or one that can't be turned into an image is skipped, so the last good
        // picture stays on the screen.
        if (!f.isValid()) return;
        const QImage img = f.toImage();
        if (!img.isNull()) VideoGrabber->Mostra(img);
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        // ChiudiPlayer empties file_ before it touches the player, so a status that comes from
        // closing neither fills the panel nor shows an error.
        if (s == QMediaPlayer::LoadedMedia && !file_.isEmpty()) VideoGrabberPlayerOpened();
        if (s == QMediaPlayer::InvalidMedia && !file_.isEmpty()) Errore();
    });
    connect(player_, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { VideoGrabberPlayerUpdateTrackbarPosition(ms); });
    connect(btnPlayerPause, &QToolButton::clicked, this, [this] { btnPlayerPauseClick(); });
    connect(btnPlayerStop, &QToolButton::clicked, this, [this] { btnPlayerStopClick(); });
    connect(btnPlayerStartPlaying, &QToolButton::clicked, this, [this] { btnPlayerStartPlayingClick(); });
    connect(btnPlayerFrameStep, &QToolButton::clicked, this, [this] { btnPlayerFrameStepClick(); });
    // clicked comes from the user only, so restoring the stored state with setChecked below
    // doesn't write it back to the registry.
    connect(CHB_dimensione, &QCheckBox::clicked, this, [this] {
        RegKey::Program().WriteBool(kDimensione, CHB_dimensione->isChecked());
        CHB_dimensioneClick();
    });
    connect(AdvTrackBar1, &QSlider::valueChanged, this, [this](int p) { AdvTrackBar1Change(p); });
    // arrows, page keys, Home and End on the bar seek as dragging does
    connect(AdvTrackBar1, &QSlider::actionTriggered, this, [this](int azione) {
        // Dragging is left out because AdvTrackBar1Change already seeks while the mouse button is
        // down. For the other actions sliderPosition must be read, as value() still holds the old
        // frame when this signal comes.
        if (azione == QAbstractSlider::SliderNoAction || azione == QAbstractSlider::SliderMove) return;
        if (!file_.isEmpty() && fps_ > 0) player_->setPosition(MsDiFotogramma(AdvTrackBar1->sliderPosition()));
    });
    AdvTrackBar1->onMouseMove = [this](int px) { AdvTrackBar1MouseMove(px); };
    AdvTrackBar1->onMouseDown = [this](Qt::MouseButton b) { AdvTrackBar1MouseDown(b); };
    AdvTrackBar1->onMouseUp = [this] { AdvTrackBar1MouseUp(); };

    CHB_dimensione->setChecked(RegKey::Program().ReadBool(kDimensione, false));
    resize(774, 538);
    // Set last, when all the parts of the window exist.
    FormVideo = this;
}

TFormVideo::~TFormVideo() {
    if (FormVideo == this) FormVideo = nullptr;
    player_->stop();
}

intptr_t TFormVideo::WndProc(const WinMessage &m) {
    if (m.msg != WM_AGGIORNA) return 0;
    // 1 closes the video and clears the panel; any other value opens the file that DataB names at
    // that moment.
    if (m.lParam == 1) {
        ChiudiPlayer();
        LAB_durata->setText(QStringLiteral("-"));
        LAB_cerca->setText(QStringLiteral("-"));
        AdvTrackBar1->setMaximum(0);
        tagCerca = 0;
    } else {
        Apri();
    }
    return 0;
}

void TFormVideo::ChiudiPlayer() {
    // Comes first because stop() and setSource() can emit signals at once, and the handlers that
    // test file_ must already find no video.
    file_.clear();
    player_->stop();
    player_->setSource(QUrl());
    VideoGrabber->Svuota();
    fps_ = 0;
    durata_ = 0;
}

void TFormVideo::Errore() {
    ShowMessage({testi_.Text(QStringLiteral("error")), QString(), MsgType::Error, MsgButtons::Ok, mrOk, this});
}

void TFormVideo::Apri() {
    const QString file = DataB ? DataB->fileVideo : QString();
    const video::InfoVideo info = file.isEmpty() ? video::InfoVideo{} : video::LeggiInfoVideo(file);
    // Tested before ChiudiPlayer, so a file that can't be read gives the message and leaves the
    // video already open as it was.
    if (!info.valido) {
        Errore();
        return;
    }
    ChiudiPlayer();
    // File, frame rate and size must be in place before setSource: VideoGrabberPlayerOpened uses
    // them as soon as the player reports the media as loaded.
    file_ = file;
    fps_ = info.fps;
    durata_ = info.durata100ns;
    dimensioni_ = QSize(info.larghezza, info.altezza);
    // The frame count is parked on the bar until the media is loaded; only then does it become the
    // maximum.
    AdvTrackBar1->setProperty("fotogrammi", info.fotogrammi);
    // opened paused: playing starts only with "play"
    player_->setSource(QUrl::fromLocalFile(file));
    player_->pause();
}

void TFormVideo::VideoGrabberPlayerOpened() {
    if (CHB_dimensione->isChecked()) VideoGrabber->resize(dimensioni_);
    // durata_ counts units of 100 ns, 10000000 to the second: 905000000 gives 90 seconds, shown as
    // 00:01:30.
    LAB_durata->setText(TestoTempo(durata_ / 10000000));
    const qint64 fotogrammi = AdvTrackBar1->property("fotogrammi").toLongLong();
    // Marks the changes below as made by the program, so that they don't seek. The count is cut to
    // INT_MAX because a slider works with int.
    aggiornaBarra_ = true;
    AdvTrackBar1->setMaximum(static_cast<int>(std::min<qint64>(fotogrammi, INT_MAX)));
    AdvTrackBar1->setValue(0);
    aggiornaBarra_ = false;
    LAB_cerca->setText(TestoTempo(0));
    tagCerca = 0;
    // Called directly as well, since setValue(0) emits nothing when the bar already stands at 0
    // and the label would keep its old text.
    MostraPosizione(0);
}

// Start of a frame, to the nearest millisecond: frame 50 at 25 frames a second is 2000, frame 100
// at 29.97 is 3337. Without a frame rate the result is 0, which avoids a division by zero.
qint64 TFormVideo::MsDiFotogramma(qint64 f) const { return fps_ > 0 ? std::llround(f * 1000.0 / fps_) : 0; }

void TFormVideo::VideoGrabberPlayerUpdateTrackbarPosition(qint64 ms) {
    if (fps_ <= 0) return;
    aggiornaBarra_ = true;
    // The frame reached at this position: 2000 ms at 25 frames a second is 50. The tiny addition
    // keeps a product that falls a hair below a whole number, through floating-point rounding,
    // from being floored to the frame before.
    AdvTrackBar1->setValue(static_cast<int>(std::floor(ms * fps_ / 1000.0 + 1e-6)));
    aggiornaBarra_ = false;
}

void TFormVideo::btnPlayerPauseClick() { player_->pause(); }
void TFormVideo::btnPlayerStopClick() { player_->stop(); }
void TFormVideo::btnPlayerStartPlayingClick() {
    if (!file_.isEmpty()) player_->play();
}

void TFormVideo::btnPlayerFrameStepClick() {
    if (fps_ <= 0 || file_.isEmpty()) return;
    const int passo = btnPlayerFrameStep->property("tag").toInt();
    const qint64 f = static_cast<qint64>(std::floor(player_->position() * fps_ / 1000.0 + 1e-6)) + passo;
    player_->setPosition(MsDiFotogramma(f));
}

void TFormVideo::AdvTrackBar1MouseMove(int x) {
    const int w = AdvTrackBar1->width();
    if (w <= 0 || fps_ <= 0) return;  // no video open: nothing to tell
    // Maps the pointer to a frame by proportion: x 300 on a bar 750 wide with maximum 1500 is
    // frame 600, or 24 seconds at 25 frames a second. Widening x first keeps the product from
    // overflowing an int.
    const qint64 f = static_cast<qint64>(x) * AdvTrackBar1->maximum() / w;
    const qint64 s = static_cast<qint64>(std::floor(f / fps_));
    LAB_cerca->setText(TestoTempo(s));
    // Kept in whole seconds for a right click, which jumps to the time shown.
    tagCerca = static_cast<int>(s);
}

void TFormVideo::AdvTrackBar1MouseDown(Qt::MouseButton b) {
    AdvTrackBar1->tag = 1;
    // The right button goes to the time last shown under the pointer, so 24 becomes 24000 ms. Any
    // button sets tag, which allows AdvTrackBar1Change to seek until the release.
    if (b == Qt::RightButton && !file_.isEmpty()) player_->setPosition(static_cast<qint64>(tagCerca) * 1000);
}

void TFormVideo::AdvTrackBar1MouseUp() { AdvTrackBar1->tag = 0; }

void TFormVideo::AdvTrackBar1Change(int posizione) {
    MostraPosizione(posizione);
    // Seeks only for a change made with the mouse down. Without the aggiornaBarra_ test, each
    // position reported by the player during a press would be sent back to it as a seek.
    if (AdvTrackBar1->tag == 1 && !aggiornaBarra_ && !file_.isEmpty() && fps_ > 0)
        player_->setPosition(MsDiFotogramma(posizione));
}

void TFormVideo::MostraPosizione(int p) {
    if (fps_ <= 0) return;
    // Whole seconds, rounded down: frame 624 at 25 frames a second is 24.96 and shows as 00:00:24.
    LAB_posizione->setText(TestoTempo(static_cast<qint64>(std::floor(p / fps_))));
}

void TFormVideo::FormShow() {
    LAB_durata->setText(QStringLiteral("-"));
    LAB_cerca->setText(QStringLiteral("-"));
    CHB_dimensioneClick();
}

// Applies the state of the check box without storing it, so FormShow can call it too; storing
// belongs to the clicked handler.
void TFormVideo::CHB_dimensioneClick() {
    const bool propria = CHB_dimensione->isChecked();
    // own size: no aspect correction, sized by the video; else scaled into the client area
    VideoGrabber->ImpostaAdatta(!propria, true);
    Disponi();
}

// The single place where the parts are positioned, called on a resize and on a change of the check
// box. The limits at 0 keep a very small window from giving negative sizes.
void TFormVideo::Disponi() {
    Panel1->setGeometry(0, 0, width(), kAltezzaPannello);
    AdvTrackBar1->setGeometry(8, 48, std::max(0, width() - 16), 24);
    LAB_posizione->setGeometry(8, 74, std::max(0, width() - 16), 16);
    // At its own size the picture may reach beyond the window. Until a first video has been opened
    // dimensioni_ is invalid and the free area below the panel is used instead.
    if (CHB_dimensione->isChecked())
        VideoGrabber->setGeometry(QRect(QPoint(0, kAltezzaPannello),
                                        dimensioni_.isValid() ? dimensioni_ : QSize(width(), height() - kAltezzaPannello)));
    else
        VideoGrabber->setGeometry(0, kAltezzaPannello, width(), std::max(0, height() - kAltezzaPannello));
}

void TFormVideo::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window; the duration and search labels must then keep their text.
    if (!e->spontaneous()) FormShow();
}

void TFormVideo::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    Disponi();
}

void RegistraFormVideo(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TFormVideo"), [] {
        // The form is made when the module is created, not at registration. The page and the
        // recipient get plain pointers, taken before the move because f is empty afterwards;
        // ownership goes to the module, so the form must outlive their use of it.
        auto f = std::make_unique<TFormVideo>();
        TPagina p;
        p.form = f.get();
        RegistraPagina(PAG_video, p);
        RegistraDestinatario(Destinatario::Video, f.get());
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager
