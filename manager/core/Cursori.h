#pragma once
// Screen cursors of the management program: 1 is the copy-drag cursor ("Cursor_1").
#include <QCursor>

namespace corvane::manager {

constexpr int crCopia = 1;

// Screen cursor `n`; the arrow for a number without a cursor of its own.
QCursor CursoreSchermo(int n);

}  // namespace corvane::manager
