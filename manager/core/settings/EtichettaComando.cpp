/*
 * Underlines the caption of a command button when the mouse enters and removes the line when it
 * leaves or a button is pressed; each handler changes the font first, then passes the event on.
 */
#include "manager/core/settings/EtichettaComando.h"

#include <QAction>

namespace corvane::manager {

TEtichettaComando::TEtichettaComando(QAction *azione, QWidget *parent) : TBottoneComando(azione, parent) {}

void TEtichettaComando::Sottolinea(bool si) {
    QFont f = font();
    f.setUnderline(si);
    setFont(f);
}

void TEtichettaComando::enterEvent(QEnterEvent *e) {
    Sottolinea(true);
    TBottoneComando::enterEvent(e);
}

void TEtichettaComando::leaveEvent(QEvent *e) {
    Sottolinea(false);
    TBottoneComando::leaveEvent(e);
}

void TEtichettaComando::mousePressEvent(QMouseEvent *e) {
    Sottolinea(false);
    TBottoneComando::mousePressEvent(e);
}

}  // namespace corvane::manager
