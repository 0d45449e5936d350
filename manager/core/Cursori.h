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
// their timers run; what the user types or clicks waits for the work's end.
inline void PassoFinestra() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace corvane::manager
