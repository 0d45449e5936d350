#include "manager/rankings/forms/Comuni.h"

#include "manager/rankings/DM_class.h"

#include <QComboBox>

namespace corvane::manager {

void RiempiCategorie(QComboBox *lista) {
    const QSignalBlocker b(lista);
    lista->clear();
    if (DM_class) {
        try {
            DM_class->Q_selUsedCat.Open();
            for (auto &q = DM_class->Q_selUsedCat; !q.Eof(); q.Next())
                lista->addItem(q.FieldByName(QStringLiteral("descriz")).AsString(), q.FieldByName(QStringLiteral("num")).AsInteger());
        } catch (const db::DbError &) {
        }
    }
    lista->setCurrentIndex(-1);
    lista->setEnabled(true);
}

QString TestoPunteggio(const QString &etichetta, const QString &insieme) {
    // Qt's rich text takes the background of a span from its style
    // (two no-break spaces after the name; no entity, as a "&" would read as an accelerator)
    return QStringLiteral("<p align=\"right\">%1: <span style=\"background-color:#80FFFF\"><b>%2\u00A0\u00A0</b></span></p>")
        .arg(etichetta.toHtmlEscaped(), insieme.toHtmlEscaped());
}

}  // namespace corvane::manager
