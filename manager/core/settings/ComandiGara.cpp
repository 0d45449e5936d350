#include "manager/core/settings/ComandiGara.h"

#include "manager/core/Impostazioni.h"
#include "manager/core/dbtools/DatiBackup.h"

namespace corvane::manager {

void NuovaGara(TDataB &dataB, const std::function<void()> &impostazioni) {
    dataB.ChiudiDataset();
    // First the automatic backups: none of the old meeting stays listed beside the new one.
    GestioneBackup(dataB).CancellaBackupAutomatici();
    db::Session &s = dataB.DBDatabase1();
    {
        db::Transaction tr(s);
        ScriviImpoOErrore(s, QStringLiteral("webStato"), QStringLiteral("0"));
        ScriviImpoOErrore(s, QStringLiteral("webId"), QStringLiteral("0"));
        if (impostazioni) impostazioni();
        dataB.Q_nuovaGara.ExecSQL();
        tr.Commit();
    }
    s_impo.webStato = false;
    dataB.CancellaTuttiVideo();
}

void CancellaProve(TDataB &dataB) {
    dataB.Q_delProve.ExecSQL();
    dataB.CancellaTuttiVideo();
}

void CancellaTransp2(TDataB &dataB) { dataB.Q_delTransp2.ExecSQL(); }

}  // namespace corvane::manager
