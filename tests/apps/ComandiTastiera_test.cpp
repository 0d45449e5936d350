// The management program from the keyboard: on every page of the main window, in Italian and in
// English, Tab reaches every enabled command of the "Comandi" column and Alt with a command's
// accelerator runs it; every accelerator shown on a page or a dialog does its work.
#include "apps/manager/ProgrammaManager.h"
#include "manager/core/FormMain.h"
#include "platform/DateTime.h"
#include "tests/apps/ProgrammaFixture.h"
#include "tests/manager/core/FrameFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// The accelerator of a caption as Qt reads it; empty when it has none.
QKeySequence Mnemonico(const QString &testo) { return QKeySequence::mnemonic(testo); }

// The caption of a command: its action's for an action's button.
QString Didascalia(const QAbstractButton *b) {
    auto *tb = qobject_cast<const QToolButton *>(b);
    return tb && tb->defaultAction() ? tb->defaultAction()->text() : b->text();
}

class ComandiTastiera : public ProgrammaFixture {
protected:

    static void Layout() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }

    // Shows page `p` as the operator does; false when it did not show.
    static bool Mostra(int p) {
        if (p == PAG_tempi) {
            FormMain->PGC_liste->setCurrentIndex(0);
            FormMain->ListView1->setCurrentItem(FormMain->ListView1->topLevelItem(0));
            if (!FormMain->ListView1->currentItem()) return false;
            FormMain->ACT_tempiPilota->trigger();
        } else if (p <= PAG_stampe) {
            FormMain->LMDExplorerBar1Sections0Items0Click(p);
        } else {
            FormMain->MostraPagina(p);
        }
        QWidget *f = FormMain->FormPagina(p);
        const bool ok = waitFor([f] { return f->isVisible(); });
        // the rankings of the first category, as the operator picks it
        if (auto *cat = f->findChild<QComboBox *>(QStringLiteral("DBL_cat")); ok && cat && (p == PAG_classifica || p == PAG_classFin)) {
            if (const int i = cat->findData(1); i >= 0 && cat->currentIndex() != i) {
                cat->setCurrentIndex(i);
                emit cat->activated(i);
            }
        }
        Layout();
        return ok;
    }

    // The race with a run chosen in the timetable, so that the drivers and runs lists are filled.
    static void ScegliGara() {
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it) (*it)->setExpanded(true);
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it)
            if (const auto r = TFormMain::RecordNodo(*it); (*it)->childCount() == 0 && r && r->num == 1 && r->finale == 0) {
                FormMain->TRV_orari->setCurrentItem(*it);
                break;
            }
    }

    // The commands while page `pagina` is shown: the buttons of the "Comandi" column and the
    // page's own buttons of actions.
    static QList<QPointer<QAbstractButton>> BottoniComandi(QWidget *pagina) {
        QList<QPointer<QAbstractButton>> b;
        for (QToolButton *w : pagina->findChildren<QToolButton *>())
            if (w->isVisible() && w->defaultAction()) b << w;
        for (TSezioneExplorer *s : {FormMain->SEC_comandi, FormMain->SEC_tempi}) {
            if (!s->isVisible()) continue;
            for (QAbstractButton *w : s->Corpo()->findChildren<QAbstractButton *>())
                if (w->isVisible()) b << w;
        }
        return b;
    }

    // A widget of the page that takes the focus, where the operator works before a command.
    static QWidget *Lavoro(QWidget *pagina) {
        for (QWidget *w : pagina->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == FormMain) return w;
        return FormMain->TRV_orari;
    }

    // Presses Alt with the accelerator of `b`'s caption, from the page's work widget, closing
    // every window the command opens: whether the command ran (its action triggered, or the
    // button clicked).
    bool CorreConAlt(QAbstractButton *b, QWidget *pagina) {
        bool corso = false;
        auto *tb = qobject_cast<QToolButton *>(b);
        QMetaObject::Connection c = tb && tb->defaultAction()
                                        ? QObject::connect(tb->defaultAction(), &QAction::triggered, [&] { corso = true; })
                                        : QObject::connect(b, &QAbstractButton::clicked, [&] { corso = true; });
        QTimer chiudi;
        chiudi.setInterval(10);
        QObject::connect(&chiudi, &QTimer::timeout, [] {
            if (QWidget *m = QApplication::activeModalWidget())
                if (auto *d = qobject_cast<QDialog *>(m)) d->reject();
        });
        chiudi.start();
        // back in the main window after the windows an earlier command opened
        FormMain->activateWindow();
        waitFor([] { return QApplication::activeWindow() == FormMain; });
        Lavoro(pagina)->setFocus(Qt::OtherFocusReason);
        Acceleratore(Didascalia(b));
        waitFor([&] { return corso; });
        QObject::disconnect(c);
        // a command that opened a window of its own or another page: back to the page
        Layout();
        return corso;
    }

    QStringList trovati_;
    int provati_ = 0;

    // Every page: Tab reaches the enabled commands, Alt runs those with an accelerator.
    void Pagine(const QString &lingua) {
        for (int p = 0; p < kPagineHost; ++p) {
            ASSERT_TRUE(Mostra(p)) << p;
            QWidget *f = FormMain->FormPagina(p);
            const QString pagina = lingua + QLatin1Char(' ') + f->objectName();
            const QList<QPointer<QAbstractButton>> bottoni = BottoniComandi(f);
            const QSet<QWidget *> tab = RaggiuntiConTab(Lavoro(f), 400);
            QStringList testi;
            for (const QPointer<QAbstractButton> &b : bottoni) {
                testi << Didascalia(b);
                if (b->isEnabled() && !tab.contains(b))
                    trovati_ << pagina + QStringLiteral(": \"%1\" is not reached with Tab").arg(testi.last());
            }
            for (int i = 0; i < bottoni.size(); ++i) {
                if (!f->isVisible()) ASSERT_TRUE(Mostra(p)) << p;
                QAbstractButton *b = bottoni[i];
                if (!b || !b->isVisible() || !b->isEnabled() || Mnemonico(Didascalia(b)).isEmpty()) continue;
                ++provati_;
                if (!CorreConAlt(b, f))
                    trovati_ << pagina + QStringLiteral(": Alt+%1 does not run \"%2\"")
                                             .arg(Mnemonico(testi[i]).toString().right(1), testi[i]);
            }
        }
    }

    // The accelerators shown in window `finestra`: each one shown where its caption has one,
    // a label's with a control to go to, no letter taken twice.
    void Accelerati(QWidget *finestra, const QString &nome) {
        QHash<QChar, QStringList> lettere;
        auto conta = [&](const QString &testo) {
            const QKeySequence m = Mnemonico(testo);
            if (!m.isEmpty()) lettere[QChar(m[0].key())] << testo;
        };
        for (QAbstractButton *b : finestra->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || b->window() != finestra) continue;
            const QString testo = Didascalia(b);
            if (Mnemonico(b->text()) != Mnemonico(testo))
                trovati_ << nome + QStringLiteral(": \"%1\" shows no accelerator").arg(testo);
            conta(testo);
        }
        for (QLabel *l : finestra->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->window() != finestra || Mnemonico(l->text()).isEmpty()) continue;
            if (!l->buddy()) trovati_ << nome + QStringLiteral(": label \"%1\" has no control to go to").arg(l->text());
            conta(l->text());
        }
        for (auto it = lettere.cbegin(); it != lettere.cend(); ++it)
            if (it.value().size() > 1)
                trovati_ << nome + QStringLiteral(": Alt+%1 is shared by \"%2\"").arg(it.key(), it.value().join(QStringLiteral("\", \"")));
    }

    void Esito() {
        EXPECT_TRUE(trovati_.isEmpty()) << trovati_.size() << " faults:\n" << trovati_.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(ComandiTastiera, EveryPageCommandIsReachedWithTabAndRunsByItsAccelerator) {
    Riunione(GetParam());
    ASSERT_TRUE(Avvia());
    FormMain->resize(1024, 657);
    ASSERT_EQ(Lang().Active(), GetParam());
    ScegliGara();
    SetInputHandler([](const InputRequest &, QString &) { return false; });
    Pagine(GetParam() == kItaliano ? QStringLiteral("it") : QStringLiteral("en"));
    answerDialogsFromLog();
    EXPECT_GE(provati_, 15);
    Esito();
}

TEST_P(ComandiTastiera, EveryAcceleratorOfAPageOrDialogIsShownAndItsOwn) {
    Riunione(GetParam());
    ASSERT_TRUE(Avvia());
    FormMain->resize(1024, 657);
    ScegliGara();
    const QString lingua = GetParam() == kItaliano ? QStringLiteral("it") : QStringLiteral("en");
    for (int p = 0; p < kPagineHost; ++p) {
        ASSERT_TRUE(Mostra(p)) << p;
        Accelerati(FormMain, lingua + QLatin1Char(' ') + FormMain->FormPagina(p)->objectName());
    }
    FormMain->PGC_liste->setCurrentIndex(1);
    FormMain->ListView2->setCurrentItem(FormMain->ListView2->topLevelItem(0));
    ASSERT_TRUE(FormMain->ListView2->currentItem());
    FormMain->MNU_correzione->trigger();
    Layout();
    Accelerati(FormMain, lingua + QStringLiteral(" corrections"));
    // every dialog, shown on its own
    QList<QPointer<QDialog>> dialoghi;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isWindow() && !d->isVisible()) dialoghi << d;
    ASSERT_FALSE(dialoghi.isEmpty());
    for (const QPointer<QDialog> &d : dialoghi) {
        if (!d) continue;
        d->show();
        if (!waitFor([d] { return d && d->isVisible(); })) continue;
        Layout();
        Accelerati(d, lingua + QLatin1Char(' ') + (d->objectName().isEmpty() ? QLatin1String(d->metaObject()->className()) : d->objectName()));
        if (d) d->hide();
    }
    Esito();
}

INSTANTIATE_TEST_SUITE_P(Lingue, ComandiTastiera, ::testing::Values(kItaliano, kEnglish),
                         [](const auto &info) { return info.param == kItaliano ? std::string("Italian") : std::string("English"); });

}  // namespace
