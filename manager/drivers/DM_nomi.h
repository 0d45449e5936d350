#pragma once
// TDM_nomi: the queries of the drivers subsystem, by name, and the operations on drivers
// that the drivers list, the driver editor and the tools run without a window.
#include "platform/Lang.h"
#include "platform/db/DataSet.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace corvane::manager {

// One category with present drivers (Q_limitCateg).
struct LimiteCategoria {
    int cat = 0;
    QString descriz;
    int totale = 0;
    int limite = 0;
    // "%s (%d": description and count (no closing parenthesis).
    QString Testo() const;
};

// A heat place of a driver (Q_datiPilota).
struct PostoBatteria {
    int num = 0;
    int finale = 0;
    int nFinale = 0;
    QString descriz;
    int nPilota = 0;
};

class TDM_nomi : public QObject {
    Q_OBJECT
public:
    explicit TDM_nomi(QObject *parent = nullptr);
    ~TDM_nomi() override;

    // Points every query at the race database session.
    void Collega(db::Session *session);
    db::Session &Sessione() const;

    // Texts of the module (IDS_1).
    LangTable testi;

    db::Query Q_totNomi, Q_verNomi, Q_setPres, Q_verNumGara, Q_datiPilota, Q_trova, Q_resAllVincoli, Q_loadT2,
        Q_loadT2All, Q_findTeam, Q_findMacchine, Q_findMotori, Q_findGomme, Q_findMiscele, Q_findRadio, Q_nomi,
        Q_riordina, Q_modAfter, Q_nomiNoT2, Q_findT2Liberi, Q_modT2, QPres, Q_delNome, Q_resetVincoli, Q_modUniDiv,
        Q_maxVincoli, Q_categoria, Q_addTransp, Q_resetTransp, Q_copyTransp, Q_copyNomi, Q_copyImg, Q_transp,
        Q_ceckRiord, Q_allT2, Q_delLink, Q_limitCateg, Q_verTransp, Q_gen, Q_countryFlag;
    db::Table TAB_nomi, TAB_linkTransp;

    // Columns of the grid that a title click may order by (the fixed list).
    static const QStringList &ColonneOrdinabili();
    // Reads Q_nomi, ordered by `ordine` (a column of ColonneOrdinabili(), optionally with
    // " DESC"); an unknown column or "idx" gives the plain order.
    void ApriNomi(const QString &ordine = QString());

    // Present drivers (Q_totNomi).
    int TotalePresenti();
    // Drivers whose surname begins with `prefisso`, without regard to case (Unicode), in
    // the order of Q_nomi's rows as last read.
    QList<int> Trova(const QString &prefisso);
    // Drivers named `cognome` `nome` (trimmed, without regard to case; an empty name
    // matches a null one) of category `cat` or of none (Q_verNomi).
    QList<int> VerNomi(const QString &cognome, const QString &nome, int cat);

    QList<PostoBatteria> DatiPilota(int idx);
    // Sets one driver present or absent (QPres). Absent with heat places asks IDS_1:
    // No returns false and changes nothing; Yes removes the places and sets him absent
    // in one transaction. `cambiato` tells whether the row changed.
    bool ImpostaPresenza(int idx, bool presente, bool &cambiato);
    // All drivers present or absent (Q_setPres).
    void PresenzaTutti(bool presente);
    // The driver with his heat places, extra transponders and picture, in one transaction.
    void CancellaPilota(int idx);

    QList<LimiteCategoria> LimitiCategorie();
    // Hint of a row of the limits grid: "12 su 20" or "12".
    QString HintLimite(const LimiteCategoria &l) const;

    // Hints of the grid's cells.
    QString HintTransp(int idx);           // " +Transponders: " and "\n %d- %d " lines
    QString HintBatterie(int idx);         // "%s - n.%d  " lines, " - " when none
    static QString HintTransp2(int transp2);

    // Column texts needing other tables, read with the list: drivers with extra
    // transponders, descriptions of rented transponders.
    void CaricaAusiliari();
    bool HaAltriTransp(int idx) const { return conAltri_.contains(idx); }
    QString DescrizTransp2(int numero) const { return descrT2_.value(numero); }
    bool EsisteTransp2(int numero) const { return descrT2_.contains(numero); }

    // Flags of `country` in id order (Q_countryFlag): the pictures of 24 pixels, a null
    // picture where a row has none. False (and a message) when the table cannot be read.
    bool CaricaBandiere(QList<QImage> &immagini);
    // Position of the flag of a nation code (iso3, without regard to case) in the list that
    // CaricaBandiere made; 0, the first row, when no row matches.
    int IndiceBandiera(const QString &naz) const;
    // Maintenance: rewrites flag24 from "<iso>.png" files of `cartella`; shows
    // "Non trovati: " and the count of rows without a file. Returns that count.
    int AggiornaBandiere(const QString &cartella);

    // Heat constraints. The drivers of `idx` in that order, with what the checks read.
    struct PilotaVincolo {
        int idx = 0;
        QString cognome, nome, descriz;
        double freq1 = 0;
        int unisci = 0, dividi = 0;
    };
    QList<PilotaVincolo> LeggiVincoli(const QList<int> &idx);
    // Group number for the drivers: the first one's group above 0, else the highest + 1.
    int GruppoPer(const QList<PilotaVincolo> &piloti, bool unisci);
    // Writes the join (or split) group of the drivers, in one transaction (Q_modUniDiv).
    void ImpostaGruppo(const QList<int> &idx, bool unisci, int gruppo);
    // Clears the constraints of the drivers (Q_resetVincoli), in one transaction.
    void AnnullaVincoli(const QList<int> &idx);
    void AnnullaTuttiVincoli();

    // Renumbering: false while results, heats, payments or numbering exist (Q_ceckRiord).
    bool RiordinoPossibile();
    // New identifiers 1, 2, ... present drivers first, then by category and surname (ties by
    // the old idx); `tag` keeps the old idx; extra transponders and pictures follow through
    // it. One transaction: a failure changes nothing. Throws db::DbError.
    void Riordina();
    enum class Maiuscole { Tutte, Nessuna, Iniziale };
    // Rewrites every name in upper case, lower case or with a capital initial (Q_modAfter).
    void CambiaMaiuscole(Maiuscole modo);
    // Gives the present drivers without any transponder the free series numbers, in idx
    // order against ascending numbers (Q_nomiNoT2, Q_findT2Liberi, Q_modT2). Returns the count.
    int AssegnaTransp2();

private:
    QList<db::DataSet *> Tutte();

    db::Session *session_ = nullptr;
    QSet<int> conAltri_;
    QHash<int, QString> descrT2_;
    QHash<QString, int> bandiere_;  // folded iso3 -> position
};

extern TDM_nomi *DM_nomi;

}  // namespace corvane::manager
