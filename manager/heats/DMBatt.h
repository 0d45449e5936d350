#pragma once
// TDM_batt: the statements of the heats editor (races, their places, drivers, frequency
// changes, deletions) and the completion of finals from the round before.
#include "manager/heats/RegoleBatterie.h"
#include "manager/rankings/DM_class.h"
#include "platform/Lang.h"
#include "platform/db/DataSet.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace corvane::manager {

class TDataB;

// A race's own data (a row of `batt`).
struct DatiGara {
    int num = 0;
    int finale = 0;  // race kind
    int cat = 0;
    QString descriz;
    int nFinale = 0;
    QString codFinale;
    QString categoria;  // category description
};

// One row of the heats query or of a race's drivers query.
struct RigaBatt {
    DatiGara gara;
    int nPilota = 0;  // 0 when the race has no driver
    int idPilota = 0;
    DatiPilota pilota;  // idx 0 when the row has no (present) driver
};

// One present driver of the drivers queries.
struct RigaNome {
    DatiPilota pilota;
    int cat = 0;
};

// Category counts of Q_selCat.
struct ContaCat {
    QString descriz;
    int tutti = 0;       // present drivers
    int filtrati = -1;   // present drivers in no race of the filtered kind; -1 none listed
};

// The drivers of a stored ranking in position order (non-starters left out on request).
QList<int> LeggiClassifica(TDataB &dataB, const ChiaveClassifica &k, bool senzaDNS = false);

// How a final is filled from its semifinals (TFormTipoFinale).
struct SceltaFinale {
    int opzione = 0;  // 0 first A/B + best 2, 1 first A/B, 2 first A/B + best 4
    bool somma = false;    // sum of performances, else the best one
    bool pioggia = false;  // finishing positions as they are
    int piloti = 10;       // drivers per race
};

class TDM_batt : public QObject {
    Q_OBJECT
public:
    explicit TDM_batt(TDataB &dataB, QObject *parent = nullptr);
    ~TDM_batt() override;

    db::Session &S();
    LangTable &Testi() { return testi_; }

    // Highest race number of a kind (-1 every kind), 0 when none.
    int MaxNum(int finale);

    // Heats query of one kind, in drawing order.
    std::vector<RigaBatt> LeggiGare(int finale);
    // A race's present drivers by place (Q_lista).
    std::vector<RigaBatt> LeggiGara(int num, int finale);
    // Drivers queries: `ordine` 2 by id, else by surname; `filtro` the kind that hides
    // drivers already in one of its races, ignored when `tutti`.
    std::vector<RigaNome> LeggiNomi(int ordine, int filtro, bool tutti);
    QHash<int, ContaCat> LeggiSelCat(int filtro);
    // Drivers of a race holding a transponder that another driver of the same category
    // in the race holds too.
    QSet<int> TranspEQ(int num, int finale);
    // Categories with present drivers, for the race data dialog (num, descriz).
    std::vector<std::pair<int, QString>> LeggiSelCateg();
    // Description of a category, empty when there is none.
    QString DescrizioneCategoria(int num);

    // Present drivers by id (Q_nomiAll), read again by ApriNomiAll.
    void ApriNomiAll();
    bool CercaPilota(int id, DatiPilota &d, int *cat = nullptr) const;

    // Writes a race and its places in one transaction and queues the notice "batt". A race
    // not stored yet is inserted as the highest number of its kind + 1; returns the number
    // the race is stored under.
    int SalvaGara(const DatiGara &gara, const Posti &posti);
    void ResetNumerato(int idx);

    bool HaRisultati(int num, int finale);
    bool HaRisultatiTipo(int finale, int cat);
    // Deletions, each as one statement list.
    void EliminaGara(int num, int finale);
    void EliminaPiloti(int num, int finale);
    void EliminaTutte(int finale, int cat);  // cat -1 every category
    // Frequency in use = alternative n (1..3), for one driver or all (-1), of one category or all (-1).
    void ModFreq(int idx, int n, int cat);
    // Absent drivers of a category (pres false, numerato 0).
    void ConfermaAssenti(const QList<int> &ids, int cat);

    // The data part of the frequency resolution of one race: returns how many drivers
    // changed, their new frequency in use stored; `posti` the race's places.
    int RisolviFrequenzeGara(int num, int finale);

    // Finals filled from the round before.
    bool CompletaFinale(int num);
    bool FinaleDaSemifinali(int num, int cat, int semi2, int semi1, int piloti, const SceltaFinale &scelta);
    void SommaSemifinali(int semi1, int semi2, int prove);
    bool RipescaPiloti(int num, int cat, const QString &lettera, int livelloPrec, int piloti);
    bool BumpUp(int num, int cat, const QString &lettera, int piloti);
    // A superpole race from the ranking of `k`, after the drivers going straight to the final.
    // True when the race was stored.
    bool CreaSuperpole(int cat, int piloti, const ChiaveClassifica &k);
    // Inserts a race of kind 1 with the next number and its drivers in places 1, 2, ... (their
    // numerato cleared); returns its number. Inside the caller's transaction.
    int ScriviFinale(int cat, int livello, const QString &lettera, const QString &descriz, const QList<int> &piloti);
    // The dialog of the semifinal choice: gets `piloti` set, returns false on Cancel.
    std::function<bool(SceltaFinale &, bool sommaAbilitata)> sceltaFinale;

    // Shared statements.
    db::Query Q_batt, Q_nomi, Q_nomi2, Q_nomiAll, Q_selCat, Q_transpEQ, Q_mod, Q_add, Q_resetPiloti, Q_addPiloti,
        Q_resetNumerato, Q_lista, Q_modFreq, Q_delBatt, Q_delPiloti, Q_delAllCat, Q_selCateg;

private:
    static RigaBatt Riga(const db::Result &r, int i);
    bool LeggiFinale(int num, DatiGara &gara, Posti &posti);
    void ScriviPosti(int num, int finale, const Posti &posti);
    QList<int> ArriviGara(const QString &condizione, const db::Params &p);
    bool Completa(int num, const QList<int> &arrivi, int piloti);
    QString Testo(const QString &k) const { return testi_.Text(k); }
    TDataB &dataB_;
    LangTable testi_;
    struct NomeAll {
        DatiPilota d;
        int cat = 0;
    };
    QHash<int, NomeAll> nomiAll_;
};

extern TDM_batt *DM_batt;

}  // namespace corvane::manager
