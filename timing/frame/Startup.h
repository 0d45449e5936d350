#pragma once
// Start-up of the timing program (and of the display program, which keeps the same order):
// the 23 data modules and forms in their fixed order. Each program registers the factory of
// every module it has; a module not built yet is left out until its factory is registered.
#include "platform/StartSequence.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::timing {

class ModuliAvvio {
public:
    // The creation order: TDataB, TFindTime, TDataClip, TNetManager, TDM_gara, TFormGara (the
    // main window), TAboutBox, TFORM_video, TFORM_imposta, TFORM_selezione, TFormStop, TfImage,
    // TfLoadPista, TFORM_logRX, TfNewPista, TForm_nTransponder, TfSinottico, TfToolBox,
    // TfToolPercorso, TNetTime, TNetFree, TDLG_cambioIP, TDataNet.
    static const QStringList &Ordine();

    // Sets (or replaces) the factory of a module of the order; false for an unknown name.
    bool Imposta(const QString &nome, std::function<Created()> crea);
    bool Registrato(const QString &nome) const { return crea_.contains(nome); }
    // Splash window of the start-up.
    void ImpostaSplash(std::function<std::unique_ptr<QWidget>()> splash) { splash_ = std::move(splash); }

    // The steps of the registered modules, in the order above.
    void Prepara(StartSequence &sequenza) const;

private:
    QHash<QString, std::function<Created()>> crea_;
    std::function<std::unique_ptr<QWidget>()> splash_;
};

// The database module, first: a second start is refused at once ("<program> was already
// started..."), and a database that cannot be opened ends the program with its exit code.
void RegistraDataB(ModuliAvvio &moduli);

// The frame's own forms: the settings dialog and the change-address dialog, the splash and,
// until the race window joins, a main window of ours titled with the program's title.
void RegistraFrame(ModuliAvvio &moduli);

// Runs the whole start-up of the program and its message loop; returns the exit code.
int EseguiAvvio(const ModuliAvvio &moduli);

}  // namespace corvane::timing
