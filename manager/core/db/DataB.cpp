/*
 * Opens the race database of the management program, on a local file or on a server, prepares its
 * tables and serves the rest of the program with shared statements, settings and error messages.
 * DataBCreate drives the start: single instance, directories, local or remote choice,
 * ApriSessione, table creation and upgrade, rented transponders. The session is owned here and
 * CollegaComponenti hands its pointer to the shared datasets, so it has to run whenever session_
 * changes. Settings pass through LeggiImpo into s_impo, from which ImpostaDurata derives the
 * duration globals. The flags sessionePersa_ and avvisoMostrato_ keep the general notice of a lost
 * server to one until the connection returns.
 */
#include "manager/core/db/DataB.h"

#include "manager/core/db/DataBAttesa.h"

#include "manager/core/db/Impostazioni.h"
#include "manager/core/db/OrdinaPartenza.h"
#include "platform/Dialogs.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "platform/db/WaitGate.h"
#include "manager/core/db/Helper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <stdexcept>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace corvane::manager {

// Holds zeros and empty texts until LeggiParametriGara has run; ImpostaDurata and OrdinaPartenza
// read it, so the settings must be loaded before them.
TImpo s_impo;
TDateTime tempoDurata = 0;
int giriDurata = 0;
uint8_t startDurata = 0;
QString versione;
QString build;
TDataB *DataB = nullptr;

namespace {

const QString kFileDatabase = QStringLiteral("Corvane5.db");
const QString kFileLingua = QStringLiteral("Mlanguage2.sil");

// Gives the dynamic type of the exception, since typeid on a reference to a polymorphic class
// looks at the real object. With GCC or Clang the raw name is mangled and is turned into readable
// form first; if that fails, the raw name is returned.
QString NomeTipo(const std::exception &e) {
    const char *raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    char *d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && d) {
        const QString n = QString::fromLatin1(d);
        // The demangler allocates the text with malloc, so it is released with free after the copy
        // into the QString.
        std::free(d);
        return n;
    }
#endif
    return QString::fromLatin1(raw);
}

// Kind, place and message of the exception being handled, at most 400 characters.
QString DescriviEccezione() {
    // Works only while an exception is being handled; elsewhere there is no current exception and
    // the result is empty. Rethrowing it here lets the catch clauses sort it by type without the
    // caller passing it in.
    const std::exception_ptr ep = std::current_exception();
    if (!ep) return QString();
    QString d;
    try {
        std::rethrow_exception(ep);
    } catch (const db::DbError &e) {
        // DbError is itself a std::exception, so its clause must stay ahead of the general one, or
        // the statement text would be lost. simplified() folds the line breaks of a long statement
        // into single spaces.
        d = QStringLiteral("DbError: ") + e.message();
        if (!e.statement().isEmpty()) d += QStringLiteral(" [") + e.statement().simplified() + QLatin1Char(']');
    } catch (const std::exception &e) {
        d = NomeTipo(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        d = QStringLiteral("Unknown exception");
    }
    return d.left(400);
}

// "hh:mm" (or "hh:mm:ss") as a time of day; false when it is none.
bool OraDelGiorno(const QString &testo, int &ore, int &minuti) {
    // "8:05" gives the parts 8 and 5 and is accepted; "8" alone has one part and is refused, which
    // lets ImpostaDurata tell a time from a number of laps. The outputs are written only on
    // success.
    const QStringList parti = testo.trimmed().split(QLatin1Char(':'));
    if (parti.size() < 2 || parti.size() > 3) return false;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parti.size(); ++i) {
        const QString p = parti[i].trimmed();
        // At most two characters a part, all digits: signs, empty parts as in "8:" and long
        // numbers are refused before the conversion.
        if (p.isEmpty() || p.size() > 2) return false;
        for (const QChar c : p)
            if (!c.isDigit()) return false;
        v[i] = p.toInt();
    }
    // The last accepted time is 23:59:59, so "24:00" is refused. Seconds are checked but not
    // handed back.
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return false;
    ore = v[0];
    minuti = v[1];
    return true;
}

}  // namespace

// "5.2.14" gives ver "5.2" and bld "14"; "14" gives an empty ver and bld "14".
void DividiVersione(const QString &testo, QString &ver, QString &bld) {
    const int p = testo.lastIndexOf(QLatin1Char('.'));
    ver = p < 0 ? QString() : testo.left(p);
    bld = p < 0 ? testo : testo.mid(p + 1);
}

// ---------------------------------------------------------------- module

TDataB::TDataB(QObject *parent) : QObject(parent), testi_(QStringLiteral("DataB")) {
    // The global is set before anything else, so code reached from here on finds the module
    // through it. A second instance would take the pointer over.
    DataB = this;
    testi_.Add("applAttiva", "Applicazione gia' attiva!", "Program just run once!");
    testi_.Add("attenzione", "Attenzione!", "Warning!");
    testi_.Add("DBServerError", "Errore nella connessione al DBServer!\nIndirizzo:", "Error DBServer connection!\nAddress:");
    testi_.Add("DBServerOk", "Test DBServer OK!", "Test DBServer OK!");
    testi_.Add("DBServerReset", "Confermi la cancellazione dell'indirizzo del DBServer?\nIl programma ripartira' con il DB locale.",
               "Confirm erase DBServer address setting?\nThe program restart with local DB.");
    testi_.Add("riavvia", "Riavviare l'applicazione per attivare le modifiche!", "Restart application to activate changes!");
    testi_.Add("errore", "Errore!", "Error!");
    testi_.Add("categoria", "Categoria", "Category");
    testi_.Add("IDS01", "Errore nell'aggiornamento!\nChiudere tutti i programmi attivi e riprovare.",
               "Upgrade Error!\nClose all active programs and try again.");
    testi_.Add("punteggioUnico", "Piu' combinazioni di punteggi erano in uso insieme.\nResta in uso solo \"%1\".",
               "Several score combinations were in use together.\nOnly \"%1\" stays in use.");
    testi_.Add("FineOpe", "Operazione eseguita!", "Operation done!");
    testi_.Add("DBServerPersa",
               "Database non raggiungibile (%1)!\nIl collegamento riprende da solo appena il database torna.",
               "Database not reachable (%1)!\nThe connection comes back by itself as soon as the database returns.");
    testi_.Add("DBNonSalvato", "Dati non salvati: il database non e' raggiungibile (%1).\nI dati restano nella finestra.",
               "Data not stored: the database is not reachable (%1).\nThe data stay in the window.");
    testi_.Add("DBAttesa", "Attesa del database su %1...", "Waiting for the database on %1...");
    testi_.Add("DBAbbandona", "Abbandona", "Abandon");
    testi_.Add("questoComputer", "questo computer", "this computer");

    // The value -1 for :pcat switches the category filter off; the test on pres still holds.
    Q_nomi.SetSql(QStringList{"SELECT * FROM nomi", "WHERE pres = true AND (cat = :pcat OR :pcat = -1)"});
    // Here too -1 for :Pfinale means no filter. On an empty selection MAX gives one row holding
    // null, not zero rows.
    Q_max.SetSql(QStringList{"SELECT MAX(num) AS totale FROM batt", "WHERE finale = :Pfinale OR :Pfinale = -1"});
    Q_selCat.SetSql(QStringList{"SELECT * FROM cat", "ORDER BY ordProg"});
    // The drivers are kept and only their race marks are reset. The last statement clears transp2
    // just where the number is among the rented transponders of transpRic, so a driver's own
    // second transponder survives a new race.
    Q_nuovaGara.SetSql(QStringList{
        "DELETE FROM giri;", "DELETE FROM giri2;", "DELETE FROM gara;", "DELETE FROM gara2;", "DELETE FROM batt;",
        "DELETE FROM linkBatt;", "DELETE FROM orari;", "DELETE FROM decoder;", "DELETE FROM decoder2;", "DELETE FROM toWeb;",
        "DELETE FROM classProva;", "DELETE FROM classif;", "UPDATE nomi SET pres = false, pagato = false, numerato = false;",
        "UPDATE nomi SET transp2 = 0 WHERE transp2 <> 0 AND transp2 IN (SELECT numero FROM transpRic);"});
    Q_delProve.SetSql(QStringList{"DELETE FROM giri;", "DELETE FROM giri2;", "DELETE FROM gara;", "DELETE FROM gara2;",
                                  "DELETE FROM decoder;", "DELETE FROM decoder2;"});
    Q_delTransp2.SetSql(
        QStringList{"UPDATE nomi SET transp2 = 0 WHERE transp2 <> 0 AND transp2 IN (SELECT numero FROM transpRic);"});
    Q_vuotaTabelle.SetSql(QStringList{"DELETE FROM classif;", "DELETE FROM classProva;"});
    Q_vuotaWeb.SetSql(QStringList{"DELETE FROM toWeb;"});
    Q_contaPilotiD.SetSql(StartOrderDriversSql(true));
    Q_contaPilotiA.SetSql(StartOrderDriversSql(false));
    Q_toWeb.SetSql(QStringList{"INSERT INTO toWeb", "(batteria, prova, finale, tabella, orario, id, tipo, categ)", "VALUES",
                               "(:Pbatteria, :Pprova, :Pfinale, :Ptabella, :Porario, :Pid, :Ptipo, :Pcateg)"});
    Q_transp2.SetSql(QStringList{"SELECT * FROM impostaTranspGen", "ORDER BY idx"});
    Q_insTransp2.SetSql(QStringList{"INSERT INTO transpRic", "(numero, descriz)", "VALUES (:Pnumero, :Pdescriz)"});
    Q_delLinkTransp.SetSql(QStringList{"DELETE FROM linkTransp"});
    // Rank pictures: grade n shows n marks.
    for (int grado = 0; grado < 7; ++grado) {
        // Mark k starts at x = 3 + 8k and is 6 wide: for grade 6 the last one covers x 43 to 48,
        // inside the 60 pixel frame. The list index equals the grade, so the pictures must be
        // added in this order.
        QImage img(60, 18, QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 59, 17);
        for (int k = 0; k < grado; ++k) p.fillRect(3 + k * 8, 4, 6, 10, QColor(0, 0, 128));
        // Painting ends before the image goes into the list, because copying a QImage that a
        // painter still holds forces a full copy of its pixels.
        p.end();
        IML_rank << img;
    }
    nomiImport.SetTableName(QStringLiteral("nomi"));
    cat.SetTableName(QStringLiteral("cat"));
    TAB_impo.SetTableName(QStringLiteral("imposta"));
}

TDataB::~TDataB() {
    // Runs while session_ is still alive, since the members are destroyed after this body.
    FineModulo();
    // Cleared only if it still points here, so that destroying an older instance does not take
    // away the pointer of a newer one.
    if (DataB == this) DataB = nullptr;
}

// End of the program: the work tables of the rankings go.
void TDataB::FineModulo() {
    // Without an open session there is nothing to drop. Failures are swallowed because this runs
    // from the destructor, where an escaping exception would terminate the program.
    if (!Connesso()) return;
    try {
        session_->Execute(QStringLiteral("DROP TABLE IF EXISTS puntiABC; \nDROP TABLE IF EXISTS punti; "));
    } catch (...) {
    }
}

RegKey TDataB::REG_all() const { return RegKey::Sub(ProgramProfile::Manager().key); }

// Throws instead of handing out a null reference. It checks that a session exists, not that it is
// open; Connesso() tests both.
db::Session &TDataB::DBDatabase1() {
    if (!session_) throw db::DbError(QStringLiteral("Database 'Corvane' is not connected"));
    return *session_;
}

void TDataB::ImpostaSessione(std::unique_ptr<db::Session> session) {
    // The module becomes the owner and the previous session is destroyed by the assignment. The
    // datasets are then pointed at the new one.
    session_ = std::move(session);
    CollegaComponenti();
}

// Also called with no session, which passes a null pointer and detaches the datasets. A shared
// query or table added to the class must be listed here, or it stays without a session.
void TDataB::CollegaComponenti() {
    db::Session *s = session_.get();
    for (db::DataSet *d : std::initializer_list<db::DataSet *>{
             &Q_nomi, &Q_max, &Q_selCat, &Q_gen, &Q_nuovaGara, &Q_delProve, &Q_delTransp2, &Q_vuotaTabelle, &Q_vuotaWeb,
             &Q_contaPilotiD, &Q_contaPilotiA, &Q_toWeb, &Q_transp2, &Q_insTransp2, &Q_delLinkTransp, &nomiImport, &cat,
             &TAB_impo})
        d->SetSession(s);
}

QString TDataB::Testo(const QString &chiave) const {
    // The exact key is tried first and the scan runs only when it is missing. If two keys differ
    // only in case, an exact match therefore wins.
    if (testi_.Contains(chiave)) return testi_.Text(chiave);
    // Keys are looked up without regard to case.
    for (const QString &k : testi_.Keys())
        if (k.compare(chiave, Qt::CaseInsensitive) == 0) return testi_.Text(k);
    // For a key that is not there in any case, the answer is whatever the text table gives for an
    // unknown key.
    return testi_.Text(chiave);
}

int TDataB::Lingua() const { return Lang().Active(); }

// ---------------------------------------------------------------- start-up

bool TDataB::DataBCreate() {
    // False means that the program has to end with ExitCode(): 0 when another instance is running,
    // 1 when the database could not be opened or prepared.
    exitCode_ = 0;
    // Tested before any directory or database is touched, so a second instance leaves the data of
    // the first alone.
    if (!AcquireSingleInstance(ProgramProfile::Manager().processName)) {
        LMDOneInstance1Custom();
        return false;
    }
    // Dates and times are written and read in the fixed formats of platform/DateTime.
    dirProgramma = ProgramDir();
    cliente = REG_all().ReadString(QStringLiteral("cliente"), QString());
    Lang().SetLanguageCount(2);
    if (QFile::exists(dirProgramma + kFileLingua)) Lang().LoadFile(dirProgramma + kFileLingua);
    // The datasets are detached at once after the reset, so none keeps a pointer to the destroyed
    // session while the new one is being chosen.
    session_.reset();
    CollegaComponenti();
    sessioneRemota = false;
    dirDatabase.clear();
    dirDocumenti = DocumentsDir();
    if (dirDocumenti.isEmpty()) dirDocumenti = dirProgramma;
    ForceDirectories(dirDocumenti);
    // This one registry text decides the mode: empty means the local file, anything else the
    // database server. ApriSessione can clear it, which brings the next start back to the local
    // database.
    const QString serverDati = REG_common().ReadString(QStringLiteral("serverDati"), QString());
    remoto = db::RemoteSettingsFromRegistry();
    if (!serverDati.isEmpty()) {
        // The port written after ":" is not used: the session takes the server's port.
        QString host, ip;
        int porta = 0;
        // An IP address in the text goes to remoto.address, a name to remoto.host; the other field
        // keeps what the registry settings gave it.
        DividiIndirizzo(serverDati, host, ip, porta);
        if (!ip.isEmpty())
            remoto.address = ip;
        else
            remoto.host = host;
        remoto.port = db::kDefaultServerPort;
        sessioneRemota = true;
    } else {
        try {
            const QString comune = CommonDataDir();
#if defined(Q_OS_WIN)
            dirDatabase = comune.isEmpty() ? QStringLiteral("C:DBCV5\\") : comune;
#else
            dirDatabase = comune.isEmpty() ? IncludeTrailingSlash(QDir::currentPath()) + QStringLiteral("DBCV5/") : comune;
#endif
            if (!ForceDirectories(dirDatabase))
                throw std::runtime_error(QStringLiteral("Cannot create directory '%1'").arg(dirDatabase).toStdString());
        } catch (...) {
            // Called inside the handler because it describes the exception being handled. The
            // start goes on, and if the database then cannot be opened ApriSessione reports it and
            // ends the start.
            ErroreInterno(1, QStringLiteral("Failed to create DB directory!"));
        }
    }
    if (!ApriSessione()) return false;
    try {
        // The order matters: tables must exist before the upgrade works on them, and the default
        // points come after both. An exception from any of these steps ends the start with code 1.
        CreaTabelle();
        AggiornaDatabase(false);
        PuntiDefault();
    } catch (const std::exception &e) {
        // A DbError carries its message as a QString and is read through message(); other
        // exceptions give only what(), read as UTF-8.
        const QString msg = dynamic_cast<const db::DbError *>(&e) ? static_cast<const db::DbError &>(e).message()
                                                                   : QString::fromUtf8(e.what());
        ShowError(QStringLiteral("Database creation error!!\n'%1'\n%2").arg(dirDatabase, msg));
        exitCode_ = 1;
        return false;
    }
    // Needs the tables created above, as it reads impostaTranspGen and refills transpRic. It deals
    // with its own database errors, so a failure here does not stop the start.
    CaricaTranspRic();
    DividiVersione(QCoreApplication::applicationVersion(), versione, build);
    return true;
}

// Each branch opens a local object and moves it into session_ only after Open has returned, so
// session_ never holds a session whose opening failed.
bool TDataB::ApriSessione() {
    try {
        if (sessioneRemota) {
            auto remota = std::make_unique<db::RemoteSession>();
            // Done before Open, so the wait notice and the connection handler are already in place
            // during the first connection.
            PreparaSessioneRemota(*remota);
            db::ClientOptions opzioni;
            opzioni.program = QCoreApplication::applicationName();
            remota->Open(remoto, opzioni);
            session_ = std::move(remota);
        } else {
            auto local = std::make_unique<db::LocalSession>();
            local->Open(dirDatabase + kFileDatabase);
            session_ = std::move(local);
        }
        CollegaComponenti();
        return true;
    } catch (const std::exception &e) {
        // After a failure the datasets are detached too, so that Connesso() and the shared queries
        // agree that there is no database.
        session_.reset();
        CollegaComponenti();
        if (sessioneRemota) {
            ShowError(Testo(QStringLiteral("DBServerError")) + QLatin1Char(' ') + remoto.Target());
            const MsgResult r = ShowMessage({Testo(QStringLiteral("DBServerReset")), QString(), MsgType::Question,
                                             MsgButtons::YesNo, mrNo});
            // Yes erases the server address, so the next start uses the local database. The
            // present start fails either way, with exit code 1.
            if (r == mrYes) REG_common().WriteString(QStringLiteral("serverDati"), QString());
        } else {
            const QString msg = dynamic_cast<const db::DbError *>(&e) ? static_cast<const db::DbError &>(e).message()
                                                                       : QString::fromUtf8(e.what());
            ShowError(QStringLiteral("Database creation error!!\n'%1'\n%2").arg(dirDatabase, msg));
        }
        exitCode_ = 1;
        return false;
    }
}

void TDataB::PreparaSessioneRemota(db::RemoteSession &s) {
    // A new session starts with a clean record: nothing lost and no notice shown. Otherwise the
    // first connection would look like a return after a loss.
    sessionePersa_ = false;
    avvisoMostrato_ = false;
    // With windows, a call that waits keeps them painted and may be abandoned.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        s.SetResponsiveWait(FabbricaAttesaDB([this](const QString &k) { return Testo(k); }));
    // Called with false on a loss and true on a connection. A loss is only recorded here; the
    // operator is told by SegnalaSessionePersa when a call fails. The handler captures this
    // module, which owns the session.
    s.SetConnectionHandler([this](bool connessa, const QString &) {
        if (!connessa) {
            sessionePersa_ = true;
            return;
        }
        // The old state is kept before the flags are cleared: the first connection finds false and
        // emits nothing, while a reconnection finds true and leads to the signal. Clearing
        // avvisoMostrato_ lets the next loss be announced again.
        const bool eraPersa = sessionePersa_;
        sessionePersa_ = false;
        avvisoMostrato_ = false;
        // Told after the call that reopened it has returned, unless it was lost again meanwhile.
        if (eraPersa)
            db::RunAfterWait(this, [this] {
                if (!sessionePersa_) emit sessioneRipristinata();
            });
    });
}

QString TDataB::ServerDati() const {
    return sessioneRemota ? remoto.Target() : Testo(QStringLiteral("questoComputer"));
}

bool TDataB::SegnalaSessionePersa() {
    // Outside a handler there is no current exception and the answer is false, so ErroreInterno
    // can also be called from ordinary code. Exceptions not derived from std::exception are not
    // seen as a loss.
    const std::exception_ptr ep = std::current_exception();
    if (!ep) return false;
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception &e) {
        return SegnalaSessionePersa(e);
    } catch (...) {
    }
    return false;
}

bool TDataB::SegnalaSessionePersa(const std::exception &e) {
    const auto *d = dynamic_cast<const db::DbError *>(&e);
    // A refused statement, or any failure on a local database, is not a loss: it returns false and
    // the caller shows its own message.
    if (!d || !d->ConnectionFault() || !sessioneRemota) return false;
    const auto *remota = dynamic_cast<const db::RemoteSession *>(session_.get());
    // The flag is raised only if the session is not open now. If it has already been reopened
    // after the failed call, the failure is still reported as a loss but SessioneAttiva() stays
    // true.
    if (!remota || !remota->IsOpen()) sessionePersa_ = true;
    // Marked before the box opens, so another failure arriving while it is on screen does not open
    // a second one. The result is true even when no box appears, which keeps the caller silent.
    if (!avvisoMostrato_) {
        avvisoMostrato_ = true;
        ShowMessage({Testo(QStringLiteral("DBServerPersa")).arg(ServerDati()), QString(), MsgType::Error, MsgButtons::Ok,
                     mrOk});
    }
    return true;
}

void TDataB::SegnalaErrore(const QString &contesto) {
    // A lost server has its own notice, so the context box appears only for other failures.
    if (SegnalaSessionePersa()) return;
    ShowMessage({contesto + QLatin1Char('\n') + DescriviEccezione(), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
}

bool TDataB::SegnalaNonSalvato() {
    const std::exception_ptr ep = std::current_exception();
    // False means that the caller must report the failure itself: no exception in progress, a
    // local database, or an error that is not a connection fault.
    if (!ep || !sessioneRemota) return false;
    try {
        std::rethrow_exception(ep);
    } catch (const db::DbError &e) {
        if (!e.ConnectionFault()) return false;
    } catch (...) {
        return false;
    }
    // Unlike SegnalaSessionePersa, this box appears at every failed save, even after an earlier
    // notice, because each time different data were not stored. Setting the flag stops the general
    // notice from following it.
    avvisoMostrato_ = true;
    ShowMessage({Testo(QStringLiteral("DBNonSalvato")).arg(ServerDati()), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
    return true;
}

int TDataB::ChiudiDataset() { return session_ ? db::CloseDataSets(session_.get()) : 0; }

bool TDataB::DBSessionTest(const QString &server) {
    // Starts from the registry settings and replaces only the address and port, so the test
    // connects with the same remaining settings as the real session.
    db::RemoteSettings prova = db::RemoteSettingsFromRegistry();
    QString host, ip;
    int porta = 0;
    DividiIndirizzo(server, host, ip, porta);
    if (!ip.isEmpty())
        prova.address = ip;
    else
        prova.host = host;
    prova.port = db::kDefaultServerPort;
    try {
        // The returned session is not kept, so it ends with this statement. Any failure counts as
        // a failed test and its reason is not passed on.
        db::ConnectRemote(prova, QStringLiteral("SessionTest"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TDataB::LMDOneInstance1Custom() {
    ShowMessage({ProgramProfile::Manager().AlreadyStartedText(), QString(), MsgType::Information, MsgButtons::Ok, mrOk});
    exitCode_ = 0;
}

// ---------------------------------------------------------------- settings

QString TDataB::LeggiImpo(const QString &campo, const QString &def) {
    // Without a session, or after a database error, the result is an empty text and not `def`.
    // Callers that need a value must handle the empty text, as ImpostaDurata does with its
    // isEmpty() tests.
    if (!session_) return QString();
    try {
        return corvane::LeggiImpoOErrore(*session_, campo, def);
    } catch (const db::DbError &e) {
        // A lost server is told once; the reader goes on as without a database.
        SegnalaSessionePersa(e);
        return QString();
    }
}

void TDataB::ScriviImpo(const QString &campo, const QString &valore) {
    // Without a session the value is dropped silently. No result is returned, so a caller cannot
    // tell whether the value was stored.
    if (!session_) return;
    try {
        corvane::ScriviImpoOErrore(*session_, campo, valore);
    } catch (const db::DbError &e) {
        // A lost server: the operator is told that what he set is not stored; other
        // failures stay unreported as before.
        SegnalaSessionePersa(e);
    }
}

void TDataB::LeggiParametriGara() {
    // The default goes in as text and is parsed back like a stored value; conData chooses between
    // a text with date and time and one with the time alone. The fields are filled in order, so a
    // time that cannot be read leaves the later ones with their previous values.
    auto tempo = [&](const char *chiave, TDateTime def, bool conData) {
        const QString t = LeggiImpo(QLatin1String(chiave), conData ? DataOraInTesto(def) : OraInTesto(def));
        TDateTime v = 0;
        if (!TestoInDataOra(t, v))
            throw std::runtime_error(QStringLiteral("'%1' is not a valid date and time").arg(t).toStdString());
        return v;
    };
    auto intero = [&](const char *chiave, int def) { return TestoIntero(LeggiImpo(QLatin1String(chiave), QString::number(def)), def); };
    auto attivo = [&](const char *chiave) { return ImpoAttivo(LeggiImpo(QLatin1String(chiave), QStringLiteral("0"))); };

    // The defaults are five minutes for the race and six seconds for the minimum time.
    s_impo.tempoGara = tempo("tempoGara", EncodeTime(0, 5, 0, 0), true);
    s_impo.tempoMinimo = tempo("tempoMinimo", EncodeTime(0, 0, 6, 0), false);
    s_impo.tempoFlyingS = tempo("tempoFlyingS", 0, false);
    s_impo.giriGara = intero("giriGara", 0);
    s_impo.start = intero("start", 0);
    s_impo.titolo = LeggiImpo(QStringLiteral("titolo"), QString());
    s_impo.titolo2 = LeggiImpo(QStringLiteral("titolo2"), QString());
    s_impo.primoMeglio = attivo("primoMeglio");
    s_impo.startOrder = intero("startOrder", 0);
    s_impo.posNum = intero("posNum", 1);
    s_impo.tempiDiff = attivo("tempiDiff");
    s_impo.classRealt = attivo("classRealt");
    s_impo.ordinaBL = attivo("ordinaBL");
    s_impo.ordinaGiriC = intero("ordinaGiriC", 0);
    s_impo.hideDecoder = intero("hideDecoder", 0);
    s_impo.nPilotiGara = intero("nPilotiGara", 10);
    s_impo.motonautica = attivo("motonautica");
    s_impo.noPrimoGiro = attivo("noPrimoGiro");
    s_impo.xcFinaleDiretta = intero("xcFinaleDiretta", 1);
    s_impo.xcSuperpole = intero("xcSuperpole", 4);
    s_impo.xcDaSuperpole = intero("xcDaSuperpole", 1);
    s_impo.webStato = TestoVero(LeggiImpo(QStringLiteral("webStato"), QString()));
}

void TDataB::ImpostaDurata(int nFinale, const QString &codFinale, int cat, int finale) {
    // Without separate durations, the same laps, time and start type hold for every kind of run
    // and the arguments are not used.
    if (!s_impo.tempiDiff) {
        giriDurata = s_impo.giriGara;
        tempoDurata = s_impo.tempoGara;
        startDurata = static_cast<uint8_t>(s_impo.start);
        return;
    }
    // Looks for the duration of the category first, then for the general one under category 0. The
    // inner call is evaluated first and its result becomes the default of the outer one. Here
    // `cat` is the parameter, which hides the table member of the same name.
    auto riga = [&](int tipo, int livello, const QString &lettera) {
        return LeggiImpo(ChiaveDurata(tipo, livello, lettera, cat), LeggiImpo(ChiaveDurata(tipo, livello, lettera, 0), QString()));
    };
    bool ok = false;
    QString v;
    if (finale == 1 && nFinale == 1) {
        // Finals of level 1 are told apart by letter, and letters after G share the row of G when
        // they have none. For "J" the order is J of the category, J general, G of the category, G
        // general.
        v = riga(1, 1, codFinale);
        if (v.isEmpty() && codFinale.compare(QLatin1String("G")) > 0) v = riga(1, 1, QStringLiteral("G"));
    } else if (finale == 1 && nFinale != 0) {
        // Finals of other levels have one duration for the whole level, so the letter is left out
        // of the key.
        v = riga(1, nFinale, QString());
    } else {
        // Other runs, and finals with level 0, read the category's key with level 0 and fall back
        // on the general key, which does carry nFinale.
        v = LeggiImpo(ChiaveDurata(finale, 0, QString(), cat), LeggiImpo(ChiaveDurata(finale, nFinale, QString(), 0), QString()));
    }
    if (v.isEmpty()) {
        // Nothing found: the general race time becomes the default, written as "hh:mm". Five
        // minutes gives "00:05"; whole days, seconds and milliseconds are dropped.
        int64_t giorni;
        int h, m, sec, ms;
        DecodeDayTime(s_impo.tempoGara, giorni, h, m, sec, ms);
        v = LeggiImpo(ChiaveDurata(finale, nFinale, codFinale, 0),
                      QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')));
    }
    // The same text can hold laps or a time. "12" gives 12 laps and a time of 0; "00:05" is no
    // whole number, so the laps are 0 and it is read below as five minutes.
    giriDurata = TestoIntero(v, 0);
    if (giriDurata > 0) {
        tempoDurata = 0;
        ok = true;
    } else {
        int ore = 0, minuti = 0;
        if (OraDelGiorno(v, ore, minuti)) {
            tempoDurata = EncodeTime(ore, minuti, 0, 0);
            ok = true;
        }
    }
    // Neither laps nor a time, for instance "abc": the general values are used, so the globals
    // never keep those of the previous run.
    if (!ok) {
        giriDurata = s_impo.giriGara;
        tempoDurata = s_impo.tempoGara;
    }
    startDurata = finale == 1 ? 0 : 1;
}

void TDataB::OrdinaPartenza(std::array<int, 20> &lista, int batteria, int nFinale, int cat, int finale, int prova) {
    // Without a database the starters take places 1 to 20 in order, so the caller still gets a
    // full list.
    if (!Connesso()) {
        for (int k = 0; k < 20; ++k) lista[static_cast<size_t>(k)] = k + 1;
        return;
    }
    OrdinaPartenzaManager(*session_, lista, {batteria, nFinale, cat, finale, prova, s_impo.startOrder});
}

// ---------------------------------------------------------------- services

void TDataB::ErroreInterno(int codice, const QString &contesto) {
    // The loss of the server is tested first, so it gives its single notice instead of an internal
    // error. The description must be built here, while the exception is still being handled.
    if (SegnalaSessionePersa()) return;
    ErroreInterno(codice, contesto, DescriviEccezione());
}

void TDataB::ErroreInterno(int codice, const QString &contesto, const QString &motivo) {
    if (SegnalaSessionePersa()) return;
    // Context and reason go in through one arg() call, which replaces both places in a single
    // pass. A percent sign with a digit inside the context is then not taken for the place of the
    // reason.
    ShowMessage({QStringLiteral("Internal Error (%1)! - %2\n%3").arg(codice).arg(contesto, motivo), QString(), MsgType::Error,
                 MsgButtons::Ok, mrOk});
}

void TDataB::AccodaWeb(const QString &tabella, int batteria, int prova, int finale, int id, int tipo, int categ) {
    // The setting is read from the database at each call, not from s_impo, so switching
    // publication on or off takes effect without reloading the settings.
    if (!TestoVero(LeggiImpo(QStringLiteral("webStato"), QString()))) return;
    try {
        Q_toWeb.SetParam("Pbatteria", batteria)
            .SetParam("Pprova", prova)
            .SetParam("Pfinale", finale)
            .SetParam("Ptabella", tabella)
            .SetParam("Porario", Now())
            .SetParam("Pid", id)
            .SetParam("Ptipo", tipo)
            .SetParam("Pcateg", categ);
        // A database error is shown and goes no further, so the caller's own work continues
        // although this row was not queued.
        Q_toWeb.ExecSQL();
    } catch (const db::DbError &e) {
        ShowMessage({e.message(), QStringLiteral("Error toWeb table!"), MsgType::Error, MsgButtons::Ok, mrOk});
    }
}

void TDataB::CaricaTranspRic() {
    if (!Connesso()) return;
    try {
        // The labels of the six series are read before the transaction starts, so only the
        // replacement of the list happens inside it.
        QString etichette[6];
        for (int s = 0; s < 6; ++s) etichette[s] = LeggiImpo(QStringLiteral("colorTransp%1").arg(s + 1), QString());
        db::Transaction tr(*session_);
        // The list is rebuilt whole: old rows go and up to 6 x 20 = 120 new ones come in. Commit
        // is reached only if all the inserts succeeded.
        session_->Execute(QStringLiteral("DELETE FROM transpRic"));
        Q_transp2.Open();
        for (int s = 1; s <= 6; ++s) {
            // The same rows are walked once for each series, because a row holds the columns
            // serie1 to serie6. Going back to the first is needed, as the previous pass may have
            // ended past the last.
            Q_transp2.First();
            for (int k = 1; k <= 20 && !Q_transp2.Eof(); ++k, Q_transp2.Next()) {
                const QString &et = etichette[s - 1];
                // The number is padded to two characters, so that the descriptions line up and
                // sort as text: row 3 of series 2 becomes " 3 serie2", or " 3 Red" when the label
                // of that series is "Red".
                const QString descr = et.isEmpty() ? QStringLiteral("%1 serie%2").arg(k, 2).arg(s)
                                                   : QStringLiteral("%1 %2").arg(k, 2).arg(et);
                Q_insTransp2.SetParam("Pnumero", Q_transp2.FieldByName(QStringLiteral("serie%1").arg(s)).Value())
                    .SetParam("Pdescriz", descr);
                Q_insTransp2.ExecSQL();
            }
        }
        Q_transp2.Close();
        tr.Commit();
    } catch (const db::DbError &) {
        // The query is closed on this path too, so it does not stay open on the session. The error
        // is not reported.
        Q_transp2.Close();
    }
}

void TDataB::CancellaVideo(int batteria, int prova, int finale) {
    const QString cartella = CartellaVideo();
    // Only three values of -1 together mean all clips; a single -1 is part of the name of one
    // clip.
    if (batteria == -1 && prova == -1 && finale == -1) {
        // The pattern is anchored at both ends and accepts negative numbers: "CVvid_3_-1_0"
        // matches, "CVvid_3_1_0.bak" does not. Other files in the folder and symbolic links are
        // left in place.
        static const QRegularExpression nome(QStringLiteral("^CVvid_-?\\d+_-?\\d+_-?\\d+$"));
        const QFileInfoList files = QDir(cartella).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &f : files)
            if (nome.match(f.fileName()).hasMatch() && !f.isSymLink()) QFile::remove(f.absoluteFilePath());
        return;
    }
    QFile::remove(FileVideo(batteria, prova, finale));
}

void TDataB::Q_updateQueryProgress(int percento) {
    // The receiver is optional, and calling an empty std::function would throw. The second
    // argument, the maximum, is passed as 0 at every step.
    if (progresso_) progresso_(percento, 0);
}

}  // namespace corvane::manager
