#pragma once
// TFormVideo: the finish-line video player of the management program, page 11 of the form
// host. WM_AGGIORNA opens the selected run's video (DataB->fileVideo) paused at its first
// frame, or with lParam 1 closes it; the track bar has one step per frame.
#include "platform/Lang.h"
#include "platform/SchermoVideo.h"
#include "platform/WinMsg.h"

#include <QSlider>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMediaPlayer;
class QToolButton;
class QVideoSink;

namespace corvane::manager {

// The track bar: reports the mouse over it and its presses to the player window.
class TAdvTrackBar : public QSlider {
public:
    explicit TAdvTrackBar(QWidget *parent = nullptr);
    int tag = 0;  // 1 while the left button drags it
    std::function<void(int x)> onMouseMove;
    std::function<void(Qt::MouseButton)> onMouseDown;
    std::function<void()> onMouseUp;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TFormVideo : public QWidget, public MessageReceiver {
public:
    explicit TFormVideo(QWidget *parent = nullptr);
    ~TFormVideo() override;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // "hh:nn:ss" of whole seconds.
    static QString TestoTempo(qint64 secondi);

    // Handlers.
    void FormShow();
    void CHB_dimensioneClick();
    void VideoGrabberPlayerOpened();
    void VideoGrabberPlayerUpdateTrackbarPosition(qint64 ms);
    void btnPlayerPauseClick();
    void btnPlayerStopClick();
    void btnPlayerStartPlayingClick();
    void btnPlayerFrameStepClick();
    void AdvTrackBar1MouseMove(int x);
    void AdvTrackBar1MouseDown(Qt::MouseButton b);
    void AdvTrackBar1MouseUp();
    void AdvTrackBar1Change(int posizione);

    // State read by the window and tests.
    double FrameRate() const { return fps_; }
    qint64 Durata100ns() const { return durata_; }
    int tagCerca = 0;  // LAB_cerca's tag: the time under the mouse, whole seconds
    QMediaPlayer *Player() const { return player_; }

    SchermoVideo *VideoGrabber = nullptr;
    QWidget *Panel1 = nullptr;
    QToolButton *btnPlayerPause = nullptr, *btnPlayerStop = nullptr, *btnPlayerStartPlaying = nullptr,
                *btnPlayerFrameStep = nullptr;
    QLabel *Label1 = nullptr, *LAB_durata = nullptr, *Label3 = nullptr, *LAB_cerca = nullptr,
           *LAB_posizione = nullptr;
    QCheckBox *CHB_dimensione = nullptr;
    TAdvTrackBar *AdvTrackBar1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void Apri();
    void ChiudiPlayer();
    void Errore();
    void Disponi();
    qint64 MsDiFotogramma(qint64 f) const;
    void MostraPosizione(int p);

    LangTable testi_{QStringLiteral("FormVideo")};
    QMediaPlayer *player_ = nullptr;
    QVideoSink *sink_ = nullptr;
    QString file_;
    double fps_ = 0;
    qint64 durata_ = 0;
    QSize dimensioni_;
    bool aggiornaBarra_ = false;  // the player moves the bar: no seek back
};

extern TFormVideo *FormVideo;

class ModuliAvvio;
// Start-up entry "TFormVideo": page 11 and the video player's receiver.
void RegistraFormVideo(ModuliAvvio &moduli);

}  // namespace corvane::manager
