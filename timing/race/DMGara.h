#pragma once
// TDM_gara: the race rows of the timing program. It writes what a run produces (one lap
// row per counted lap, committed at once; the decoder row at the first passing; the result
// rows at the end, in one transaction; the publication notice) and holds the queries of
// the running race. In second-loop mode every write goes to the twin tables giri2,
// decoder2 and gara2, and no publication notice is queued. Main thread only.
//
// In the program every write (and the deletion of a run) goes through the journal of the
// race rows (RaceJournal): durable on this computer first, delivered to the race database
// by its writer thread, so that no write waits for the database and none is lost when it
// fails. Without a journal (tools, tests on an installed session) the writes go straight
// to the database module's session.
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "platform/db/Session.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceJournal.h"
#include "timing/race/RaceTypes.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace corvane::timing {

class TDataB;

class TDM_gara : public IRaceRows {
public:
    // Works on the database module's connection and second-loop flag, and on the race record.
    // When the database module went through its start-up, the journal is opened in its
    // data folder and what an earlier run left in it is delivered first.
    explicit TDM_gara(TDataB &dataB, s_gara &gara = corvane::Gara());
    ~TDM_gara() override;
    TDM_gara(const TDM_gara &) = delete;
    TDM_gara &operator=(const TDM_gara &) = delete;

    // --- Writes ---
    // One lap row (giri, or giri2 on a second loop); nothing when nGiro <= 0 or
    // idxPilota <= 0. The row is in the journal (or, without one, committed) when this
    // returns; without a journal a failure is kept as UltimoErrore (until a write succeeds)
    // and the race goes on.
    void ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota,
                    TDateTime tempo, int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp,
                    int16_t trCarId) override;
    // The decoder row of the run and the registry values "firstPass" and "tStartPass";
    // nothing during a lap recovery; errors are ignored.
    void ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass,
                       int64_t tStartPass) override;
    QString UltimoErrore() const override { return ultimoErrore_; }
    // The result rows of the run, one per used slot, in one transaction. Without a journal
    // a failure asks "erroreSalva" with Retry and No: Retry writes them whole again, No
    // stores none. With the journal the rows are kept on this computer; while the database
    // cannot be reached the box says so ("risultatiSalvati"), Retry asks whether they are
    // stored by now and No leaves them to be delivered later. Then the publication notice.
    void SalvaGara();
    // --- Rows the race database refused (through the journal) ---
    // One line per refused row: the driver, the lap (or the run's result) and the database's
    // message.
    QStringList RigheRifiutate() const;
    // The box of the refused rows, Retry and No: "erroreSalva" with the rows when results are
    // among them, else the refused laps (or rows) with their drivers and reasons. Retry
    // hands them back to the journal for one more try and shows the box again if some are
    // refused again; No leaves them set aside on this computer.
    void ChiediRiprova();
    // After the end of a run: the box again when rows were refused since it was last shown.
    void AvvisaRifiutate();
    // Publication notice of a run when "webStato" is on; never on a second loop.
    void AccodaWeb(int batteria, int prova, int finale);
    // Transponder numbers of the heat's drivers into the slots.
    void CaricaTransponder(int batteria, int finale);

    // --- Deleting a run (Q_delGara, Q_delGaraL2) ---
    // Deletes the run's result and lap rows, and its decoder row unless `skip`; one unit.
    // Through the journal, after every row written before it. Throws db::DbError without one.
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

    // --- The journal ---
    // Opens the journal on `file`; `apri` gives the writer its sessions, `server` names the
    // race database in messages. Returns the entries an earlier run left.
    int ApriGiornale(const QString &file, RaceJournal::ApriSessione apri, const QString &server);
    RaceJournal *Giornale() const { return giornale_.get(); }

    // Texts of the module ("DM_gara" table).
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }

private:
    db::Session &Sessione();
    bool Loop2() const;
    // The name of the driver a slot holds; empty when none holds him.
    QString NomePilota(int id) const;
    void SalvaGaraGiornale();

    TDataB &dataB_;
    s_gara &gara_;
    LangTable testi_;
    QString ultimoErrore_;
    std::unique_ptr<RaceJournal> giornale_;
    bool salvando_ = false;  // SalvaGara's box is open
    bool chiedendo_ = false;  // the box of the refused rows is open
    int rifiutateMostrate_ = 0;  // refused rows the box showed last
};

// The program's instance (set while a TDM_gara lives).
extern TDM_gara *DM_gara;

}  // namespace corvane::timing
