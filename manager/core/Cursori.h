#pragma once
// Screen cursors of the management program: 1 is the copy-drag cursor ("Cursor_1").
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>

namespace corvane::manager {

constexpr int crCopia = 1;

// Screen cursor `n`; the arrow for a number without a cursor of its own.
QCursor CursoreSchermo(int n);

// The step of long database work run from a window (db::StepScope): the windows paint and
// their timers run; what the user types or clicks, and what arrives on a socket (a print request
// of the timing program), waits for the work's end instead of meeting a busy session.
inline void PassoFinestra() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace corvane::manager
