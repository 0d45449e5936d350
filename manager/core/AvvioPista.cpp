// The track designer in the management program: the track unit's windows in this program's
// start-up order, and the designer as page 7 of the form host.
#include "manager/core/Avvio.h"
#include "manager/core/db/DataB.h"
#include "manager/core/Frame.h"
#include "timing/race/track/PistaAvvio.h"

namespace corvane::manager {

void RegistraPista(ModuliAvvio &moduli) {
    timing::OpzioniPista o;
    o.ospitato = true;
    o.servizi = [] {
        timing::ServiziPista s;
        s.gestione = true;
        s.sessione = []() -> db::Session * {
            try {
                return DataB ? &DataB->DBDatabase1() : nullptr;
            } catch (const db::DbError &) {
                return nullptr;
            }
        };
        s.LeggiImpo = [](const QString &campo, const QString &def) { return DataB ? DataB->LeggiImpo(campo, def) : def; };
        s.ScriviImpo = [](const QString &campo, const QString &valore) {
            if (DataB) DataB->ScriviImpo(campo, valore);
        };
        return s;
    };
    o.creato = [](timing::TfSinottico *f) {
        TPagina p;
        p.form = f;
        // leaving the designer while a path or the boxes are traced is refused
        p.modificheNonSalvate = [f] { return f->spdPercorso->isChecked() || f->spdBox->isChecked(); };
        // with the designer's own texts: leave the path editor, leave the box editor
        p.avvisoModifiche = [f] { f->FormCloseQuery(); };
        p.prepara = [f](const TDatiMainBatt &) {
            f->live = false;
            f->Inizializza();
        };
        RegistraPagina(PAG_sinottico, std::move(p));
    };
    for (auto &[nome, crea] : timing::PassiPista(o)) moduli.Imposta(nome, crea);
}

}  // namespace corvane::manager
