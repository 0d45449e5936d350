/*
 * Restricts typing to the shape of a dotted address and leaves the test for a complete one to
 * LeggiOttetti.
 */
#include "timing/frame/EditIP.h"

#include "timing/frame/TrovaDecoder.h"

#include <QRegularExpressionValidator>

namespace corvane::timing {

TEditIP::TEditIP(QWidget *parent) : QLineEdit(parent) {
    static const QString ottetto = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    // One to four octets and a trailing dot match, so a half-typed address is not blocked; 256 is
    // refused.
    const QRegularExpression forma(QStringLiteral("^%1(\\.%1){0,3}\\.?$").arg(ottetto));
    setValidator(new QRegularExpressionValidator(forma, this));
    setText(QStringLiteral("0.0.0.0"));
}

QString TEditIP::Indirizzo() const {
    const auto o = LeggiOttetti(text());
    return o ? text().trimmed() : QString();
}

void TEditIP::ImpostaIndirizzo(const QString &indirizzo) {
    setText(LeggiOttetti(indirizzo) ? indirizzo.trimmed() : QStringLiteral("0.0.0.0"));
}

}  // namespace corvane::timing
