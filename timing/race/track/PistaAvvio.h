#pragma once
// The track unit's five windows in their start-up order (TfLoadPista, TfNewPista, TfSinottico,
// TfToolBox, TfToolPercorso), for the program that has the track view.
#include "platform/StartSequence.h"
#include "timing/race/track/Sinottico.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace corvane::timing {

using PassoPista = std::pair<QString, std::function<Created()>>;

// The steps that create the windows; `servizi` is read when TfSinottico is created. The
// form is a tool window over the program's main window unless `ospite` gives the widget that
// holds it.
std::vector<PassoPista> PassiPista(std::function<ServiziPista()> servizi, std::function<QWidget *()> ospite = {});

}  // namespace corvane::timing
