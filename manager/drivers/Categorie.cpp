/*
 * Keeps an in-memory copy of table cat in running order and writes each edit to the database
 * before mirroring it in the copy. Apri fills the copy. Inserisci adds at most one pending row,
 * which lives only in memory until Salva stores it or AnnullaNuova drops it; nuova_ holds its
 * index meanwhile, and further inserts and moves are refused. Row arguments are positions in this
 * copy, not num values.
 */
#include "manager/drivers/Categorie.h"

#include "manager/core/db/DataB.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"

#include <algorithm>

namespace corvane::manager {

namespace {
QString Attenzione() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!"); }
}  // namespace

void Categorie::Apri() {
    righe_.clear();
    nuova_ = -1;
    // The second sort key gives rows with equal ordProg a stable order.
    const db::Result r = s_->Execute(QStringLiteral("SELECT num, descriz, ordProg, limite FROM cat ORDER BY ordProg, num"));
    for (const QVariantList &v : r.rows)
        righe_ << RigaCategoria{v.value(0).toInt(), v.value(1).toString(), v.value(2).toInt(), v.value(3).toInt()};
}

int Categorie::Inserisci(int pos, bool inCoda) {
    if (nuova_ >= 0) return -1;
    int posInserimento = 0;
    if (righe_.isEmpty() || inCoda || pos >= righe_.size()) {
        if (!righe_.isEmpty() && righe_.last().descriz.isEmpty()) return -1;
    } else {
        posInserimento = righe_[qMax(0, pos)].ordProg;
    }
    RigaCategoria n;
    // Zero marks an append, which fits running numbers that start at 1.
    if (posInserimento != 0) {
        n.ordProg = posInserimento;
        // Makes room in the table at once, though the new row is stored later: inserting at
        // position 1 of rows numbered 1, 2, 3 leaves 1, 3, 4 stored and gives the new row 2.
        s_->Execute(QStringLiteral("UPDATE cat SET\nordProg= ordProg+1\nWHERE ordProg >= :PordProg"),
                    {{QStringLiteral("PordProg"), posInserimento}});
        // Repeats the UPDATE in memory; Sposta later writes these numbers back, so they must match
        // the table.
        for (RigaCategoria &c : righe_)
            if (c.ordProg >= posInserimento) ++c.ordProg;
        nuova_ = qMax(0, pos);
    } else {
        // MAX over an empty table is NULL, which toInt reads as 0, so the first category gets
        // number 1.
        const db::Result r = s_->Execute(QStringLiteral("SELECT MAX(ordProg) AS ultimo FROM cat"));
        n.ordProg = r.Value(QStringLiteral("ultimo")).toInt() + 1;
        nuova_ = static_cast<int>(righe_.size());
    }
    righe_.insert(nuova_, n);
    return nuova_;
}

void Categorie::AnnullaNuova() {
    if (nuova_ < 0) return;
    righe_.removeAt(nuova_);
    nuova_ = -1;
}

bool Categorie::Salva(int r, const QString &descrizTesto, int limiteScritto) {
    if (r < 0 || r >= righe_.size()) return false;
    // This reference points into the list and is dead once AnnullaNuova removes the row, so that
    // branch returns without using it again.
    RigaCategoria &c = righe_[r];
    // a longer stored description stays as long as it is, unless the user lengthens it
    const QString descriz = descrizTesto.left(std::max(kLunghezzaDescriz, r == nuova_ ? 0 : static_cast<int>(c.descriz.size())));
    // Clamping comes before the comparison with the stored values: typing 1500 over a stored 999
    // counts as no change and asks nothing.
    const int limite = std::clamp(limiteScritto, 0, kLimiteMassimo);
    if (r == nuova_) {
        // A new row without a description is no category: it is dropped, never stored.
        if (descriz.trimmed().isEmpty()) {
            AnnullaNuova();
            return false;
        }
        s_->Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg, limite) VALUES (:Pdescriz, :PordProg, :Plimite)"),
                    {{QStringLiteral("Pdescriz"), descriz}, {QStringLiteral("PordProg"), c.ordProg},
                     {QStringLiteral("Plimite"), limite}});
        // The row needs its database key from here on, because later updates, deletes and moves
        // find it by num.
        c.num = static_cast<int>(s_->LastInsertId());
        c.descriz = descriz;
        c.limite = limite;
        nuova_ = -1;
        return true;
    }
    if (descriz == c.descriz && limite == c.limite) return false;
    if (ShowMessage({testi_.Text("modif"), QString(), MsgType::Question, MsgButtons::YesNo, mrYes}) != mrYes) return false;
    s_->Execute(QStringLiteral("UPDATE cat SET descriz = :Pdescriz, limite = :Plimite WHERE num = :Pnum"),
                {{QStringLiteral("Pdescriz"), descriz}, {QStringLiteral("Plimite"), limite}, {QStringLiteral("Pnum"), c.num}});
    c.descriz = descriz;
    c.limite = limite;
    return true;
}

bool Categorie::Cancella(int r) {
    if (r < 0 || r >= righe_.size()) return false;
    if (r == nuova_) {
        AnnullaNuova();
        return true;
    }
    const RigaCategoria c = righe_[r];
    const QString domanda = QStringLiteral("\"%1\"\n%2?").arg(c.descriz, testi_.Text("cancella"));
    if (ShowMessage({domanda, QString(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes) return false;
    const db::Result piloti =
        s_->Execute(QStringLiteral("SELECT idx FROM nomi\nWHERE cat = :Pnum"), {{QStringLiteral("Pnum"), c.num}});
    if (!piloti.IsEmpty()) {
        ShowMessage({Formatta(testi_.Text("nocanc"), {QString::number(piloti.rows.size())}), Attenzione(), MsgType::Warning,
                     MsgButtons::Ok, mrOk});
        return false;
    }
    // The settings are matched by their tail, semicolon included: category 3 looks for ";3", which
    // does not match a key ending in ";13".
    db::Transaction tr(*s_);
    s_->Execute(QStringLiteral("DELETE FROM cat WHERE num = :Pnum"), {{QStringLiteral("Pnum"), c.num}});
    // durations "durata;<kind>;<level>;<letter>;<category>" and the minimum lap "minimo;<category>"
    s_->Execute(QStringLiteral("DELETE FROM imposta WHERE (campo LIKE 'durata;%' AND substr(campo, -length(:Pcoda)) = :Pcoda)"
                               " OR campo = :Pminimo"),
                {{QStringLiteral("Pcoda"), QStringLiteral(";%1").arg(c.num)},
                 {QStringLiteral("Pminimo"), QStringLiteral("minimo;%1").arg(c.num)}});
    tr.Commit();
    righe_.removeAt(r);
    // A pending row below the deleted one moves up by one: with r = 2, nuova_ goes from 4 to 3.
    if (nuova_ > r) --nuova_;
    return true;
}

// Returns r itself whenever nothing moved, at either end of the list, with a pending row or on a
// database error, so the result can serve as the new current row.
int Categorie::Sposta(int r, bool su) {
    if (r < 0 || r >= righe_.size() || nuova_ >= 0) return r;
    const int altro = su ? r - 1 : r + 1;
    if (altro < 0 || altro >= righe_.size()) return r;
    RigaCategoria &a = righe_[r];
    RigaCategoria &b = righe_[altro];
    try {
        db::Transaction tr(*s_);
        s_->Execute(QStringLiteral("UPDATE cat SET ordProg = :PordProg WHERE num = :Pnum"),
                    {{QStringLiteral("PordProg"), a.ordProg}, {QStringLiteral("Pnum"), b.num}});
        s_->Execute(QStringLiteral("UPDATE cat SET ordProg = :PordProg WHERE num = :Pnum"),
                    {{QStringLiteral("PordProg"), b.ordProg}, {QStringLiteral("Pnum"), a.num}});
        tr.Commit();
    } catch (const db::DbError &) {
        return r;  // a failed move is ignored
    }
    // Memory changes only after the commit. Moving a row with number 2 below one with number 3
    // exchanges the numbers and then the places, so the list still reads 2, 3.
    std::swap(a.ordProg, b.ordProg);
    righe_.swapItemsAt(r, altro);
    return altro;
}

}  // namespace corvane::manager
