#pragma once
// Mouse work on item views and pop-up menus as a person does it: presses on the viewport at the
// row's rectangle, the context menu opened by a right click and an item of it clicked.
#include "tests/support/testenv.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

namespace corvane::test {

// The centre of the cell (row, column) in the view's viewport.
inline QPoint CentroCella(QAbstractItemView *v, int riga, int colonna = 0) {
    v->scrollTo(v->model()->index(riga, colonna));
    return v->visualRect(v->model()->index(riga, colonna)).center();
}

inline void ClicCella(QAbstractItemView *v, int riga, int colonna = 0, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(v->viewport(), Qt::LeftButton, m, CentroCella(v, riga, colonna));
}

inline void DoppioClicCella(QAbstractItemView *v, int riga, int colonna = 0) {
    const QPoint p = CentroCella(v, riga, colonna);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// Clicks the item whose text (without "&") is `voce` in the pop-up menu opened by `apri`
// (which may run the menu's own loop). True when the item was there and clicked.
inline bool ScegliNelMenu(const std::function<void()> &apri, const QString &voce) {
    bool fatto = false, visto = false;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || visto) return;
        visto = true;
        for (QAction *a : menu->actions())
            if (a->isVisible() && a->isEnabled() && a->text().remove(QLatin1Char('&')) == voce) {
                fatto = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
    });
    t.start(20);
    apri();
    waitFor([&] { return visto && !QApplication::activePopupWidget(); }, 10000);
    t.stop();
    QApplication::processEvents();
    return fatto;
}

// A right click on the cell (row, column) of the view, then a click on the item `voce` of the
// menu it opens.
inline bool MenuCella(QAbstractItemView *v, int riga, int colonna, const QString &voce) {
    const QPoint p = CentroCella(v, riga, colonna);
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, p);
    return ScegliNelMenu(
        [&] {
            QContextMenuEvent e(QContextMenuEvent::Mouse, p, v->viewport()->mapToGlobal(p));
            QApplication::sendEvent(v->viewport(), &e);
            QTest::mouseRelease(v->viewport(), Qt::RightButton, Qt::NoModifier, p);
        },
        voce);
}

}  // namespace corvane::test
