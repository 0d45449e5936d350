#pragma once
// A command label of the settings' command panel: a command button of the column that runs its
// action on a click (or Space when it has the focus), its caption underlined while the mouse is
// over it.
#include "manager/core/BottoneComando.h"

namespace corvane::manager {

class TEtichettaComando : public TBottoneComando {
    Q_OBJECT
public:
    TEtichettaComando(QAction *azione, QWidget *parent);
    bool Sottolineata() const { return font().underline(); }

protected:
    void enterEvent(QEnterEvent *e) override;  // ..MouseMove
    void leaveEvent(QEvent *e) override;       // ..MouseExit
    void mousePressEvent(QMouseEvent *e) override;  // ..MouseDown

private:
    void Sottolinea(bool si);
};

}  // namespace corvane::manager
