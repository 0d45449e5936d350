/*
 * Builds the start-up steps that create the track windows and introduces them to each other. The
 * steps share one record of window pointers; each step enters its window there and calls Unisci,
 * which passes the whole record to the track view as soon as that exists.
 */
#include "timing/race/track/PistaAvvio.h"

#include "timing/race/track/NewPista.h"
#include "timing/race/track/ToolBox.h"
#include "timing/race/track/ToolPercorso.h"

#include <memory>

namespace corvane::timing {

namespace {

// QPointer turns null when its window is destroyed, so Unisci hands over null for a window that is
// gone or not yet created.
struct FinestrePista {
    QPointer<TfNewPista> nuova;
    QPointer<TfLoadPista> carica;
    QPointer<TfToolBox> box;
    QPointer<TfToolPercorso> percorso;
    void Unisci() const {
        if (fSinottico) fSinottico->ImpostaFinestre(percorso, box, nuova, carica);
    }
};

}  // namespace

std::vector<PassoPista> PassiPista(OpzioniPista o) {
    // Each step holds a share of the record, which therefore outlives this function.
    auto f = std::make_shared<FinestrePista>();
    // `servizi` is called here already and again in the TfSinottico step, so it must be callable
    // when the list is built.
    const bool gestione = o.servizi ? o.servizi().gestione : false;
    std::vector<PassoPista> passi;
    passi.emplace_back(QStringLiteral("TfLoadPista"), [f] {
        auto w = std::make_unique<TfLoadPista>();
        f->carica = w.get();
        f->Unisci();
        return Created::Module(std::move(w));
    });
    passi.emplace_back(QStringLiteral("TfNewPista"), [f, gestione] {
        auto w = std::make_unique<TfNewPista>(gestione);
        f->nuova = w.get();
        f->Unisci();
        return Created::Module(std::move(w));
    });
    passi.emplace_back(QStringLiteral("TfSinottico"), [f, o] {
        QWidget *parent = o.ospitato ? nullptr : StartSequence::ProgramMainWindow();
        auto w = std::make_unique<TfSinottico>(o.servizi ? o.servizi() : ServiziPista{}, parent);
        if (!o.ospitato) {
            w->setWindowFlags(Qt::Window | Qt::Tool);
            w->resize(800, 500);
        }
        // The global has to be set before Unisci, which does nothing while it is null.
        fSinottico = w.get();
        f->Unisci();
        if (o.creato) o.creato(w.get());
        return Created::Module(std::move(w));
    });
    passi.emplace_back(QStringLiteral("TfToolBox"), [f, gestione] {
        auto w = std::make_unique<TfToolBox>(nullptr, !gestione);
        f->box = w.get();
        f->Unisci();
        return Created::Module(std::move(w));
    });
    passi.emplace_back(QStringLiteral("TfToolPercorso"), [f] {
        auto w = std::make_unique<TfToolPercorso>();
        f->percorso = w.get();
        f->Unisci();
        return Created::Module(std::move(w));
    });
    return passi;
}

}  // namespace corvane::timing
