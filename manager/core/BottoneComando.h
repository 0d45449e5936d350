#pragma once
// A command of a page's command column ("Comandi"): a raised button as wide as the column, its
// action's caption on one line with the "&" accelerator working, reached with Tab.
#include <QToolButton>

class QVBoxLayout;

namespace corvane::manager {

class TBottoneComando : public QToolButton {
    Q_OBJECT
public:
    TBottoneComando(QAction *azione, QWidget *parent);

protected:
    void actionEvent(QActionEvent *e) override;
};

// The layout of a command panel: the commands one under the other, 2 pixels inside the panel,
// as on every page, so that the commands of all pages line up.
QVBoxLayout *LayoutComandi(QWidget *pannello);

}  // namespace corvane::manager
