#include "manager/core/settings/ComandiGara.h"

#include "manager/core/dbtools/DatiBackup.h"

namespace corvane::manager {

void NuovaGara(TDataB &dataB) {
    dataB.ChiudiDataset();
    dataB.Q_nuovaGara.ExecSQL();  // its statements run as one unit
    GestioneBackup(dataB).CancellaBackupAutomatici();
    dataB.CancellaTuttiVideo();
}

void CancellaProve(TDataB &dataB) {
    dataB.Q_delProve.ExecSQL();
    dataB.CancellaTuttiVideo();
}

void CancellaTransp2(TDataB &dataB) { dataB.Q_delTransp2.ExecSQL(); }

}  // namespace corvane::manager
