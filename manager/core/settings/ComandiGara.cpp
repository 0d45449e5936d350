#include "manager/core/settings/ComandiGara.h"

#include "manager/core/db/Impostazioni.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/db/Schema.h"

namespace corvane::manager {

void NuovaGara(TDataB &dataB, const std::function<void()> &impostazioni, const std::function<void(int)> &progresso) {
    dataB.ChiudiDataset();
    // First the automatic backups: none of the old meeting stays listed beside the new one.
    GestioneBackup(dataB).CancellaBackupAutomatici();
    db::Session &s = dataB.DBDatabase1();
    {
        db::Transaction tr(s);
        ScriviImpoOErrore(s, QStringLiteral("webStato"), QStringLiteral("0"));
        ScriviImpoOErrore(s, QStringLiteral("webId"), QStringLiteral("0"));
        if (impostazioni) impostazioni();
        // One statement at a time: the progress moves on with each.
        const QStringList righe = dataB.Q_nuovaGara.Lines();
        for (int i = 0; i < righe.size(); ++i) {
            if (progresso) progresso(100 * i / righe.size());
            s.Execute(righe[i]);
        }
        tr.Commit();
        if (progresso) progresso(100);
    }
    // The emptied tables' statistics: the planner must not expect the old meeting's rows.
    db::UpdateStatistics(s, {QStringLiteral("giri"), QStringLiteral("giri2"), QStringLiteral("gara"), QStringLiteral("gara2"),
                             QStringLiteral("batt"), QStringLiteral("linkBatt"), QStringLiteral("orari"),
                             QStringLiteral("decoder"), QStringLiteral("decoder2")});
    s_impo.webStato = false;
    dataB.CancellaTuttiVideo();
}

void CancellaProve(TDataB &dataB) {
    dataB.Q_delProve.ExecSQL();
    db::UpdateStatistics(dataB.DBDatabase1(), {QStringLiteral("giri"), QStringLiteral("giri2"), QStringLiteral("gara"),
                                               QStringLiteral("gara2"), QStringLiteral("decoder"), QStringLiteral("decoder2")});
    dataB.CancellaTuttiVideo();
}

void CancellaTransp2(TDataB &dataB) { dataB.Q_delTransp2.ExecSQL(); }

}  // namespace corvane::manager
