#pragma once
// Windows with the system menu alone: a title bar with the window's menu and close button,
// no minimise or maximise button, whichever window manager frames them.
#include <Qt>

class QString;
class QWidget;

namespace corvane {

// Gives `w` (a top-level window) a title bar with its menu and close button only; `extra` adds
// hints such as Qt::WindowStaysOnTopHint. Window managers that go by the window's kind rather
// than by its hints are told it is a tool bar of the program before it is mapped.
void SoloMenuDiSistema(QWidget *w, Qt::WindowFlags extra = {});

// A dialog or message box, each time it is shown: transient for the window it belongs to (its
// parent's, else the active window or the program's main window), no minimise or maximise
// button (its kind tells window managers that go by the kind, as above, that it is a tool bar
// and a dialog), and wide enough for its caption.
void DialogoConMenuDiSistema(QWidget *dialogo);
// Does the same for every dialog the application shows, but those that ask for a minimise or
// maximise button themselves (previews, designers). The programs' application object calls it.
void DialoghiConMenuDiSistema();

// Width of a window whose title bar shows `titolo` whole: the caption in the bold application
// font, and room for the frame's icon and up to three buttons.
int LarghezzaPerTitolo(const QString &titolo);

}  // namespace corvane
