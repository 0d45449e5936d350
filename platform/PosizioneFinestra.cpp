/*
 * Restores and saves a window's position and fits windows to their screen. TieniNelloSchermo takes
 * the screen's free area and the frame's margins, lets GeometriaNellArea compute the client
 * rectangle, then applies only what differs. Client rectangles exclude the frame while stored
 * positions include it, so the margins convert between the two.
 */
#include "platform/PosizioneFinestra.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace corvane {

bool LeggiPosizione(QWidget *finestra, const RegKey &chiave) {
    // "Left" alone decides whether a position is stored; the current y goes along as the default
    // for "Top".
    if (!chiave.ValueExists(QStringLiteral("Left"))) return false;
    finestra->move(chiave.ReadInteger(QStringLiteral("Left"), finestra->x()),
                   chiave.ReadInteger(QStringLiteral("Top"), finestra->y()));
    return true;
}

// x() and y() include the frame, as move() does, so saving and restoring does not shift the window
// by its title bar.
void ScriviPosizione(const QWidget *finestra, const RegKey &chiave) {
    chiave.WriteInteger(QStringLiteral("Left"), finestra->x());
    chiave.WriteInteger(QStringLiteral("Top"), finestra->y());
}

QRect AreaDisponibile(const QWidget *finestra) {
    const QScreen *s = finestra ? finestra->screen() : nullptr;
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QMargins Cornice(const QWidget *finestra) {
    if (finestra && finestra->isVisible()) {
        const QRect f = finestra->frameGeometry(), g = finestra->geometry();
        // Equal rectangles on a visible window mean no frame, which ends in zero margins below.
        if (f != g) return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    // a title bar and thin borders, until the window manager tells its own
    return finestra && finestra->isVisible() ? QMargins() : QMargins(4, 30, 4, 4);
}

QSize DimensioneNellArea(QSize voluta, const QRect &area, const QMargins &cornice) {
    if (area.isEmpty()) return voluta;
    // At least 1, even where the margins use up the whole area.
    return QSize(std::max(1, std::min(voluta.width(), area.width() - cornice.left() - cornice.right())),
                 std::max(1, std::min(voluta.height(), area.height() - cornice.top() - cornice.bottom())));
}

QRect GeometriaNellArea(const QRect &geometria, const QRect &area, const QMargins &cornice) {
    if (area.isEmpty()) return geometria;
    QRect g(geometria.topLeft(), DimensioneNellArea(geometria.size(), area, cornice));
    // With an area 1920 wide from 0 and a right margin of 4, destra is 1915; a client 400 wide at
    // x 1800 moves to 1516.
    const int destra = area.right() - cornice.right(), sotto = area.bottom() - cornice.bottom();
    if (g.right() > destra) g.moveRight(destra);
    if (g.bottom() > sotto) g.moveBottom(sotto);
    // Left and top come last so that they win when both sides cannot fit.
    if (g.left() - cornice.left() < area.left()) g.moveLeft(area.left() + cornice.left());
    if (g.top() - cornice.top() < area.top()) g.moveTop(area.top() + cornice.top());
    return g;
}

void TieniNelloSchermo(QWidget *finestra) {
    if (!finestra || !finestra->isWindow()) return;
    const QRect area = AreaDisponibile(finestra);
    if (area.isEmpty()) return;
    const QMargins c = Cornice(finestra);
    const QRect g = GeometriaNellArea(finestra->geometry(), area, c);
    // a minimum larger than the screen gives way to it
    const QSize minimo = finestra->minimumSize();
    // Lowered before the resize, which Qt would otherwise hold at the old minimum.
    if (minimo.width() > g.width() || minimo.height() > g.height())
        finestra->setMinimumSize(std::min(minimo.width(), g.width()), std::min(minimo.height(), g.height()));
    if (g.size() != finestra->size()) finestra->resize(g.size());
    // move() places the frame's corner, so a client corner at (4, 30) with margins 4 and 30 needs
    // move(0, 0).
    if (g.topLeft() != finestra->geometry().topLeft()) finestra->move(g.topLeft() - QPoint(c.left(), c.top()));
}

}  // namespace corvane
