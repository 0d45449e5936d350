/*
 * Stores laps, decoder start times and results of a race, deletes them, and reads heats,
 * transponders and saved runs back. Each write takes one of two paths: with a journal open it
 * becomes a journal entry, otherwise its SQL runs at once on the database session. Reads go to the
 * session in both cases. Loop2() picks between the two sets of tables for writing, while the
 * deletes and searches name their set themselves. When results cannot be stored or rows are
 * refused, the operator is asked in a box, and flags keep those boxes from opening inside one
 * another.
 */
#include "timing/race/DMGara.h"

#include "manager/core/db/Impostazioni.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "timing/race/DataB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace corvane::timing {

// Set by the constructor to the newest instance and cleared by that instance's destructor. It does
// not own the object.
TDM_gara *DM_gara = nullptr;

namespace {

using db::Params;

// Insert of a lap row; %1 is giri or giri2.
const QString kInsGiri = QStringLiteral(
    "INSERT INTO %1 (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId)\n"
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnGiro, :PidxPilota, :Ptempo, :Ptipo, :Phits, :Pstrength, :PtrVolt,\n"
    ":PtrTemp, :PtrCarId)");

// %1 is decoder or decoder2.
const QString kSaveDecoder = QStringLiteral(
    "INSERT INTO %1 (batteria, prova, finale, firstPass, tStartPass, data)\n"
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :PfirstPass, :PtStartPass, :Pdata)");

// %1 is gara or gara2; one row is written for each occupied driver slot.
const QString kSalvaGara = QStringLiteral(
    "INSERT INTO %1 (batteria, prova, finale, nomeid, pilota, posiz, giri, giriCC, tTotale, tTotaleCC, tMeglio,\n"
    "nMeglio, corrTempo, corrGiri, data, typStart, tGiriCons, durata, tkpausa)\n"
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnomeId, :Ppilota, :Pposiz, :Pgiri, :PgiriCC, :PtTotale, :PtTotaleCC,\n"
    ":PtMeglio, :PnMeglio, :PcorrTempo, :PcorrGiri, :Pdata, :PtypStart, :PtGiriCons, :Pdurata, :Ptkpausa)");

// Result and lap rows always; the decoder row only when Pskip is false.
const QString kDelGara = QStringLiteral(
    "DELETE FROM %1 WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale;\n"
    "DELETE FROM %2 WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale;\n"
    "DELETE FROM %3 WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale AND :Pskip = 0");

// The outer joins keep start places without a driver, which the IS NULL test lets through. A place
// whose driver is not marked present is dropped.
const QString kSelBatt = QStringLiteral(
    "SELECT cat.descriz AS categoria, batt.num, batt.cat, batt.finale, batt.descriz, batt.nFinale, batt.codFinale,\n"
    "linkBatt.nPilota, linkBatt.idPilota, nomi.idx, nomi.pres, nomi.nome, nomi.cognome, nomi.freq, nomi.freq1,\n"
    "nomi.freq2, nomi.freq3, nomi.transp, nomi.transp2, nomi.naz FROM batt\n"
    "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale\n"
    "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota\n"
    "LEFT OUTER JOIN cat ON cat.num = batt.cat\n"
    "WHERE batt.num = :Pbatt AND batt.finale = :Pfinale AND (nomi.pres = true OR linkBatt.idPilota IS NULL)\n"
    "ORDER BY linkBatt.nPilota");

// A driver with several rows in linkTransp comes back once for each, with transp and transp2
// repeated. CaricaTransponder relies on the order by nPilota to see one driver's rows together;
// rowid keeps the extra ones in the order they were stored.
const QString kLoadTransp = QStringLiteral(
    "SELECT linkBatt.nPilota, linkBatt.idPilota, nomi.transp, nomi.transp2, linkTransp.transp AS moretransp\n"
    "FROM batt\n"
    "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale\n"
    "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota\n"
    "LEFT OUTER JOIN linkTransp ON linkTransp.nomeid = linkBatt.idPilota\n"
    "WHERE batt.num = :Pbatt AND batt.finale = :Pfinale AND nomi.pres = true\n"
    "ORDER BY linkBatt.nPilota, linkTransp.rowid");

// The decoder columns are null when the run has no decoder row. Ordering by rowid returns the
// results as they were inserted, which for SalvaGara is slot order.
const QString kFindGara = QStringLiteral(
    "SELECT gara.*, batt.descriz, batt.nFinale, batt.codFinale, cat.descriz AS categoria,\n"
    "decoder.firstPass, decoder.tStartPass, decoder.data AS dataDecoder FROM gara\n"
    "LEFT OUTER JOIN batt ON batt.num = gara.batteria AND batt.finale = gara.finale\n"
    "LEFT OUTER JOIN cat ON cat.num = batt.cat\n"
    "LEFT OUTER JOIN decoder ON decoder.batteria = gara.batteria AND decoder.finale = gara.finale\n"
    "AND decoder.prova = gara.prova\n"
    "WHERE gara.batteria = :Pbatteria AND gara.prova = :Pprova AND gara.finale = :Pfinale\n"
    "ORDER BY gara.rowid");

const QString kFindGaraL2 = QStringLiteral(
    "SELECT gara2.*, decoder2.firstPass, decoder2.tStartPass, decoder2.data AS dataDecoder FROM gara2\n"
    "LEFT OUTER JOIN decoder2 ON decoder2.batteria = gara2.batteria AND decoder2.finale = gara2.finale\n"
    "AND decoder2.prova = gara2.prova\n"
    "WHERE gara2.batteria = :Pbatteria AND gara2.prova = :Pprova AND gara2.finale = :Pfinale\n"
    "ORDER BY gara2.rowid");

// Rows without a driver are left out, and the order by pilota is the slot number stored by
// SalvaGara.
const QString kGara = QStringLiteral(
    "SELECT giri, pilota FROM gara\n"
    "WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale AND nomeid <> 0\n"
    "ORDER BY pilota");

const QString kOrario = QStringLiteral(
    "SELECT orari.*, batt.* FROM orari\n"
    "LEFT OUTER JOIN batt ON orari.batteria = batt.num AND orari.finale = batt.finale\n"
    "WHERE orari.batteria = :Pbatt AND orari.finale = :Pfinale\n"
    "ORDER BY orari.orario");

const QString kToWeb = QStringLiteral(
    "INSERT INTO toWeb (batteria, prova, finale, tabella, orario)\n"
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :Ptabella, :Porario)");

// The three values that identify a run. The names must match the placeholders in the statements
// above.
Params Corsa(int batteria, int prova, int finale) {
    return {{QStringLiteral("Pbatteria"), batteria}, {QStringLiteral("Pprova"), prova}, {QStringLiteral("Pfinale"), finale}};
}

}  // namespace

// dataB and gara are kept as references, so both must outlive this object.
TDM_gara::TDM_gara(TDataB &dataB, s_gara &gara) : dataB_(dataB), gara_(gara), testi_(QStringLiteral("DM_gara")) {
    testi_.Add(QStringLiteral("erroreSalva"), QStringLiteral("Errore nel salvataggio dei risultati della gara!"),
               QStringLiteral("Error saving the race results!"));
    testi_.Add(QStringLiteral("risultatiSalvati"),
               QStringLiteral("I risultati sono salvati su questo computer e saranno scritti nel database appena "
                              "raggiungibile (%1).\nRiprova: controlla se sono stati scritti. No: continua, "
                              "saranno scritti da soli."),
               QStringLiteral("The results are kept on this computer and will be written to the database as soon as "
                              "it can be reached (%1).\nRetry: check whether they are stored. No: go on, they will "
                              "be written by themselves."));
    testi_.Add(QStringLiteral("giroRifiutato"), QStringLiteral("%1, giro %2: %3"), QStringLiteral("%1, lap %2: %3"));
    testi_.Add(QStringLiteral("risultatoRifiutato"), QStringLiteral("%1, risultato della manche: %2"),
               QStringLiteral("%1, result of the run: %2"));
    testi_.Add(QStringLiteral("rigaRifiutata"), QStringLiteral("Manche %1: %2"), QStringLiteral("Run %1: %2"));
    testi_.Add(QStringLiteral("pilotaN"), QStringLiteral("Pilota %1"), QStringLiteral("Driver %1"));
    testi_.Add(QStringLiteral("righeRifiutate"),
               QStringLiteral("Il database ha rifiutato queste righe; sono tenute su questo computer:\n%1\n"
                              "Riprova: le scrive ancora una volta. No: restano da parte."),
               QStringLiteral("The database refused these rows; they are kept on this computer:\n%1\n"
                              "Retry: writes them once more. No: they stay set aside."));
    QString errore;
    // A missing or bad language file is only logged; the texts added above remain in use.
    if (!testi_.AddFile(QStringLiteral(":/lang/FormGara.lang"), &errore)) qWarning("%s", qUtf8Printable(errore));
    DM_gara = this;
    // The journal is opened only once the database module has started, and not in the display
    // program. Without it every write goes directly to the database.
    if (dataB_.Avviato() && !dataB_.ProgrammaDisplay())
        ApriGiornale(dataB_.FileGiornale(), dataB_.FabbricaSessioni(), dataB_.NomeDatabase());
}

int TDM_gara::ApriGiornale(const QString &file, RaceJournal::ApriSessione apri, const QString &server) {
    // The old journal is destroyed before the new one is made, so the two never hold the same file
    // at once.
    giornale_.reset();
    giornale_ = std::make_unique<RaceJournal>(file, std::move(apri), server);
    return giornale_->Open();
}

TDM_gara::~TDM_gara() {
    // The journal goes first, while the other members and the DM_gara pointer are still in place.
    giornale_.reset();
    // A newer instance may have taken the pointer over; it is then left alone.
    if (DM_gara == this) DM_gara = nullptr;
}

namespace {

// Journal entries carry their values as a map by parameter name, so the same Params serve both
// write paths.
QVariantMap Mappa(const Params &p) {
    QVariantMap m;
    for (int i = 0; i < p.Count(); ++i) m.insert(p.At(i).first, p.At(i).second);
    return m;
}

}  // namespace

db::Session &TDM_gara::Sessione() { return dataB_.DBDatabase1(); }

QString TDM_gara::NomePilota(int id) const {
    // Empty slots also have nomeid 0, so without this test id 0 would match the first free slot.
    if (id == 0) return QString();
    for (const s_piloti &p : gara_.piloti)
        if (p.nomeid == id) return p.nome;
    return QString();
}

bool TDM_gara::Loop2() const { return dataB_.Loop2(); }

void TDM_gara::ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota,
                          TDateTime tempo, int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp,
                          int16_t trCarId) {
    // A lap needs a number and a driver from 1 upwards; anything else is dropped without an error.
    if (nGiro <= 0 || idxPilota <= 0) return;
    // No database error leaves this method. It is kept in ultimoErrore_, so that a failed lap does
    // not interrupt the timing.
    try {
        Params p = Corsa(batteria, prova, finale);
        p.Set(QStringLiteral("PnGiro"), nGiro)
            .Set(QStringLiteral("PidxPilota"), idxPilota)
            .Set(QStringLiteral("Ptempo"), tempo)
            .Set(QStringLiteral("Ptipo"), tipo)
            .Set(QStringLiteral("Phits"), hits)
            .Set(QStringLiteral("Pstrength"), strength)
            .Set(QStringLiteral("PtrVolt"), static_cast<double>(trVolt))
            .Set(QStringLiteral("PtrTemp"), static_cast<double>(trTemp))
            .Set(QStringLiteral("PtrCarId"), trCarId);
        if (giornale_) {
            // The loop is stored with the entry, which fixes its table at the moment of the lap
            // and not when the entry is written out.
            p.Set(QStringLiteral("loop2"), Loop2());
            // the driver's name goes with the entry: a refused lap is named by it after a restart too
            p.Set(QStringLiteral("nome"), NomePilota(idxPilota));
            giornale_->Add(VoceGiornale::Giro, Mappa(p));
        } else {
            // A single statement outside a transaction: committed (and on disk) when it returns.
            Sessione().Execute(kInsGiri.arg(Loop2() ? QStringLiteral("giri2") : QStringLiteral("giri")), p);
        }
        ultimoErrore_.clear();  // this write went: "Salvataggio giri!" no more
    } catch (const db::DbError &e) {
        // DbError is caught first because its own message() is wanted; other exceptions give only
        // what().
        ultimoErrore_ = e.message();
    } catch (const std::exception &e) {
        ultimoErrore_ = QString::fromUtf8(e.what());
    }
}

void TDM_gara::ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass,
                             int64_t tStartPass) {
    // While gara_.recupero is set, neither the registry nor the database is touched.
    if (gara_.recupero) return;
    // The registry copy is replaced only by a complete pair, so a zero in either value keeps the
    // last good one. The database row is written in both cases.
    if (firstPass != 0 && tStartPass != 0) {
        const RegKey reg = dataB_.REG_all();
        reg.WriteString(QStringLiteral("firstPass"), QString::number(firstPass));
        reg.WriteString(QStringLiteral("tStartPass"), QString::number(static_cast<qlonglong>(tStartPass)));
    }
    try {
        Params p = Corsa(batteria, prova, finale);
        p.Set(QStringLiteral("PfirstPass"), firstPass)
            .Set(QStringLiteral("PtStartPass"), static_cast<qlonglong>(tStartPass))
            .Set(QStringLiteral("Pdata"), Now());
        if (giornale_) {
            p.Set(QStringLiteral("loop2"), Loop2());
            giornale_->Add(VoceGiornale::Decoder, Mappa(p));
            return;
        }
        Sessione().Execute(kSaveDecoder.arg(Loop2() ? QStringLiteral("decoder2") : QStringLiteral("decoder")), p);
    } catch (...) {
    }
}

// Writes the whole result in one transaction and repeats it for as long as the operator answers
// Retry. With a journal the work passes to SalvaGaraGiornale.
void TDM_gara::SalvaGara() {
    if (giornale_) {
        SalvaGaraGiornale();
        return;
    }
    const QString sql = kSalvaGara.arg(Loop2() ? QStringLiteral("gara2") : QStringLiteral("gara"));
    // A race by laps stores its lap count as the duration (giriGara days).
    const TDateTime durata = gara_.giriGara > 0 ? static_cast<TDateTime>(gara_.giriGara) : gara_.tempoGara;
    for (;;) {
        bool propria = false;  // this attempt began the transaction
        try {
            db::Session &s = Sessione();
            // Must be read before the Transaction is built, because afterwards a transaction is
            // open in any case. If the caller had one open already, the handler below leaves its
            // rollback to the caller.
            propria = !s.InTransaction();
            db::Transaction tr(s);
            // Taken once, so the rows of one save share the same date.
            const TDateTime adesso = Now();
            for (int slot = 0; slot < kSlotPiloti; ++slot) {
                const s_piloti &p = gara_.piloti[static_cast<size_t>(slot)];
                // A free slot gives no row. The slot index is stored as Ppilota, so gaps between
                // drivers are preserved.
                if (p.nomeid == 0) continue;
                Params par = Corsa(gara_.batteria, gara_.manche, gara_.finale);
                // PgiriCC holds the laps after correction and PcorrGiri the correction as signed
                // text: 30 laps with -2 store 28 and "-2", with +2 they store 32 and "+2". No
                // correction stores an empty text.
                par.Set(QStringLiteral("PnomeId"), p.nomeid)
                    .Set(QStringLiteral("Ppilota"), slot)
                    .Set(QStringLiteral("Pposiz"), p.posiz)
                    .Set(QStringLiteral("Pgiri"), p.giri)
                    .Set(QStringLiteral("PgiriCC"), p.giri + p.corrGiri)
                    .Set(QStringLiteral("PtTotale"), p.tTotale)
                    .Set(QStringLiteral("PtTotaleCC"), p.tTotale)
                    .Set(QStringLiteral("PtMeglio"), p.tMeglio)
                    .Set(QStringLiteral("PnMeglio"), p.nMeglio)
                    .Set(QStringLiteral("PcorrTempo"), QString())
                    .Set(QStringLiteral("PcorrGiri"),
                         p.corrGiri != 0 ? QString::asprintf("%+d", p.corrGiri) : QString())
                    .Set(QStringLiteral("Pdata"), adesso)
                    .Set(QStringLiteral("PtypStart"), static_cast<int>(gara_.tipoStart))
                    .Set(QStringLiteral("PtGiriCons"), p.tGiriCons)
                    .Set(QStringLiteral("Pdurata"), durata)
                    .Set(QStringLiteral("Ptkpausa"), gara_.pausaTotale);
                s.Execute(sql, par);
            }
            tr.Commit();
            break;
        } catch (const std::exception &e) {
            // Nothing of this attempt stays: Retry writes every row once, No stores none.
            // A failed commit can leave the transaction open: end it here.
            if (propria) {
                // The rollback can fail as well, for example when the connection is gone. That
                // second error is swallowed so the box below shows the first.
                try {
                    db::Session &s = Sessione();
                    if (s.InTransaction()) s.Rollback();
                } catch (...) {
                }
            }
            const QString msg = dynamic_cast<const db::DbError *>(&e) ? static_cast<const db::DbError &>(e).message()
                                                                       : QString::fromUtf8(e.what());
            MessageRequest r;
            r.text = Testo(QStringLiteral("erroreSalva")) + QStringLiteral("\n(") + msg + QStringLiteral(")");
            r.type = MsgType::Error;
            r.buttons = MsgButtons::RetryNo;
            r.defaultButton = mrRetry;
            // Any answer but Retry, closing the box included, ends the loop.
            if (ShowMessage(r) != mrRetry) break;
        }
    }
    AccodaWeb(gara_.batteria, gara_.manche, gara_.finale);
}

void TDM_gara::SalvaGaraGiornale() {
    // The waiting loop below processes events, so a second call can arrive while the first is
    // still running. It would add the same result twice.
    if (salvando_) return;  // the rows are in the journal already; the box is open
    const TDateTime durata = gara_.giriGara > 0 ? static_cast<TDateTime>(gara_.giriGara) : gara_.tempoGara;
    // One time for all rows, as in the direct save.
    const TDateTime adesso = Now();
    QVariantList righe;
    for (int slot = 0; slot < kSlotPiloti; ++slot) {
        const s_piloti &p = gara_.piloti[static_cast<size_t>(slot)];
        if (p.nomeid == 0) continue;
        QVariantMap r;
        r.insert(QStringLiteral("PnomeId"), p.nomeid);
        r.insert(QStringLiteral("Ppilota"), slot);
        r.insert(QStringLiteral("Pposiz"), p.posiz);
        r.insert(QStringLiteral("Pgiri"), p.giri);
        r.insert(QStringLiteral("PgiriCC"), p.giri + p.corrGiri);
        r.insert(QStringLiteral("PtTotale"), p.tTotale);
        r.insert(QStringLiteral("PtTotaleCC"), p.tTotale);
        r.insert(QStringLiteral("PtMeglio"), p.tMeglio);
        r.insert(QStringLiteral("PnMeglio"), p.nMeglio);
        r.insert(QStringLiteral("PcorrTempo"), QString());
        r.insert(QStringLiteral("PcorrGiri"), p.corrGiri != 0 ? QString::asprintf("%+d", p.corrGiri) : QString());
        r.insert(QStringLiteral("Pdata"), adesso);
        r.insert(QStringLiteral("PtypStart"), static_cast<int>(gara_.tipoStart));
        r.insert(QStringLiteral("PtGiriCons"), p.tGiriCons);
        r.insert(QStringLiteral("Pdurata"), durata);
        r.insert(QStringLiteral("Ptkpausa"), gara_.pausaTotale);
        // The name travels with the row so that RigheRifiutate can name a refused result after the
        // slot has been given to someone else.
        r.insert(QStringLiteral("nome"), p.nome);
        righe << r;
    }
    // Copied because gara_ may move on to another run while a box is open; the loop below must
    // keep asking about this one.
    const int b = gara_.batteria, m = gara_.manche, f = gara_.finale;
    QVariantMap corsa = Mappa(Corsa(b, m, f));
    corsa.insert(QStringLiteral("loop2"), Loop2());
    // All drivers' rows go in as one entry, so the result is handled as a unit.
    giornale_->Add(VoceGiornale::Gara, corsa, righe);
    AccodaWeb(b, m, f);

    // Rows the database refused: the same box offers to write them again.
    if (giornale_->Rifiutate() > 0) ChiediRiprova();

    // The database cannot be reached: the operator is told where the results are.
    salvando_ = true;
    // Both conditions are needed: an error that concerns other entries does not hold the operator
    // up once this result is stored, and a result that merely waits without an error opens no box.
    while (giornale_->InErrore() && giornale_->GaraInAttesa(b, m, f)) {
        MessageRequest r;
        r.text = Testo(QStringLiteral("erroreSalva")) + QStringLiteral("\n(") + giornale_->UltimoErrore() +
                 QStringLiteral(")\n") + Testo(QStringLiteral("risultatiSalvati")).arg(giornale_->Server());
        r.type = MsgType::Error;
        r.buttons = MsgButtons::RetryNo;
        r.defaultButton = mrRetry;
        if (ShowMessage(r) != mrRetry) break;
        // Retry: the writer tries at once; a moment for its answer
        giornale_->Sollecita();
        QElapsedTimer t;
        t.start();
        // Waits at most 2 seconds for the entry to leave the journal, then the outer loop decides
        // whether to ask again. User input is held back, so no click can start something else,
        // while other events keep running.
        while (giornale_->GaraInAttesa(b, m, f) && t.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            QThread::msleep(5);
        }
    }
    salvando_ = false;
}

// Gives one readable line for each refused lap, result row or other entry, and an empty list
// without a journal.
QStringList TDM_gara::RigheRifiutate() const {
    QStringList out;
    if (!giornale_) return out;
    // the name the entry carries, else the driver's while his slot holds him, else his number
    auto nome = [this](const QVariantMap &valori, const QString &campoId) {
        const QString scritto = valori.value(QStringLiteral("nome")).toString();
        if (!scritto.isEmpty()) return scritto;
        const int id = valori.value(campoId).toInt();
        const QString slot = NomePilota(id);
        return slot.isEmpty() ? Testo(QStringLiteral("pilotaN")).arg(id) : slot;
    };
    for (const VoceRifiutata &v : giornale_->ElencoRifiutate()) {
        switch (v.tipo) {
        case VoceGiornale::Giro:
            out << Testo(QStringLiteral("giroRifiutato"))
                       .arg(nome(v.valori, QStringLiteral("PidxPilota")))
                       .arg(v.valori.value(QStringLiteral("PnGiro")).toInt())
                       .arg(v.errore);
            break;
        case VoceGiornale::Gara:
            // A refused result is one entry with several drivers, so it yields a line for each
            // driver, all with the same error.
            for (const QVariant &r : v.righe)
                out << Testo(QStringLiteral("risultatoRifiutato"))
                           .arg(nome(r.toMap(), QStringLiteral("PnomeId")), v.errore);
            break;
        // Decoder, web and delete entries belong to no driver; they are named by the run number in
        // Pprova.
        default:
            out << Testo(QStringLiteral("rigaRifiutata"))
                       .arg(v.valori.value(QStringLiteral("Pprova")).toInt())
                       .arg(v.errore);
            break;
        }
    }
    return out;
}

// Shows the refused rows and, on Retry, has the journal try them again until none is left, the
// operator declines or the database does not answer.
void TDM_gara::ChiediRiprova() {
    // Events run during the wait below, and AvvisaRifiutate could then open a second box over this
    // one.
    if (!giornale_ || chiedendo_) return;
    chiedendo_ = true;
    while (giornale_->Rifiutate() > 0) {
        // The list is read afresh on each round, because a retry may have stored some rows and
        // refused others with a new error.
        const QList<VoceRifiutata> v = giornale_->ElencoRifiutate();
        rifiutateMostrate_ = static_cast<int>(v.size());
        const QString elenco = RigheRifiutate().join(QLatin1Char('\n'));
        // "erroreSalva" only when results were refused; refused laps leave the results stored
        const auto gara = std::find_if(v.cbegin(), v.cend(), [](const VoceRifiutata &x) { return x.tipo == VoceGiornale::Gara; });
        // v can be empty if the rows were stored between the two calls, and all_of is then true as
        // well. The size test keeps that case away from the text for a single lap.
        const bool soloGiri =
            std::all_of(v.cbegin(), v.cend(), [](const VoceRifiutata &x) { return x.tipo == VoceGiornale::Giro; });
        MessageRequest r;
        if (gara != v.cend())
            r.text = Testo(QStringLiteral("erroreSalva")) + QStringLiteral("\n(") + gara->errore + QStringLiteral(")\n") +
                     Testo(QStringLiteral("righeRifiutate")).arg(elenco);
        else if (soloGiri && v.size() == 1)
            r.text = Testo(QStringLiteral("giroRifiutatoDb")).arg(elenco);
        else if (soloGiri)
            r.text = Testo(QStringLiteral("giriRifiutatiDb")).arg(QString::number(v.size()), elenco);
        else
            r.text = Testo(QStringLiteral("righeRifiutate")).arg(elenco);
        r.type = MsgType::Error;
        r.buttons = MsgButtons::RetryNo;
        r.defaultButton = mrRetry;
        if (ShowMessage(r) != mrRetry) break;
        // Retry: one more try of each, then what the database said
        giornale_->Riprova();
        QElapsedTimer t;
        t.start();
        // Stops as soon as every retry has its answer or the journal reports an error, and after 5
        // seconds at the latest.
        while (giornale_->RiprovaInCorso() && !giornale_->InErrore() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            QThread::msleep(5);
        }
        if (giornale_->RiprovaInCorso()) break;  // not reachable now: they go by themselves
    }
    // The rows still refused count as seen. With 3 left after No, AvvisaRifiutate stays quiet
    // until a fourth appears.
    rifiutateMostrate_ = giornale_->Rifiutate();
    chiedendo_ = false;
}

// Meant to be called repeatedly: it asks only when there are more refused rows than the operator
// has seen.
void TDM_gara::AvvisaRifiutate() {
    if (!giornale_ || chiedendo_ || salvando_) return;
    const int n = giornale_->Rifiutate();
    if (n > rifiutateMostrate_)
        ChiediRiprova();
    else
        rifiutateMostrate_ = n;
}

// Queues a notice that the results of a run changed. The second loop has none.
void TDM_gara::AccodaWeb(int batteria, int prova, int finale) {
    if (Loop2()) return;
    if (giornale_) {
        // whether "webStato" is on is read where the notice is stored
        Params p = Corsa(batteria, prova, finale);
        p.Set(QStringLiteral("Ptabella"), QStringLiteral("gara")).Set(QStringLiteral("Porario"), Now());
        giornale_->Add(VoceGiornale::Web, Mappa(p));
        return;
    }
    try {
        // On the direct path the setting is read at each call, with an empty text as its default.
        if (!TestoVero(dataB_.LeggiImpo(QStringLiteral("webStato"), QString()))) return;
        Params p = Corsa(batteria, prova, finale);
        p.Set(QStringLiteral("Ptabella"), QStringLiteral("gara")).Set(QStringLiteral("Porario"), Now());
        Sessione().Execute(kToWeb, p);
    } catch (...) {
    }
}

// Fills each driver's transponder numbers for a heat: positions 0 and 1 from the driver's own
// record, the rest from linkTransp.
void TDM_gara::CaricaTransponder(int batteria, int finale) {
    // Cleared before the query, so a failed load leaves no numbers of the previous heat that could
    // credit laps to the wrong driver.
    for (s_piloti &p : gara_.piloti) p.transp.fill(0);
    try {
        const db::Result r = LoadTransp(batteria, finale);
        const int cPilota = r.ColumnIndex(QStringLiteral("nPilota"));
        const int cTransp = r.ColumnIndex(QStringLiteral("transp"));
        const int cTransp2 = r.ColumnIndex(QStringLiteral("transp2"));
        const int cMore = r.ColumnIndex(QStringLiteral("moretransp"));
        int slotPrec = -1;
        int extra = 2;
        for (const QVariantList &row : r.rows) {
            const int nPilota = row.value(cPilota).toInt();
            // nPilota counts from 1 and the slots from 0. A start place outside the array is
            // skipped, which keeps the index below in range.
            if (nPilota < 1 || nPilota > kSlotPiloti) continue;
            const int slot = nPilota - 1;
            // A new driver starts again at position 2. This works only because the rows arrive
            // grouped by driver.
            if (slot != slotPrec) {
                slotPrec = slot;
                extra = 2;
            }
            auto &t = gara_.piloti[static_cast<size_t>(slot)].transp;
            // Repeated on each row of the same driver with the same values, so it does no harm. A
            // null becomes 0, the mark for no transponder.
            t[0] = row.value(cTransp).toInt();
            t[1] = row.value(cTransp2).toInt();
            const int more = row.value(cMore).toInt();
            // Two rows with 5001 and 5002 fill positions 2 and 3. A driver without extra ones has
            // a single row with null, read as 0 and not stored. Numbers beyond kTranspPilota are
            // dropped.
            if (more > 0 && extra < kTranspPilota) t[static_cast<size_t>(extra++)] = more;
        }
    } catch (const db::DbError &e) {
        ShowError(QStringLiteral("Error loading transponder!\n") + e.message());
    }
}

// Deletes the result and lap rows of a run in the first loop's tables.
void TDM_gara::CancellaGara(int batteria, int prova, int finale, bool skip) {
    Params p = Corsa(batteria, prova, finale);
    // With skip true the condition ":Pskip = 0" matches nothing in the third DELETE, so the
    // decoder row survives. With false it goes with the others.
    p.Set(QStringLiteral("Pskip"), skip);
    if (giornale_) {
        // Fixed and not taken from Loop2(): this method deletes from the first set whichever loop
        // the program is running.
        p.Set(QStringLiteral("loop2"), false);
        giornale_->Add(VoceGiornale::Cancella, Mappa(p));
        return;
    }
    // Unlike the lap writes, a database error here reaches the caller.
    Sessione().Execute(kDelGara.arg(QStringLiteral("gara"), QStringLiteral("giri"), QStringLiteral("decoder")), p);
}

void TDM_gara::CancellaGaraL2(int batteria, int prova, int finale, bool skip) {
    Params p = Corsa(batteria, prova, finale);
    p.Set(QStringLiteral("Pskip"), skip);
    if (giornale_) {
        // Fixed as well, here for the second set of tables.
        p.Set(QStringLiteral("loop2"), true);
        giornale_->Add(VoceGiornale::Cancella, Mappa(p));
        return;
    }
    Sessione().Execute(kDelGara.arg(QStringLiteral("gara2"), QStringLiteral("giri2"), QStringLiteral("decoder2")), p);
}

// This and the reads below query the database directly, so what still waits in the journal is not
// in their answer. Errors pass to the caller.
db::Result TDM_gara::SelBatt(int batt, int finale) {
    return Sessione().Execute(kSelBatt, {{QStringLiteral("Pbatt"), batt}, {QStringLiteral("Pfinale"), finale}});
}

// One row for each extra transponder, not for each driver; CaricaTransponder folds them together.
db::Result TDM_gara::LoadTransp(int batt, int finale) {
    return Sessione().Execute(kLoadTransp, {{QStringLiteral("Pbatt"), batt}, {QStringLiteral("Pfinale"), finale}});
}

db::Result TDM_gara::FindGara(int batteria, int prova, int finale) {
    return Sessione().Execute(kFindGara, Corsa(batteria, prova, finale));
}

// Reads only gara2 and decoder2, so the heat and category names that FindGara returns are absent
// here.
db::Result TDM_gara::FindGaraL2(int batteria, int prova, int finale) {
    return Sessione().Execute(kFindGaraL2, Corsa(batteria, prova, finale));
}

db::Result TDM_gara::GaraGiri(int batteria, int prova, int finale) {
    return Sessione().Execute(kGara, Corsa(batteria, prova, finale));
}

db::Result TDM_gara::Orario(int batt, int finale) {
    return Sessione().Execute(kOrario, {{QStringLiteral("Pbatt"), batt}, {QStringLiteral("Pfinale"), finale}});
}

}  // namespace corvane::timing
