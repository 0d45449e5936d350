#pragma once
// Readers of spreadsheet and CSV files into sheets of cell texts, without widgets:
// ".xls" (our own reading of the BIFF5 and BIFF8 records; freexl for a workbook of whole
// records that it does not read), ".xlsx" and ".ods" (zip members read with libzip, XML with
// QXmlStreamReader, a part that declares a DTD refused) and CSV (ours). The kind is told by the
// file's first bytes.
// A number cell gives its shortest round-trip text (27.095, 1234567), a formula cell its
// stored value. Every kind gives the same texts for the same content: a number shown as a
// date or time "2024-05-01", "2024-05-01 13:45:30" or "13:45:30", a boolean "TRUE" or
// "FALSE", an error value its text ("#DIV/0!"). Only filled cells count against the row and
// column limits. A file not of its kind, damaged, protected or past the limits is refused
// with a reason: a cell is read whole or the file is refused as damaged.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane {

struct LimitiFogli {
    qint64 byteFile = 32LL * 1024 * 1024;
    int righe = 20000;
    int colonne = 256;
    qint64 byteMembro = 64LL * 1024 * 1024;  // an unpacked zip member
    // The unpacked zip members that the reading of a file reads, in all (each time it reads one):
    // the sheets of a workbook may each be as large as a member.
    qint64 byteMembri = 128LL * 1024 * 1024;
    int caratteriCella = 4096;
    qint64 caratteriTotali = 16LL * 1024 * 1024;  // the texts of all the cells of an ".xls" file
    // The cells of all the sheets of an ".xls" file, each row up to its last filled cell and
    // counting as one cell more.
    qint64 celleTotali = 8LL * 1024 * 1024;
    // The ".xls" reader's child: it reads for at most msAttesa plus msAttesaPerMiB for each
    // MiB of the file, then it is ended and the file refused (MotivoFoglio::Tempo).
    int msAttesa = 60000;
    int msAttesaPerMiB = 5000;
};

struct Foglio {
    QString nome;
    QList<QStringList> righe;  // rows of cells; rows may be shorter than others
};

struct Cartella {
    QList<Foglio> fogli;
    QStringList Nomi() const;
};

enum class TipoFoglio { Sconosciuto, Csv, Xls, Xlsx, Ods };

// Why a file was refused: the kind a message to the user names in the program's language,
// and a technical text in English.
// Versione: an Excel version that the import does not read; Tempo: the reading took too long;
// Annullato: the user cancelled the reading.
enum class MotivoFoglio { Nessuno, Apertura, Danneggiato, Limite, Protetto, SenzaFogli, Versione, Tempo, Annullato };
struct ErroreFoglio {
    MotivoFoglio motivo = MotivoFoglio::Nessuno;
    QString testo;
    // MotivoFoglio::Versione: the Excel that wrote the bare record stream, 2, 3 or 4; 5 (Excel
    // 5 or 95) or 8 (Excel 97 or later) for a stream of a readable version without its container.
    int excel = 0;
    void Imposta(MotivoFoglio m, const QString &t) {
        motivo = m;
        testo = t;
        excel = 0;
    }
    // A text alone: the file is damaged or not of its kind.
    ErroreFoglio &operator=(const QString &t) {
        Imposta(MotivoFoglio::Danneggiato, t);
        return *this;
    }
};

// Kind from the first bytes: an OLE container is ".xls", and so is a bare record stream of
// Excel 2 to 4 (or of a later Excel without its container), which the readers refuse with
// MotivoFoglio::Versione; a zip with "xl/workbook.xml" is ".xlsx", one with "content.xml"
// ".ods"; anything else is read as CSV text.
TipoFoglio TipoDaContenuto(const QByteArray &dati);

// While a reader that runs apart (the ".xls" child) reads, this is called about every 50 ms
// on the caller's thread (a window processes its events in it); false cancels the reading,
// and the file is refused with MotivoFoglio::Annullato.
using AttesaFoglio = std::function<bool()>;

// Reads every sheet of the file. False with `errore` set (nothing in `out`) when the file
// cannot be read.
bool LeggiCartella(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti = {},
                   const AttesaFoglio &attesa = {});
// The same on bytes already read (the name only for messages); ".xls" needs a file and is
// written to a private temporary one.
bool LeggiCartellaDati(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti = {},
                       const AttesaFoglio &attesa = {});

// Readers of one kind, on the file's bytes.
bool LeggiCsv(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti);
bool LeggiXlsx(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti);
bool LeggiOds(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti);
bool LeggiXls(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti,
              const AttesaFoglio &attesa = {});

// The reply of the ".xls" reader's child process through its pipe: the outcome, the reason
// and the sheets.
QByteArray RispostaXls(bool ok, const ErroreFoglio &errore, const Cartella &cartella);
// A reply as the parent reads it: untrusted bytes, of at most MassimoRisposta bytes, every
// count and text within the limits, the cells and characters of all the sheets within theirs.
// A reply that is cut, malformed or past the limits refuses the file as damaged, with nothing
// in `out`.
bool LeggiRispostaXls(const QByteArray &risposta, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti);
// The largest reply of a file within the limits: the child refuses a file past them itself.
qint64 MassimoRisposta(const LimitiFogli &limiti);
// Tests only: once its system-call filter is loaded, the reader's child tries to open
// `percorso` for writing (empty: it does not). It cannot loosen the filter.
void ProvaXlsScritturaVietata(const QByteArray &percorso);
// Tests only, each once the child's filter is loaded: the child refuses the file with the list
// of its descriptors as the reason ("fd:kind:device:inode" separated by blanks, kind "fifo",
// "file" or "other"), having closed the others one by one as /proc lists them when
// `senzaCloseRange`; it maps its file shared and writable; it makes the page of `indirizzo`
// (a mapping of the parent's) writable and writes a byte there (nullptr: it does not); it
// never answers. None of them loosens the filter.
void ProvaXlsDescrittori(bool elenca, bool senzaCloseRange = false);
void ProvaXlsMappaCondivisa(bool prova);
void ProvaXlsScritturaMemoria(void *indirizzo);
void ProvaXlsSilenzio(bool prova);
// Tests only: the process id of the last reader's child.
qint64 ProvaXlsUltimoFiglio();

// Shortest text that reads back as the same double; whole numbers without decimals; a
// value that is no number (NaN, infinite) gives "#NUM!".
QString TestoNumero(double v);

}  // namespace corvane
