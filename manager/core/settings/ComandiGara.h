#pragma once
// The clean-up commands between meetings, without widgets.
#include "manager/core/db/DataB.h"

namespace corvane::manager {

// New meeting: every dataset closed, the new-meeting script as one unit, then the automatic
// backups and every video clip deleted (only after the script succeeded). Throws on failure.
void NuovaGara(TDataB &dataB);
// Deletes the timed runs of both loops and every video clip. Throws on failure.
void CancellaProve(TDataB &dataB);
// Releases the rented second transponders of the drivers. Throws on failure.
void CancellaTransp2(TDataB &dataB);

}  // namespace corvane::manager
