#include "manager/core/settings/EtichettaComando.h"

#include <QAction>

namespace corvane::manager {

TEtichettaComando::TEtichettaComando(QAction *azione, QWidget *parent) : QToolButton(parent) {
    setDefaultAction(azione);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TEtichettaComando::Sottolinea(bool si) {
    QFont f = font();
    f.setUnderline(si);
    setFont(f);
}

void TEtichettaComando::enterEvent(QEnterEvent *e) {
    Sottolinea(true);
    QToolButton::enterEvent(e);
}

void TEtichettaComando::leaveEvent(QEvent *e) {
    Sottolinea(false);
    QToolButton::leaveEvent(e);
}

void TEtichettaComando::mousePressEvent(QMouseEvent *e) {
    Sottolinea(false);
    QToolButton::mousePressEvent(e);
}

}  // namespace corvane::manager
