/*
 * Keeps a line edit's limit in a property on the widget itself, so that the Qt maximum can rise
 * for a longer value and later come back down. MettiTesto works with the limit LimitaTesto stored;
 * without one it is a plain setText.
 */
#include "manager/core/settings/TestoLimitato.h"

#include <QLineEdit>
#include <QVariant>
#include <algorithm>

namespace corvane::manager {

namespace {
const char *const kLimite = "corvaneLimiteTesto";
int Limite(const QLineEdit *e) { return e->property(kLimite).toInt(); }
}  // namespace

void LimitaTesto(QLineEdit *e, int limite) {
    if (!e) return;
    e->setProperty(kLimite, limite);
    e->setMaxLength(limite);
    // The room shrinks back to the limit as a longer value is shortened or replaced.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &t) {
        const int n = std::max(Limite(e), static_cast<int>(t.size()));
        if (e->maxLength() != n) e->setMaxLength(n);
    });
}

void MettiTesto(QLineEdit *e, const QString &testo) {
    if (!e) return;
    const int limite = Limite(e);
    // QLineEdit cuts text to its maximum, so the room first covers limit, old text and new text:
    // 10, 12 and 15 give 15.
    if (limite > 0) e->setMaxLength(std::max({limite, static_cast<int>(testo.size()), static_cast<int>(e->text().size())}));
    e->setText(testo);
    if (limite > 0) e->setMaxLength(std::max(limite, static_cast<int>(testo.size())));
}

}  // namespace corvane::manager
