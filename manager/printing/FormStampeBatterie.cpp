// Printing window: composition of heats, practice races and finals with their start orders.
#include "manager/core/db/DataB.h"
#include "manager/printing/Cursore.h"
#include "manager/printing/FormStampe.h"
#include "platform/Numbers.h"

#include <QCheckBox>
#include <QSet>
#include <array>
#include <cmath>

namespace corvane::manager {

namespace {

// Prints the sheets of heats, practice races and finals, race by race, with the drivers in
// numbered slots and the start order of the next run. PreparaBatterie ties the report's data sets
// to callbacks; StampaBatterie opens Q_battStampa, refreshes the race order and runs the report.
// Moving the batteria data set calls PreparaPilotiBatteria, which rebuilds the memory tables pb1
// and fq1, so they hold one race at a time. The members nPilotiGara_, maxSlot_ and rigaPiloti_
// link these methods and decide how many slot lines a race gets.
const QStringList kTabelleMemoria{QStringLiteral("pb1"), QStringLiteral("fq1")};

void EliminaTabelle(db::Session &s) {
    for (const QString &t : kTabelleMemoria) s.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(db::MemoryTable(t)));
}

}  // namespace

// Takes the last run of digits in the name as sort key and skips whatever follows it: "Final 12"
// gives 12, "Heat 3 b" gives 3. A name without digits, a zero or a number too large for int gives
// 9999, which sorts behind the usual race numbers.
int TFormStampe::ChiaveOrdine(const QString &descriz) {
    int fine = static_cast<int>(descriz.size()) - 1;
    while (fine >= 0 && !descriz[fine].isDigit()) --fine;
    if (fine < 0) return 9999;
    int inizio = fine;
    while (inizio > 0 && descriz[inizio - 1].isDigit()) --inizio;
    if (inizio == 0) return 9999;  // nothing stands before the digits
    bool ok = false;
    const int n = descriz.mid(inizio, fine - inizio + 1).toInt(&ok);
    return ok && n > 0 ? n : 9999;
}

// The callbacks read the queries and members when the report calls them, so nothing needs to be
// open yet at this point.
void TFormStampe::PreparaBatterie() {
    // The row moves first and the drivers follow, because PreparaPilotiBatteria takes num, finale
    // and cat from the current row of Q_battStampa.
    dsBatteria_.first = [this] {
        dsBattRighe_.First();
        PreparaPilotiBatteria();
    };
    dsBatteria_.next = [this] {
        dsBattRighe_.Next();
        PreparaPilotiBatteria();
    };
    dsBatteria_.eof = [this] { return dsBattRighe_.Eof(); };
    dsBatteria_.value = [this](const QString &campo, QVariant &v) {
        db::Query &q = dm_.Q_battStampa;
        const QString c = campo.toLower();
        try {
            if (c == QLatin1String("categ") || c == QLatin1String("descriz")) {
                v = q.Value(campo).toString().trimmed();
            } else if (c == QLatin1String("durata")) {
                // ImpostaDurata has to run before the test below, which reads giriDurata and
                // tempoDurata for this race.
                dataB_.ImpostaDurata(q.Value(QStringLiteral("nFinale")).toInt(), q.Value(QStringLiteral("codFinale")).toString(),
                                     q.Value(QStringLiteral("cat")).toInt(), q.Value(QStringLiteral("finale")).toInt());
                // A length in laps wins over one in time: with giriDurata 30 the field reads "30
                // Lp" and tempoDurata is not looked at.
                if (giriDurata >= 1) {
                    v = QStringLiteral("%1 Lp").arg(giriDurata);
                } else {
                    // tempoDurata is a fraction of a day: 0.0625 * 24 * 60 gives 90 minutes,
                    // printed as 1:30. Rounding to whole minutes before the split keeps hours and
                    // minutes consistent.
                    const qint64 minuti = IntegerClamped<qint64>(std::round(tempoDurata * 24 * 60));
                    v = QStringLiteral("%1:%2").arg(minuti / 60).arg(minuti % 60, 2, 10, QLatin1Char('0'));
                }
            } else if (c == QLatin1String("startorder")) {
                const db::Result r = dm_.Sessione().Execute(
                    QStringLiteral("SELECT MAX(prova) AS maxProva FROM gara WHERE batteria = :Pbatteria AND finale = :Pfinale"),
                    {{QStringLiteral("Pbatteria"), q.Value(QStringLiteral("num"))}, {QStringLiteral("Pfinale"), q.Value(QStringLiteral("finale"))}});
                // MAX over no rows is NULL, which toInt turns into 0, so a race without runs shows
                // 1 and one whose last run is 3 shows 4.
                v = QString::number(r.Value(QStringLiteral("maxProva")).toInt() + 1);
            } else {
                return dsBattRighe_.Value(campo, v);
            }
        } catch (...) {
            // An exception becomes the text of this one field and does not travel on into the
            // report.
            v = QStringLiteral("error");
        }
        return true;
    };
    dsPilotiBatt_.first = [this] {
        rigaPiloti_ = 1;
        dsPilotiRighe_.First();
    };
    dsPilotiBatt_.next = [this] {
        ++rigaPiloti_;
        dsPilotiRighe_.Next();
    };
    // The end test also prepares the line: it reopens Q_transp for the current driver. It
    // therefore has to be asked after a move and before the transponders of that line are read.
    dsPilotiBatt_.eof = [this] {
        db::Query &t = dm_.Q_transp;
        t.Close();
        const bool fine = dsPilotiRighe_.Eof() || (rigaPiloti_ > nPilotiGara_ && rigaPiloti_ > maxSlot_);
        if (fine) {
            rigaPiloti_ = 1;
            return true;
        }
        const int idx = dm_.Q_pb1.Value(QStringLiteral("idx")).toInt();
        // Free slots carry idx 0, so Q_transp stays closed for them.
        if (idx > 0 && rigaPiloti_ >= 1 && rigaPiloti_ <= 20) {
            t.SetParam(QStringLiteral("Pidx"), idx);
            t.Open();
        }
        return false;
    };
    dsPilotiBatt_.value = [this](const QString &f, QVariant &v) { return dsPilotiRighe_.Value(f, v); };

    report::Report &r = FRX_batterie.report;
    r.SetDataSet(QStringLiteral("batteria"), &dsBatteria_);
    r.SetDataSet(QStringLiteral("pilotiBatt"), &dsPilotiBatt_);
    r.SetDataSet(QStringLiteral("orari"), &dsOrari_);
    r.SetDataSet(QStringLiteral("transp"), &dsTransp_);
}

// The order of the steps matters: pb1 is created from the present drivers, clashes and rented
// transponders are marked, free slots are added, start orders are written, and Q_pb1 is opened on
// the result.
void TFormStampe::PreparaPilotiBatteria() {
    db::Session &s = dm_.Sessione();
    dm_.Q_pb1.Close();
    dm_.Q_orari.Close();
    dm_.Q_transp.Close();
    db::Query &b = dm_.Q_battStampa;
    // Without a current race the queries stay closed and the memory tables are left untouched.
    if (!b.Active() || b.Eof()) return;
    const QVariant num = b.Value(QStringLiteral("num")), finale = b.Value(QStringLiteral("finale")), cat = b.Value(QStringLiteral("cat"));
    const db::Params p{{QStringLiteral("Pbatteria"), num}, {QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pcat"), cat}};
    // CREATE TABLE fails on a name that exists, so the tables of the previous race have to go
    // first.
    EliminaTabelle(s);
    // The table country may be absent. The join is then left out and flag24 selected as NULL, so
    // pb1 has the same columns either way.
    const bool bandiere = !s.Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'country' COLLATE NOCASE")).IsEmpty();
    // The race's present drivers
    s.Execute(QStringList{
        QStringLiteral("CREATE TABLE %1 AS").arg(db::MemoryTable(QStringLiteral("pb1"))),
        QStringLiteral("SELECT linkBatt.nPilota, nomi.*, batt.num, batt.descriz, batt.finale, batt.cat AS cat_1, batt.nFinale, batt.inUso,"),
        QStringLiteral("batt.codFinale, batt.ordine, linkBatt.batteria, linkBatt.finale AS finale_1, linkBatt.nPilota AS nPilota_1,"),
        QStringLiteral("linkBatt.idPilota, 0 AS freqEQ, 0 AS startO, '' AS nomeT2, %1 AS flag24 FROM batt").arg(bandiere ? QStringLiteral("Y.flag24") : QStringLiteral("NULL")),
        QStringLiteral("LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale"),
        QStringLiteral("LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota"),
        QStringLiteral("LEFT OUTER JOIN cat ON cat.num = batt.cat"),
        bandiere ? QStringLiteral("LEFT OUTER JOIN country Y ON nomi.naz = Y.iso3") : QString(),
        QStringLiteral("WHERE batt.num = :Pbatteria AND batt.finale = :Pfinale AND nomi.pres = true AND batt.cat = :Pcat"),
        QStringLiteral("ORDER BY batt.num, linkBatt.nPilota")}.join(QLatin1Char('\n')),
              p);
    // Frequencies held by two present drivers of the race (99.999 = none)
    s.Execute(QStringList{QStringLiteral("CREATE TABLE %1 AS").arg(db::MemoryTable(QStringLiteral("fq1"))),
                          QStringLiteral("SELECT nomi.idx, nomi.freq FROM batt"),
                          QStringLiteral("JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale"),
                          QStringLiteral("JOIN nomi ON nomi.idx = linkBatt.idPilota"),
                          QStringLiteral("WHERE batt.num = :Pbatteria AND batt.finale = :Pfinale AND nomi.pres = true AND nomi.idx > 0"),
                          QStringLiteral("AND nomi.cat = :Pcat AND CAST(ROUND(nomi.freq * 1000) AS INT) <> 99999")}
                  .join(QLatin1Char('\n')),
              p);
    // Clashes are found here by exact equality: with 40.665, 40.665 and 40.675 the first two
    // drivers get freqEQ 1 and the third keeps 0.
    s.Execute(QStringLiteral("UPDATE Memory.pb1 SET freqEQ = 1 WHERE idx IN (SELECT idx FROM Memory.fq1 WHERE freq IN "
                             "(SELECT freq FROM Memory.fq1 GROUP BY freq HAVING COUNT(*) > 1))"));
    // Rented second transponders
    s.Execute(QStringLiteral("UPDATE Memory.pb1 SET nomeT2 = COALESCE((SELECT transpRic.descriz FROM transpRic "
                             "WHERE transpRic.numero = Memory.pb1.transp2), '') WHERE transp2 <> 0"));
    // Times of the race
    dm_.Q_orari.SetParam(QStringLiteral("batteria"), num).SetParam(QStringLiteral("finale"), finale);
    dm_.Q_orari.Open();
    // Empty lines for the free slots
    QSet<int> occupati;
    // The highest taken slot has to be found before the empty lines go in. Counted afterwards it
    // would be at least 20, and dsPilotiBatt_.eof could no longer end the list early.
    maxSlot_ = 0;
    for (const auto &row : s.Execute(QStringLiteral("SELECT nPilota FROM Memory.pb1")).rows) {
        occupati.insert(row.value(0).toInt());
        maxSlot_ = std::max(maxSlot_, row.value(0).toInt());
    }
    // With drivers in slots 1, 2 and 4, rows are added for 3 and for 5 to 20, all with idx 0.
    for (int slot = 1; slot <= 20; ++slot)
        if (!occupati.contains(slot))
            s.Execute(QStringLiteral("INSERT INTO Memory.pb1 (idx, nPilota) VALUES (0, :p1)"), {{QStringLiteral("p1"), slot}});
    // 6.-7. start order of the next run
    const int prossima = s.Execute(QStringLiteral("SELECT MAX(prova) AS maxProva FROM gara WHERE batteria = :Pbatteria AND finale = :Pfinale"), p)
                             .Value(QStringLiteral("maxProva"))
                             .toInt() +
                         1;
    // The array counts from 0 and the slots from 1, so lista[0] is written to slot 1 and lista[19]
    // to slot 20.
    std::array<int, 20> lista{};
    dataB_.OrdinaPartenza(lista, num.toInt(), b.Value(QStringLiteral("nFinale")).toInt(), cat.toInt(), finale.toInt(), prossima);
    for (int k = 0; k < 20; ++k)
        s.Execute(QStringLiteral("UPDATE Memory.pb1 SET startO = :P1 WHERE nPilota = :P2"), {{QStringLiteral("P1"), lista[k]}, {QStringLiteral("P2"), k + 1}});
    // Lines from the first one
    rigaPiloti_ = 1;
    // Opened last, so that Q_pb1 reads the table with its free slots and start orders in place.
    dm_.Q_pb1.Open();
}

void TFormStampe::StampaBatterie(int cat, int batteria, const TPrintOptions &opzioni, int finale) {
    // The arguments are kept by value, so the same print can be repeated later with other options.
    FRX_batterie.rifai = [=, this](const TPrintOptions &p) { StampaBatterie(cat, batteria, p, finale); };
    CursoreOccupato cursore;
    db::Session &s = dm_.Sessione();
    try {
        TPrintOptions o = opzioni;
        // dsPilotiBatt_.eof reads this count while the report runs, so it is set before
        // EseguiReport.
        nPilotiGara_ = s_impo.nPilotiGara;
        db::Query &q = dm_.Q_battStampa;
        q.SetParam(QStringLiteral("Pbatteria"), batteria).SetParam(QStringLiteral("Pfinale"), finale).SetParam(QStringLiteral("Pcat"), cat);
        q.Open();
        // Races with finale 1 keep their stored ordine. For the others the first Open supplies the
        // rows to renumber, and the second reads them again once the new values are committed.
        if (finale != 1) {
            // the races printed sort by the number at the end of their name
            db::Transaction tr(s);
            for (const auto &row : q.Data().rows) {
                s.Execute(QStringLiteral("UPDATE batt SET ordine = :Pordine WHERE num = :Pnum AND finale = :Pfinale"),
                          {{QStringLiteral("Pordine"), ChiaveOrdine(row.value(q.FieldIndex(QStringLiteral("descriz"))).toString().trimmed())},
                           {QStringLiteral("Pnum"), row.value(q.FieldIndex(QStringLiteral("num")))},
                           {QStringLiteral("Pfinale"), finale}});
            }
            tr.Commit();
            q.Open();
        }
        const QString titolo = Testo(finale == 0 ? QStringLiteral("msgBatt") : (finale == 2 ? QStringLiteral("msgLibere") : QStringLiteral("msgFinali")));
        report::Report &r = FRX_batterie.report;
        r.SetTextVariable(QStringLiteral("descriz"), titolo);
        r.SetTextVariable(QStringLiteral("hFreq"), CHB_noFreq->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        if (cat <= 0) {
            categoria = Testo(QStringLiteral("tutte"));
        } else {
            categoria = s.Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :n"), {{QStringLiteral("n"), cat}})
                            .Value(QStringLiteral("descriz"))
                            .toString()
                            .trimmed();
        }
        o.nomeReport = categoria + QLatin1Char(' ') + r.Variable(QStringLiteral("descriz"));
        PulisciNome(o.nomeReport, QStringLiteral(" "), false);
        EseguiReport(FRX_batterie, o);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    // Reached after success and failure alike. The queries are closed before the memory tables are
    // dropped.
    for (db::Query *q : {&dm_.Q_battStampa, &dm_.Q_pb1, &dm_.Q_orari, &dm_.Q_transp}) q->Close();
    try {
        // A failed drop can be ignored here, since PreparaPilotiBatteria drops both tables again
        // before creating them.
        EliminaTabelle(s);
    } catch (const db::DbError &) {
    }
}

}  // namespace corvane::manager
