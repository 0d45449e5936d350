#pragma once
// Text comparison without regard to case for every script: SQLite's own UPPER, LOWER and
// NOCASE fold only A to Z, so names with accented letters are compared here.
#include <QString>

namespace corvane {

// Unicode simple case folding ("Nicolò" and "NICOLÒ" fold alike).
QString FoldCase(const QString &text);
// Folded and trimmed of blanks: the key under which two names are the same.
QString FoldKey(const QString &text);
bool SameTextFolded(const QString &a, const QString &b);
// True when `text` begins with `prefix`, without regard to case.
bool StartsWithFolded(const QString &text, const QString &prefix);

// First letter upper case, the rest lower case ("DE SANTIS" -> "De santis").
QString CapitalizeFirst(const QString &text);

}  // namespace corvane
