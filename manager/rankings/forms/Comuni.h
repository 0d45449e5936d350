#pragma once
// Pieces the ranking windows share.
#include <QString>

class QComboBox;

namespace corvane::manager {

// The category list of a ranking window: Q_selUsedCat ("-ALL-" as 0), nothing chosen.
void RiempiCategorie(QComboBox *lista);
// The points-set panel text: the "msgPunti" label and the name of the set in use.
QString TestoPunteggio(const QString &etichetta, const QString &insieme);

}  // namespace corvane::manager
