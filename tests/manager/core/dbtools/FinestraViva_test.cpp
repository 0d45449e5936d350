// The main window keeps taking its turns and painting while a manual backup, the automatic
// backup at the end of a run and a new meeting work on a meeting of 300,000 laps (how long
// it goes without painting is measured by bench/riunione_grande.cpp).
#include "manager/core/FormMain.h"
#include "manager/core/dbtools/FormBackup.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/WinMsg.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/Riunione.h"

#include <QAction>
#include <QDir>
#include <QProgressBar>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// The turns the window's event loop took while a command works, and the paints it asked for:
// at a turn the main window is asked to paint, as a clock or a lamp on it would, once the
// paint asked before has come. A window frozen for the whole work takes no turn and paints
// nothing.
class Battito : public QObject {
public:
    Battito() { qApp->installEventFilter(this); }
    ~Battito() override { qApp->removeEventFilter(this); }
    void Misura(const std::function<void()> &comando) {
        giri = richiesti = dipinti = 0;
        inAttesa = false;
        attivo = true;
        QCoreApplication::postEvent(this, new QEvent(kGiro));
        comando();
        attivo = false;
    }
    // The window took its turns, and the paints asked for came (all but perhaps the last).
    void Verifica() const {
        EXPECT_GE(giri, 1);
        EXPECT_GE(dipinti, 1) << giri << " turns";
        EXPECT_GE(dipinti, richiesti - 1);
    }
    bool event(QEvent *e) override {
        if (e->type() != kGiro) return QObject::event(e);
        if (!attivo) return true;
        ++giri;
        if (manager::FormMain && !inAttesa) {
            ++richiesti;
            inAttesa = true;
            manager::FormMain->update();
        }
        // posted during this turn, so delivered at the next one
        QCoreApplication::postEvent(this, new QEvent(kGiro));
        return true;
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (attivo && e->type() == QEvent::Paint && o == manager::FormMain && inAttesa) {
            ++dipinti;
            inAttesa = false;
        }
        return false;
    }
    static constexpr QEvent::Type kGiro = static_cast<QEvent::Type>(QEvent::User + 67);
    bool attivo = false, inAttesa = false;
    int giri = 0, richiesti = 0, dipinti = 0;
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
    b.Misura([] { FormBackup->ACT_backup->trigger(); });
    b.Verifica();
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
    b.Misura([&] {
        PostMessage(FormMain, WM_AGGIORNA, 0, 1, gara);
        waitFor([&] { return !Backup(QStringLiteral("A*.bkp")).isEmpty(); }, 60000);
        // written on its own thread: the bar goes back to rest and the page lists it
        waitFor([&] { return FormBackup->nodoAuto->childCount() == 1; }, 60000);
    });
    b.Verifica();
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
    b.Misura([] { FormImposta->ACT_nuovaGara->trigger(); });
    b.Verifica();
    EXPECT_EQ(Giri(), 0);
    EXPECT_GE(progresso.size(), 3);
    EXPECT_EQ(FormMain->StatusBar->barra->value(), 0);
}

}  // namespace
