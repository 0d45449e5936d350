/*
 * Compares and capitalizes names through Qt's Unicode case conversion; equality also ignores
 * blanks at both ends, while the prefix test keeps them.
 */
#include "platform/TextFold.h"

namespace corvane {

QString FoldCase(const QString &text) { return text.toCaseFolded(); }

QString FoldKey(const QString &text) { return text.trimmed().toCaseFolded(); }

bool SameTextFolded(const QString &a, const QString &b) { return FoldKey(a) == FoldKey(b); }

bool StartsWithFolded(const QString &text, const QString &prefix) {
    return FoldCase(text).startsWith(FoldCase(prefix));
}

QString CapitalizeFirst(const QString &text) {
    if (text.isEmpty()) return text;
    // The first character may be a surrogate pair.
    const int n = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Upper case can be longer than the original: "ßa" gives "SSa".
    return text.left(n).toUpper() + text.mid(n).toLower();
}

}  // namespace corvane
