#pragma once
// The categories of table `cat` as the categories window edits them, without the window:
// numbering of new rows, storing with the limit kept within 0 to 999, guarded delete and
// moves that swap running numbers.
#include "platform/Lang.h"
#include "platform/db/Session.h"

#include <QList>
#include <QString>

namespace corvane::manager {

struct RigaCategoria {
    int num = 0;  // 0 while a new row is not stored yet
    QString descriz;
    int ordProg = 0;
    int limite = 0;
};

class Categorie {
public:
    static constexpr int kLunghezzaDescriz = 10;
    static constexpr int kLimiteMassimo = 999;

    // `testi`: the window's table (cancella, nocanc, modif).
    Categorie(db::Session *session, const LangTable &testi) : s_(session), testi_(testi) {}
    void SetSession(db::Session *s) { s_ = s; }

    // Reads the table in running order; a pending new row is dropped.
    void Apri();
    const QList<RigaCategoria> &Righe() const { return righe_; }
    // Index of the pending new row, -1 when none.
    int Nuova() const { return nuova_; }

    // A new row before row `pos` (TAB_catBeforeInsert, TAB_catAfterInsert); with `inCoda`
    // (down arrow on the last row) or an empty table it goes at the end, and is refused
    // when the last description is empty. Returns the new row's index or -1.
    int Inserisci(int pos, bool inCoda);
    // Drops the pending new row (the gap of an insert stays).
    void AnnullaNuova();
    // Stores row `r` with these values (TAB_catBeforePost): the limit is kept within 0 and
    // 999; a change of a stored row asks `modif`, No keeps its stored values; a new row
    // without a description is dropped. Returns true when a row was written.
    bool Salva(int r, const QString &descriz, int limite);
    // Deletes row `r` after the question; refused with `nocanc` while drivers use it. Its
    // own duration and minimum lap settings go with it, in one transaction.
    bool Cancella(int r);
    // Swaps the running numbers of row `r` and its neighbour; returns the row's new index.
    int Sposta(int r, bool su);

private:
    db::Session *s_;
    const LangTable &testi_;
    QList<RigaCategoria> righe_;
    int nuova_ = -1;
};

}  // namespace corvane::manager
