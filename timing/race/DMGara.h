#pragma once
// TDM_gara: the race rows of the timing program. It writes what a run produces (one lap
// row per counted lap, committed at once; the decoder row at the first passing; the result
// rows at the end, in one transaction; the publication notice) and holds the queries of
// the running race. In second-loop mode every write goes to the twin tables giri2,
// decoder2 and gara2, and no publication notice is queued. Main thread only.
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "platform/db/Session.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceTypes.h"

#include <QString>
#include <cstdint>

namespace corvane::timing {

class TDataB;

class TDM_gara : public IRaceRows {
public:
    // Works on the database module's connection and second-loop flag, and on the race record.
    explicit TDM_gara(TDataB &dataB, s_gara &gara = corvane::Gara());
    ~TDM_gara() override;
    TDM_gara(const TDM_gara &) = delete;
    TDM_gara &operator=(const TDM_gara &) = delete;

    // --- Writes ---
    // One lap row (giri, or giri2 on a second loop); nothing when nGiro <= 0 or
    // idxPilota <= 0. The row is committed when this returns; a failure is kept as
    // UltimoErrore and the race goes on.
    void ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota,
                    TDateTime tempo, int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp,
                    int16_t trCarId) override;
    // The decoder row of the run and the registry values "firstPass" and "tStartPass";
    // nothing during a lap recovery; errors are ignored.
    void ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass,
                       int64_t tStartPass) override;
    QString UltimoErrore() const override { return ultimoErrore_; }
    // The result rows of the run, one per used slot, in one transaction. A failure asks
    // "erroreSalva" with Retry and No: Retry writes them whole again, No stores none.
    // Then the publication notice.
    void SalvaGara();
    // Publication notice of a run when "webStato" is on; never on a second loop.
    void AccodaWeb(int batteria, int prova, int finale);
    // Transponder numbers of the heat's drivers into the slots.
    void CaricaTransponder(int batteria, int finale);

    // --- Deleting a run (Q_delGara, Q_delGaraL2) ---
    // Deletes the run's result and lap rows, and its decoder row unless `skip`; one unit.
    // Throws db::DbError.
    void CancellaGara(int batteria, int prova, int finale, bool skip);
    void CancellaGaraL2(int batteria, int prova, int finale, bool skip);

    // --- Reading queries of loading a heat and of lap recovery. Throw db::DbError. ---
    // Q_selBatt: the heat with its present drivers (or the heat alone), by nPilota.
    db::Result SelBatt(int batt, int finale);
    // Q_loadTransp: nPilota, idPilota, transp, transp2, moretransp of the present drivers.
    db::Result LoadTransp(int batt, int finale);
    // Q_findGara: the run's result rows with the heat (descriz, nFinale, codFinale),
    // categoria and the decoder row (firstPass, tStartPass).
    db::Result FindGara(int batteria, int prova, int finale);
    // Q_findGaraL2: the run's gara2 rows with its decoder2 row.
    db::Result FindGaraL2(int batteria, int prova, int finale);
    // Q_gara: giri and pilota of the run's rows with a driver, by pilota.
    db::Result GaraGiri(int batteria, int prova, int finale);
    // Q_orario: the heat's timetable rows, by orario.
    db::Result Orario(int batt, int finale);

    // Texts of the module ("DM_gara" table).
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }

private:
    db::Session &Sessione();
    bool Loop2() const;

    TDataB &dataB_;
    s_gara &gara_;
    LangTable testi_;
    QString ultimoErrore_;
};

// The program's instance (set while a TDM_gara lives).
extern TDM_gara *DM_gara;

}  // namespace corvane::timing
