/*
 * Registers how the modules and windows of the heats part are created, and connects them with each
 * other and with the ranking windows. RegistraHeats stores one factory per class name; the objects
 * come into being when a factory is called. Several factories dereference DataB or DM_batt, so
 * those must be set by then. The callbacks instead look up the global pointers at each call, which
 * lets them be installed before their targets exist.
 */
#include "manager/heats/HeatsAvvio.h"

#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/drivers/FormCategorie.h"
#include "manager/heats/DMAutoBatt.h"
#include "manager/heats/DMBatt.h"
#include "manager/heats/FormAutoFinali.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/core/FormGen.h"
#include "manager/heats/FormSceltaBatt.h"
#include "manager/heats/FormTipoFinale.h"
#include "manager/rankings/forms/Agganci.h"
#include "platform/WinMsg.h"

namespace corvane::manager {

void RegistraHeats(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TDM_batt"), [] {
        auto dm = std::make_unique<TDM_batt>(*DataB);
        // FormTipoFinale is looked up when a final is completed, so the dialog may be created
        // after this module. Without it the answer is false, the same as a cancel.
        dm->sceltaFinale = [](SceltaFinale &s, bool somma) { return FormTipoFinale && FormTipoFinale->Scegli(s, somma); };
        return Created::Module(std::move(dm));
    });
    moduli.Imposta(QStringLiteral("TDM_autoBatt"), [] {
        auto a = std::make_unique<TDM_autoBatt>(*DataB, *DM_batt);
        return Created::Module(std::move(a));
    });
    moduli.Imposta(QStringLiteral("TFormGen"), [] { return Created::Module(std::make_unique<TFormGen>()); });
    moduli.Imposta(QStringLiteral("TFormBatterie"), [] {
        auto f = std::make_unique<TFormBatterie>(*DM_batt);
        f->principale = FormMain;
        f->stampe = [] { return Ricevitore(Destinatario::Stampe); };
        // Without DM_autoBatt the callback returns false, so the editor gets a failure instead of
        // a null access.
        f->creaBatterie = [](int cat, int n, const QString &d) { return DM_autoBatt && DM_autoBatt->CreaBatterie(cat, n, d); };
        f->creaLibere = [](int cat, int n, const QString &d) { return DM_autoBatt && DM_autoBatt->CreaLibere(cat, n, d); };
        f->completaFinale = [](int num) { return DM_batt && DM_batt->CompletaFinale(num); };
        f->apriCategorie = [] {
            // The categories window lives on the stack and is gone when exec returns; FormBatterie
            // is its parent only for that time.
            TFormCategorie c(&DataB->DBDatabase1(), FormBatterie);
            c.exec();
        };
        TPagina p;
        // The page keeps a plain pointer while ownership goes to the returned module, so it has to
        // be taken before f is moved away.
        p.form = f.get();
        RegistraPagina(PAG_batterie, std::move(p));
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormDatiBatt"), [] {
        auto d = std::make_unique<TFormDatiBatt>(*DM_batt, FormMain);
        // The link is made from this side, so TFormBatterie has to be created earlier for formDati
        // to be set here.
        if (FormBatterie) FormBatterie->formDati = d.get();
        return Created::Module(std::move(d));
    });
    moduli.Imposta(QStringLiteral("TFormTipoFinale"), [] { return Created::Module(std::make_unique<TFormTipoFinale>(FormMain)); });
    moduli.Imposta(QStringLiteral("TFormAutoFinali"), [] {
        auto d = std::make_unique<TFormAutoFinali>(*DataB, *DM_batt, FormMain);
        d->principale = FormMain;
        return Created::Module(std::move(d));
    });
    moduli.Imposta(QStringLiteral("TFormSceltaBatt"), [] { return Created::Module(std::make_unique<TFormSceltaBatt>(FormMain)); });
    // Runs at registration, before the factories above are called; that works because the hooks
    // test their pointers when used.
    CollegaClassifiche();
}

namespace {
// Races built from a ranking: the publication notice, and the timetable and race lists read again.
void GareCambiate() {
    if (DataB) DataB->AccodaWeb(QStringLiteral("batt"), 0, 0, 0, 0, 0, 0);
    if (FormMain) PostMessage(FormMain, WM_ORARI, 0, 2);
}
}  // namespace

void CollegaClassifiche() {
    TAgganciClassifica &a = AgganciClassifica();
    a.CreaSuperpole = [](const ChiaveClassifica &k, int nPiloti) {
        // The notices go out only when the creation reports success; the two hooks for heats
        // further down follow the same rule.
        if (DM_batt && DM_batt->CreaSuperpole(k.categ, nPiloti, k)) GareCambiate();
    };
    a.AutoFinali = [](int categ, int tipo, int valide, int prove, int giriCons) {
        if (!FormAutoFinali) return;
        // The dialog takes its parameters from these fields, so they are set before exec. Its
        // result is not used here.
        FormAutoFinali->categoria = categ;
        FormAutoFinali->tipo = tipo;
        FormAutoFinali->valide = valide;
        FormAutoFinali->prove = prove;
        FormAutoFinali->giricons = giriCons;
        FormAutoFinali->exec();
    };
    a.SceltaBatt = [](int &opzione) {
        // A missing dialog and a cancel both give -1 and leave opzione unchanged. For EFRA with
        // groups of 3 the hook returns 2 and sets opzione to 3.
        if (!FormSceltaBatt || FormSceltaBatt->exec() != QDialog::Accepted) return -1;
        opzione = FormSceltaBatt->efraOgni;
        return FormSceltaBatt->scelta;
    };
    a.CopiaBatterie = [](int categ) {
        if (DM_autoBatt && DM_autoBatt->CopiaBatterie(categ)) GareCambiate();
    };
    a.BatterieDaClassifica = [](const std::vector<int> &gruppi, int nPiloti, int opzione, int giriCons, int valide, int prove,
                                int tipo, int scelta, int categ) {
        // The ranking side passes a std::vector, while the heats module is given a QList, hence
        // the element copy.
        if (DM_autoBatt && DM_autoBatt->BatterieDaClassifica(QList<int>(gruppi.begin(), gruppi.end()), nPiloti, opzione, giriCons,
                                                              valide, prove, tipo, scelta, categ))
            GareCambiate();
    };
}

}  // namespace corvane::manager
