#pragma once
// Tests of what a window manager makes of the programs' windows: a real X server (Xvfb) with a
// window manager (openbox) on a free display, and this test run again there on Qt's xcb platform.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace corvane::test {

// On the X display of a window manager runs `corpo`; elsewhere starts the X server and the
// window manager, runs the current test again there in a child process and expects it to pass.
void SottoWindowManager(const std::function<void()> &corpo);

// What the window manager made of a top-level window.
struct CorniceX {
    QString titolo;      // the caption as the window manager reads it (_NET_WM_NAME)
    QStringList azioni;  // what it lets the operator do (_NET_WM_ALLOWED_ACTIONS), e.g. "CLOSE"
    int barra = 0;       // height of the title bar it drew (top of _NET_FRAME_EXTENTS)
    bool Puo(const char *azione) const { return azioni.contains(QLatin1String(azione)); }
};

// Waits up to `ms` until the window manager framed the shown window `w`; false when it did not.
bool Cornice(QWidget *w, CorniceX &c, int ms = 10000);

// Expects the shown window `w` framed with a title bar reading `titolo`, its menu and close
// button, and no minimise or maximise.
void AttendiSoloMenuDiSistema(QWidget *w, const char *titolo);

}  // namespace corvane::test
