/*
 * Builds a frameless widget filled edge to edge by one sunken panel. The zero margins leave no gap
 * around the panel, and Qt's parent ownership frees it together with the widget.
 */
#include "manager/core/FormVuoto.h"

#include <QFrame>
#include <QVBoxLayout>

namespace corvane::manager {

TFormVuoto::TFormVuoto(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormVuoto"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Mid);
    v->addWidget(Panel1);
}

}  // namespace corvane::manager
