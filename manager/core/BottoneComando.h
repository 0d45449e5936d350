#pragma once
// Buttons of commands: an action's button that shows the action's whole caption, so that its
// "&" accelerator (Alt+letter) runs the command, and takes the focus with Tab.
#include <QToolButton>

class QVBoxLayout;

namespace corvane::manager {

// A command's button as tall and wide as its caption, text only.
class TBottoneAzione : public QToolButton {
    Q_OBJECT
public:
    TBottoneAzione(QAction *azione, QWidget *parent);

protected:
    void actionEvent(QActionEvent *e) override;
};

// A command of a page's command column ("Comandi"): a raised button as wide as the column, its
// action's caption on one line.
class TBottoneComando : public TBottoneAzione {
    Q_OBJECT
public:
    TBottoneComando(QAction *azione, QWidget *parent);
};

// The layout of a command panel: the commands one under the other, 2 pixels inside the panel,
// as on every page, so that the commands of all pages line up.
QVBoxLayout *LayoutComandi(QWidget *pannello);

}  // namespace corvane::manager
