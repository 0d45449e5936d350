#include "manager/core/BottoneComando.h"

#include <QAction>
#include <QActionEvent>
#include <QVBoxLayout>

namespace corvane::manager {

TBottoneComando::TBottoneComando(QAction *azione, QWidget *parent) : QToolButton(parent) {
    setDefaultAction(azione);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setText(azione->text());
}

void TBottoneComando::actionEvent(QActionEvent *e) {
    QToolButton::actionEvent(e);
    // QToolButton shows the caption without "&"; the whole caption keeps its accelerator.
    if (defaultAction() && e->action() == defaultAction() && text() != defaultAction()->text())
        setText(defaultAction()->text());
}

QVBoxLayout *LayoutComandi(QWidget *pannello) {
    auto *l = new QVBoxLayout(pannello);
    l->setContentsMargins(2, 2, 2, 2);
    return l;
}

}  // namespace corvane::manager
