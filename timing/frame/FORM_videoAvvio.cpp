/*
 * Registers the step that makes the video window and gives the race window its video hooks. The
 * hooks look FORM_video up at each call, so they can be wired before the window exists and do
 * nothing without it.
 */
#include "timing/frame/FORM_videoAvvio.h"

#include "timing/frame/FORM_imposta.h"
#include "timing/frame/Startup.h"
#include "timing/race/FormGara.h"
#include "timing/race/video/FORM_video.h"

namespace corvane::timing {

void RegistraVideo(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TFORM_video"), [] {
        // Set before the window is made, so the callback is already in place while the constructor
        // runs.
        TFORM_video::ImpostaAlDispositivo([] {
            if (FORM_imposta) FORM_imposta->AggiornaVideo();
        });
        return Created::Module(std::make_unique<TFORM_video>());
    });
}

void CollegaVideo(RaceWindowPeers &p) {
    p.ImpostaVideo = [] {
        if (FORM_video) FORM_video->ImpostaVideo();
    };
    p.PreparaVideo = [](int b, int m, int f) {
        if (FORM_video) FORM_video->PreparaVideo(b, m, f);
    };
    p.AvviaVideo = [] {
        if (FORM_video) FORM_video->AvviaVideo();
    };
    p.FermaVideo = [] {
        if (FORM_video) FORM_video->FermaVideo();
    };
    // "Vedi Video": the window, which starts the preview as it shows
    p.MostraVideo = [] {
        if (!FORM_video) return;
        FORM_video->show();
        FORM_video->raise();
        FORM_video->activateWindow();
    };
}

}  // namespace corvane::timing
