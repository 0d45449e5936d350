#pragma once
// TDM_autoBatt: automatic composition of heats and practice sessions (frequency
// separation, join and split groups, drivers ordered by grade, powerboat runs), the check of the
// composed races, and heats built from a practice ranking or copied from the practice.
#include "manager/heats/DMBatt.h"
#include "platform/Lang.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <random>
#include <vector>

namespace corvane::manager {

class TDataB;
class TDM_batt;

// One slot of the heats grid.
struct TPilota {
    int id = 0;  // 0 empty
    float freq = 0;
    int unisci = 0;
    int dividi = 0;
};

class TDM_autoBatt : public QObject {
    Q_OBJECT
public:
    TDM_autoBatt(TDataB &dataB, TDM_batt &batt, QObject *parent = nullptr);
    ~TDM_autoBatt() override;

    // Random numbers 0..n-1 (tests fix the generator's start).
    void ImpostaSeme(uint32_t seme) { rng_.seed(seme); }

    bool CreaBatterie(int cat, int dimensione, const QString &descriz);
    bool CreaLibere(int cat, int dimensione, const QString &descriz);
    bool VerificaBatterie(int finale);

    // Steps.
    void ContaPiloti(int finale);
    bool ComponiBatterie(int dimensione, int finale, int semina);
    bool ComponiManche(int dimensione, int finale);
    int PiazzaPilota(int id, int unisci, bool inOrdine, int dividi, float freq);
    // Planned sizes of the heats for n drivers in heats of `dimensione`.
    static std::vector<int> Dimensioni(int n, int dimensione);

    // Heats from a practice ranking (choices 0 to 3) and copies of practice sessions (4).
    // True when the category's heats were replaced.
    bool BatterieDaClassifica(const QList<int> &gruppi, int dimensione, int efra, int giricons, int valide, int prove,
                              int tipo, int scelta, int cat);
    bool CopiaBatterie(int cat);
    void OrdinaLibere(int cat);
    // Running order from a practice description: the number ending it, or `altrimenti`.
    static int OrdineDaDescrizione(const QString &descriz, int altrimenti);

    // State of the last composition.
    int nPiloti = 0;
    int nBatterie = 0;
    int primaBatteria = 1;
    int categoria = -1;
    int dimensione = 10;
    // The lines of the last check (plain text).
    QStringList righeVerifica;
    // The grid of the last composition (kept for tests until the next one).
    std::vector<std::vector<TPilota>> griglia;

    LangTable &Testi() { return testi_; }

private:
    bool Crea(int cat, int dimensione, const QString &descriz, int finale);
    bool Componi(int dimensione, int finale, int semina, bool manche);
    int ScriviBatteria(int num, int cat, const QList<int> &piloti);
    void Chiusura(int create);
    QString Testo(const QString &k) const { return testi_.Text(k); }
    int Casuale(int n);

    TDataB &dataB_;
    TDM_batt &batt_;
    LangTable testi_;
    std::mt19937 rng_;
};

extern TDM_autoBatt *DM_autoBatt;

}  // namespace corvane::manager
