/*
 * Keeps the "&" accelerator of an action's caption on its button: the constructor sets the
 * caption, actionEvent restores it after changes.
 */
#include "manager/core/BottoneComando.h"

#include <QAction>
#include <QActionEvent>
#include <QVBoxLayout>

namespace corvane::manager {

TBottoneAzione::TBottoneAzione(QAction *azione, QWidget *parent) : QToolButton(parent) {
    // This must come before setText, because setDefaultAction copies the action's caption without
    // "&" and would overwrite a caption set earlier. The StrongFocus policy lets Tab reach the
    // button.
    setDefaultAction(azione);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setText(azione->text());
}

void TBottoneAzione::actionEvent(QActionEvent *e) {
    QToolButton::actionEvent(e);
    // QToolButton shows the caption without "&"; the whole caption keeps its accelerator.
    if (defaultAction() && e->action() == defaultAction() && text() != defaultAction()->text())
        setText(defaultAction()->text());
}

TBottoneComando::TBottoneComando(QAction *azione, QWidget *parent) : TBottoneAzione(azione, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QVBoxLayout *LayoutComandi(QWidget *pannello) {
    auto *l = new QVBoxLayout(pannello);
    l->setContentsMargins(2, 2, 2, 2);
    return l;
}

}  // namespace corvane::manager
