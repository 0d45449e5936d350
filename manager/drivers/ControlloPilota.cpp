/*
 * Takes the driver editor's OK from the checks to the stored row. Esegui refuses a missing
 * category, lets Controlla run its questions and refusals in order, and calls Scrivi only if none
 * of them stopped. Controlla writes nothing but the scratch table Memory.tr1, which Q_verTransp
 * joins and Esegui tries to drop on each outcome once the checks have begun. Database errors from
 * both steps end in Esegui, which turns them into a result for the window.
 */
#include "manager/drivers/ControlloPilota.h"

#include "manager/core/db/DataB.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/Frequenze.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"

namespace corvane::manager {

namespace {
const QString kTr1 = QStringLiteral("Memory.tr1");

QString Attenzione() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!"); }

bool ChiediAvviso(const QString &testo) {
    return ShowMessage({testo, Attenzione(), MsgType::Warning, MsgButtons::YesNo, mrNo}) == mrYes;
}
}  // namespace

int NumeroDaTesto(const QString &testo) {
    bool ok = false;
    // Parsing in 64 bits lets a value beyond int be seen and turned into 0 instead of wrapping:
    // "3000000000" gives 0, as does "12a".
    const qlonglong v = testo.trimmed().toLongLong(&ok);
    if (!ok || v > INT_MAX || v < INT_MIN) return 0;
    return static_cast<int>(v);
}

// Follows the slot that was active when loaded, not its old value: with iniz {40.1, 40.0, 40.1,
// 40.2} the second was active, so changing freq2 to 40.3 returns 40.3. The second wins if both
// match; freq1 is the fallback, also when the matching slot was cleared to 0.
double FrequenzaAttiva(const std::array<double, 4> &iniz, double freq1, double freq2, double freq3) {
    if (FreqUguali(iniz[0], iniz[2]) && iniz[0] > 0 && freq2 > 0) return freq2;
    if (FreqUguali(iniz[0], iniz[3]) && iniz[0] > 0 && freq3 > 0) return freq3;
    return freq1;
}

EsitoOk ControlloPilota::Esegui(const CampiPilota &d, int &ultimaCat, const std::function<void(db::Table &)> &scriviCampi) {
    // 2: category
    if (d.cat <= 0) {
        ultimaCat = 0;
        ShowMessage({testi_.Text("MSG_1"), Attenzione(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return EsitoOk::Fermato;
    }
    // Set before the checks, so the category stays confirmed even if one of them stops the save.
    ultimaCat = d.cat;
    db::Session &s = dm_.Sessione();
    EsitoOk esito = EsitoOk::Fermato;
    try {
        esito = Controlla(d, ultimaCat);
        if (esito == EsitoOk::Salvato) Scrivi(d, scriviCampi);
    } catch (...) {
        if (!DataB->SegnalaNonSalvato()) DataB->ErroreInterno(550, QStringLiteral("Failed to saving data!"));
        esito = EsitoOk::Errore;
    }
    // The query must be closed first, as SQLite refuses to drop a table that an open statement is
    // reading. Failures here are swallowed so that they cannot change the outcome already decided.
    try {
        dm_.Q_verTransp.Close();
        s.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + kTr1);
    } catch (...) {
    }
    if (esito == EsitoOk::Errore) {
        // the row goes back to its state before OK, ready for the next try
        db::Table &t = dm_.TAB_nomi;
        try {
            // Browse state means the edit has already ended, for instance when Post succeeded but
            // a later statement or the commit failed, so the row is reread and reopened. A table
            // still in insert or edit state is left as it is.
            if (t.state() == db::DataSet::State::Browse) {
                t.Refresh();
                if (d.nuovo) {
                    t.Append();
                } else if (t.Locate({QStringLiteral("idx")}, {d.idx})) {
                    t.Edit();
                }
            }
        } catch (...) {
        }
    }
    return esito;
}

// Salvato returned from here only means that no check stopped; nothing is stored yet.
EsitoOk ControlloPilota::Controlla(const CampiPilota &d, int ultimaCat) {
    db::Session &s = dm_.Sessione();
    // 3: same driver entered twice
    if (d.nuovo && !dm_.VerNomi(d.cognome, d.nome, ultimaCat).isEmpty() && !ChiediAvviso(testi_.Text("msg11")))
        return EsitoOk::Fermato;
    // 4, 5: entered transponders into the check table
    s.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + kTr1);
    s.Execute(QStringLiteral("CREATE TABLE %1 (transp INTEGER)").arg(kTr1));
    QStringList voci{d.transp};
    for (const QString &a : d.altri) voci << a;
    voci << d.transp2;
    QString nonValido;
    bool invalido = false;
    for (const QString &v : voci) {
        if (v.isEmpty()) continue;
        // Text that is no number becomes 0 and is inserted as such, but Q_verTransp skips it with
        // M.transp > 0. If several entries are invalid, the question names the last one.
        const int n = NumeroDaTesto(v);
        if (n < 1 || n > 9999999) {
            invalido = true;
            nonValido = v;
        }
        s.Execute(QStringLiteral("INSERT INTO %1 (transp) VALUES (:Ptransp)").arg(kTr1), {{QStringLiteral("Ptransp"), n}});
    }
    // 6
    if (invalido && !ChiediAvviso(QStringLiteral("%1\n%2").arg(nonValido, testi_.Text("msg12")))) return EsitoOk::Fermato;
    // 7: transponders of other drivers
    dm_.Q_verTransp.SetParam("Pidx", d.idx);
    dm_.Q_verTransp.Open();
    QStringList righe;
    for (dm_.Q_verTransp.First(); !dm_.Q_verTransp.Eof(); dm_.Q_verTransp.Next()) {
        const QString c = dm_.Q_verTransp.FieldByName("cognome").AsString();
        const QString n = dm_.Q_verTransp.FieldByName("nome").AsString();
        if (c == d.cognome && n == d.nome) continue;  // the same person in another category
        righe << QStringLiteral("%1 (%2 %3, %4)")
                     .arg(dm_.Q_verTransp.FieldByName("terr").AsInteger(), 7)
                     .arg(c, n, dm_.Q_verTransp.FieldByName("descriz").AsString());
    }
    dm_.Q_verTransp.Close();
    if (!righe.isEmpty()) {
        righe << testi_.Text("transpPres");
        if (!ChiediAvviso(righe.join(QLatin1Char('\n')))) return EsitoOk::Fermato;
    }
    // 8: race number within the category
    if (d.numGara != 0) {
        dm_.Q_verNumGara.SetParam("Pidx", d.idx).SetParam("PnumGara", d.numGara).SetParam("Pcat", ultimaCat);
        dm_.Q_verNumGara.Open();
        if (!dm_.Q_verNumGara.IsEmpty()) {
            const QString t = QStringLiteral("%1\n(%2 %3)").arg(testi_.Text("numGaraDoppio"),
                                                               dm_.Q_verNumGara.FieldByName("cognome").AsString(),
                                                               dm_.Q_verNumGara.FieldByName("nome").AsString());
            dm_.Q_verNumGara.Close();
            ShowMessage({t, Attenzione(), MsgType::Warning, MsgButtons::Ok, mrOk});
            return EsitoOk::Fermato;
        }
        dm_.Q_verNumGara.Close();
    }
    return EsitoOk::Salvato;
}

void ControlloPilota::Scrivi(const CampiPilota &d, const std::function<void(db::Table &)> &scriviCampi) {
    db::Session &s = dm_.Sessione();
    db::Table &t = dm_.TAB_nomi;
    const double freq = FrequenzaAttiva(d.freqIniz, d.freq1, d.freq2, d.freq3);  // 9
    // Replaces the whole set instead of comparing it. Inserting in box order matters because
    // Q_transp reads the rows back by rowid.
    auto altri = [&](int idx) {                                                   // 10
        dm_.Q_resetTransp.SetParam("Pnomeid", idx);
        dm_.Q_resetTransp.ExecSQL();
        for (const QString &a : d.altri) {
            if (a.isEmpty()) continue;
            dm_.Q_addTransp.SetParam("Pnomeid", idx).SetParam("Ptransp", NumeroDaTesto(a));
            dm_.Q_addTransp.ExecSQL();
        }
    };
    db::Transaction tr(s);
    if (!d.nuovo) altri(d.idx);
    // The caller's columns go in first, so the freq, pres and transp2 set below have the last
    // word.
    if (scriviCampi) scriviCampi(t);
    t.FieldByName(QStringLiteral("freq")).SetValue(freq);
    if (d.nuovo) t.FieldByName(QStringLiteral("pres")).SetValue(true);                         // 11
    t.FieldByName(QStringLiteral("transp2")).SetValue(NumeroDaTesto(d.transp2));                // 12
    t.Post();                                                                                   // 13
    // A new driver has an idx only after Post, so its extra transponders have to wait until here;
    // the transaction still covers both.
    if (d.nuovo) altri(t.FieldByName(QStringLiteral("idx")).AsInteger());
    tr.Commit();
}

}  // namespace corvane::manager
