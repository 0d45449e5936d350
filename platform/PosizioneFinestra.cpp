#include "platform/PosizioneFinestra.h"

#include <QWidget>

namespace corvane {

bool LeggiPosizione(QWidget *finestra, const RegKey &chiave) {
    if (!chiave.ValueExists(QStringLiteral("Left"))) return false;
    finestra->move(chiave.ReadInteger(QStringLiteral("Left"), finestra->x()),
                   chiave.ReadInteger(QStringLiteral("Top"), finestra->y()));
    return true;
}

void ScriviPosizione(const QWidget *finestra, const RegKey &chiave) {
    chiave.WriteInteger(QStringLiteral("Left"), finestra->x());
    chiave.WriteInteger(QStringLiteral("Top"), finestra->y());
}

}  // namespace corvane
