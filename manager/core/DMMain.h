#pragma once
// TDM_main: the timetable's queries and the widget-free logic of the timetable and the race
// lists: the nodes of both views, the series of schedules, a run's deletion.
#include "manager/core/DatiMainBatt.h"
#include "platform/db/DataSet.h"
#include "platform/db/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace corvane::manager {

// One node of the timetable tree, in tree order (parents before their children).
struct TNodoOrario {
    QString testo;
    int genitore = -1;          // index of the parent node, -1 at root level
    bool haRecord = false;
    TDatiMainBatt rec;
    int statoImmagine = 0;      // 1: the race (slot) has stored results
    bool senzaOrario = false;   // a race of "NON Pianificato"
};

// One row of the drivers list.
struct TRigaPilota {
    QString posto;      // "%2d"
    QString pilota;     // "%d) %s %s", empty for an empty place
    QString frequenza;  // "DIGIT", empty for 0 or an empty place, else 3 decimals
    TDatiMainBatt rec;
};

// One row of the runs list.
struct TRigaProva {
    QString prova;
    QString data;  // format "c"
    TDatiMainBatt rec;
};

// The texts the views use, in the active language.
struct TTestiOrari {
    QString libere = QStringLiteral("Libere"), batterie = QStringLiteral("Batterie"), finali = QStringLiteral("Finali"),
            noOrario = QStringLiteral("NON Pianificato");
};

class TDM_main {
public:
    explicit TDM_main(db::Session *session);  // sets DM_main
    ~TDM_main();
    void ImpostaSessione(db::Session *session);
    db::Session *Sessione() const { return session_; }

    db::Query Q_batt, Q_maxGara, Q_selGare, Q_selCat, Q_orari, Q_noOrario, Q_addOrario, Q_delOrario,
        Q_delOrarioGiorno, Q_delCatOrario, Q_listBatt, Q_modOrario, Q_findNum, Q_setOrdine, Q_zeroOrdine,
        Q_listOrdine, Q_lista, Q_findGara, Q_trovaGara, Q_delProva, Q_delProvaL2, Q_battGara, Q_proveGara, Q_orariGara;

    // The nodes of the tree in the by-kind view or the planned view. Throws db::DbError.
    QList<TNodoOrario> NodiOrari(bool pianificato, const TTestiOrari &testi);
    // The nodes of one race's runs as NodiOrari gives them, in tree order (no parents), read
    // from that race's rows alone. Throws db::DbError.
    QList<TNodoOrario> NodiGara(bool pianificato, int num, int finale);
    // A fingerprint of every value the tree's building reads (races, categories, schedules,
    // stored runs): two equal fingerprints build the same tree. Throws db::DbError.
    QString FirmaOrari();
    // The races (num, finale) whose stored runs differ between two fingerprints, when nothing
    // else differs; nullopt when races, categories or schedules differ.
    static std::optional<QList<std::pair<int, int>>> GareCambiate(const QString &prima, const QString &dopo);

    // Highest stored run of a race (0 when none).
    int MaxProva(int num, int finale);

    // Schedules.
    void AggiungiOrario(int num, int finale, TDateTime orario);
    // False when no row was deleted.
    bool CancellaOrario(int num, int finale, TDateTime orario);
    void CancellaOrariGiorno(TDateTime giorno);
    void CancellaOrariCategoria(int cat, int finale);
    void CancellaTuttiOrari();
    void SpostaOrario(int num, int finale, TDateTime orario, int msec);

    // Series: `ordine` of a description (the last run of digits with at least one character
    // before it, above 0; else 9999).
    static int OrdineDaDescrizione(const QString &descriz);
    // The races of a series (num, finale, cat in series order).
    QList<TDatiMainBatt> SerieDaSelezione(const QList<TDatiMainBatt> &selezionati);  // case 1
    void ImpostaOrdini(const QList<TDatiMainBatt> &selezionati);                       // case 2, before the dialog
    QList<TDatiMainBatt> SerieDaOrdine(int primaBatt, int finale);                     // case 2, after it
    QList<TDatiMainBatt> SerieDaCategoria(const TDatiMainBatt &nodo);                  // case 3
    // Inserts slot (i, j) at `inizio` + `minuti` x (i + N x j) minutes for every race i and
    // turn j; slots 24 hours or more after the start and failed inserts are skipped.
    // Returns how many slots were not stored.
    int InserisciSerie(const QList<TDatiMainBatt> &gare, TDateTime inizio, int minuti, int turni);

    // Category description ("?" when absent).
    QString DescrizioneCategoria(int cat);

    // Race lists.
    QList<TRigaPilota> Piloti(int num, int finale);
    QList<TRigaProva> Prove(int num, int finale);
    static QString TestoFrequenza(double freq);

    // A stored run: its category and race descriptions; nullopt when none.
    struct ProvaTrovata {
        QString categoria;
        QString descriz;
        int cat = 0;
    };
    std::optional<ProvaTrovata> TrovaProva(int num, int prova, int finale);
    // Deletes the rows of the run in gara, giri, decoder and the second loop's tables, in one
    // transaction. Throws db::DbError.
    void CancellaProva(int num, int prova, int finale);

private:
    void Prepara();
    db::Session *session_;
};

extern TDM_main *DM_main;

}  // namespace corvane::manager
