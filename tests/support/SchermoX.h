#pragma once
// Tests of what a window manager makes of the programs' windows: a real X server (Xvfb) with a
// window manager (openbox) on a free display, and this test run again there on Qt's xcb platform.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace corvane::test {

// On the X display of a window manager runs `corpo`; elsewhere starts the X server (a screen of
// `schermo`) and the window manager, runs the current test again there in a child process and
// expects it to pass.
void SottoWindowManager(const std::function<void()> &corpo, const QString &schermo = QStringLiteral("1280x1024x24"));

// What the window manager made of a top-level window.
struct CorniceX {
    QString titolo;      // the caption as the window manager reads it (_NET_WM_NAME)
    QStringList azioni;  // what it lets the operator do (_NET_WM_ALLOWED_ACTIONS), e.g. "CLOSE"
    int barra = 0;       // height of the title bar it drew (top of _NET_FRAME_EXTENTS)
    int sinistra = 0, destra = 0, sotto = 0;  // the other edges of the frame
    quint32 transientePer = 0;                // the window it belongs to (WM_TRANSIENT_FOR)
    bool Puo(const char *azione) const { return azioni.contains(QLatin1String(azione)); }
};

// Waits up to `ms` until the window manager framed the shown window `w`; false when it did not.
bool Cornice(QWidget *w, CorniceX &c, int ms = 10000);

// Width of the caption's text as the window manager drew it in the title bar of the shown,
// active window `w` (the span of its lightest ink, past the frame's icon), once the drawing
// holds still; 0 when nothing was drawn within `ms`.
int InchiostroTitolo(QWidget *w, int ms = 10000);

// The width of `titolo` drawn in the title bar of a wide window, which holds it whole.
int InchiostroTitoloIntero(const QString &titolo);

// Runs `apri`, which shows a modal dialog and waits for its answer; once the dialog is shown,
// `esame` gets it and then, unless it closed it, the dialog is closed with Esc.
void MentreAperto(const std::function<void()> &apri, const std::function<void(QWidget *)> &esame);

// Expects the shown dialog `d` framed as a dialog of `principale`: its caption `titolo` drawn
// whole (`intero`: the width of the whole caption, InchiostroTitoloIntero), its menu and close
// button, no minimise or maximise.
void AttendiDialogo(QWidget *d, QWidget *principale, const QString &titolo, int intero);

// Expects the shown window `w` framed with a title bar reading `titolo`, its menu and close
// button, and no minimise or maximise.
void AttendiSoloMenuDiSistema(QWidget *w, const char *titolo);

}  // namespace corvane::test
