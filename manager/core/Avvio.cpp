/*
 * Holds the management program's list of start-up names and registers factories for part of them.
 * Registration only stores the lambdas; the objects are built when the factories are called, which
 * is why they read globals such as DataB and FormMain at that moment. Objects handed over in
 * Created pass their ownership along, while an empty Created stands for a singleton that was
 * merely brought into being. EseguiAvvio then runs the registered set and returns its result.
 */
#include "manager/core/Avvio.h"

#include "manager/core/AboutBox.h"
#include "manager/core/DMMain.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormOrario.h"
#include "manager/core/FormMain.h"
#include "manager/core/FormVuoto.h"
#include "timing/race/FormStop.h"

#include <QCoreApplication>

namespace corvane::manager {

// The names match the keys given to Imposta, so a renamed module must change in both places. The
// list is built on the first call and shared afterwards, so the reference stays valid.
const QStringList &OrdineAvvio() {
    static const QStringList ordine = {
        QStringLiteral("TDataB"),          QStringLiteral("TDataClip"),          QStringLiteral("TDM_main"),
        QStringLiteral("TDM_nomi"),        QStringLiteral("TDM_grafico"),        QStringLiteral("TDM_batt"),
        QStringLiteral("TDM_stampe"),      QStringLiteral("TDM_class"),          QStringLiteral("TDM_autoBatt"),
        QStringLiteral("TFormMain"),       QStringLiteral("TFormGen"),           QStringLiteral("TNetTime"),
        QStringLiteral("TFormCategorie"),  QStringLiteral("TFormCorr"),          QStringLiteral("TFormRicFreq"),
        QStringLiteral("TFormStampe"),     QStringLiteral("TAboutBox"),          QStringLiteral("TFormClassFin"),
        QStringLiteral("TFormAutoFinali"), QStringLiteral("TFormImpostaTranspGen"), QStringLiteral("TfToolPercorso"),
        QStringLiteral("TFormImportaNomi"), QStringLiteral("TfToolBox"),         QStringLiteral("TfLoadPista"),
        QStringLiteral("TfNewPista"),      QStringLiteral("TfSinottico"),        QStringLiteral("TFormImposta"),
        QStringLiteral("TFormNomi"),       QStringLiteral("TFormBatterie"),      QStringLiteral("TFormDatiBatt"),
        QStringLiteral("TFormClassifica"), QStringLiteral("TFormTipoFinale"),    QStringLiteral("TFormGrafico"),
        QStringLiteral("TFormOrario"),     QStringLiteral("TFormSceltaClass"),   QStringLiteral("TFormBackup"),
        QStringLiteral("TFormImpoNomi"),   QStringLiteral("TFormStampantiAuto"), QStringLiteral("TFormSceltaBatt"),
        QStringLiteral("TfImage"),         QStringLiteral("TFormVideo"),         QStringLiteral("TformSceltaStampante"),
        QStringLiteral("TFormTempi"),      QStringLiteral("TFormVuoto"),
    };
    return ordine;
}

void RegistraDataB(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TDataB"), [] {
        // A version set earlier by the application is kept; CORVANE_VERSION only fills an empty
        // one.
        if (QCoreApplication::applicationVersion().isEmpty())
            QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
        auto dataB = std::make_unique<TDataB>();
        // A failed creation leaves the factory by exception, carrying the module's exit code; the
        // code is copied into ProgramExit before unwinding destroys dataB.
        if (!dataB->DataBCreate()) throw ProgramExit{dataB->ExitCode()};
        return Created::Module(std::move(dataB));
    });
}

// Call this before registering anything that AzzeraRegistrazioni clears, because it wipes first.
// The page for TFormVuoto is not affected, as its factory registers it later.
void RegistraFrame(ModuliAvvio &moduli) {
    // Registrations of an earlier start-up in the same process are forgotten.
    AzzeraRegistrazioni();
    moduli.ImpostaSplash([] { return std::make_unique<timing::TfStartApp>(); });
    // Instance() is called for its side effect of creating the object; the empty Created hands
    // over nothing to own.
    moduli.Imposta(QStringLiteral("TDataClip"), [] {
        timing::TDataClip::Instance();
        return Created{};
    });
    moduli.Imposta(QStringLiteral("TDM_main"), [] {
        // Without a connected database TDM_main gets a null pointer. Otherwise it gets the address
        // of a database belonging to DataB, so DataB has to outlive its use.
        return Created::Module(std::make_unique<TDM_main>(DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr));
    });
    moduli.Imposta(QStringLiteral("TFormMain"), [] {
        auto f = std::make_unique<TFormMain>();
        // The receiver looks up FormMain on each call instead of capturing f, so progress reported
        // while no main window exists is dropped.
        if (DataB) DataB->ImpostaRicevitoreProgresso([](int p, int m) {
            if (FormMain) FormMain->ImpostaProgresso(p, m);
        });
        return Created::Form(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TAboutBox"), [] {
        // FormMain is evaluated when the factory runs, so the main window must exist by then to
        // become the parent; OrdineAvvio lists TFormMain earlier.
        return Created::Module(std::make_unique<TAboutBox>(FormMain));
    });
    moduli.Imposta(QStringLiteral("TFormOrario"), [] {
        return Created::Module(std::make_unique<TFormOrario>(FormMain));
    });
    moduli.Imposta(QStringLiteral("TfImage"), [] {
        timing::TfImage::Instance();
        return Created{};
    });
    moduli.Imposta(QStringLiteral("TFormVuoto"), [] {
        auto v = std::make_unique<TFormVuoto>();
        TPagina p;
        // The raw pointer is taken before v is moved away. Moving the unique_ptr does not relocate
        // the form, so the page keeps pointing at the same object, but only for as long as the
        // module's owner keeps it alive.
        p.form = v.get();
        RegistraPagina(PAG_vuoto, std::move(p));
        return Created::Module(std::move(v));
    });
}

int EseguiAvvio(const ModuliAvvio &moduli) { return moduli.Esegui(QStringLiteral("Corvane Manager")); }

}  // namespace corvane::manager
