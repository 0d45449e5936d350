// Drivers tools of TDM_nomi: heat constraints, renumbering, name case, second transponders.
#include "manager/drivers/DM_nomi.h"

#include "platform/TextFold.h"

namespace corvane::manager {

// Runs one query per identifier, so the result keeps the order of `idx`, on which GruppoPer
// depends when it takes the first group it meets. An identifier without a row is skipped, so the
// list can be shorter than `idx`. The outer join keeps a driver who has no category, with an empty
// descriz.
QList<TDM_nomi::PilotaVincolo> TDM_nomi::LeggiVincoli(const QList<int> &idx) {
    db::Session &s = Sessione();
    QList<PilotaVincolo> l;
    for (int i : idx) {
        const db::Result r = s.Execute(QStringLiteral("SELECT nomi.idx, nomi.cognome, nomi.nome, cat.descriz, nomi.freq1, "
                                                      "nomi.unisci, nomi.dividi FROM nomi LEFT OUTER JOIN cat ON nomi.cat = cat.num "
                                                      "WHERE nomi.idx = :Pidx"),
                                       {{QStringLiteral("Pidx"), i}});
        if (r.IsEmpty()) continue;
        const QVariantList &v = r.rows[0];
        l << PilotaVincolo{v[0].toInt(), v[1].toString(), v[2].toString(), v[3].toString(),
                           v[4].toDouble(), v[5].toInt(), v[6].toInt()};
    }
    return l;
}

// The order of the drivers decides: with unisci values 0, 4, 2 the result is 4. When none is above
// 0, the result is the highest stored number plus one; the floor of 0 makes the first group 1 even
// if that maximum is negative.
int TDM_nomi::GruppoPer(const QList<PilotaVincolo> &piloti, bool unisci) {
    for (const PilotaVincolo &p : piloti) {
        const int g = unisci ? p.unisci : p.dividi;
        if (g > 0) return g;
    }
    Q_maxVincoli.Open();
    const int massimo = qMax(0, Q_maxVincoli.FieldByName(unisci ? QStringLiteral("totUnisci") : QStringLiteral("totDividi")).AsInteger());
    Q_maxVincoli.Close();
    return massimo + 1;
}

void TDM_nomi::ImpostaGruppo(const QList<int> &idx, bool unisci, int gruppo) {
    db::Transaction tr(Sessione());
    for (int i : idx) {
        // Just one of the two parameters carries the group. The other gets -1, which GruppoPer
        // does not count as a group.
        Q_modUniDiv.SetParam("Punisci", unisci ? gruppo : -1).SetParam("Pdividi", unisci ? -1 : gruppo).SetParam("Pidx", i);
        Q_modUniDiv.ExecSQL();
    }
    tr.Commit();
}

void TDM_nomi::AnnullaVincoli(const QList<int> &idx) {
    db::Transaction tr(Sessione());
    for (int i : idx) {
        Q_resetVincoli.SetParam("Pidx", i);
        Q_resetVincoli.ExecSQL();
    }
    tr.Commit();
}

void TDM_nomi::AnnullaTuttiVincoli() { Q_resAllVincoli.ExecSQL(); }

bool TDM_nomi::RiordinoPossibile() {
    Q_ceckRiord.Open();
    const int t1 = Q_ceckRiord.FieldByName(QStringLiteral("t1")).AsInteger();
    Q_ceckRiord.Close();
    return t1 <= 0;
}

// Copies the three tables to memory, empties them and fills them again in the new order. Links and
// pictures find their new owner through tag: if the only present driver has idx 7, he becomes 1
// with tag 7, and his links go from 7 to 1. So nomi must be filled before the other two.
void TDM_nomi::Riordina() {
    db::Session &s = Sessione();
    // the copies in memory
    for (const char *t : {"copiaNomi", "copiaTransp", "copiaImg"}) s.Execute(QStringLiteral("DROP TABLE IF EXISTS Memory.") + QLatin1String(t));
    s.Execute(QStringLiteral("CREATE TABLE Memory.copiaNomi AS SELECT * FROM nomi"));
    s.Execute(QStringLiteral("CREATE TABLE Memory.copiaTransp AS SELECT rowid AS ordine, nomeid, transp FROM linkTransp"));
    s.Execute(QStringLiteral("CREATE TABLE Memory.copiaImg AS SELECT idNome, immagine FROM nomiImg"));
    QStringList colonne = s.Execute(QStringLiteral("SELECT * FROM nomi LIMIT 0")).columns;
    // idx is left out so that the insert hands out new numbers, and tag because the script fills
    // it with the old idx. flDNS is not carried over either.
    for (const char *c : {"idx", "flDNS", "tag"}) colonne.removeIf([c](const QString &x) { return x.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; });
    QStringList quotate;
    for (const QString &c : colonne) quotate << db::QuoteId(c);
    const QString elenco = quotate.join(QStringLiteral(", "));
    // Dropping the sqlite_sequence row restarts the automatic numbering at 1; otherwise it would
    // go on from the highest number used before.
    QStringList script{
        QStringLiteral("DELETE FROM linkTransp"),
        QStringLiteral("DELETE FROM nomiImg"),
        QStringLiteral("DELETE FROM nomi"),
        QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'nomi'"),
        QStringLiteral("INSERT INTO nomi (%1, tag) SELECT %1, idx FROM Memory.copiaNomi ORDER BY pres DESC, cat, cognome, idx").arg(elenco),
        QStringLiteral("INSERT INTO linkTransp (nomeid, transp) SELECT nomi.idx, CT.transp FROM Memory.copiaTransp CT "
                       "LEFT OUTER JOIN nomi ON CT.nomeid = nomi.tag ORDER BY CT.ordine"),
        QStringLiteral("INSERT INTO nomiImg (idNome, immagine) SELECT nomi.idx, CI.immagine FROM Memory.copiaImg CI "
                       "JOIN nomi ON CI.idNome = nomi.tag"),
    };
    // Open datasets still hold rows with the old identifiers, so they are closed before the script
    // replaces them.
    for (db::DataSet *d : Tutte()) d->Close();
    s.ExecuteList(script);
}

void TDM_nomi::CambiaMaiuscole(Maiuscole modo) {
    ApriNomi();
    auto converti = [modo](const QString &t) {
        switch (modo) {
        case Maiuscole::Tutte: return t.toUpper();
        case Maiuscole::Nessuna: return t.toLower();
        case Maiuscole::Iniziale: return CapitalizeFirst(t);
        }
        return t;
    };
    const int ci = Q_nomi.FieldIndex(QStringLiteral("idx"));
    const int cn = Q_nomi.FieldIndex(QStringLiteral("nome"));
    const int cc = Q_nomi.FieldIndex(QStringLiteral("cognome"));
    for (const QVariantList &r : Q_nomi.Data().rows) {
        const QVariant nome = r.value(cn), cognome = r.value(cc);
        // A null name stays null instead of turning into an empty string.
        Q_modAfter.SetParam("Pnome", nome.isNull() ? QVariant() : QVariant(converti(nome.toString())))
            .SetParam("Pcognome", cognome.isNull() ? QVariant() : QVariant(converti(cognome.toString())))
            .SetParam("Pidx", r.value(ci));
        Q_modAfter.ExecSQL();
    }
}

int TDM_nomi::AssegnaTransp2() {
    Q_nomiNoT2.Open();
    Q_findT2Liberi.Open();
    int n = 0;
    // Both lists advance together and the shorter one ends the loop: five drivers and three free
    // numbers give three assignments, and the result is 3.
    for (Q_nomiNoT2.First(), Q_findT2Liberi.First(); !Q_nomiNoT2.Eof() && !Q_findT2Liberi.Eof();
         Q_nomiNoT2.Next(), Q_findT2Liberi.Next()) {
        Q_modT2.SetParam("Ptransp2", Q_findT2Liberi.FieldByName(QStringLiteral("serie")).AsInteger())
            .SetParam("Pidx", Q_nomiNoT2.FieldByName(QStringLiteral("idx")).AsInteger());
        Q_modT2.ExecSQL();
        ++n;
    }
    Q_nomiNoT2.Close();
    Q_findT2Liberi.Close();
    return n;
}

}  // namespace corvane::manager
