#pragma once
// A box's length limit: typing stops at it, while a longer value put in from elsewhere (a stored
// row, an import, another program) is shown and kept whole until the user shortens it.
#include <QString>

class QLineEdit;

namespace corvane::manager {

// Typing into `e` stops at `limite` characters.
void LimitaTesto(QLineEdit *e, int limite);
// Puts `testo` into `e` whole, even when it is longer than the box's limit; the user can then
// shorten it but not lengthen it.
void MettiTesto(QLineEdit *e, const QString &testo);

}  // namespace corvane::manager
