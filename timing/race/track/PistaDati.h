#pragma once
// Track data of the track view: the track library (piste, pisteXY, pisteBox), the current
// track with its path and boxes in display pixels, the edits of the tracing modes and the
// stores that write them back. Widget-free: the track form and the tests drive it.
#include "platform/db/Session.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace corvane::timing {

constexpr int kMaxPuntiPista = 250;
constexpr int kBoxPista = 20;

// One row of piste.
struct RigaPista {
    int idx = -1;
    QString nome;
    int formLeft = 0, formTop = 0, formWidth = 0, formHeight = 0;
    int scaleX = 0, scaleY = 0, scaleXBox = 0, scaleYBox = 0;
};

// A stored coordinate shown in a picture of size `lato` that was `scala` when it was stored:
// multiplied first, then divided truncating toward zero; a missing or zero scale shows the
// value as stored.
int CoordinataDisplay(int valore, int lato, int scala);

class TDatiPista {
public:
    explicit TDatiPista(db::Session *sessione = nullptr) : sessione_(sessione) {}
    void ImpostaSessione(db::Session *s) { sessione_ = s; }

    // --- the track library (QAll) ---
    // Opens QAll: every track by name. False (and closed) on a database error.
    bool ApriElenco();
    void ChiudiElenco();
    bool ElencoAperto() const { return aperto_; }
    const std::vector<RigaPista> &Elenco() const { return elenco_; }
    // Current row of QAll, -1 without rows.
    int Corrente() const { return corrente_; }
    void ImpostaCorrente(int riga);
    const RigaPista *RigaCorrente() const;
    // The current track is a row of the open library.
    bool PistaValida() const;

    // --- the current track ---
    int idPista = -1;
    int scalaX = 1, scalaY = 1, scalaXBox = 1, scalaYBox = 1;
    int nPunti = 0;
    int passoSimula = 0;
    bool percorsoModificato = false;
    bool boxModificato = false;
    std::array<QPoint, kMaxPuntiPista> punti{};
    std::array<QPoint, kBoxPista> box{};

    // Loads the current track (opens QAll when closed): the row of idPista, else the first
    // row, whose idx becomes idPista; its scales; path and boxes reloaded for a picture of
    // `w` x `h`. Returns the caption's name part (empty without tracks).
    QString CaricaPista(int w, int h);
    // The steps of CaricaPista: the row and its scales (the caption's name part), then the
    // path and boxes reloaded for a `w` x `h` picture with both modified flags cleared.
    QString ScegliPista();
    void RicaricaPunti(int w, int h);
    // Closes QAll, QPercorso and QBox.
    void ChiudiQuery();
    // Form bounds stored for the current track, corrected as the form takes them; none when
    // QAll's current row is not the current track.
    std::optional<QRect> LeggiPosizioneForm() const;
    // QForm for the current track under the same condition; errors are ignored.
    void SalvaPosizioneForm(const QRect &r);

    // Reopens QPercorso / QBox for the current track (an error closes it).
    void ApriPercorso();
    void ApriBox();
    // Path and boxes from the open queries, in display pixels of a `w` x `h` picture.
    void CaricaPercorso(int w, int h);
    void CaricaBox(int w, int h);

    // --- path edits (the path tool window's list) ---
    int NumeroPunti() const { return nLista_; }
    QStringList RighePercorso() const;
    static QString TestoPunto(const QPoint &p);
    // False when the path already holds kMaxPuntiPista points.
    bool AppendiPunto(const QPoint &p);
    bool InseriscePunto(int i, const QPoint &p);
    // Deletes point i; returns the line selected afterwards (-1 for an empty list).
    int EliminaPunto(int i);
    void SvuotaPercorso();

    // --- box edits ---
    const std::array<QString, kBoxPista> &TestiBox() const { return testiBox_; }
    void ImpostaBox(int slot, const QPoint &p);
    void AnnullaBox(int slot);
    void AnnullaTuttiBox();
    bool BoxImpostato(int slot) const;  // both coordinates above 0: shown on the picture

    // --- stores (each one transaction; false with `errore` set keeps the stored rows) ---
    bool SalvaPercorso(int w, int h, QString *errore);
    bool SalvaBox(int w, int h, QString *errore);

    // Deletes the current track. Steps that failed: 1 the piste row (then its points and
    // boxes are kept), 2 the boxes, 3 the path.
    struct EsitoEliminazione {
        bool pista = true, box = true, percorso = true;
    };
    EsitoEliminazione EliminaPista();

    // --- the new/edit dialog's statements ---
    // idx of the track named exactly `nome`, none when absent; throws db::DbError.
    std::optional<int> TrovaNome(const QString &nome);
    QByteArray LeggiImmagine(const QString &nome);
    // Picture (BMP) of QAll's current row.
    QByteArray ImmagineCorrente();
    // Stores a new track (its idx becomes idPista) or renames and re-pictures the current
    // one; throws db::DbError.
    void InserisciPista(const QString &nome, const QByteArray &jpeg);
    void AggiornaPista(const QString &nome, const QByteArray &jpeg);

private:
    db::Session *sessione_ = nullptr;
    bool aperto_ = false;
    std::vector<RigaPista> elenco_;
    int corrente_ = -1;

    std::optional<std::vector<QPoint>> righePercorso_, righeBox_;  // open QPercorso / QBox
    std::vector<int> incBox_;
    int nLista_ = 0;
    std::array<QString, kBoxPista> testiBox_;

    std::optional<std::vector<QPoint>> LeggiPunti(const QString &tabella, std::vector<int> *inc);
    // Deletes the track's rows, stores the scale and inserts `n` points, in one transaction.
    bool SalvaPunti(const QString &cancella, const QString &scala, const QString &inserisci, const QPoint *p, int n,
                    int w, int h, QString *errore);
    RigaPista *RigaPistaCorrente();  // QAll's current row when it is the current track
};

}  // namespace corvane::timing
