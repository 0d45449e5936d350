#pragma once
// The remembered position of a window: the values "Left" and "Top" of a settings key, read
// when the window is first shown and written each time it hides. And the room a window may
// take on its screen: no window opens larger than the screen's available area.
#include "platform/Registry.h"

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace corvane {

// Moves `finestra` to the position stored in `chiave`; false (window left where it is) when
// the key holds none.
bool LeggiPosizione(QWidget *finestra, const RegKey &chiave);
// Stores the window's position in `chiave`.
void ScriviPosizione(const QWidget *finestra, const RegKey &chiave);

// The available area (without panels and task bars) of the screen the window is on, else of
// the primary screen; empty without a screen.
QRect AreaDisponibile(const QWidget *finestra);
// The frame a window manager puts around a top-level window: the one `finestra` has once it is
// framed, else a usual one (a title bar and thin borders) for a window not yet shown.
QMargins Cornice(const QWidget *finestra);
// `voluta` reduced to what fits in `area` with the frame `cornice` around it.
QSize DimensioneNellArea(QSize voluta, const QRect &area, const QMargins &cornice);
// The client rectangle of a window of `dimensione` with `cornice`, moved so that the frame
// lies inside `area` wherever it can (a window larger than the area keeps its top left corner
// in it).
QRect GeometriaNellArea(const QRect &geometria, const QRect &area, const QMargins &cornice);
// Shrinks and moves a top-level window so that it and its frame lie within the available area
// of its screen (minimum sizes give way to the screen).
void TieniNelloSchermo(QWidget *finestra);

}  // namespace corvane
