#pragma once
// The clean-up commands between meetings, without widgets.
#include "manager/core/db/DataB.h"

#include <functional>

namespace corvane::manager {

// New meeting: every dataset closed and the automatic backups deleted; then in one
// transaction publication reset (webStato, webId "0"), `impostazioni` (the settings dialog's
// store) and the new-meeting script; then every video clip deleted. Throws on failure, and
// nothing of the transaction stays then. `progresso` hears the share of the script done
// (0 to 100); the session's step handler runs during its long statements.
void NuovaGara(TDataB &dataB, const std::function<void()> &impostazioni = {},
               const std::function<void(int)> &progresso = {});
// Deletes the timed runs of both loops and every video clip. Throws on failure.
void CancellaProve(TDataB &dataB);
// Releases the rented second transponders of the drivers. Throws on failure.
void CancellaTransp2(TDataB &dataB);

}  // namespace corvane::manager
