/*
 * Keeps the creation order of the start-up as a list of names and ties some of those names to
 * factories on the registry. The creation work sits in lambdas, so it depends on what exists when
 * a factory runs, not when it is registered. A ProgramExit thrown while the database module is
 * made carries the exit code out. EseguiAvvio then runs the list under the current profile's
 * title.
 */
#include "timing/frame/Startup.h"

#include "platform/Registry.h"
#include "timing/frame/DLG_cambioIP.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/race/DataB.h"

namespace corvane::timing {

const QStringList &ModuliAvvio::Ordine() {
    static const QStringList ordine = {
        QStringLiteral("TDataB"),         QStringLiteral("TFindTime"),      QStringLiteral("TDataClip"),
        QStringLiteral("TNetManager"),    QStringLiteral("TDM_gara"),       QStringLiteral("TFormGara"),
        QStringLiteral("TAboutBox"),      QStringLiteral("TFORM_video"),    QStringLiteral("TFORM_imposta"),
        QStringLiteral("TFORM_selezione"), QStringLiteral("TFormStop"),     QStringLiteral("TfImage"),
        QStringLiteral("TfLoadPista"),    QStringLiteral("TFORM_logRX"),    QStringLiteral("TfNewPista"),
        QStringLiteral("TForm_nTransponder"), QStringLiteral("TfSinottico"), QStringLiteral("TfToolBox"),
        QStringLiteral("TfToolPercorso"), QStringLiteral("TNetTime"),       QStringLiteral("TNetFree"),
        QStringLiteral("TDLG_cambioIP"),  QStringLiteral("TDataNet"),
    };
    return ordine;
}

void RegistraDataB(ModuliAvvio &moduli, std::function<std::unique_ptr<TDataB>()> crea) {
    // crea is captured by value, because the factory is used after this call has returned.
    moduli.Imposta(QStringLiteral("TDataB"), [crea] {
        // A second start is refused at once.
        if (!TDataB::LMDOneInstance1Custom()) throw ProgramExit{0};
        // The database module comes first: it opens the race database.
        std::unique_ptr<TDataB> dataB = crea ? crea() : std::make_unique<TDataB>();
        // On failure the unique_ptr destroys the half-started module as the exception leaves.
        if (!dataB->DataBCreate()) throw ProgramExit{dataB->ExitCode()};
        return Created::Module(std::move(dataB));
    });
}

void RegistraFrame(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TFORM_imposta"), [] {
        return Created::Module(std::make_unique<TFORM_imposta>(StartSequence::ProgramMainWindow()));
    });
    moduli.Imposta(QStringLiteral("TDLG_cambioIP"), [] {
        // FORM_imposta is read when the factory runs, so the settings dialog must exist by then:
        // TFORM_imposta stands before TDLG_cambioIP in Ordine().
        auto dlg = std::make_unique<TDLG_cambioIP>(FORM_imposta);
        DLG_cambioIP = dlg.get();
        return Created::Module(std::move(dlg));
    });
}

int EseguiAvvio(const ModuliAvvio &moduli) { return moduli.Esegui(CurrentProfile().title); }

}  // namespace corvane::timing
