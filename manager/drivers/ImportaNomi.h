#pragma once
// Import of drivers without the window: the grid's rows by column kind into `nomi` and
// `cat` (ImportaDaGriglia), and the drivers of an earlier version's race database
// (ImportaVersionePrecedente). Each import, with its reset, is one transaction.
#include "platform/Lang.h"
#include "platform/db/Session.h"

#include <QList>
#include <QStringList>
#include <array>
#include <functional>

namespace corvane::manager {

class TDataB;

constexpr int kTipiColonna = 20;  // "-" and the 19 kinds

struct EsitoImport {
    int nuovi = 0;
    int aggiornati = 0;
    int senzaCategoria = 0;
};

enum class RisultatoImport {
    Fatto,
    ColonneMancanti,  // msgErrColonne shown
    Annullato,        // a question answered No
    IntestazioneNo,   // the question on the sheet's heading row answered No
    ErroreAzzera,     // msgErrZero shown; nothing changed
    ErroreImporta,    // MSGimporta shown; nothing changed
    NessunDato,       // MSGnofile shown
    FormatoVecchio    // MSGformato shown
};

class ImportaNomi {
public:
    // `testi`: the import window's table.
    ImportaNomi(TDataB &dataB, const LangTable &testi) : dataB_(dataB), testi_(testi) {}

    // Texts of the kinds list: "-" then the 19 kinds.
    QStringList Tipi() const;
    // Column of each kind from the kinds row (the rightmost of equal ones), -1 when none.
    std::array<int, kTipiColonna> Colonne(const QStringList &rigaTipi) const;

    // Imports data rows 1.. of `griglia` (row 0 is the kinds row). `catDefault` -1 for none.
    // `progresso(posizione, massimo)` follows the rows and ends at its maximum. When row 1
    // looks like the sheet's own heading (Intestazione) the operator is asked first; No
    // imports nothing (IntestazioneNo). Category texts that a description cannot hold whole
    // (CategorieTagliate) are named next, then names cut to the stored length (NomiTagliati);
    // No imports nothing (Annullato).
    RisultatoImport ImportaDaGriglia(const QList<QStringList> &griglia, int catDefault, bool azzera, bool delCateg,
                                     EsitoImport &esito, const std::function<void(int, int)> &progresso = {});

    // The drivers of the race database of an earlier version in `cartella` ("Corvane5.db",
    // read from a private copy). `conta` gets the count imported.
    RisultatoImport ImportaVersionePrecedente(const QString &cartella, bool azzera, int &conta,
                                              const std::function<void(int, int)> &progresso = {});

    // The cells of data row 1 under the chosen columns when that row looks like the sheet's
    // own heading (one of them is the name of a column kind, in any language); else empty.
    QStringList Intestazione(const QList<QStringList> &griglia) const;

    // The category texts of the rows to import that will be cut to the description's length:
    // one line per text cut, with the category it becomes (new or already there), and one per
    // category that several texts meet. Empty when nothing is cut. `senzaCategorie`: the
    // import's reset deletes the categories but the default one.
    QStringList CategorieTagliate(const QList<QStringList> &griglia, int catDefault, bool senzaCategorie) const;

    // The surnames and first names of the rows to import that will be cut to the stored length:
    // one line per text cut, with what it becomes, and one per driver that several rows meet
    // (new, or already there). Empty when nothing is cut. `azzera`, `delCateg`: the import's
    // reset, which deletes the drivers (and the categories but the default one).
    QStringList NomiTagliati(const QList<QStringList> &griglia, int catDefault, bool azzera, bool delCateg) const;

    // Cell readings.
    static QString Nome(const QString &cella);
    static double Frequenza(const QString &cella);
    static int Numero(const QString &cella);

private:
    void Azzera(db::Session &s, int catDefault, bool delCateg);
    TDataB &dataB_;
    const LangTable &testi_;
};

}  // namespace corvane::manager
