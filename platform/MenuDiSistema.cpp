#include "platform/MenuDiSistema.h"

#include "platform/StartSequence.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <initializer_list>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace corvane {

namespace {

constexpr Qt::WindowFlags kMinMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

#if QT_CONFIG(xcb)
xcb_atom_t Atomo(xcb_connection_t *c, const char *nome) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(nome), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}
#endif

// The helper of kind T of `w`, found by its name (the helpers carry no meta-object of their own).
template <class T>
T *Aiutante(QWidget *w) {
    return static_cast<T *>(w->findChild<QObject *>(QLatin1String(T::kNome), Qt::FindDirectChildrenOnly));
}

// Tells the window manager the kinds of the top-level window `w`, the first one it knows
// counting. Qt sets the kind when the native window is made, and the window manager reads it
// when it takes the window on: this is called each time before the window is mapped.
void ImpostaTipo(QWidget *w, std::initializer_list<const char *> tipi) {
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !w->isWindow()) return;
    xcb_connection_t *c = x11->connection();
    std::vector<xcb_atom_t> atomi;
    for (const char *t : tipi) {
        atomi.push_back(Atomo(c, t));
        if (atomi.back() == XCB_ATOM_NONE) return;
    }
    const xcb_atom_t proprieta = Atomo(c, "_NET_WM_WINDOW_TYPE");
    if (proprieta == XCB_ATOM_NONE) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->winId()), proprieta, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atomi.size()), atomi.data());
    xcb_flush(c);
#else
    Q_UNUSED(w);
    Q_UNUSED(tipi);
#endif
}

// A helper that hears the events of the window it belongs to (`Segui`), found again by its
// name (`Nome`).
template <const char *Nome, void (*Segui)(QWidget *, const QEvent *)>
class Seguace : public QObject {
public:
    explicit Seguace(QWidget *w) : QObject(w) {
        setObjectName(QLatin1String(kNome));
        w->installEventFilter(this);
    }
    static constexpr const char *kNome = Nome;

    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == parent()) Segui(static_cast<QWidget *>(o), e);
        return false;
    }
};

// A window with its menu and close button only: a tool bar, else a utility window.
void SeguiStrumento(QWidget *w, const QEvent *e) {
    if (e->type() == QEvent::Show) ImpostaTipo(w, {"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_UTILITY"});
}
constexpr char kTipoFinestra[] = "corvaneTipoFinestra";
using TipoFinestra = Seguace<kTipoFinestra, SeguiStrumento>;

// The room a dialog keeps for its caption: a spacer of that width in its layout (boxes and
// layouts that size the window themselves override a minimum width), else a minimum width.
class LarghezzaTitolo : public QObject {
public:
    explicit LarghezzaTitolo(QWidget *w) : QObject(w) { setObjectName(QLatin1String(kNome)); }
    static constexpr char kNome[] = "corvaneLarghezzaTitolo";

    void Applica(QWidget *w, int larghezza) {
        QLayout *l = w->layout();
        auto *griglia = qobject_cast<QGridLayout *>(l);
        auto *colonna = qobject_cast<QBoxLayout *>(l);
        auto *modulo = qobject_cast<QFormLayout *>(l);
        const bool verticale = colonna && (colonna->direction() == QBoxLayout::TopToBottom ||
                                           colonna->direction() == QBoxLayout::BottomToTop);
        if (griglia || verticale || modulo) {
            if (layout_ != l || l->indexOf(spazio_) < 0) {
                spazio_ = new QSpacerItem(larghezza, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
                if (griglia)
                    griglia->addItem(spazio_, griglia->rowCount(), 0, 1, std::max(1, griglia->columnCount()));
                else
                    l->addItem(spazio_);
                layout_ = l;
            } else {
                spazio_->changeSize(larghezza, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
                l->invalidate();
            }
        } else if (w->minimumWidth() < larghezza) {
            w->setMinimumWidth(larghezza);
        }
        if (w->maximumWidth() < larghezza) {
            const bool fissa = w->minimumWidth() == w->maximumWidth();
            w->setMaximumWidth(larghezza);
            if (fissa) w->setMinimumWidth(larghezza);
        }
        if (l) l->activate();
        if (w->width() < larghezza) w->resize(larghezza, w->height());
    }

private:
    QPointer<QLayout> layout_;
    QSpacerItem *spazio_ = nullptr;  // owned by layout_
};

// The window a dialog without parent belongs to: the active window (a tool window such as the
// stop list belongs to another itself), else the program's main one.
QWidget *Appartenenza(QWidget *d) {
    if (QWidget *a = QApplication::activeWindow();
        a && a != d && a->isVisible() && (a->windowType() == Qt::Window || a->windowType() == Qt::Dialog))
        return a;
    if (QWidget *m = StartSequence::ProgramMainWindow(); m && m != d && m->isVisible()) return m->window();
    return nullptr;
}

void Allarga(QWidget *d) {
    if (d->windowTitle().isEmpty()) return;
    int larghezza = LarghezzaPerTitolo(d->windowTitle());
    if (const QScreen *s = d->screen()) larghezza = std::min(larghezza, s->availableGeometry().width() - 40);
    auto *l = Aiutante<LarghezzaTitolo>(d);
    if (!l) l = new LarghezzaTitolo(d);
    l->Applica(d, larghezza);
}

// Before the dialog is mapped: its owner, its kind and its width.
void Prepara(QWidget *d) {
    if (!d->isWindow()) return;
    if (!d->parentWidget()) {
        QWindow *finestra = d->windowHandle();
        QWidget *padrone = Appartenenza(d);
        if (finestra && padrone && padrone->windowHandle()) finestra->setTransientParent(padrone->windowHandle());
    }
    // openbox gives every dialog a minimise button whatever its hints say, and takes it away
    // from a tool bar only
    ImpostaTipo(d, {"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DIALOG"});
    Allarga(d);
}

// A dialog's frame follows it: made ready before it is mapped, widened for a new caption.
void SeguiDialogo(QWidget *d, const QEvent *e) {
    if (e->type() == QEvent::Show)
        Prepara(d);
    else if (e->type() == QEvent::WindowTitleChange && d->isVisible())
        Allarga(d);
}

constexpr char kCorniceDialogo[] = "corvaneCorniceDialogo";
using CorniceDialogo = Seguace<kCorniceDialogo, SeguiDialogo>;

bool DialogoDaIncorniciare(QObject *o) {
    if (!o->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(o);
    return w->isWindow() && w->windowType() == Qt::Dialog && qobject_cast<QDialog *>(w) && !(w->windowFlags() & kMinMax) &&
           w != StartSequence::ProgramMainWindow() &&
           !Aiutante<CorniceDialogo>(w);
}

class FiltroDialoghi : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *o, QEvent *e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::WindowTitleChange) && DialogoDaIncorniciare(o))
            SeguiDialogo(static_cast<QWidget *>(o), e);
        return false;
    }
};

}  // namespace

void SoloMenuDiSistema(QWidget *w, Qt::WindowFlags extra) {
    if (!w) return;
    w->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint | extra);
    if (!Aiutante<TipoFinestra>(w)) new TipoFinestra(w);
}

void DialogoConMenuDiSistema(QWidget *dialogo) {
    if (!dialogo) return;
    if (dialogo->windowFlags() & kMinMax) dialogo->setWindowFlags(dialogo->windowFlags() & ~kMinMax);
    if (!Aiutante<CorniceDialogo>(dialogo)) new CorniceDialogo(dialogo);
}

void DialoghiConMenuDiSistema() {
    static QPointer<FiltroDialoghi> filtro;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || filtro) return;
    filtro = new FiltroDialoghi(app);
    app->installEventFilter(filtro);
}

int LarghezzaPerTitolo(const QString &titolo) {
    QFont f = QApplication::font();
    f.setBold(true);
    const QFontMetrics fm(f);
    // the frame's icon and three buttons, each about a title bar's height wide, and its paddings
    return fm.horizontalAdvance(titolo) + 8 * fm.height();
}

}  // namespace corvane
