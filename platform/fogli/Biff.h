#pragma once
// Our own reading of an ".xls" file: the workbook stream of the OLE container and its BIFF5
// and BIFF8 records, bounded by the file's size: every value record, the values stored with
// formulas, booleans and error values as texts, dates by their cell formats, BIFF5 texts in
// the workbook's code page.
#include "platform/fogli/Fogli.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace corvane::biff {

struct Cella {
    enum Tipo { Valore, Formula, Booleano, Errore };
    Tipo tipo = Valore;
    QString testo;
};

struct Foglio {
    QString nome;
    QHash<quint64, Cella> celle;  // key: row << 16 | column
    int righe = 0;                // past the last row with a filled cell
    int colonne = 0;              // past the last column with a filled cell
    static quint64 Chiave(int riga, int colonna) { return (quint64(quint32(riga)) << 16) | quint16(colonna); }
};

struct Cartella {
    int versione = 0;  // 5 or 8
    bool cifrato = false;
    // Refused for a reason that a reader of the records in their order may not share (a BIFF
    // version, a sheet whose place holds no BOF) while every substream is made of whole records:
    // the file may go to another reader. Never for damage to the container or to the records.
    bool altroLettore = false;
    QList<Foglio> fogli;  // the worksheets, in the workbook's order
};

// The stream "Workbook" (or "Book") of an OLE container, every chain of sectors it needs
// walked whole; false with `errore` set: damaged, or protected for an encrypted package (an
// ".xlsx" with a password is such a container).
bool FlussoWorkbook(const QByteArray &file, QByteArray &flusso, ErroreFoglio &errore);
// Reads the records of a workbook stream. A file whose globals say it is encrypted gives
// true with `cifrato` set and no sheet. Cells past the row or column limit are dropped
// (a filled one refuses the file with MotivoFoglio::Limite, as do more characters in all the
// cells than the limit). A record cut by the end of the stream, one that runs past its sheet
// (into the next sheet's BOF) and a sheet that ends without its EOF refuse it as damaged.
bool LeggiFlusso(const QByteArray &flusso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim);
// Both steps on the file's bytes.
bool Leggi(const QByteArray &file, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim);

}  // namespace corvane::biff
