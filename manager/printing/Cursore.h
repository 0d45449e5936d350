#pragma once
// Busy cursor for the length of a scope (nothing without a widget application).
#include <QApplication>

namespace corvane::manager {

struct CursoreOccupato {
    CursoreOccupato() {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CursoreOccupato() {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
    }
    CursoreOccupato(const CursoreOccupato &) = delete;
    CursoreOccupato &operator=(const CursoreOccupato &) = delete;
};

}  // namespace corvane::manager
