/*
 * Checks for a running process by bare file name, and switches a group box together with the
 * widgets directly inside it.
 */
#include "manager/core/Helper.h"

#include "platform/Instance.h"

#include <QGroupBox>
#include <QWidget>

namespace corvane {

bool ProcessoAttivo(const QString &nomeFile) {
    // the process list holds file names only
    if (nomeFile.contains(QLatin1Char('/')) || nomeFile.contains(QLatin1Char('\\'))) return false;
    return ProcessRunning(nomeFile);
}

bool ProcessoAttivo(const QByteArray &nomeFile) { return ProcessoAttivo(QString::fromLocal8Bit(nomeFile)); }

void AbilitaGruppo(QGroupBox *gruppo, bool abilitato) {
    if (!gruppo) return;
    gruppo->setEnabled(abilitato);
    for (QObject *child : gruppo->children()) {
        // The children can include layouts and other objects that are not widgets, which the cast
        // skips; child windows keep their own state.
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow()) w->setEnabled(abilitato);
    }
}

}  // namespace corvane
