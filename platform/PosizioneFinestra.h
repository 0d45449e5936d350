#pragma once
// The remembered position of a window: the values "Left" and "Top" of a settings key, read
// when the window is first shown and written each time it hides.
#include "platform/Registry.h"

class QWidget;

namespace corvane {

// Moves `finestra` to the position stored in `chiave`; false (window left where it is) when
// the key holds none.
bool LeggiPosizione(QWidget *finestra, const RegKey &chiave);
// Stores the window's position in `chiave`.
void ScriviPosizione(const QWidget *finestra, const RegKey &chiave);

}  // namespace corvane
