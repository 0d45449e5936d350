#pragma once
// TDataB: the management program's race database module. It opens the session (local
// directory or database server), creates and upgrades the tables, holds the settings
// record and the directories, and offers the shared database services.
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/db/DataSet.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Session.h"
#include "manager/core/db/VideoFile.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::manager {

// Race settings record of the management program (keys of the same names in `imposta`).
struct TImpo {
    TDateTime tempoGara = 0;
    TDateTime tempoMinimo = 0;
    TDateTime tempoFlyingS = 0;
    int giriGara = 0;
    int start = 0;
    QString titolo;
    QString titolo2;
    bool primoMeglio = false;
    int startOrder = 0;
    int posNum = 0;
    bool tempiDiff = false;
    bool classRealt = false;
    bool ordinaBL = false;
    int ordinaGiriC = 0;
    int hideDecoder = 0;
    int nPilotiGara = 0;
    bool motonautica = false;
    bool noPrimoGiro = false;
    int xcFinaleDiretta = 0;
    int xcSuperpole = 0;
    int xcDaSuperpole = 0;
    bool webStato = false;  // queue changes for publication (true only for a true text)
};

extern TImpo s_impo;
// Duration of the race being handled, set by TDataB::ImpostaDurata.
extern TDateTime tempoDurata;  // 0 for a race over a number of laps
extern int giriDurata;         // laps, 0 for a race over a time
extern uint8_t startDurata;    // 1 heats and practice, 0 finals (or `start` when durations are not per kind)
// Version text of the program split at its last ".".
extern QString versione;
extern QString build;

// Splits a version text at its last "."; without "." the whole text is the build.
void DividiVersione(const QString &testo, QString &ver, QString &bld);

// Name of the video clip of a run in the private video folder: "CVvid_<heat>_<run>_<kind>"
// (the timing program records it under the same name).
using corvane::CartellaVideo;
using corvane::FileVideo;

// Work tables dropped and created again at every start.
extern const char *const kTabelleLavoro[5];

// The points of the sets in use, position by position, in the order the rankings read them
// (Q_selPunti): the set of the first row is the one whose name they show.
QStringList PuntiInUsoSql();

class TDataB : public QObject {
    Q_OBJECT
public:
    explicit TDataB(QObject *parent = nullptr);
    ~TDataB() override;  // DataBDestroy

    // Start-up: single instance, directories, session, tables, upgrade, rented
    // transponders, version. False when the program must end with ExitCode().
    bool DataBCreate();
    int ExitCode() const { return exitCode_; }

    // Members read by the other parts of the program.
    QString dirProgramma;
    QString dirDatabase;   // empty when the session is remote
    QString dirDocumenti;
    // The documents directory, where the report templates are read.
    const QString &percorsoDocumenti() const { return dirDocumenti; }
    QString fileVideo;
    // The organiser's name: the text value "cliente" of the program's key, empty by default.
    QString cliente;
    bool sessioneRemota = false;
    db::RemoteSettings remoto;  // remote settings of the session

    // The race database connection (DBDatabase1).
    db::Session &DBDatabase1();
    bool Connesso() const { return session_ && session_->IsOpen(); }
    // Tries a database server address (host or IP address; a port after ":" is not used)
    // with a second session of the same user ("SessionTest"), then closes it.
    bool DBSessionTest(const QString &server);
    // Closes every dataset open on the race database connection (before scripts that empty
    // tables); returns how many.
    int ChiudiDataset();
    // Installs an open session in place of the start-up connection (tools, tests).
    void ImpostaSessione(std::unique_ptr<db::Session> session);

    // The database computer as named to the operator ("this computer" for a local database).
    QString ServerDati() const;
    // A failure that is the loss of the database server (not a refused statement): the
    // operator gets one message naming the database computer until the session is back, and
    // the caller shows nothing of its own. True when the failure was such a loss. The first
    // form looks at the exception being handled.
    bool SegnalaSessionePersa();
    bool SegnalaSessionePersa(const std::exception &e);
    // Inside an exception handler: the loss of the server as above, any other failure as an
    // error box of `contesto` and the exception's message.
    void SegnalaErrore(const QString &contesto);
    // Inside the handler of a failed save: when the server is lost, says that the data were
    // not stored (they stay in the editor) and returns true.
    bool SegnalaNonSalvato();
    // The session on the database server is lost (false) or back (true).
    bool SessioneAttiva() const { return !sessionePersa_; }

signals:
    // The session on the database server came back by itself: lists may be filled again.
    void sessioneRipristinata();

public:

    // Registry stores: the common key and the program's key.
    RegKey REG_common() const { return RegKey::Common(); }
    RegKey REG_all() const;

    // Interface texts of the module ("DataB" table of the language dispatcher).
    QString Testo(const QString &chiave) const;
    LangTable &Testi() { return testi_; }
    // Active language of the translation tables (1 Italian, 2 English).
    int Lingua() const;
    // The program's language dispatcher, to which every form's table is linked.
    LangDispatcher &LangDisp1() const { return Lang(); }

    // Table creation in the start-up order (steps 1 to 26 and the default points), run
    // on the connected session. Throws db::DbError on an unguarded failure.
    void CreaTabelle();
    // Work tables: dropped and created again; a failure shows "Error creating score
    // table!!" and stops the block.
    void CreaTabelleLavoro();
    // The indexes that lead to the rows of one run or race and of one driver in the result
    // and lap tables of both loops (also after a restore of an older backup); a failure is
    // ignored.
    void CreaIndiciCorsa();
    // Upgrade of older tables; with `messaggio` a failure is shown ("IDS01").
    bool AggiornaDatabase(bool messaggio);
    // The same without a message: false after a failure, whose engine message goes to
    // `errore`. Each step is one transaction (a savepoint inside the caller's).
    bool AggiornaTabelle(QString &errore);
    // The failure of an upgrade as shown: "IDS01", a line break, the engine's message.
    void MostraErroreAggiornamento(const QString &errore);
    // What the last upgrade mended and the user is told once, shown when nothing holds the
    // database any more: several points sets in use left as one ("punteggioUnico").
    void MostraAvvisiAggiornamento();

    // Settings.
    QString LeggiImpo(const QString &campo, const QString &def);
    void ScriviImpo(const QString &campo, const QString &valore);
    // Fills s_impo; a time text that cannot be read throws std::runtime_error.
    void LeggiParametriGara();
    void ImpostaDurata(int nFinale, const QString &codFinale, int cat, int finale);

    // Start list of the next run: element k holds the place of the k+1-th starter, 0 none.
    void OrdinaPartenza(std::array<int, 20> &lista, int batteria, int nFinale, int cat, int finale, int prova);

    // Services.
    // Called inside an exception handler: "Internal Error (%d)! - %s\n%s".
    void ErroreInterno(int codice, const QString &contesto);
    // The same box with a reason written for the operator in place of the exception's.
    void ErroreInterno(int codice, const QString &contesto, const QString &motivo);
    void AccodaWeb(const QString &tabella, int batteria, int prova, int finale, int id, int tipo, int categ);
    void CaricaTranspRic();
    void CancellaVideo(int batteria, int prova, int finale);
    void CancellaTuttiVideo() { CancellaVideo(-1, -1, -1); }
    // Second-instance reaction: the message, then the program ends with exit code 0.
    void LMDOneInstance1Custom();
    // Progress of Q_update (alterations and long copies): percentage to the progress bar.
    void Q_updateQueryProgress(int percento);
    void Q_updateAlterProgress(int percento) { Q_updateQueryProgress(percento); }
    // Receiver of the progress (the main window's ImpostaProgresso(position, maximum)).
    void ImpostaRicevitoreProgresso(std::function<void(int posizione, int massimo)> f) { progresso_ = std::move(f); }

    // Shared statements, run by name by other parts.
    db::Query Q_nomi, Q_max, Q_selCat, Q_gen, Q_nuovaGara, Q_delProve, Q_delTransp2, Q_vuotaTabelle, Q_vuotaWeb,
        Q_contaPilotiD, Q_contaPilotiA, Q_toWeb, Q_transp2, Q_insTransp2, Q_delLinkTransp;
    db::Table nomiImport, cat, TAB_impo;

    // Picture lists: the flags of `country` in `id` order (filled by the drivers part) and
    // the seven rank pictures of 60 by 18 pixels, one per grade from 0.
    QList<QImage> IML_nazioni;
    QList<QImage> IML_rank;

private:
    bool ApriSessione();
    void CollegaComponenti();
    void PuntiDefault();
    // Of several points sets in use, only the one the rankings read first stays in use.
    void UnSetInUso(db::Session &s);
    void FineModulo();

    std::unique_ptr<db::Session> session_;
    // Responsive waits with the wait notice, and the loss and return of the session.
    void PreparaSessioneRemota(db::RemoteSession &s);
    bool sessionePersa_ = false;
    bool avvisoMostrato_ = false;
    LangTable testi_;
    // Name of the points set left alone in use by the last upgrade.
    std::optional<QString> setRimastoInUso_;
    int exitCode_ = 0;
    std::function<void(int, int)> progresso_;
};

// The program's instance (set while a TDataB lives).
extern TDataB *DataB;

}  // namespace corvane::manager
