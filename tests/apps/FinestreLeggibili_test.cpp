// Every page and dialog of the management program, filled from a meeting with long names, shows
// its whole texts, in the meeting's language only, at the main window's first size and at
// 1280x800, in Italian and in English and after a language switch each way; so do the windows
// that data fills and the dialogs and questions that only a command opens.
#include "apps/manager/ProgrammaManager.h"
#include "manager/core/db/DataB.h"
#include "manager/core/settings/FormImposta.h"
#include "manager/drivers/FormImpoNomi.h"
#include "manager/drivers/FormNomi.h"
#include "manager/heats/FormBatterie.h"
#include "manager/printing/FormStampe.h"
#include "tests/apps/GaraClassifica.h"
#include "platform/DateTime.h"
#include "tests/apps/ProgrammaFixture.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/TestiTagliati.h"

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iostream>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Checks every window in turn and gathers faults in trovati_, so that one run lists them all and
// Esito fails once at the end. A test first fills the meeting, then calls Avvia, then ScegliGara,
// because ConDati needs rows in the drivers and runs lists. Pagine, Comandi and Dialoghi then
// bring windows up and pass them to Controlla, which uses visti_ to drop repeats across windows
// and sizes. Comandi goes through ControllaModali for windows that block their command until they
// are closed.
class FinestreLeggibili : public ProgrammaFixture {
protected:
    // Handling one layout request can post another for a nested or enclosing layout, so a single
    // pass may leave old sizes. A null receiver sends the pending requests of all objects.
    void Layout() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }

    // Each cut text and each text of the other language once (widget and text), under the first
    // window that showed it.
    void Controlla(QWidget *w, const QString &nome) {
        // The texts are measured against widget sizes, so pending layouts have to be settled
        // first.
        Layout();
        for (const QString &t : TestiTagliati(w, nome) + TestiAltraLingua(w, nome) +
                                  ColonneDaLeggere(w, nome, {FormNomi ? FormNomi->Grid : nullptr})) {
            // The key is the message without the window name, its two separator characters and the
            // measured part. A message "nome: W needs 80" gives "W", and "nome: W is X" gives "W
            // lang". The suffix keeps a wrong-language text apart from a cut text on the same
            // widget, so both are reported.
            QString chiave = t.mid(nome.size() + 2);
            chiave = chiave.contains(QStringLiteral(" needs ")) ? chiave.section(QStringLiteral(" needs "), 0, 0)
                     : chiave.contains(QStringLiteral(" spans ")) ? chiave.section(QStringLiteral(" spans "), 0, 0)
                                                                  : chiave.section(QStringLiteral(" is "), 0, 0) + QStringLiteral(" lang");
            // visti_ is not emptied between sizes, so a fault already found at 1024x657 is not
            // listed again at 1280x800. The stored line is the full message, with the window and
            // size where it first appeared.
            if (!visti_.contains(chiave)) {
                visti_.insert(chiave);
                trovati_ << t;
            }
        }
    }

    // Runs `comando` with the real message and input boxes: each modal window it opens is
    // checked and closed with its No / Cancel (else Ok); at least one has to open.
    void ControllaModali(const QString &nome, const std::function<void()> &comando) {
        // With no handlers set, the boxes really open and wait for an answer. answerDialogsFromLog
        // below has to follow the command, or a later box would wait with no timer running to
        // close it.
        SetMessageHandler(nullptr);
        SetInputHandler(nullptr);
        int aperti = 0;
        QTimer t;
        t.setInterval(10);
        // A modal window holds comando() inside its own event loop, so the check cannot come after
        // the call. The timer ticks within that loop, and every tick looks for the window now in
        // front. The captured locals outlive the timer's work, since it stops before the method
        // returns.
        QObject::connect(&t, &QTimer::timeout, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || m->property("controllato").toBool()) return;
            // Marked before the check, so that a later tick neither checks nor counts a window
            // that is still open. The mark stays for as long as the window object lives.
            m->setProperty("controllato", true);
            ++aperti;
            FotoFinestra(m, nome);
            Controlla(m, nome + QLatin1Char(' ') +
                             (m->objectName().isEmpty() ? QLatin1String(m->metaObject()->className()) : m->objectName()));
            if (auto *b = qobject_cast<QMessageBox *>(m)) {
                QAbstractButton *chiudi = nullptr;
                // button() gives null for a button the box does not have, so the first one present
                // in this order is taken. A Yes/No question is answered No, and Ok is pressed only
                // where neither No nor Cancel exists.
                for (auto q : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
                    if (!chiudi) chiudi = b->button(q);
                if (chiudi) {
                    chiudi->click();
                    return;
                }
            }
            // Also reached by a message box with none of the three buttons, since QMessageBox is a
            // QDialog too.
            if (auto *d = qobject_cast<QDialog *>(m)) d->reject();
        });
        t.start();
        comando();
        t.stop();
        answerDialogsFromLog();
        // Triggering a disabled action does nothing and gives no error, so without this count a
        // command that never ran would pass unnoticed.
        EXPECT_GT(aperti, 0) << nome.toStdString() << ": no window opened";
    }

    // Every tab of every tab widget of a page, one after the other.
    void ControllaSchede(QWidget *finestra, QWidget *pagina, const QString &nome) {
        // The tab in front is covered by this first check, which is why the loop below leaves out
        // index prima. Disabled tabs are left out too, as the operator cannot open them.
        Controlla(finestra, nome);
        for (QTabWidget *t : pagina->findChildren<QTabWidget *>()) {
            if (!t->isVisible()) continue;
            const int prima = t->currentIndex();
            for (int i = 0; i < t->count(); ++i) {
                if (i == prima || !t->isTabEnabled(i)) continue;
                t->setCurrentIndex(i);
                Controlla(finestra, nome + QStringLiteral(" / ") + t->tabText(i));
            }
            // The first tab comes back to the front, so the pictures and commands that follow find
            // the page as it was.
            t->setCurrentIndex(prima);
        }
    }

    // With CORVANE_SCREENSHOTS naming a folder: the main window as PNG files, for a person to
    // look at (every tab of the settings on its own picture).
    void Foto(QWidget *pagina, const QSize &dim, const QString &lingua) {
        if (qEnvironmentVariable("CORVANE_SCREENSHOTS").isEmpty()) return;
        // Italian at the first size gives "it-1024x657-" and the page's object name. After a
        // switch lingua is "it>en", which Scatta turns into "it_en".
        const QString nome = QStringLiteral("%1-%2x%3-%4").arg(lingua).arg(dim.width()).arg(dim.height()).arg(pagina->objectName());
        Scatta(nome);
        if (auto *t = pagina->findChild<QTabWidget *>(QStringLiteral("PGC_imposta"))) {
            const int prima = t->currentIndex();
            for (int i = 0; i < t->count(); ++i) {
                if (i == prima) continue;
                t->setCurrentIndex(i);
                Scatta(nome + QStringLiteral("-%1").arg(i));
            }
            t->setCurrentIndex(prima);
        }
    }
    void Scatta(QString nome) {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (cartella.isEmpty()) return;
        QDir().mkpath(cartella);
        Layout();
        // Windows does not accept ">" in a file name, and the callers' names contain it after a
        // language switch. The name is taken by value because it is changed here.
        nome.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('>'), QLatin1Char('_'));
        FormMain->grab().save(cartella + QLatin1Char('/') + nome + QStringLiteral(".png"));
    }

    // A window of its own (dialog, question) as a PNG file, with CORVANE_SCREENSHOTS set.
    void FotoFinestra(QWidget *w, QString nome) {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (cartella.isEmpty()) return;
        QDir().mkpath(cartella);
        nome.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('>'), QLatin1Char('_'));
        w->grab().save(cartella + QStringLiteral("/dialog-") + nome + QStringLiteral(".png"));
    }

    // Keys of the faults already listed, as Controlla builds them. Faults added straight to
    // trovati_, such as those of ColonnaComandi, do not pass through here.
    QSet<QString> visti_;
    QStringList trovati_;

    // The meeting with long names, with a time correction, a practice run and a stored printer
    // that is not installed here.
    void RiunioneCompleta(int lingua) {
        ASSERT_TRUE(Start());
        RiunioneNomiLunghi(S(), lingua);
        // The text '-0:01:00.000' and the 60000 ms taken off tTotale are the same minute, so the
        // shown correction agrees with the corrected total. Comandi later opens the corrections of
        // this driver, number 2.
        S().Execute(QStringLiteral("UPDATE gara SET corrTempo = '-0:01:00.000', tTotaleCC = tTotale - :m "
                                   "WHERE batteria = 1 AND prova = 1 AND finale = 0 AND nomeid = 2"),
                    {{"m", FromMs(60000)}});
        // Six rows of race kind 2, which Classifica(2) shows later. The laps fall from 20 to 15
        // and the places rise from 1 to 6. The totals grow by 999 ms a row, from 300000 to 304995,
        // so the times show different digits.
        for (int i = 0; i < 6; ++i)
            S().Execute(QStringLiteral("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, "
                                       "tMeglio, nMeglio, corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (1, 1, 2, :s, :i, "
                                       ":g, :p, :t, :g, :t, :m, 2, '', '', :d, 0, :dur, 1)"),
                        {{"s", i}, {"i", i + 1}, {"g", 20 - i}, {"p", i + 1}, {"t", FromMs(300000 + 999 * i)},
                         {"m", FromMs(13345 + 77 * i)}, {"d", 46000 + 8.0 / 24}, {"dur", FromMs(300000)}});
        S().Execute(QStringLiteral("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES "
                                   "('Ufficio gara - HP LaserJet Pro MFP M428fdw (rete)', 'Segreteria gara', 1, 1, 1)"));
        // The data module is let go once the meeting is filled, so this helper has to run before
        // the test calls Avvia.
        dataB.reset();
    }

    // The ranking window of race kind `finale` on the first category.
    QWidget *Classifica(int finale) {
        // The race kind is set before the page is shown. Going through PAG_vuoto makes the next
        // call a real change of page even when the ranking is already in front, as on the second
        // call from Comandi.
        GaraClassifica(finale);
        FormMain->MostraPagina(PAG_vuoto);
        FormMain->MostraPagina(PAG_classifica);
        QWidget *classifica = FormMain->FormPagina(PAG_classifica);
        if (!waitFor([classifica] { return classifica->isVisible(); })) return nullptr;
        auto *categoria = classifica->findChild<QComboBox *>(QStringLiteral("DBL_cat"));
        if (!categoria) return nullptr;
        const int cat = categoria->findData(1);
        if (cat < 0) return nullptr;
        categoria->setCurrentIndex(cat);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to make the page react. The method returns null when the
        // page does not show or has no category 1.
        emit categoria->activated(cat);
        return classifica;
    }

    // Heat 1, the race with a run, selected in the timetable, so that the drivers and runs lists are filled.
    void ScegliGara() {
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it) (*it)->setExpanded(true);
        // Only a node without children can match, so a parent node with the same numbers is passed
        // over. When none matches the selection stays as it was, and the asserts on the list rows
        // in ConDati show it.
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it)
            if (const auto r = TFormMain::RecordNodo(*it); (*it)->childCount() == 0 && r && r->num == 1 && r->finale == 0) {
                FormMain->TRV_orari->setCurrentItem(*it);
                break;
            }
    }

    // Every page with its tabs, and the windows that data fills, at both sizes.
    void Pagine(const QString &lingua) {
        for (const QSize &dim : {QSize(1024, 657), QSize(1280, 800)}) {
            FormMain->resize(dim);
            // Each window size takes its own reference edges from the first command button it
            // meets.
            bordiComandi_ = {};
            const QString dove = QStringLiteral("%1x%2 %3 ").arg(dim.width()).arg(dim.height()).arg(lingua);
            for (int p = 0; p < kPagineHost; ++p) {
                QWidget *f = FormMain->FormPagina(p);
                ASSERT_TRUE(f) << p;
                // The pages up to PAG_stampe have an entry in the explorer bar and are opened
                // through its handler, with the page number as argument. The others have to be
                // shown directly.
                if (p <= PAG_stampe) FormMain->LMDExplorerBar1Sections0Items0Click(p);
                else FormMain->MostraPagina(p);
                ASSERT_TRUE(waitFor([f] { return f->isVisible(); })) << p;
                ControllaSchede(FormMain, f, dove + f->objectName());
                ColonnaComandi(dove + f->objectName());
                if (p == PAG_nomi) ColonneNomi(dove + f->objectName());
                Foto(f, dim, lingua);
            }
            ConDati(dove);
        }
    }

    // The entries of the "Comandi" column while a page is shown: raised buttons, all with the same
    // left and right edges on every page.
    void ColonnaComandi(const QString &nome) {
        Layout();
        for (TSezioneExplorer *s : {FormMain->SEC_comandi, FormMain->SEC_tempi}) {
            if (!s->isVisible()) continue;
            for (QWidget *w : s->Corpo()->findChildren<QWidget *>()) {
                auto *b = qobject_cast<QAbstractButton *>(w);
                auto *l = qobject_cast<QLabel *>(w);
                if (!w->isVisible() || (!b && !l)) continue;
                const QString voce = QStringLiteral("%1: command \"%2\"").arg(nome, b ? b->text() : l->text());
                auto *tb = qobject_cast<QToolButton *>(w);
                auto *pb = qobject_cast<QPushButton *>(w);
                // A label is neither a tool button nor a push button, so one found in the column
                // always ends up here. Tool buttons that rise only under the mouse and flat push
                // buttons are reported as well.
                if (!(tb && !tb->autoRaise()) && !(pb && !pb->isFlat())) {
                    trovati_ << voce + QStringLiteral(" is not a raised button");
                    continue;
                }
                // Both sections are measured against EPB_comandi, so their positions can be
                // compared. QRect::right() is left + width - 1: a button at 8 that is 150 wide
                // gives 8 and 157.
                const QRect r(w->mapTo(FormMain->EPB_comandi, QPoint(0, 0)), w->size());
                if (bordiComandi_.isNull()) bordiComandi_ = QPoint(r.left(), r.right());
                else if (QPoint(r.left(), r.right()) != bordiComandi_)
                    trovati_ << voce + QStringLiteral(" spans x %1..%2, the other commands %3..%4")
                                           .arg(r.left()).arg(r.right()).arg(bordiComandi_.x()).arg(bordiComandi_.y());
            }
        }
    }
    // Not a position: x holds the left edge and y the right edge of the first command button. The
    // null point means that none has been seen yet.
    QPoint bordiComandi_;

    // The drivers grid shows number, surname, name and category first and whole.
    void ColonneNomi(const QString &nome) {
        QTableView *grid = FormNomi->Grid;
        QStringList colonne;
        // The columns are named by field and looked up in the model, so the check uses the header
        // texts of the language in use and does not depend on where the fields stand in the model.
        for (const char *campo : {"numGara", "cognome", "nome", "descriz"})
            colonne << grid->model()
                           ->headerData(int(ModelloNomi::Campi().indexOf(QLatin1String(campo))), Qt::Horizontal, Qt::DisplayRole)
                           .toString();
        trovati_ << ColonneChiave(grid, colonne, nome + QStringLiteral(" key columns"));
    }

    // The lap times of a driver, the corrections of a run, the runs list and a loaded heat.
    void ConDati(const QString &dove) {
        FormMain->PGC_liste->setCurrentIndex(0);
        // On an empty list topLevelItem(0) is null and nothing becomes current, which the next
        // assert catches. The command below works on the current row.
        FormMain->ListView1->setCurrentItem(FormMain->ListView1->topLevelItem(0));
        ASSERT_TRUE(FormMain->ListView1->currentItem());
        FormMain->ACT_tempiPilota->trigger();
        ASSERT_TRUE(waitFor([] { return FormMain->FormPagina(PAG_tempi)->isVisible(); }));
        Controlla(FormMain, dove + QStringLiteral("FormTempi driver"));
        ColonnaComandi(dove + QStringLiteral("FormTempi driver"));
        Scatta(dove + QStringLiteral("FormTempi-driver"));
        FormMain->PGC_liste->setCurrentIndex(1);
        FormMain->ListView2->setCurrentItem(FormMain->ListView2->topLevelItem(0));
        ASSERT_TRUE(FormMain->ListView2->currentItem());
        Controlla(FormMain, dove + QStringLiteral("FormMain runs"));
        FormMain->MNU_correzione->trigger();
        Controlla(FormMain, dove + QStringLiteral("FormCorr run"));
        // The five captions col2 to col6 come from the language table, so the same check serves
        // both languages. Without the table this check is left out.
        if (const LangTable *corr = Lang().Table(QStringLiteral("TFormCorr"))) {
            QStringList colonne;
            for (int c = 2; c <= 6; ++c) colonne << corr->Text(QStringLiteral("col%1").arg(c));
            trovati_ << ColonneChiave(FormMain->findChild<QTableView *>(QStringLiteral("STG_dati")), colonne,
                                      dove + QStringLiteral("FormCorr key columns"));
        }
        Scatta(dove + QStringLiteral("FormCorr-run"));
        // The drivers list comes back to the front here, and the heats are closed at the end, so
        // that the next window size starts from the same state.
        FormMain->PGC_liste->setCurrentIndex(0);
        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_batterie);
        ASSERT_TRUE(waitFor([] { return FormBatterie->isVisible(); }));
        FormBatterie->ACT_apriExecute(true);
        Controlla(FormMain, dove + QStringLiteral("FormBatterie heats open"));
        Scatta(dove + QStringLiteral("FormBatterie-open"));
        FormBatterie->ACT_chiudiExecute();
    }

    // The node of the heats tree of heat 1 of the first category.
    QTreeWidgetItem *PrimaBatteria() {
        // The heats are opened first so that the tree has its nodes. They are still open on
        // return, and Comandi closes them after using the node. The result is null when no level 2
        // node is heat 1 of kind 0.
        FormBatterie->ACT_apriExecute(false);
        for (QTreeWidgetItemIterator it(FormBatterie->TRV_batt); *it; ++it)
            if (const TDatiBatt *d = TFormBatterie::DatiBatt(*it); d && d->num == 1 && d->finale == 0 && TFormBatterie::Livello(*it) == 2)
                return *it;
        return nullptr;
    }

    // The dialogs and questions that only a command opens.
    void Comandi(const QString &lingua) {
        FormMain->resize(1024, 657);
        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_imposta);
        ASSERT_TRUE(waitFor([] { return FormImposta->isVisible(); }));
        // The order relies on each command being declined: ControllaModali answers No or Cancel
        // where it can, so the runs, drivers and rankings needed further down are still there.
        ControllaModali(lingua + QStringLiteral(" new meeting"), [] { FormImposta->ACT_nuovaGara->trigger(); });
        ControllaModali(lingua + QStringLiteral(" delete runs"), [] { FormImposta->ACT_cancellaProve->trigger(); });
        ControllaModali(lingua + QStringLiteral(" delete loop 2"), [] { FormImposta->ACT_cancellaTransp2->trigger(); });
        ControllaModali(lingua + QStringLiteral(" generic transponders"), [] { FormImposta->ACT_impostaTransp->trigger(); });

        // The delete command works on the run that is current in this list, so a row is chosen
        // before it is triggered.
        FormMain->PGC_liste->setCurrentIndex(1);
        FormMain->ListView2->setCurrentItem(FormMain->ListView2->topLevelItem(0));
        ControllaModali(lingua + QStringLiteral(" delete run"), [] { FormMain->MNU_elimina->trigger(); });
        FormMain->PGC_liste->setCurrentIndex(0);

        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_stampe);
        ASSERT_TRUE(waitFor([] { return FormStampe->isVisible(); }));
        ControllaModali(lingua + QStringLiteral(" automatic printers"), [] { FormStampe->Aggiungi1->trigger(); });
        QTreeWidgetItem *concorrenti = nullptr;  // the drivers list print
        // The search stops at the first node whose data can be read and whose tipo is 5. Nodes
        // without such data are passed over.
        for (QTreeWidgetItemIterator it(FormStampe->TRV_dati); *it && !concorrenti; ++it)
            if (TFormStampe::TdatiBatt d; TFormStampe::Dati(*it, d) && d.tipo == 5) concorrenti = *it;
        ASSERT_TRUE(concorrenti);
        ControllaModali(lingua + QStringLiteral(" print options"), [concorrenti] { FormStampe->StampaNodo(concorrenti); });

        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_batterie);
        ASSERT_TRUE(waitFor([] { return FormBatterie->isVisible(); }));
        QTreeWidgetItem *batt = PrimaBatteria();
        ASSERT_TRUE(batt);
        FormBatterie->TRV_batt->setCurrentItem(batt);
        ControllaModali(lingua + QStringLiteral(" heat data"), [] { FormBatterie->ACT_modificaDatiExecute(); });
        FormBatterie->ACT_chiudiExecute();

        // the heats ranking of the first category, as the operator picks it
        QWidget *classifica = Classifica(0);
        ASSERT_TRUE(classifica);
        Controlla(FormMain, lingua + QStringLiteral(" FormClassifica ranking"));
        Scatta(lingua + QStringLiteral("-1024x657-FormClassifica-heats"));
        for (const char *azione : {"ACT_superpole", "ACT_finali"}) {
            auto *a = classifica->findChild<QAction *>(QLatin1String(azione));
            ASSERT_TRUE(a) << azione;
            ControllaModali(lingua + QLatin1Char(' ') + QLatin1String(azione), [a] { a->trigger(); });
        }
        // the corrections of the driver with a corrected time, from the ranking
        auto *griglia = classifica->findChild<QTableWidget *>(QStringLiteral("STG_class"));
        ASSERT_TRUE(griglia);
        int riga = -1;
        // Empty cells have no item, so the pointer is tested before its text. The text "2" is the
        // number of the driver whose run RiunioneCompleta corrected. riga stays -1 when no row has
        // it, and the assert stops there.
        for (int r = 0; r < griglia->rowCount(); ++r)
            if (griglia->item(r, 6) && griglia->item(r, 6)->text() == QLatin1String("2")) riga = r;
        ASSERT_GE(riga, 0);
        for (const char *azione : {"ACT_correggi", "ACT_penalty"}) {
            // Chosen again for each action, because the window opened by the one before may have
            // left another cell current.
            griglia->setCurrentCell(riga, 1);
            auto *a = classifica->findChild<QAction *>(QLatin1String(azione));
            ASSERT_TRUE(a) << azione;
            // trigger() has no effect on a disabled action, so it is enabled by hand to be sure
            // that its window opens.
            a->setEnabled(true);
            ControllaModali(lingua + QLatin1Char(' ') + QLatin1String(azione), [a] { a->trigger(); });
        }
        // the practice ranking
        ASSERT_TRUE(Classifica(2));
        Controlla(FormMain, lingua + QStringLiteral(" FormClassifica practice ranking"));
        Scatta(lingua + QStringLiteral("-1024x657-FormClassifica-practice"));
        // Classifica(2) left the race kind at 2, so it goes back to 0 before the dialogs are
        // checked.
        GaraClassifica(0);
    }

    // Every hidden dialog at its own size.
    void Dialoghi(const QString &lingua) {
        // The list is complete before any dialog is shown, because showing one can create or
        // destroy widgets. Each QPointer turns null when its dialog is deleted, which is why d is
        // tested again after every step that runs events.
        QList<QPointer<QDialog>> dialoghi;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isWindow() && !d->isVisible()) dialoghi << d;
        for (const QPointer<QDialog> &d : dialoghi) {
            if (!d) continue;
            // The driver has to be set before show(), so that the editor has it when it opens.
            if (d == FormImpoNomi) FormImpoNomi->idPilota = 2;  // the driver editor on the longest name
            d->show();
            if (!waitFor([d] { return d && d->isVisible(); })) continue;
            ControllaSchede(d, d, lingua + QLatin1Char(' ') + d->objectName());
            if (d) FotoFinestra(d, lingua + QLatin1Char('-') + d->objectName());
            if (d) d->hide();
        }
    }

    // Setup > language > Ok, as the operator does it.
    void CambiaLingua(int lingua) {
        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_imposta);
        ASSERT_TRUE(waitFor([] { return FormImposta->isVisible(); }));
        // Languages count from 1 and the entries of the box from 0, so language 2 is entry 1. As
        // with the ranking's category box, activated has to be sent by hand.
        FormImposta->CBX_lingua->setCurrentIndex(lingua - 1);
        emit FormImposta->CBX_lingua->activated(lingua - 1);
        FormImposta->ACT_ok->trigger();
        ASSERT_EQ(Lang().Active(), lingua);
        // Ok turning grey again shows that the page has no change left to confirm.
        ASSERT_FALSE(FormImposta->ACT_ok->isEnabled());
    }

    void Esito() {
        EXPECT_TRUE(trovati_.isEmpty()) << trovati_.size() << " cut or other-language texts:\n"
                                        << trovati_.join(QLatin1Char('\n')).toStdString();
    }

    static int Altra(int lingua) { return lingua == kItaliano ? kEnglish : kItaliano; }
    static QString Sigla(int lingua) { return lingua == kItaliano ? QStringLiteral("it") : QStringLiteral("en"); }
};

TEST_P(FinestreLeggibili, EveryPageAndDialogShowsItsWholeTexts) {
    RiunioneCompleta(GetParam());
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(Lang().Active(), GetParam());
    ScegliGara();
    const QString lingua = Sigla(GetParam());
    Pagine(lingua);
    Comandi(lingua);
    Dialoghi(lingua);
    Esito();
}

TEST_P(FinestreLeggibili, AfterALanguageSwitchEveryWindowIsInTheNewLanguage) {
    // The meeting starts in the other language, so the windows built by Avvia hold its texts and
    // the switch has to replace them. For Italian the faults are labelled "en>it".
    RiunioneCompleta(Altra(GetParam()));
    ASSERT_TRUE(Avvia());
    ScegliGara();
    CambiaLingua(GetParam());
    const QString lingua = Sigla(Altra(GetParam())) + QStringLiteral(">") + Sigla(GetParam());
    Pagine(lingua);
    Comandi(lingua);
    Dialoghi(lingua);
    Esito();
}

// The texts built in code follow a switch: the timetable roots and the status bar.
TEST_P(FinestreLeggibili, LanguageSwitchRetextsTheTimetableRootsAndTheStatusBar) {
    Riunione(Altra(GetParam()));
    ASSERT_TRUE(Avvia());
    // The first two panels of the status bar are compared with FormNomi's texts below, so the
    // drivers page has to be in front before the switch.
    FormMain->LMDExplorerBar1Sections0Items0Click(PAG_nomi);
    ASSERT_TRUE(waitFor([] { return FormNomi->isVisible(); }));
    CambiaLingua(GetParam());
    const LangTable *main = Lang().Table(QStringLiteral("FormMain"));
    const LangTable *nomi = Lang().Table(QStringLiteral("FormNomi"));
    ASSERT_TRUE(main && nomi);
    QStringList radici;
    for (int i = 0; i < FormMain->TRV_orari->topLevelItemCount(); ++i) radici << FormMain->TRV_orari->topLevelItem(i)->text(0);
    // The comparison covers the order and the number of the roots as well as their texts, so an
    // extra root left over from before the switch would fail too.
    EXPECT_EQ(radici, QStringList({main->Text(QStringLiteral("msgLibere")), main->Text(QStringLiteral("msgBatt")),
                                   main->Text(QStringLiteral("msgFinali"))}));
    // The count follows the caption directly, so both have to be right after the switch: 8 drivers
    // present here and 8 in total below.
    EXPECT_EQ(FormMain->StatusBar->pannelli[0]->text(), nomi->Text(QStringLiteral("pilotipresenti")) + QStringLiteral("8"));
    EXPECT_EQ(FormMain->StatusBar->pannelli[1]->text(), nomi->Text(QStringLiteral("totalepiloti")) + QStringLiteral("8"));
    const QStringList altra = TestiAltraLingua(FormMain, QStringLiteral("FormMain"));
    EXPECT_TRUE(altra.isEmpty()) << altra.join(QLatin1Char('\n')).toStdString();
}

// Each test runs once per language. The names replace the plain index that GoogleTest would
// otherwise put after the test's name.
INSTANTIATE_TEST_SUITE_P(Lingue, FinestreLeggibili, ::testing::Values(kItaliano, kEnglish),
                         [](const auto &info) { return info.param == kItaliano ? std::string("Italian") : std::string("English"); });

}  // namespace
