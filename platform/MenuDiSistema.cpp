#include "platform/MenuDiSistema.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace corvane {

namespace {

#if QT_CONFIG(xcb)
xcb_atom_t Atomo(xcb_connection_t *c, const char *nome) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(nome), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}
#endif

// Sets the window's kind each time before it is mapped: Qt sets it when the native window is
// made, and the window manager reads it when it takes the window on.
class TipoFinestra : public QObject {
public:
    explicit TipoFinestra(QWidget *w) : QObject(w) { w->installEventFilter(this); }

    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show && o == parent()) Imposta(static_cast<QWidget *>(o));
        return false;
    }

private:
    static void Imposta(QWidget *w) {
#if QT_CONFIG(xcb)
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection() || !w->isWindow()) return;
        xcb_connection_t *c = x11->connection();
        // a tool bar, else a utility window: the first kind the window manager knows
        const xcb_atom_t tipi[] = {Atomo(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), Atomo(c, "_NET_WM_WINDOW_TYPE_UTILITY")};
        const xcb_atom_t proprieta = Atomo(c, "_NET_WM_WINDOW_TYPE");
        if (proprieta == XCB_ATOM_NONE || tipi[0] == XCB_ATOM_NONE || tipi[1] == XCB_ATOM_NONE) return;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->winId()), proprieta,
                            XCB_ATOM_ATOM, 32, 2, tipi);
        xcb_flush(c);
#else
        Q_UNUSED(w);
#endif
    }
};

}  // namespace

void SoloMenuDiSistema(QWidget *w, Qt::WindowFlags extra) {
    if (!w) return;
    w->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint | extra);
    if (!w->findChild<TipoFinestra *>(QString(), Qt::FindDirectChildrenOnly)) new TipoFinestra(w);
}

}  // namespace corvane
