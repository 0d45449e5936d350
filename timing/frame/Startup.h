#pragma once
// Start-up of the timing program (and of the display program, which keeps the same order):
// the 23 data modules and forms in their fixed order, on the shared module registry (platform/RegistroModuli.h).
#include "platform/RegistroModuli.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace corvane::timing {

class TDataB;

// The timing program's registry: the order above on the shared registry.
class ModuliAvvio : public corvane::RegistroModuli {
public:
    ModuliAvvio() : corvane::RegistroModuli(Ordine()) {}
    // The creation order: TDataB, TFindTime, TDataClip, TNetManager, TDM_gara, TFormGara (the
    // main window), TAboutBox, TFORM_video, TFORM_imposta, TFORM_selezione, TFormStop, TfImage,
    // TfLoadPista, TFORM_logRX, TfNewPista, TForm_nTransponder, TfSinottico, TfToolBox,
    // TfToolPercorso, TNetTime, TNetFree, TDLG_cambioIP, TDataNet.
    static const QStringList &Ordine();
};

// The database module, first: a second start is refused at once ("<program> was already
// started..."), and a database that cannot be opened ends the program with its exit code.
// `crea` makes the program's own module (the timing program's when empty).
void RegistraDataB(ModuliAvvio &moduli, std::function<std::unique_ptr<TDataB>()> crea = {});

// The frame's own forms: the settings dialog and the change-address dialog, made for the main
// window of the start-up (the race window, RegistraGara in timing/frame/FormGaraAvvio.h).
void RegistraFrame(ModuliAvvio &moduli);

// Runs the whole start-up of the program and its message loop; returns the exit code.
int EseguiAvvio(const ModuliAvvio &moduli);

}  // namespace corvane::timing
