// Upgrade of tables created by older versions, decided on each table's version stamp and,
// for the pictures, on what the drivers table still holds. Every step runs in one
// transaction: a failed or interrupted step leaves its tables as they were, and the next
// start does what is left.
#include "manager/core/db/DataB.h"

#include "platform/Dialogs.h"
#include "platform/db/Schema.h"

#include <limits>
#include <utility>

namespace corvane::manager {

namespace {

// Routes the session's progress to the module's progress receiver while it lives (Q_update).
class ProgressoUpdate {
public:
    ProgressoUpdate(db::Session &s, TDataB &d) : s_(s) {
        s_.SetProgressHandler([&d](int p) { d.Q_updateQueryProgress(p); });
    }
    ~ProgressoUpdate() { s_.SetProgressHandler(nullptr); }

private:
    db::Session &s_;
};

const QStringList kNomiImg{"CREATE TABLE IF NOT EXISTS nomiImg (", "idNome INTEGER,", "immagine BLOB,",
                           "PRIMARY KEY (idNome)", ")"};

// Copies the pictures of `nomi` into `nomiImg` in slices, reporting progress; with
// `soloMancanti` only those of drivers that have no row in `nomiImg` yet.
void CopiaImmagini(db::Session &s, bool soloMancanti) {
    const qint64 totale = s.Execute(QStringLiteral("SELECT COUNT(*) FROM nomi")).rows[0].value(0).toLongLong();
    const QString filtro =
        soloMancanti ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM nomiImg WHERE nomiImg.idNome = nomi.idx)") : QString();
    s.ReportProgress(0);
    qint64 ultimo = std::numeric_limits<qint64>::min(), copiati = 0;
    while (copiati < totale) {
        const db::Result slice = s.Execute(QStringLiteral("SELECT MAX(rowid) AS fine, COUNT(*) AS n FROM "
                                                          "(SELECT rowid FROM nomi WHERE rowid > :Pda ORDER BY rowid LIMIT 500)"),
                                           {{QStringLiteral("Pda"), ultimo}});
        const qint64 n = slice.Value(QStringLiteral("n")).toLongLong();
        if (n == 0) break;
        const qint64 fine = slice.Value(QStringLiteral("fine")).toLongLong();
        s.Execute(QStringLiteral("INSERT INTO nomiImg (idNome, immagine)\n"
                                 "SELECT idx, immagine FROM nomi WHERE rowid > :Pda AND rowid <= :Pa") +
                      filtro,
                  {{QStringLiteral("Pda"), ultimo}, {QStringLiteral("Pa"), fine}});
        ultimo = fine;
        copiati += n;
        s.ReportProgress(static_cast<int>(copiati * 100 / totale));
    }
    s.ReportProgress(100);
}

}  // namespace

QStringList PuntiInUsoSql() {
    return QStringList{"SELECT impostaPunti.idx, impostaPunti.idPunti, impostaPunti.puntiBatt, impostaPunti.puntiFin, "
                       "impostaPuntiT.descriz FROM impostaPunti",
                       "JOIN impostaPuntiT ON impostaPuntiT.idx = impostaPunti.idPunti", "WHERE impostaPuntiT.inUso = true",
                       "ORDER BY impostaPunti.idx ASC"};
}

bool TDataB::AggiornaDatabase(bool messaggio) {
    QString errore;
    const bool ok = AggiornaTabelle(errore);
    if (!ok && messaggio) MostraErroreAggiornamento(errore);
    MostraAvvisiAggiornamento();
    return ok;
}

void TDataB::MostraAvvisiAggiornamento() {
    if (!setRimastoInUso_) return;
    const QString nome = *std::exchange(setRimastoInUso_, std::nullopt);
    ShowInfo(Testo(QStringLiteral("punteggioUnico")).arg(nome));
}

void TDataB::UnSetInUso(db::Session &s) {
    if (!db::TableExists(s, QStringLiteral("impostaPuntiT")) || !db::TableExists(s, QStringLiteral("impostaPunti")) ||
        !db::ColumnExists(s, QStringLiteral("impostaPunti"), QStringLiteral("idPunti")))
        return;
    const db::Result inUso = s.Execute(QStringLiteral("SELECT idx, descriz FROM impostaPuntiT WHERE inUso = true ORDER BY idx"));
    if (inUso.rows.size() < 2) return;
    QVariant resta, nome;
    const db::Result letti = s.Execute(PuntiInUsoSql().join(QLatin1Char('\n')));
    if (!letti.IsEmpty()) {
        resta = letti.Value(QStringLiteral("idPunti"));
        nome = letti.Value(QStringLiteral("descriz"));
    } else if (!s.Execute(QStringLiteral("SELECT 1 FROM impostaPunti LIMIT 1")).IsEmpty()) {
        // none of them holds points: the first of the list
        resta = inUso.rows[0].value(0);
        nome = inUso.rows[0].value(1);
    } else {
        return;  // no points at all: the start adds the default set as the one in use
    }
    db::Transaction tr(s);
    s.Execute(QStringLiteral("UPDATE impostaPuntiT SET inUso = CASE WHEN idx = :Pid THEN true ELSE false END"),
              {{QStringLiteral("Pid"), resta}});
    tr.Commit();
    setRimastoInUso_ = nome.toString();
}

void TDataB::MostraErroreAggiornamento(const QString &errore) {
    ShowError(Testo(QStringLiteral("IDS01")) + QLatin1Char('\n') + errore);
}

bool TDataB::AggiornaTabelle(QString &errore) {
    setRimastoInUso_.reset();
    try {
        db::Session &s = DBDatabase1();
        const bool nomiEsiste = db::TableExists(s, QStringLiteral("nomi"));
        const db::TableStamp nomiPrima = s.ReadStamp(QStringLiteral("nomi"));
        // Pictures still in a drivers table stamped 5.5: an upgrade stopped after step 1.
        const bool immaginiRimaste = nomiEsiste && nomiPrima == db::TableStamp{5, 5} &&
                                     db::ColumnExists(s, QStringLiteral("nomi"), QStringLiteral("immagine"));

        // Drivers table. INT and BOOL are written INTEGER and BOOLEAN, the words of a
        // table created new, so an upgraded table declares the same types.
        if (nomiPrima.Older(5, 5)) {
            db::AlterTable(s, QStringLiteral("nomi"))
                .Redefine(QStringLiteral("numerato"), QStringLiteral("SMALLINT DEFAULT 0"))
                .AddColumn(QStringLiteral("flDNS BOOLEAN"))
                .Redefine(QStringLiteral("freq"), QStringLiteral("FLOAT DEFAULT 0"))
                .Redefine(QStringLiteral("freq1"), QStringLiteral("FLOAT DEFAULT 0"))
                .Redefine(QStringLiteral("freq2"), QStringLiteral("FLOAT DEFAULT 0"))
                .Redefine(QStringLiteral("freq3"), QStringLiteral("FLOAT DEFAULT 0"))
                .Redefine(QStringLiteral("unisci"), QStringLiteral("INTEGER DEFAULT 0"))
                .Redefine(QStringLiteral("dividi"), QStringLiteral("INTEGER DEFAULT 0"))
                .Redefine(QStringLiteral("pres"), QStringLiteral("BOOLEAN DEFAULT false"))
                .Version(5, 5)
                .Run();
        }

        // Results tables, at every start.
        for (const QString &t : {QStringLiteral("gara"), QStringLiteral("gara2")}) {
            db::AlterTable(s, t)
                .DropColumn(QStringLiteral("firstPass"))
                .DropColumn(QStringLiteral("tStartPass"))
                .AddColumn(QStringLiteral("typStart SMALLINT"))
                .AddColumn(QStringLiteral("tGiriCons REAL"))
                .AddColumn(QStringLiteral("flClass BOOLEAN DEFAULT true"))
                .AddColumn(QStringLiteral("durata REAL"))
                .AddColumn(QStringLiteral("tkpausa INTEGER"))
                .Version(5, 5)
                .Run();
        }

        // Driver pictures move to nomiImg; nomi loses them only once all are copied. Left
        // over by a stopped upgrade, they are moved now, without replacing a picture that
        // nomiImg has received since.
        const bool daVecchia = nomiEsiste && nomiPrima.Older(5, 2);
        if (daVecchia || immaginiRimaste) {
            ProgressoUpdate progresso(s, *this);
            db::Transaction tr(s);
            db::CreateTable(s, QStringLiteral("nomiImg"), kNomiImg.join(QLatin1Char('\n')), db::TableStamp{5, 5});
            if (daVecchia) s.Execute(QStringLiteral("DELETE FROM nomiImg"));
            if (db::ColumnExists(s, QStringLiteral("nomi"), QStringLiteral("immagine"))) {
                CopiaImmagini(s, !daVecchia);
                db::AlterTable(s, QStringLiteral("nomi")).DropColumn(QStringLiteral("immagine")).Version(5, 5).Run();
            } else {
                s.WriteStamp(QStringLiteral("nomi"), 5, 5);
            }
            tr.Commit();
        }

        // Points per set.
        if (db::TableExists(s, QStringLiteral("impostaPunti")) && s.ReadStamp(QStringLiteral("impostaPunti")).Older(5, 3)) {
            db::Transaction tr(s);
            db::AlterTable(s, QStringLiteral("impostaPunti")).AddColumn(QStringLiteral("idPunti INTEGER")).Version(5, 5).Run();
            // The rows join a new set "Default" in use (set 1 of the table the start-up
            // created). Without rows no set is made here: the start then adds the whole
            // default set.
            if (!s.Execute(QStringLiteral("SELECT 1 FROM impostaPunti LIMIT 1")).IsEmpty()) {
                s.Execute(QStringLiteral("INSERT INTO impostaPuntiT (descriz, inUso) VALUES (:Pdescriz, true)"),
                          {{QStringLiteral("Pdescriz"), QStringLiteral("Default")}});
                const qlonglong set = static_cast<qlonglong>(s.LastInsertId());
                s.Execute(QStringLiteral("UPDATE impostaPunti\nSET idPunti = :Pset"), {{QStringLiteral("Pset"), set}});
                // the one set in use
                s.Execute(QStringLiteral("UPDATE impostaPuntiT SET inUso = false WHERE idx <> :Pset"), {{QStringLiteral("Pset"), set}});
            }
            tr.Commit();
        }
        // One points set in use, at every start.
        UnSetInUso(s);

        // Categories: running order.
        if (s.ReadStamp(QStringLiteral("cat")).Older(5, 5)) {
            ProgressoUpdate progresso(s, *this);
            db::Transaction tr(s);
            db::AlterTable(s, QStringLiteral("cat"))
                .AddColumn(QStringLiteral("ordProg SMALLINT"))
                .AddColumn(QStringLiteral("limite INT"))
                .Version(5, 5)
                .Run();
            const db::Result righe = s.Execute(QStringLiteral("SELECT * FROM cat"));
            const int cNum = righe.ColumnIndex(QStringLiteral("num"));
            int ord = 0;
            for (const auto &r : righe.rows)
                s.Execute(QStringLiteral("UPDATE cat SET ordProg = :Pord WHERE num = :Pnum"),
                          {{QStringLiteral("Pord"), ++ord}, {QStringLiteral("Pnum"), r.value(cNum)}});
            // The index in the same transaction; its failure alone is ignored.
            try {
                db::Transaction indice(s);
                s.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS cat_ind1 ON cat\n(ordProg)"));
                indice.Commit();
            } catch (const db::DbError &) {
            }
            tr.Commit();
        }
        return true;
    } catch (const std::exception &e) {
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        errore = d ? d->message() : QString::fromUtf8(e.what());
        return false;
    }
}

}  // namespace corvane::manager
