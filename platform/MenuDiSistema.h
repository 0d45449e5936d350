#pragma once
// Windows with the system menu alone: a title bar with the window's menu and close button,
// no minimise or maximise button, whichever window manager frames them.
#include <Qt>

class QWidget;

namespace corvane {

// Gives `w` (a top-level window) a title bar with its menu and close button only; `extra` adds
// hints such as Qt::WindowStaysOnTopHint. Window managers that go by the window's kind rather
// than by its hints are told it is a tool bar of the program before it is mapped.
void SoloMenuDiSistema(QWidget *w, Qt::WindowFlags extra = {});

}  // namespace corvane
