#pragma once
// A database operation of the management program run by the test peer manager_op in a child
// process, on a fresh copy of a prepared data folder, and killed as a chosen statement
// begins (the child stops itself there, the test kills it).
#include "manager/core/db/DataB.h"
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "tests/support/ChildProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <memory>

namespace corvane::test {

class OperazioneUccisa : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        radice = tempDir() + QStringLiteral("/uccisa_") + QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') +
                 QString::fromLatin1(info->name());
        QDir(radice).removeRecursively();
        modello = radice + QStringLiteral("/modello/Ostrabel/Corvane5/");
        QDir().mkpath(modello);
        RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
        ASSERT_TRUE(QFile::exists(binPath(QStringLiteral("manager_op"))));
    }
    void TearDown() override {
        figlio.reset();
        QDir(radice).removeRecursively();
    }

    // The management program's database module started in this process, as the program
    // starts it, on the model folder or on the child's folder.
    std::unique_ptr<manager::TDataB> AvviaModello() { return Avvia(radice + QStringLiteral("/modello")); }
    std::unique_ptr<manager::TDataB> AvviaFiglio() { return Avvia(radice + QStringLiteral("/figlio/data")); }
    static std::unique_ptr<manager::TDataB> Avvia(const QString &xdgData) {
        qputenv("XDG_DATA_HOME", xdgData.toLocal8Bit());
        manager::s_impo = manager::TImpo();
        auto d = std::make_unique<manager::TDataB>();
        EXPECT_TRUE(d->DataBCreate());
        return d;
    }

    // The prepared race database; closed before any run.
    QString FileModello() const { return modello + QStringLiteral("Corvane5.db"); }
    // The child's data folder, where the operation's database and backups are.
    QString Cartella() const { return figlio->DataDir(); }
    QString FileDatabase() const { return Cartella() + QStringLiteral("Corvane5.db"); }

    struct Esito {
        bool finito = false;   // ran to the end ("fine")
        long eventi = 0;       // statements of the operation, when it ran to the end
        QStringList elenco;    // with "elenco": one statement per event, from 1
    };

    // manager_op with `argomenti` in a fresh child, on a copy of the model folder; false when it
    // did not start.
    bool Lancia(const QStringList &argomenti) {
        figlio.reset();
        figlio = std::make_unique<Child>(QStringLiteral("manager_op"), radice + QStringLiteral("/figlio"));
        QDir().mkpath(Cartella());
        for (const QString &f : QDir(modello).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(modello + f, Cartella() + f)) << f.toStdString();
        QProcess &p = figlio->Proc();
        p.setArguments(argomenti);
        p.start();
        if (p.waitForStarted(10000)) return true;
        ADD_FAILURE() << "manager_op did not start";
        return false;
    }
    // Waits until the child stops itself or ends; one that stopped is killed: true then.
    bool UccisoSeFermo() {
        QProcess &p = figlio->Proc();
        EXPECT_TRUE(waitFor([&] { return figlio->Stopped() || p.state() == QProcess::NotRunning; }, 60000));
        if (p.state() == QProcess::NotRunning) return false;
        figlio->Signal(SIGKILL);
        EXPECT_TRUE(p.waitForFinished(10000));
        return true;
    }

    // Runs `operazione` on a copy of the model folder; stopped and killed as event `ferma`
    // begins (0: to the end). An operation that ends before that event is finished.
    Esito Esegui(const QString &operazione, long ferma, bool elenco = false) {
        QStringList argomenti{operazione};
        if (ferma > 0) argomenti << QStringLiteral("ferma=%1").arg(ferma);
        if (elenco) argomenti << QStringLiteral("elenco");
        Esito e;
        if (!Lancia(argomenti)) return e;
        if (ferma > 0 && UccisoSeFermo()) return e;
        QProcess &p = figlio->Proc();
        if (p.state() != QProcess::NotRunning) EXPECT_TRUE(p.waitForFinished(60000));
        const QStringList righe = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &r : righe) {
            if (r.startsWith(QLatin1String("evento "))) e.elenco << r.section(QLatin1Char(' '), 2);
            if (r.startsWith(QLatin1String("eventi "))) e.eventi = r.mid(7).toLong();
            if (r == QLatin1String("fine")) e.finito = true;
        }
        EXPECT_TRUE(e.finito) << figlio->Err().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << figlio->Err().toStdString();
        return e;
    }

    // What a kill at event `m` of the whole run `tutto` interrupted, for a test's trace.
    static std::string Momento(const Esito &tutto, long m) {
        return (QStringLiteral("killed at %1 of %2: ").arg(m).arg(tutto.eventi) + tutto.elenco.value(int(m) - 1)).toStdString();
    }

    // The states of `tabelle` before the operation (stopped as its first statement begins)
    // and after it (run to the end, with its statement list).
    struct Stati {
        QString prima, dopo;
        Esito tutto;
    };
    Stati PrimaEDopo(const QString &operazione, const QStringList &tabelle) {
        Stati st;
        Esegui(operazione, 1);
        st.prima = Firma(*Apri(FileDatabase()), tabelle);
        st.tutto = Esegui(operazione, 0, true);
        st.dopo = Firma(*Apri(FileDatabase()), tabelle);
        EXPECT_NE(st.prima, st.dopo);
        return st;
    }
    // After a kill: the database passes the integrity check and holds wholly one of the two
    // states. The state found.
    QString PrimaODopo(const Stati &st, const QStringList &tabelle) {
        auto s = Apri(FileDatabase());
        EXPECT_EQ(Integrita(*s), "ok");
        const QString ora = Firma(*s, tabelle);
        EXPECT_TRUE(ora == st.prima || ora == st.dopo) << ora.toStdString() << "\n-- before --\n"
                                                       << st.prima.toStdString() << "\n-- after --\n"
                                                       << st.dopo.toStdString();
        return ora;
    }

    // The moments to kill at: as the COMMIT of each transaction that ran a statement
    // containing one of `parole` begins, and as the statement after it begins; and `sparsi`
    // more spread over the whole operation.
    static std::vector<long> Momenti(const QStringList &elenco, const QStringList &parole, int sparsi) {
        std::vector<long> m;
        bool segnato = false;
        for (int i = 0; i < elenco.size(); ++i) {
            const QString &sql = elenco[i];
            for (const QString &w : parole)
                if (sql.contains(w, Qt::CaseInsensitive)) segnato = true;
            if (sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)) {
                if (segnato) {
                    m.push_back(i + 1);
                    m.push_back(i + 2);
                }
                segnato = false;
            } else if (sql.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) &&
                       !sql.contains(QLatin1String(" TO "), Qt::CaseInsensitive)) {
                segnato = false;
            }
        }
        const long n = elenco.size();
        for (int k = 1; k <= sparsi; ++k) m.push_back(std::max<long>(1, n * k / (sparsi + 1)));
        std::sort(m.begin(), m.end());
        m.erase(std::unique(m.begin(), m.end()), m.end());
        return m;
    }

    // A plain connection on the operation's database, as another program would open it.
    std::unique_ptr<db::LocalSession> Apri(const QString &file) {
        auto s = std::make_unique<db::LocalSession>(QStringLiteral("Verifica"));
        s->Open(file);
        return s;
    }
    // Rows and stamps of `tabelle`, one short line each: two states compare equal when their
    // texts do.
    static QString Firma(db::Session &s, const QStringList &tabelle) {
        QStringList righe;
        for (const QString &t : tabelle) {
            if (!db::TableExists(s, t)) {
                righe << t + QStringLiteral(": none");
                continue;
            }
            QCryptographicHash h(QCryptographicHash::Md5);
            const db::Result r = s.Execute(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::QuoteId(t)));
            h.addData(r.columns.join(QLatin1Char(',')).toUtf8());
            for (const QVariantList &row : r.rows)
                for (const QVariant &v : row) {
                    h.addData(v.isNull() ? QByteArray("\x01") : v.toByteArray());
                    h.addData(QByteArray("\x1f", 1));
                }
            const db::TableStamp st = s.ReadStamp(t);
            righe << QStringLiteral("%1: %2 rows, %3.%4, %5")
                         .arg(t)
                         .arg(r.rows.size())
                         .arg(st.major)
                         .arg(st.minor)
                         .arg(QString::fromLatin1(h.result().toHex().left(12)));
        }
        return righe.join(QLatin1Char('\n'));
    }
    static QString Integrita(db::Session &s) {
        return s.Execute(QStringLiteral("PRAGMA integrity_check")).rows[0].value(0).toString();
    }

    QString radice, modello;
    std::unique_ptr<Child> figlio;
};

}  // namespace corvane::test
