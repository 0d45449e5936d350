#pragma once
// The track unit's five windows as start-up steps (TfLoadPista, TfNewPista, TfSinottico,
// TfToolBox, TfToolPercorso), for a program that has the track view. The steps may run in
// any order: each window joins the track view once both exist.
#include "platform/StartSequence.h"
#include "timing/race/track/Sinottico.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace corvane::timing {

using PassoPista = std::pair<QString, std::function<Created()>>;

struct OpzioniPista {
    // What the program hands the track view; read when TfSinottico is created.
    std::function<ServiziPista()> servizi;
    // Embedded in a host of the program (the management program's form host): no parent of
    // its own, no window of its own. Otherwise a tool window over the main window.
    bool ospitato = false;
    // Called once TfSinottico exists (the management program registers its page).
    std::function<void(TfSinottico *)> creato;
};

std::vector<PassoPista> PassiPista(OpzioniPista opzioni);

}  // namespace corvane::timing
