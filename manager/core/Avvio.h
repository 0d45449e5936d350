#pragma once
// Start-up of the management program: the 44 data modules and forms in their fixed order, on
// the shared module registry (platform/RegistroModuli.h). Each part registers the factory of its
// modules under their class names; a module not built yet is left out until it is. The
// program composes the list of registrations (apps/manager/ProgrammaManager.h).
#include "platform/RegistroModuli.h"

#include <QStringList>

namespace corvane::manager {

// TDataB, TDataClip, TDM_main, TDM_nomi, TDM_grafico, TDM_batt, TDM_stampe, TDM_class,
// TDM_autoBatt, TFormMain (the main window), TFormGen, TNetTime, TFormCategorie, TFormCorr,
// TFormRicFreq, TFormStampe, TAboutBox, TFormClassFin, TFormAutoFinali, TFormImpostaTranspGen,
// TfToolPercorso, TFormImportaNomi, TfToolBox, TfLoadPista, TfNewPista, TfSinottico,
// TFormImposta, TFormNomi, TFormBatterie, TFormDatiBatt, TFormClassifica, TFormTipoFinale,
// TFormGrafico, TFormOrario, TFormSceltaClass, TFormBackup, TFormImpoNomi, TFormStampantiAuto,
// TFormSceltaBatt, TfImage, TFormVideo, TformSceltaStampante, TFormTempi, TFormVuoto.
const QStringList &OrdineAvvio();

// The registry of the program, with the management program's order.
class ModuliAvvio : public corvane::RegistroModuli {
public:
    ModuliAvvio() : corvane::RegistroModuli(OrdineAvvio()) {}
};

// The database module, first (a second start and a database that cannot be opened end the
// program with the module's exit code).
void RegistraDataB(ModuliAvvio &moduli);
// The frame: splash, TDataClip, TDM_main, TFormMain, TAboutBox, TFormOrario, TfImage, TFormVuoto.
void RegistraFrame(ModuliAvvio &moduli);
// The track unit (TfToolPercorso, TfToolBox, TfLoadPista, TfNewPista, TfSinottico); the
// designer is page 7.
void RegistraPista(ModuliAvvio &moduli);
// The management link client (TNetTime), connected by the main window at its first show.
void RegistraNetTime(ModuliAvvio &moduli);
// The program's own start-up list (apps/manager/ProgrammaManager.h) makes these calls and
// those of the parts above the frame.

// Runs the start-up with the title "Corvane Manager" and the message loop; the exit code.
int EseguiAvvio(const ModuliAvvio &moduli);

}  // namespace corvane::manager
