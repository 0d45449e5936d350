/*
 * Start-up, connection and shared settings of the timing program's race database. DataBCreate
 * first settles folders and registry settings, then decides between a remote server and the local
 * database file, then opens the session the other methods read through. The session, the remote
 * flag and the second-loop flag are shared state: they decide how sessions are opened, which lap
 * table is counted and whether a backup is made. LeggiParametriGara, ContaGiri and BackupGara
 * therefore belong after a successful DataBCreate or an ImpostaSessione. DataBDestroy stops a
 * server started here and drops the session, and the destructor calls it too.
 */
#include "timing/race/DataB.h"

#include "manager/core/db/DataB.h"
#include "manager/core/db/Impostazioni.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "platform/db/Server.h"
#include "manager/core/db/Helper.h"
#include "timing/race/RaceTypes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTcpSocket>
#include <stdexcept>

namespace corvane::timing {

// Set by the constructor and cleared by the destructor, so it is null before the first instance
// exists.
TDataB *DataB = nullptr;

namespace {

// ServerAttivo blocks its caller for up to this long, so start-up can pause for two seconds while
// it probes.
constexpr int kAttesaServerMs = 2000;  // connection probe time-out

// A DbError carries its own text, which is preferred; the what() text of other exceptions is read
// as UTF-8.
QString Messaggio(const std::exception &e) {
    if (const auto *d = dynamic_cast<const db::DbError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// Date or time texts in the module's fixed formats.
TDateTime DataOra(const QString &testo) {
    // Unreadable text throws instead of yielding zero, so LeggiParametriGara reports the bad
    // setting rather than storing a zero race time.
    TDateTime v = 0;
    if (!TestoInDataOra(testo, v))
        throw std::runtime_error(QStringLiteral("'%1' is not a valid date and time").arg(testo).toStdString());
    return v;
}

// Same contract as DataOra, for values that hold only a time of day.
TDateTime Ora(const QString &testo) {
    TDateTime v = 0;
    if (!ParseTime(testo, v)) throw std::runtime_error(QStringLiteral("'%1' is not a valid time").arg(testo).toStdString());
    return v;
}

// Letters and digits of a text: what stays when every separator is removed.
QString SoloCifre(const QString &testo) {
    // Letters survive as well as digits: "2:05:09 PM" becomes "20509PM", so a morning and an
    // afternoon time stay distinct.
    QString out;
    for (const QChar c : testo)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

}  // namespace

// Only the texts and the global pointer are ready after construction; there is no session until
// DataBCreate, ApriSessione or ImpostaSessione supplies one.
TDataB::TDataB() : testi_(QStringLiteral("DataB")) {
    CreaTesti();
    DataB = this;
}

// Tears down while the global still points here, then clears it only if it is this object's, so a
// newer instance keeps its own pointer.
TDataB::~TDataB() {
    DataBDestroy();
    if (DataB == this) DataB = nullptr;
}

void TDataB::CreaTesti() {
    testi_.Add(QStringLiteral("attenzione"), QStringLiteral("Attenzione!"), QStringLiteral("Warning!"));
    testi_.Add(QStringLiteral("errParametri"), QStringLiteral("Errore nel caricamento dei parametri!"),
               QStringLiteral("Error loading parameters!"));
    testi_.Add(QStringLiteral("IDS_1"),
               QStringLiteral("\nTrovato un collegamento Database di Corvane!\nRiavviare il programma con la nuova "
                              "impostazione?\n"),
               QStringLiteral("\nFound a Database link for Corvane!\nRestart the program with the new setting?\n"));
    testi_.Add(QStringLiteral("IDS_2"),
               QStringLiteral("Confermi il reset dell'impostazione?\nIl programma ripartirà in modo normale\n"),
               QStringLiteral("Confirm the setting reset?\nThe program will resume in normal mode\n"));
}

// May be called more than once: the flag is cleared after the stop and resetting an empty session
// does nothing. Exceptions from the stop are swallowed because the destructor comes through here,
// and one escaping a destructor would end the program.
void TDataB::DataBDestroy() {
    if (serverLocale_) {
        try {
            FermaServerDB();
        } catch (...) {
        }
        serverLocale_ = false;
    }
    session_.reset();
    righeLog.clear();
    tabelleBackup.clear();
}

// Returns false, after telling the user, when the instance lock for this profile's process name is
// already held; the caller is expected to act on the result.
bool TDataB::LMDOneInstance1Custom() {
    const ProgramProfile &p = CurrentProfile();
    if (AcquireSingleInstance(p.processName)) return true;
    ShowInfo(p.AlreadyStartedText());
    return false;
}

// Returns false with exit code 1 when an exception reaches the outer catch. Two problems are
// reported but do not stop start-up: a local server that fails to start, and a database without
// user tables. The data folder must be settled before the server or the session, since both work
// from it.
bool TDataB::DataBCreate() {
    // Backup tables; the date and time formats are the fixed ones of platform/DateTime.h
    tabelleBackup = {QStringLiteral("nomi"),      QStringLiteral("cat"),          QStringLiteral("batt"),
                     QStringLiteral("linkBatt"),  QStringLiteral("imposta"),      QStringLiteral("impostaPunti"),
                     QStringLiteral("impostaTranspGen"), QStringLiteral("linkTransp"), QStringLiteral("orari"),
                     QStringLiteral("gara"),      QStringLiteral("gara2"),        QStringLiteral("giri"),
                     QStringLiteral("giri2")};
    // Program directory and name
    dirProgramma = ProgramDir();
    // applicationFilePath needs a live application object, so without one the profile's process
    // name stands in.
    nomeProgramma = QCoreApplication::instance()
                        ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                        : CurrentProfile().processName;
    // Documents
    CartellaDocumenti();
    // Computer, client kinds, start stamp, flags
    pcname = ComputerName();
    tipiClient = {QStringLiteral("-"), QStringLiteral("NET"), QStringLiteral("Loop2"), QStringLiteral("SB"),
                  QStringLiteral("LT")};
    tickAvvio = TempoMs();
    loop2_ = false;
    sessioneRemota_ = false;
    // The registry supplies the remaining connection settings; the target is reset to this
    // computer here and replaced by the lambda below when a remote address is configured.
    remoto = db::RemoteSettingsFromRegistry();
    remoto.address = QStringLiteral("127.0.0.1");
    remoto.host.clear();

    try {
        // Data directory
        dirDatabase = CommonDataDir();
        if (dirDatabase.isEmpty()) dirDatabase = dirProgramma + QStringLiteral("Database/");
        ForceDirectories(dirDatabase);

        // Where the database is; a port written after ":" is not used
        auto remota = [this](const QString &indirizzo) {
            QString host, ip;
            int porta = 0;
            DividiIndirizzo(indirizzo, host, ip, porta);
            // Exactly one of address and host ends up filled, so a value left from the defaults
            // cannot compete with the configured one.
            if (!ip.isEmpty()) {
                remoto.address = ip;
                remoto.host.clear();
            } else {
                remoto.address.clear();
                remoto.host = host;
            }
            remoto.port = db::kDefaultServerPort;
            sessioneRemota_ = true;
        };
        const QString serverDati = REG_common().ReadString(QStringLiteral("serverDati"));
        // Order of precedence: the second-loop setting wins over "serverDati", and only when
        // neither applies is this computer's own server considered. The flag is set before the
        // session is opened, which lets the catch below offer SuggerisciLoop2 when that connection
        // fails.
        if (REG_all().ReadBool(QStringLiteral("loop2"), false)) {
            remota(REG_all().ReadString(QStringLiteral("DBPathL2")));
            loop2_ = true;
        } else if (!serverDati.isEmpty()) {
            remota(serverDati);
        } else if (!ServerAttivo(db::kDefaultServerPort, QStringLiteral("127.0.0.1"))) {
            try {
                AvviaServerDB();
                // Set only once the start has succeeded. If the port already answered, the flag
                // stays false and DataBDestroy does not try to stop a server this object did not
                // start.
                serverLocale_ = true;
            } catch (const std::exception &e) {
                try {
                    FermaServerDB();
                } catch (...) {
                }
                ShowError(QStringLiteral("Local serverDB error!!\n") + Messaggio(e));
            }
        }

        // Open and look for tables
        ApriSessione();
        if (db::UserTables(DBDatabase1()).isEmpty())
            ShowError(QStringLiteral("Database reading error!\n'") + dirDatabase +
                      QStringLiteral("'\nCheck settings configuration!"));

        // Log lines
        righeLog.clear();
        // Must be read before CaricaLog, which returns at once when the flag is off.
        flLog = REG_common().ReadBool(QStringLiteral("flLog"), true);
        CaricaLog();
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Database reading error!!\n'%1'\n%2").arg(IndirizzoServer(), Messaggio(e)));
        if (Loop2()) SuggerisciLoop2();
        exitCode_ = 1;
        return false;
    }

    // Version
    manager::DividiVersione(QCoreApplication::applicationVersion(), versione, build);
    // Reached only when no exception came out of the steps above, so a failed start leaves it
    // untouched.
    avviato_ = true;
    return true;
}

// Returns a reference to one process-wide function object, created at first use, so a caller can
// assign a finder here; SuggerisciLoop2 falls back on it when the instance has none of its own.
CercaTime &CercaTimeProgramma() {
    static CercaTime cerca;
    return cerca;
}

// Offers a way out after a failed second-loop start. A found address can be saved as the new
// "DBPathL2"; with no finder, no find or no usable address, the user is asked whether to switch
// second-loop mode off. Either answer changes only the registry, which DataBCreate reads at the
// next start; the current session is not retried.
void TDataB::SuggerisciLoop2() {
    QString suggerimento;
    TimeTrovato t;
    const CercaTime &cerca = cercaTime_ ? cercaTime_ : CercaTimeProgramma();
    if (cerca && cerca(t)) {
        // With dbs at 1 the suggestion is the database address the found program reported, with 0
        // its own ip; any other value, or an empty dbsa, leaves the suggestion empty and leads to
        // the reset question.
        if (t.dbs == 1 && !t.dbsa.isEmpty())
            suggerimento = t.dbsa;
        else if (t.dbs == 0)
            suggerimento = t.ip;
    }
    if (!suggerimento.isEmpty()) {
        MessageRequest r;
        r.text = suggerimento + Testo(QStringLiteral("IDS_1"));
        r.type = MsgType::Warning;
        r.buttons = MsgButtons::YesNo;
        // No is the default button, so the setting is not rewritten without a deliberate Yes.
        r.defaultButton = mrNo;
        if (ShowMessage(r) == mrYes) REG_all().WriteString(QStringLiteral("DBPathL2"), suggerimento);
    } else {
        MessageRequest r;
        r.text = Testo(QStringLiteral("IDS_2"));
        r.type = MsgType::Question;
        r.buttons = MsgButtons::YesNo;
        r.defaultButton = mrNo;
        if (ShowMessage(r) == mrYes) REG_all().WriteBool(QStringLiteral("loop2"), false);
    }
}

// dirDatabase must already be set. The returned server is owned by server_, which is what
// FermaServerDB releases.
void TDataB::AvviaServerDB() { server_ = db::StartMeetingServer(dirDatabase); }

void TDataB::FermaServerDB() { server_.reset(); }

// Counts sessions only on a server held by this object; without one the answer is 0.
int TDataB::ConnessioniServer() const { return server_ ? server_->SessionCount() : 0; }

// Does nothing while a session is open, and replaces one that has closed. The local session is
// opened before it is moved into the member, so a failed open throws and leaves session_ as it
// was.
void TDataB::ApriSessione() {
    if (session_ && session_->IsOpen()) return;
    if (SessioneRemota()) {
        session_ = db::ConnectRemote(remoto);
        return;
    }
    auto s = std::make_unique<db::LocalSession>();
    s->Open(FileDatabase(dirDatabase));
    session_ = std::move(s);
}

// The returned function holds copies of the settings or file name and no pointer to this object,
// so it can be called later, or from another thread, without reading members that may have
// changed.
std::function<std::unique_ptr<db::Session>()> TDataB::FabbricaSessioni() const {
    if (SessioneRemota()) {
        const db::RemoteSettings r = remoto;
        return [r] { return db::ConnectRemote(r); };
    }
    QString file = FileDatabase(dirDatabase);
    // An open local session names the file actually in use, which can differ from the default one
    // when it came through ImpostaSessione.
    if (const auto *l = dynamic_cast<const db::LocalSession *>(session_.get())) file = l->FileName();
    return [file]() -> std::unique_ptr<db::Session> {
        auto s = std::make_unique<db::LocalSession>();
        db::LocalOptions o;
        o.create = false;  // the management program creates the race database
        s->Open(file, o);
        return s;
    };
}

db::Session &TDataB::DBDatabase1() {
    // Throwing here spares callers a null check: ContaGiri turns it into -1 and BackupGara into an
    // empty name.
    if (!session_) throw db::DbError(QStringLiteral("Database 'Corvane' is not connected"));
    return *session_;
}

// Takes ownership and destroys the previous session, so references obtained from DBDatabase1
// before the call become invalid. The flag must match the kind of session, because it is stored
// unchecked; the second-loop flag is not touched.
void TDataB::ImpostaSessione(std::unique_ptr<db::Session> sessione, bool remota) {
    session_ = std::move(sessione);
    sessioneRemota_ = remota;
}

QString TDataB::LeggiImpo(const QString &campo, const QString &def) {
    // Without a session the result is an empty string, not `def`.
    if (!session_) return QString();
    return corvane::LeggiImpo(*session_, campo, def);
}

// One try covers the whole sequence: the first value that fails to parse ends the reading, so
// fields before it hold new values and those after it keep their old ones.
void TDataB::LeggiParametriGara() {
    s_impo &i = Impo();
    const QString vuoto;
    try {
        i.start = TestoIntero(LeggiImpo(QStringLiteral("start"), vuoto), 0);
        i.titolo = LeggiImpo(QStringLiteral("titolo"), vuoto);
        i.titolo2 = LeggiImpo(QStringLiteral("titolo2"), vuoto);
        i.primoMeglio = ImpoAttivo(LeggiImpo(QStringLiteral("primoMeglio"), QStringLiteral("0")));
        i.startOrder = TestoIntero(LeggiImpo(QStringLiteral("startOrder"), vuoto), 0);
        i.tempiDiff = ImpoAttivo(LeggiImpo(QStringLiteral("tempiDiff"), QStringLiteral("0")));
        // Defaults are turned into text and parsed back like stored values, so both take the same
        // path. Here the default is five minutes, written as a full date and time; the minimum lap
        // time below defaults to six seconds and is a time only.
        i.tempoGara = DataOra(LeggiImpo(QStringLiteral("tempoGara"), DataOraInTesto(EncodeTime(0, 5, 0, 0))));
        i.giriGara = TestoIntero(LeggiImpo(QStringLiteral("giriGara"), QStringLiteral("0")), 0);
        i.tempoMinimo = Ora(LeggiImpo(QStringLiteral("tempoMinimo"), OraInTesto(EncodeTime(0, 0, 6, 0))));
        i.tempoFlyingS = Ora(LeggiImpo(QStringLiteral("tempoFlyingS"), OraInTesto(0)));
        i.ordinaBL = ImpoAttivo(LeggiImpo(QStringLiteral("ordinaBL"), QStringLiteral("0")));
        // The field and its key differ: nGiriCons is stored under "ordinaGiriC".
        i.nGiriCons = TestoIntero(LeggiImpo(QStringLiteral("ordinaGiriC"), vuoto), 0);
        i.hideDecoder = TestoIntero(LeggiImpo(QStringLiteral("hideDecoder"), vuoto), 0);
        i.motonautica = ImpoAttivo(LeggiImpo(QStringLiteral("motonautica"), QStringLiteral("0")));
        i.noPrimoGiro = ImpoAttivo(LeggiImpo(QStringLiteral("noPrimoGiro"), QStringLiteral("0")));
    } catch (const std::exception &e) {
        ShowError(Testo(QStringLiteral("errParametri")) + QStringLiteral("\n(") + Messaggio(e) + QStringLiteral(")"));
    }
}

// Puts the first letter of the active language's name into every sound pattern, so it has to run
// again after a language change. The letter is the only printf argument, so a pattern may hold at
// most one string conversion.
void TDataB::ImpostaSuoni() {
    const QByteArray lettera = Lang().ActiveName().left(1).toUtf8();
    type_audio &a = Audio();
    for (int i = 0; i < kSuoni; ++i) a.suono[static_cast<size_t>(i)] = QString::asprintf(kPatternSuoni[i], lettera.constData());
}

// Counts the stored laps of the run now in Gara(). A result of -1 means the count could not be
// read, which is different from 0, a run with no laps yet.
int TDataB::ContaGiri() {
    try {
        const s_gara &g = Gara();
        // a second loop stores its laps in giri2
        const db::Result r = DBDatabase1().Execute(
            QStringLiteral("SELECT COUNT(1) AS totale FROM %1\n"
                           "WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale")
                .arg(Loop2() ? QStringLiteral("giri2") : QStringLiteral("giri")),
            {{QStringLiteral("Pbatteria"), g.batteria}, {QStringLiteral("Pprova"), g.manche},
             {QStringLiteral("Pfinale"), g.finale}});
        bool ok = false;
        const int n = r.Value(QStringLiteral("totale")).toInt(&ok);
        return ok ? n : -1;
    } catch (...) {
        return -1;
    }
}

// Falls back on the program folder when the system gives no documents folder, creates the result
// if needed, and both stores and returns it.
QString TDataB::CartellaDocumenti() {
    QString dir = DocumentsDir();
    if (dir.isEmpty()) dir = dirProgramma.isEmpty() ? ProgramDir() : dirProgramma;
    ForceDirectories(dir);
    dirDocumenti = dir;
    return dir;
}

void TDataB::CaricaLog() {
    if (!flLog) return;
    QFile f(NomeFileLog());
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> righe = f.readAll().split('\n');
    // Cleared only after the file has been read, so a missing or unreadable log leaves the lines
    // already in memory.
    righeLog.clear();
    for (QByteArray r : righe) {
        // Handles both kinds of line break: "a\r\nb\r\n" splits into "a\r", "b\r" and "", which
        // end up as the two lines a and b.
        if (r.endsWith('\r')) r.chop(1);
        righeLog << FromAnsi(r);
    }
    // a final line break leaves no line behind it
    if (!righeLog.isEmpty() && righeLog.last().isEmpty()) righeLog.removeLast();
}

bool TDataB::ServerAttivo(int porta, const QString &indirizzo) {
    // Checked before the cast to 16 bits, where 70000 would wrap round to port 4464. A true result
    // only says that something accepts connections there, not what it is.
    if (porta <= 0 || porta > 65535) return false;
    QTcpSocket s;
    s.connectToHost(indirizzo, static_cast<quint16>(porta));
    const bool ok = s.waitForConnected(kAttesaServerMs);
    s.abort();
    return ok;
}

// A tick of 0 is returned as 1, so a stamp from here is never zero; the cost is an error of one
// millisecond at that single tick.
uint32_t TDataB::TempoMs() const {
    const uint32_t t = Clock().TickMs();
    return t == 0 ? 1u : t;
}

// Works only on a local session; a remote one, or any failure, gives an empty string. The data
// goes to FileBackup(), while the returned name is built separately from the current date and
// time. The description reads like "Title - [Category] Heat r.2", and the outer join keeps a heat
// whose category is missing.
QString TDataB::BackupGara(int batteria, int prova, int finale) {
    if (SessioneRemota()) return QString();
    try {
        db::Session &s = DBDatabase1();
        const db::Result r = s.Execute(QStringLiteral("SELECT batt.*, cat.descriz AS categ FROM batt\n"
                                                      "LEFT OUTER JOIN cat ON batt.cat = cat.num\n"
                                                      "WHERE batt.num = :batteria AND batt.finale = :finale"),
                                       {{QStringLiteral("batteria"), batteria}, {QStringLiteral("finale"), finale}});
        // one pass, so that a "%1" typed in a title stays as it is
        const QString descrizione = QStringLiteral("%1 - [%2] %3 r.%4")
                                        .arg(Impo().titolo, r.Value(QStringLiteral("categ")).toString(),
                                             r.Value(QStringLiteral("descriz")).toString(), QString::number(prova));
        db::BackupTables(s, FileBackup(), tabelleBackup, descrizione, 6);

        // the user's date and time formats with their separators removed
        const QLocale loc = QLocale::system();
        const QDateTime adesso = QDateTime::currentDateTime();
        QString formatoOra = loc.timeFormat(QLocale::LongFormat);
        formatoOra.remove(QLatin1Char('t'));  // no time zone in a file name
        return QStringLiteral("B") + SoloCifre(loc.toString(adesso.date(), QLocale::ShortFormat)) +
               SoloCifre(loc.toString(adesso.time(), formatoOra.trimmed())) + QStringLiteral(".bkp");
    } catch (...) {
        return QString();
    }
}

}  // namespace corvane::timing
