#pragma once
// TFORM_video ("Video"): the finish-line camera window of the timing program. It holds the
// grabber and the operations the race window and the settings dialog call around a run: a
// run is prepared (held recording of its file), started (resumed), stopped (back to preview).
#include "platform/Lang.h"
#include "platform/SchermoVideo.h"
#include "timing/race/video/VideoGrabber.h"

#include <QWidget>
#include <functional>

namespace corvane::timing {

class TFORM_video : public QWidget {
public:
    explicit TFORM_video(QWidget *parent = nullptr);
    ~TFORM_video() override;

    // Free space for the videos in units of 1024 x 1012 bytes; recording needs more than this.
    static constexpr qint64 kSpazioMinimo = 10000;
    static qint64 SpazioLibero();
    // Replaces the free-space reader (nullptr restores the real one: the video folder's disk).
    static void ImpostaLettoreSpazio(std::function<qint64()> lettore);
    // Called when the grabber reports a selected device (the settings dialog's refresh).
    static void ImpostaAlDispositivo(std::function<void()> aggiorna);

    void ImpostaVideo();
    void PreparaVideo(int batteria, int manche, int finale);
    void AvviaVideo();
    void FermaVideo();
    void MostraVideo();
    void Chiudi();

    // Handlers.
    void FormShow();
    void VideoGrabberDiskFull();
    void VideoGrabberVideoDeviceSelected();

    video::TVideoGrabber *VideoGrabber = nullptr;
    SchermoVideo *Schermo = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void AdattaDimensione();
    LangTable testi_{QStringLiteral("TFORM_video")};
    bool posizioneLetta_ = false;
};

// The program's instance (set while one lives).
extern TFORM_video *FORM_video;

}  // namespace corvane::timing
