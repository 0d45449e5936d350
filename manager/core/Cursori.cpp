/*
 * Supplies screen cursors by number: the copy cursor is painted in code on first use and then
 * shared, other numbers get the arrow.
 */
#include "manager/core/Cursori.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvane::manager {

namespace {

// An arrow with a small box holding "+": dragging makes a copy.
QCursor CursoreCopia() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath freccia;
    freccia.moveTo(0, 0);
    freccia.lineTo(0, 16);
    freccia.lineTo(4, 12);
    freccia.lineTo(7, 19);
    freccia.lineTo(9, 18);
    freccia.lineTo(6, 11);
    freccia.lineTo(11, 11);
    freccia.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPath(freccia);
    p.setBrush(Qt::white);
    p.drawRect(14, 18, 10, 10);
    p.drawLine(16, 23, 22, 23);
    p.drawLine(19, 20, 19, 26);
    p.end();
    // The hot spot 0,0 is the arrow's tip, where the path starts.
    return QCursor(pm, 0, 0);
}

}  // namespace

QCursor CursoreSchermo(int n) {
    if (n == crCopia) {
        // Built at the first call, not at load time, because a QPixmap needs the running GUI
        // application.
        static const QCursor copia = CursoreCopia();
        return copia;
    }
    return QCursor(Qt::ArrowCursor);
}

}  // namespace corvane::manager
