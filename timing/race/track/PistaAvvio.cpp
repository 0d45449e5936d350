#include "timing/race/track/PistaAvvio.h"

#include "timing/race/track/NewPista.h"
#include "timing/race/track/ToolBox.h"
#include "timing/race/track/ToolPercorso.h"

namespace corvane::timing {

std::vector<PassoPista> PassiPista(std::function<ServiziPista()> servizi, std::function<QWidget *()> ospite) {
    // the dialogs come first in the order: they join the track view when it is created
    struct Dialoghi {
        QPointer<TfNewPista> nuova;
        QPointer<TfLoadPista> carica;
        bool gestione = false;
    };
    auto d = std::make_shared<Dialoghi>();
    std::vector<PassoPista> passi;
    passi.emplace_back(QStringLiteral("TfLoadPista"), [d] {
        auto f = std::make_unique<TfLoadPista>();
        d->carica = f.get();
        return Created::Module(std::move(f));
    });
    passi.emplace_back(QStringLiteral("TfNewPista"), [d, servizi] {
        d->gestione = servizi ? servizi().gestione : false;
        auto f = std::make_unique<TfNewPista>(d->gestione);
        d->nuova = f.get();
        return Created::Module(std::move(f));
    });
    passi.emplace_back(QStringLiteral("TfSinottico"), [d, servizi, ospite] {
        QWidget *host = ospite ? ospite() : nullptr;
        auto f = std::make_unique<TfSinottico>(servizi ? servizi() : ServiziPista{},
                                               host ? host : StartSequence::ProgramMainWindow());
        if (!host) {
            f->setWindowFlags(Qt::Window | Qt::Tool);
            f->resize(800, 500);
        }
        f->ImpostaFinestre(nullptr, nullptr, d->nuova, d->carica);
        fSinottico = f.get();
        return Created::Module(std::move(f));
    });
    passi.emplace_back(QStringLiteral("TfToolBox"), [d] {
        if (!fSinottico) return Created::Module(std::make_unique<int>(0));
        auto *f = new TfToolBox(fSinottico, !d->gestione);  // owned by the track view
        fSinottico->ImpostaFinestre(nullptr, f, nullptr, nullptr);
        return Created{};
    });
    passi.emplace_back(QStringLiteral("TfToolPercorso"), [] {
        if (!fSinottico) return Created::Module(std::make_unique<int>(0));
        auto *f = new TfToolPercorso(fSinottico);  // owned by the track view
        fSinottico->ImpostaFinestre(f, nullptr, nullptr, nullptr);
        return Created{};
    });
    return passi;
}

}  // namespace corvane::timing
