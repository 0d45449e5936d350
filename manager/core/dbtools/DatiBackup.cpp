/*
 * Writes, lists, restores, repairs, copies and deletes the backups of the race database. Work
 * splits on whether the session is remote: a served database goes through its server by file name,
 * a local one through files in its folder. File names carry the state: a leading "A" marks an
 * automatic backup, and an ending after ".bkp" marks a file being written, imported or deleted.
 * Clean-up goes by those endings and spares what is registered as in progress. Local files are
 * copied on one shared thread, or through the session when a second connection would not do.
 */
#include "manager/core/dbtools/DatiBackup.h"

#include "manager/core/Formati.h"
#include "manager/core/db/Impostazioni.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Repair.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace corvane::manager {

// Backup, restore, repair and the statistics after a restore all use this one list, and the
// automatic list is derived from it, so a table added here enters them all.
const QStringList &TabelleBackup() {
    static const QStringList t = {
        QStringLiteral("batt"),       QStringLiteral("cat"),           QStringLiteral("gara"),
        QStringLiteral("gara2"),      QStringLiteral("giri"),          QStringLiteral("giri2"),
        QStringLiteral("imposta"),    QStringLiteral("impostaPunti"),  QStringLiteral("impostaPuntiT"),
        QStringLiteral("impostaTranspGen"), QStringLiteral("linkBatt"), QStringLiteral("nomi"),
        QStringLiteral("nomiImg"),    QStringLiteral("orari"),         QStringLiteral("piste"),
        QStringLiteral("pisteBox"),   QStringLiteral("pisteXY"),       QStringLiteral("decoder"),
        QStringLiteral("decoder2"),   QStringLiteral("linkTransp"),    QStringLiteral("transpric"),
        QStringLiteral("classif"),    QStringLiteral("classProva"),
    };
    return t;
}

QStringList TabelleAutomatiche() {
    QStringList t;
    // The prefix drops piste, pisteBox and pisteXY; with nomiImg that is 4 of 23, leaving 19. A
    // new table whose name begins with "piste" would be left out as well.
    for (const QString &n : TabelleBackup())
        if (n.compare(QLatin1String("nomiImg"), Qt::CaseInsensitive) != 0 &&
            !n.startsWith(QLatin1String("piste"), Qt::CaseInsensitive))
            t << n;
    return t;
}

QString NomeFileBackup(TDateTime quando, bool automatico) {
    // Only digits may remain between the optional "A" and ".bkp": TemporaneoBackupDiNome expects
    // that, and would not know the leftovers of a name that kept a separator.
    QString d = DataBreve(quando);
    d.remove(QLatin1Char('/'));
    QString o = OraLunga(quando);
    o.remove(kSeparatoreOra);
    return (automatico ? QStringLiteral("A") : QString()) + d + o + QStringLiteral(".bkp");
}

// Case-sensitive and on the first letter alone, so an imported file is grouped by whatever name it
// came with.
bool BackupAutomaticoDiNome(const QString &nomeFile) { return nomeFile.startsWith(QLatin1Char('A')); }

bool TemporaneoBackupDiNome(const QString &nomeFile) {
    // Anchored at both ends, so only digit names match: "A123.bkp.tmp-wal" does, "gara.bkp.tmp"
    // does not. The six characters after "imp" are those QTemporaryFile puts in place of XXXXXX.
    static const QRegularExpression nome(
        QStringLiteral("^A?[0-9]+\\.bkp\\.(tmp(-journal|-wal|-shm)?|del|imp[A-Za-z0-9]{6})$"));
    return nome.match(nomeFile).hasMatch();
}

namespace {

// The temporary files of the imports this program is copying (absolute paths): no clean-up
// takes them. A file is named here from the moment it exists.
std::mutex importiMutex;
// Read and changed under importiMutex, because a clean-up may run on the backups' thread while an
// import is copying.
QStringList importiInCorso;

// Each group newest first.
void OrdinaRecenti(ElencoBackup &e) {
    // A strict comparison with a stable sort: backups of the same date keep the order in which
    // they were listed.
    auto recenti = [](const VoceBackup &a, const VoceBackup &b) { return a.data > b.data; };
    std::stable_sort(e.manuali.begin(), e.manuali.end(), recenti);
    std::stable_sort(e.automatici.begin(), e.automatici.end(), recenti);
}

}  // namespace

ElencoBackup LeggiBackup(const QString &cartella) {
    ElencoBackup e;
    // QDir takes an empty path as the working directory, whose files would then be listed as
    // backups.
    if (cartella.isEmpty()) return e;
    const QFileInfoList files = QDir(cartella).entryInfoList({QStringLiteral("*.bkp")}, QDir::Files);
    for (const QFileInfo &f : files) {
        db::BackupInfo info;
        // A file whose backup information cannot be read is passed over, so one damaged file does
        // not hide the others.
        if (!db::ReadBackupInfo(f.absoluteFilePath(), info)) continue;
        VoceBackup v{f.absoluteFilePath(), info.description, info.created, info.tables};
        (BackupAutomaticoDiNome(f.fileName()) ? e.automatici : e.manuali) << v;
    }
    OrdinaRecenti(e);
    return e;
}

bool SettimaneDiverse(TDateTime a, TDateTime b) {
    int annoA = 0, annoB = 0;
    // The year must be the one the week belongs to, not the calendar year: 30 December 2024 and 1
    // January 2025 are both in week 1 of 2025 and count as the same week, while week 1 of 2024
    // differs from it by the year alone.
    const int sa = ToQDateTime(a).date().weekNumber(&annoA);
    const int sb = ToQDateTime(b).date().weekNumber(&annoB);
    return sa != sb || annoA != annoB;
}

void CancellaTemporaneiIn(const QString &cartella, const QStringList &inCorso, bool soloAutomatici) {
    if (cartella.isEmpty()) return;
    try {
        const QFileInfoList files = QDir(cartella).entryInfoList(
            {QStringLiteral("*.bkp.tmp*"), QStringLiteral("*.bkp.del"), QStringLiteral("*.bkp.imp*")}, QDir::Files);
        QStringList tenuti;
        // The check below compares paths as text, so both sides are made absolute first.
        for (const QString &p : inCorso) tenuti << QFileInfo(p).absoluteFilePath();
        {
            // read after the folder: an import's file found there is already named
            std::lock_guard<std::mutex> l(importiMutex);
            tenuti << importiInCorso;
        }
        // The folder's wildcards are wider than the names a backup uses; the stricter pattern
        // decides, so a file such as "123.bkp.tmpold" stays. A file that cannot be removed is left
        // for a later clean-up.
        for (const QFileInfo &f : files)
            if (TemporaneoBackupDiNome(f.fileName()) && !tenuti.contains(f.absoluteFilePath()) &&
                (!soloAutomatici || BackupAutomaticoDiNome(f.fileName())))
                QFile::remove(f.absoluteFilePath());
    } catch (...) {
    }
}

namespace {

// Only a weak reference is kept here: the thread lives as long as some GestioneBackup holds it,
// and the next object after that gets a new one. Look-up and assignment take no lock, so these
// objects are to be created on one thread.
std::shared_ptr<db::BackupThread> ThreadBackup() {
    static std::weak_ptr<db::BackupThread> condiviso;
    std::shared_ptr<db::BackupThread> t = condiviso.lock();
    if (!t) {
        t = std::make_shared<db::BackupThread>();
        condiviso = t;
    }
    return t;
}

// One MiB at a time, so memory use does not grow with the file: 2.5 MiB take three reads, and a
// fourth that returns 0 ends the loop.
constexpr qint64 kPezzoCopia = 1 << 20;

// Copies `origine` into a temporary file beside `destinazione` (its name + ".impXXXXXX"), puts it on
// the disk and renames it over `destinazione` when `ancora` still says so: the folder holds
// the old file or the new one, whole. False on any failure; nothing of the copy is left then.
bool CopiaSostituendo(const QString &origine, const QString &destinazione, const std::function<bool()> &ancora) {
    QFile da(origine);
    if (!da.open(QIODevice::ReadOnly)) return false;
    // Placed in the destination's folder so that the final rename stays within one file system.
    // Until setAutoRemove(false) the object deletes its file when it goes, which covers every
    // early return.
    QTemporaryFile tmp(destinazione + QStringLiteral(".impXXXXXX"));
    QString nomeTmp;
    {
        // Creation and registration share one lock: a clean-up that has already seen the file in
        // the folder must wait here, and then finds it named.
        std::lock_guard<std::mutex> l(importiMutex);
        if (!tmp.open()) return false;
        nomeTmp = QFileInfo(tmp.fileName()).absoluteFilePath();
        importiInCorso << nomeTmp;
    }
    // Takes the name off the list on every way out. Its destructor locks importiMutex, which is
    // not recursive, so it must be declared outside the block above.
    struct Registrato {
        QString nome;
        ~Registrato() {
            std::lock_guard<std::mutex> l(importiMutex);
            importiInCorso.removeOne(nome);
        }
    } registrato{nomeTmp};
    QByteArray pezzo(kPezzoCopia, Qt::Uninitialized);
    for (;;) {
        const qint64 letti = da.read(pezzo.data(), pezzo.size());
        if (letti < 0) return false;
        if (letti == 0) break;
        if (tmp.write(pezzo.constData(), letti) != letti) return false;
    }
    // QTemporaryFile creates its file for the owner only, so the source's permissions are copied
    // over. The flush hands Qt's buffer to the system; without it the fsync below could miss the
    // last bytes.
    if (!tmp.flush() || !tmp.setPermissions(da.permissions())) return false;
#if defined(Q_OS_UNIX)
    // The data must be on the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    if (::fsync(tmp.handle()) != 0) return false;
#endif
    tmp.close();
    // `ancora` is asked as late as possible, since the answer may have changed during a long copy.
    if (tmp.error() != QFileDevice::NoError || !ancora()) return false;
    std::error_code ec;
    // This rename replaces an existing file, which QFile::rename refuses to do.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(nomeTmp).toStdString()),
                            std::filesystem::path(QFile::encodeName(destinazione).toStdString()), ec);
    if (ec) return false;
    tmp.setAutoRemove(false);  // it is the backup now
    return true;
}

// A copy's outcome, and in `rifiuto` (when given) why it copied nothing.
bool Esito(RifiutoCopia *rifiuto, bool ok, RifiutoCopia perche = RifiutoCopia::Errore) {
    // Written on success too, so a reason left in the caller's variable by an earlier call does
    // not survive.
    if (rifiuto) *rifiuto = ok ? RifiutoCopia::Nessuno : perche;
    return ok;
}

}  // namespace

GestioneBackup::GestioneBackup(TDataB &dataB) : dataB_(dataB), thread_(ThreadBackup()), ascolto_(std::make_unique<QObject>()) {
    // The thread is shared and may outlive this object. With `ascolto_` as context the connections
    // end when it is destroyed, and the captured `this` is not used afterwards. Every living
    // object hears the signals, whichever one started the backup.
    QObject::connect(thread_.get(), &db::BackupThread::progress, ascolto_.get(), [this](int p) {
        if (progressoAutomatico) progressoAutomatico(p);
    });
    QObject::connect(thread_.get(), &db::BackupThread::finished, ascolto_.get(), [this](const QString &file, const QString &errore) {
        if (automaticoFinito) automaticoFinito(file, errore.isEmpty());
    });
    // The outer join keeps a heat whose category does not exist; `categ` is then null and the
    // description shows empty brackets.
    Q_desc.SetSql(QStringList{"SELECT batt.*, cat.descriz AS categ FROM batt", "LEFT OUTER JOIN cat ON batt.cat = cat.num",
                              "WHERE batt.num = :batteria AND batt.finale = :finale"});
}

QString GestioneBackup::Cartella() const {
    if (!dataB_.sessioneRemota) {
        if (dataB_.dirDatabase.isEmpty()) return IncludeTrailingSlash(CommonDataDir());
        return IncludeTrailingSlash(dataB_.dirDatabase);
    }
    // The served database's own folder, as the server names its file.
    const QString file = FileServito();
    // Empty is handed on as it is: QFileInfo would turn it into the working directory, and callers
    // test for empty before they write or delete.
    return file.isEmpty() ? QString() : IncludeTrailingSlash(QFileInfo(file).absolutePath());
}

QString GestioneBackup::FileServito() const {
    try {
        if (!dataB_.Connesso()) return QString();
        // SQLite answers with one row per attached database; "main" is the one opened first, and
        // its file is empty when it lives in memory.
        const db::Result r = dataB_.DBDatabase1().Execute(QStringLiteral("PRAGMA database_list"));
        const int cNome = r.ColumnIndex(QStringLiteral("name")), cFile = r.ColumnIndex(QStringLiteral("file"));
        for (const auto &row : r.rows)
            if (row.value(cNome).toString() == QLatin1String("main") && !row.value(cFile).toString().isEmpty())
                return row.value(cFile).toString();
    } catch (const db::DbError &) {
    }
    return QString();
}

// Null means either a local database or a served one that is not connected; callers that must tell
// them apart also look at sessioneRemota.
db::RemoteSession *GestioneBackup::Servito() const {
    if (!dataB_.sessioneRemota || !dataB_.Connesso()) return nullptr;
    return dynamic_cast<db::RemoteSession *>(&dataB_.DBDatabase1());
}

ElencoBackup GestioneBackup::Elenco() const {
    if (!dataB_.sessioneRemota) return LeggiBackup(Cartella());
    ElencoBackup e;
    db::RemoteSession *s = Servito();
    if (!s) return e;
    try {
        const db::ServedBackups servite = s->ListBackups();
        for (const db::ServedBackup &b : servite.backups) {
            VoceBackup v{servite.folder + b.name, b.description, b.created, b.tables};
            (BackupAutomaticoDiNome(b.name) ? e.automatici : e.manuali) << v;
        }
    } catch (const db::DbError &) {
        // A server that fails to answer gives an empty list, which looks the same as a folder
        // without backups.
        return e;
    }
    OrdinaRecenti(e);
    return e;
}

bool GestioneBackup::CartellaVisibile() const {
    if (!dataB_.sessioneRemota) return true;
    db::RemoteSession *s = Servito();
    if (!s) return false;
    const QString file = QFileInfo(FileServito()).fileName();
    if (file.isEmpty()) return false;
    try {
        const db::ServedBackups servite = s->ListBackups();
        // The same path may exist on both computers and hold different files, so the identity is
        // compared, not the path. An empty identity from the server is refused, or two failed
        // look-ups would count as equal.
        const QString qui = db::FileIdentity(servite.folder + file);
        return !servite.identity.isEmpty() && qui == servite.identity;
    } catch (const db::DbError &) {
        return false;
    }
}

db::LocalSession *GestioneBackup::FileLocale() const {
    // A database in memory or without a file name cannot be opened by a second connection; null
    // then sends the callers to the copy through the session.
    auto *locale = dynamic_cast<db::LocalSession *>(&dataB_.DBDatabase1());
    if (locale && locale->IsOpen() && !locale->InTransaction() && !locale->FileName().isEmpty() &&
        locale->FileName() != QLatin1String(":memory:"))
        return locale;
    return nullptr;
}

QString GestioneBackup::BackupManuale(const QString &testo, TDateTime quando) {
    const QString descr = dataB_.LeggiImpo(QStringLiteral("titolo"), QString()) + QStringLiteral(" - ") + testo;
    if (dataB_.sessioneRemota) {
        db::RemoteSession *s = Servito();
        const QString cartella = Cartella();
        if (!s || cartella.isEmpty()) throw db::DbError(QStringLiteral("The database server cannot be reached"));
        const QString nome = NomeFileBackup(quando, false);
        s->MakeBackup(nome, descr, TabelleBackup());
        return cartella + nome;
    }
    const QString cartella = Cartella();
    if (cartella.isEmpty()) throw db::DbError(QStringLiteral("The folder of the race database is not known"));
    const QString file = cartella + NomeFileBackup(quando, false);
    ForceDirectories(cartella);
    // Comes before the new copy starts, so it cannot take that copy's own temporary file.
    CancellaTemporanei();
    if (db::LocalSession *locale = FileLocale()) {
        // copied by the backups' thread, from this moment; the session's step (the window
        // painting) runs while it waits
        // the copy does not use the session: it stays free for the window's work meanwhile
        const db::StepHandler passo = dataB_.DBDatabase1().GetStepHandler();
        thread_->Run(locale->FileName(), file, TabelleBackup(), descr, passo, progresso);
        return file;
    }
    // Reached when FileLocale refuses, for example inside a transaction: the session reads its own
    // uncommitted changes, and the call blocks until the file is written.
    db::BackupTables(dataB_.DBDatabase1(), file, TabelleBackup(), descr, 6, progresso);
    return file;
}

QString GestioneBackup::BackupAutomatico(const TDatiMainBatt &gara, TDateTime quando) {
    if (dataB_.sessioneRemota) return QString();
    try {
        Q_desc.SetSession(&dataB_.DBDatabase1());
        Q_desc.Close();
        Q_desc.SetParam(QStringLiteral("batteria"), gara.num).SetParam(QStringLiteral("finale"), gara.finale);
        Q_desc.Open();
        const QString categ = Q_desc.Value(QStringLiteral("categ")).toString();
        const QString descriz = Q_desc.Value(QStringLiteral("descriz")).toString();
        Q_desc.Close();
        // the time as the programs' long time format has it: "hh:mm:ss"
        const QString descr = FormatTime(quando) + QStringLiteral(" [%1] %2 r.%3").arg(categ, descriz).arg(gara.prova);
        const QString cartella = Cartella();
        const QString file = cartella + NomeFileBackup(quando, true);
        if (db::LocalSession *locale = FileLocale()) {
            // what an unfinished automatic backup left, cleared on the thread too (the folder
            // holds a backup of every run); a manual backup may be writing its own meanwhile
            db::BackupThread *t = thread_.get();
            // The clean-up captures the folder by value and the thread, not `this`, because it may
            // run after this object is gone. `t` is a plain pointer: a shared one inside the
            // thread's own job would keep the thread alive from within.
            thread_->Start(locale->FileName(), file, TabelleAutomatiche(), descr,
                           [cartella, t] { CancellaTemporaneiIn(cartella, t->Pending(), true); });
            return file;
        }
        CancellaTemporanei();
        db::BackupTables(dataB_.DBDatabase1(), file, TabelleAutomatiche(), descr, 6, progresso);
        return file;
    } catch (...) {
        // An error between Open and Close above would otherwise leave the query open.
        Q_desc.Close();
        return QString();
    }
}

bool GestioneBackup::BackupInCorso() const { return thread_->IsBusy(); }

bool GestioneBackup::AttendiBackup(int ms) { return thread_->Wait(ms); }

db::StepHandler GestioneBackup::Passo() const {
    return dataB_.Connesso() ? dataB_.DBDatabase1().GetStepHandler() : db::StepHandler();
}

void GestioneBackup::CancellaBackupAutomatici() {
    if (dataB_.sessioneRemota) {
        // the server's folder, through the server
        try {
            // The list is read once, then each backup is deleted by bare name; the first deletion
            // that throws ends the loop and leaves the rest.
            if (db::RemoteSession *s = Servito())
                for (const VoceBackup &v : Elenco().automatici) s->DeleteBackup(QFileInfo(v.file).fileName());
        } catch (...) {
        }
        return;
    }
    // the files are not the session's work
    const db::StepHandler passo = Passo();
    // Must precede the reading of the folder: a backup finishing after it would take its name
    // unseen and survive.
    thread_->Cancel(passo);
    const QString cartella = Cartella();
    if (cartella.isEmpty()) return;
    QStringList files;
    try {
        for (const QFileInfo &f : QDir(cartella).entryInfoList({QStringLiteral("*.bkp")}, QDir::Files))
            if (BackupAutomaticoDiNome(f.fileName())) files << f.absoluteFilePath();
    } catch (...) {
    }
    // renamed away on the backups' thread before this returns, deleted there afterwards
    thread_->Delete(files, passo);
    // Last, so that it also takes a temporary file the stopped backup may have left.
    CancellaTemporanei();
}

void GestioneBackup::CancellaTemporanei() {
    // a served database's server clears its own
    if (dataB_.sessioneRemota) return;
    CancellaTemporaneiIn(Cartella(), thread_->Pending());
}

bool GestioneBackup::Ripristina(const QString &file) {
    // Queries still open on the tables could get in the way of replacing their contents.
    dataB_.ChiudiDataset();
    db::Session &s = dataB_.DBDatabase1();
    QString errore;
    bool ok = false;
    {
        // The restored tables, their upgrade and the reset publication are one change.
        db::Transaction tr(s);
        dataB_.Q_vuotaTabelle.ExecSQL();
        if (db::RemoteSession *servito = Servito())
            servito->RestoreBackup(QFileInfo(file).fileName(), TabelleBackup());
        else if (dataB_.sessioneRemota)
            throw db::DbError(QStringLiteral("The database server cannot be reached"));
        else
            db::RestoreTables(s, file, TabelleBackup());
        // A false result does not stop the sequence: the restored tables are still committed and
        // the caller gets false. Only an exception before Commit undoes the restore.
        ok = dataB_.AggiornaTabelle(errore);
        dataB_.CreaIndiciCorsa();
        // Follows the restore, because the restored settings could bring back the publication
        // state of the time of the backup.
        ScriviImpoOErrore(s, QStringLiteral("webStato"), QStringLiteral("0"));
        ScriviImpoOErrore(s, QStringLiteral("webId"), QStringLiteral("0"));
        dataB_.Q_vuotaWeb.ExecSQL();
        tr.Commit();
    }
    // Changed only after the commit, so a restore that throws leaves the setting in memory as it
    // was.
    s_impo.webStato = false;
    db::UpdateStatistics(s, TabelleBackup());
    // Shown once nothing holds the database any more.
    if (!ok) dataB_.MostraErroreAggiornamento(errore);
    dataB_.MostraAvvisiAggiornamento();
    // The record as stored now; a setting it cannot read does not undo the restore.
    dataB_.LeggiParametriGara();
    return ok;
}

bool GestioneBackup::Ripara(const std::function<void(const QString &)> &log) {
    dataB_.ChiudiDataset();
    db::Session &s = dataB_.DBDatabase1();
    bool danni = false;
    for (const QString &t : TabelleBackup()) {
        if (!db::TableExists(s, t)) continue;
        // A damaged table does not end the loop, so one call goes through the whole list. The
        // result runs against the usual sense: true is the bad news.
        if (!db::VerifyRepairTable(s, t, log)) danni = true;
    }
    return danni;
}

bool GestioneBackup::Elimina(const QString &file) {
    if (dataB_.sessioneRemota) {
        db::RemoteSession *s = Servito();
        if (!s) return false;
        try {
            // Only the bare name is sent; the folder is the server's own.
            return s->DeleteBackup(QFileInfo(file).fileName());
        } catch (const db::DbError &) {
            return false;
        }
    }
    return QFile::remove(file);
}

bool GestioneBackup::Esporta(const QString &file, const QString &destinazione, RifiutoCopia *rifiuto) {
    if (destinazione.isEmpty()) return Esito(rifiuto, false);
    if (!CartellaVisibile()) return Esito(rifiuto, false, RifiutoCopia::CartellaNonVisibile);
    const QFileInfo da(file), a(destinazione);
    // Without this test the removal below would delete the source itself. Canonical paths see
    // through symbolic links; they are empty for a missing file, hence the check that the
    // destination exists.
    if (a.exists() && da.canonicalFilePath() == a.canonicalFilePath()) return Esito(rifiuto, true);
    // QFile::copy does not overwrite, so the old file has to go first.
    if (a.exists() && !QFile::remove(destinazione)) return Esito(rifiuto, false);
    return Esito(rifiuto, QFile::copy(file, destinazione));
}

bool GestioneBackup::Importa(const QString &origine, RifiutoCopia *rifiuto) {
    const QFileInfo da(origine);
    // The folder is listed by "*.bkp", so a copy under another ending would never show up among
    // the backups.
    if (!da.fileName().endsWith(QLatin1String(".bkp"), Qt::CaseInsensitive)) return Esito(rifiuto, false);
    db::BackupInfo info;
    if (!db::ReadBackupInfo(origine, info) || Cartella().isEmpty()) return Esito(rifiuto, false);
    if (!CartellaVisibile()) return Esito(rifiuto, false, RifiutoCopia::CartellaNonVisibile);
    if (!dataB_.sessioneRemota) ForceDirectories(Cartella());
    const QString destinazione = Cartella() + da.fileName();
    // the file a backup of that name is written to before it takes the name
    const QString scrivendo = QFileInfo(destinazione + QStringLiteral(".tmp")).absoluteFilePath();
    if (!dataB_.sessioneRemota) {
        // one this program's thread writes: the import comes after it, as its backups follow
        // one another
        auto inCorso = [&] {
            for (const QString &p : thread_->Pending())
                if (QFileInfo(p).absoluteFilePath() == scrivendo) return true;
            return false;
        };
        const db::StepHandler passo = Passo();
        // Waits in slices of 20 ms and runs the step between them, so the window keeps painting.
        // Only the backup with the import's own name is waited for; others may still be queued.
        while (inCorso()) {
            if (passo) passo();
            thread_->Wait(20);
        }
    }
    // Looked up after the wait, since the backup just finished may have created this file.
    const QFileInfo a(destinazione);
    if (a.exists() && da.canonicalFilePath() == a.canonicalFilePath()) return Esito(rifiuto, true);
    if (a.exists() && dataB_.sessioneRemota) {
        // the server's folder may hold other databases' backups: only one it lists as this
        // database's is replaced, as its own backups replace only those
        db::RemoteSession *s = Servito();
        if (!s) return Esito(rifiuto, false);
        bool nostro = false;
        try {
            for (const db::ServedBackup &b : s->ListBackups().backups)
                if (b.name == da.fileName()) nostro = true;
        } catch (const db::DbError &) {
            return Esito(rifiuto, false);
        }
        if (!nostro) return Esito(rifiuto, false, RifiutoCopia::NonDiQuestoDatabase);
    }
    // one the database server writes (of this folder, or serving this file) would take the
    // import's place: refused, as the server refuses a second request on one backup
    auto libero = [&] { return !QFileInfo::exists(scrivendo); };
    if (!libero()) return Esito(rifiuto, false);
    // `libero` is passed on to be asked again just before the rename, as a writer may have started
    // during the copy. For "123.bkp" it looks for "123.bkp.tmp".
    return Esito(rifiuto, CopiaSostituendo(origine, destinazione, libero));
}

}  // namespace corvane::manager
