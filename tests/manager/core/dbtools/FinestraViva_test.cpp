// The main window keeps painting and its timers keep running while a manual backup, the
// automatic backup at the end of a run and a new meeting work on a meeting of 300,000 laps.
#include "manager/core/FormMain.h"
#include "manager/core/dbtools/FormBackup.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/WinMsg.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/Riunione.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// The moments at which the windows painted or a 20 ms timer ran, while a command works.
class Battito : public QObject {
public:
    explicit Battito() {
        orologio.start();
        timer.setInterval(20);
        // each tick also asks the main window to paint, as a clock or a lamp on it would: the
        // paints counted are then those the window owed, not only those the work caused
        connect(&timer, &QTimer::timeout, this, [this] {
            momenti << orologio.elapsed();
            if (manager::FormMain) manager::FormMain->update();
        });
        qApp->installEventFilter(this);
        timer.start();
    }
    ~Battito() override { qApp->removeEventFilter(this); }
    // Runs `comando` and gives the longest time in which nothing painted and no timer ran.
    qint64 PausaMassima(const std::function<void()> &comando) {
        momenti.clear();
        dipinti = 0;
        momenti << orologio.elapsed();
        comando();
        momenti << orologio.elapsed();
        qint64 massima = 0;
        for (int i = 1; i < momenti.size(); ++i) massima = std::max(massima, momenti[i] - momenti[i - 1]);
        durata = momenti.back() - momenti.front();
        return massima;
    }
    // Work that lasted a few steps of the window (40 ms each) painted meanwhile; quicker work
    // (emptying a table whole can be) need not.
    bool HaDipinto() const { return durata < 120 || dipinti > 0; }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            ++dipinti;
            momenti << orologio.elapsed();
        }
        return false;
    }
    QElapsedTimer orologio;
    QTimer timer;
    QList<qint64> momenti;
    int dipinti = 0;
    qint64 durata = 0;
};

class FinestraViva : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        ASSERT_TRUE(Start());
        ScriviRiunione(S(), riunione);
        ASSERT_GE(riunione.Giri(), 300000);
        dataB.reset();
        ASSERT_TRUE(Avvia());
    }
    int Giri() { return DataB->DBDatabase1().Execute(QStringLiteral("SELECT COUNT(*) FROM giri")).rows[0][0].toInt(); }
    QStringList Backup(const QString &filtro) {
        return QDir(GestioneBackup(*DataB).Cartella()).entryList({filtro}, QDir::Files);
    }
    Riunione riunione{252};  // 63 races: 302,400 laps
};

TEST_F(FinestraViva, WhileABackupIsWritten) {
    ASSERT_TRUE(FormMain->MostraPagina(PAG_backup));
    Battito b;
    messages().inputAnswers = {QStringLiteral("prima della finale")};
    QList<int> progresso;
    QObject::connect(FormMain->StatusBar->barra, &QProgressBar::valueChanged, [&](int v) { progresso << v; });
    const qint64 pausa = b.PausaMassima([] { FormBackup->ACT_backup->trigger(); });
    EXPECT_LT(pausa, 300);
    EXPECT_TRUE(b.HaDipinto()) << b.durata << " ms without a paint";
    ASSERT_EQ(Backup(QStringLiteral("[0-9]*.bkp")).size(), 1);
    ASSERT_FALSE(messages().shown.isEmpty());
    EXPECT_EQ(messages().shown.back().text, FormBackup->testi.Text(QStringLiteral("backupOK")));
    // the progress went up step by step and the bar is back at rest
    EXPECT_GE(progresso.size(), 3);
    EXPECT_EQ(FormMain->StatusBar->barra->value(), 0);

    // the automatic backup at the end of a run
    TDatiMainBatt gara;
    gara.num = 4;
    gara.finale = 0;
    gara.prova = 6;
    progresso.clear();
    const qint64 fine = b.PausaMassima([&] {
        PostMessage(FormMain, WM_AGGIORNA, 0, 1, gara);
        waitFor([&] { return !Backup(QStringLiteral("A*.bkp")).isEmpty(); }, 60000);
        // written on its own thread: the bar goes back to rest and the page lists it
        waitFor([&] { return FormBackup->nodoAuto->childCount() == 1; }, 60000);
    });
    EXPECT_LT(fine, 300);
    EXPECT_EQ(Backup(QStringLiteral("A*.bkp")).size(), 1);
    EXPECT_FALSE(FormBackup->gestione.BackupInCorso());
    EXPECT_FALSE(progresso.isEmpty());
    EXPECT_EQ(FormMain->StatusBar->barra->value(), 0);
    ASSERT_EQ(FormBackup->nodoAuto->childCount(), 1);
    EXPECT_TRUE(FormBackup->nodoAuto->child(0)->text(0).endsWith(QStringLiteral(" r.6")));
}

TEST_F(FinestraViva, WhileANewMeetingEmptiesTheRaceTables) {
    ASSERT_TRUE(FormMain->MostraPagina(PAG_imposta));
    ASSERT_TRUE(FormImposta);
    ASSERT_EQ(Giri(), riunione.Giri());
    Battito b;
    QList<int> progresso;
    QObject::connect(FormMain->StatusBar->barra, &QProgressBar::valueChanged, [&](int v) { progresso << v; });
    messages().answers = {mrYes};
    const qint64 pausa = b.PausaMassima([] { FormImposta->ACT_nuovaGara->trigger(); });
    EXPECT_LT(pausa, 300);
    EXPECT_TRUE(b.HaDipinto()) << b.durata << " ms without a paint";
    EXPECT_EQ(Giri(), 0);
    EXPECT_GE(progresso.size(), 3);
    EXPECT_EQ(FormMain->StatusBar->barra->value(), 0);
}

}  // namespace
