// Every page and dialog of the management program, filled from a meeting with long names, shows
// its whole texts at the main window's first size and at 1280x800, in Italian and in English.
#include "manager/core/DataB.h"
#include "manager/drivers/FormImpoNomi.h"
#include "platform/DateTime.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/TestiTagliati.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Fills a database with a meeting of long names, starts the management program on it and walks
// through the pages, tabs and dialogs looking for texts that do not fit their widgets. Riunione
// must run before Avvia, because it writes through a database module of its own and closes it
// again. Controlla then collects the cut texts in trovati_, with visti_ holding back repeats,
// while ControllaSchede brings the tabs of a page to the front for it. Nothing fails at the first
// cut text: one expectation at the end of the test reports the whole list.
class FinestreLeggibili : public FrameFixture, public ::testing::WithParamInterface<int> {
protected:
    // A meeting as a race office would type it: two categories, eight drivers, heats with a
    // timetable, a run with laps, and a long meeting title.
    void Riunione() {
        ASSERT_TRUE(Start());
        // The SQL text is read as Latin-1, so names with other letters, such as the ł of
        // Przemysław, must come in as parameters built with fromUtf8.
        auto ex = [this](const char *sql, const db::Params &p = db::Params()) { S().Execute(QString::fromLatin1(sql), p); };
        ex("INSERT INTO cat (descriz, ordProg) VALUES ('Touring 1:10 Elettrico', 1)");
        ex("INSERT INTO cat (descriz, ordProg) VALUES ('Off Road 1:8 Scoppio', 2)");
        const char *cognomi[] = {"Lindqvist-Aaltonen", "Castiglioni Brambilla", "Vanderstraeten", "Papadopoulos",
                                 "Wojciechowski",     "Fitzgerald-Moreau",    "Santangelo",     "Kowalczyk"};
        const char *nomi[] = {"Mikael", "Giovanbattista", "Maximiliaan", "Konstantinos",
                              "Przemysław", "Alexandrine", "Pierfrancesco", "Bartholomew"};
        // Drivers 0 to 5 go into category 1, and 6 and 7 into category 2. The race number is i +
        // 1, and the rows below use the same value as driver id, which relies on a fresh file.
        for (int i = 0; i < 8; ++i)
            ex("INSERT INTO nomi (cognome, nome, cat, pres, freq, transp, team, citta, prov, naz, numGara, rank, numerato, "
               "tag, note, email, telefono1, tessera, macchina, motore, gomme, radio) VALUES (:c, :n, :cat, 1, 99.999, :t, "
               "'Scuderia Modellistica Valtellinese', 'Castelnuovo di Garfagnana', 'LU', 'ITA', :ng, 2, 1, 0, "
               "'Iscrizione confermata dalla segreteria', 'giovanbattista.castiglioni@example.org', '+39 0583 123456', "
               "'FIAMM-2026-004512', 'Associated TC7.2 Factory Team', 'Orion Vortex R10 17.5T', 'Sweep QTA 32 Spec', "
               "'Sanwa M17 MT-44')",
               {{"c", QString::fromUtf8(cognomi[i])}, {"n", QString::fromUtf8(nomi[i])}, {"cat", i < 6 ? 1 : 2},
                {"t", 1234560 + i}, {"ng", i + 1}});
        // The number alone does not identify a heat: 1 occurs with finale 0, 1 and 2. The
        // linkBatt, orari and gara rows therefore carry both values.
        ex("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) VALUES "
           "(1, 'Touring 1:10 Elettrico', 0, 1, 0, '', 1), (2, 'Touring 1:10 Elettrico', 0, 1, 0, '', 2), "
           "(3, 'Off Road 1:8 Scoppio', 0, 2, 0, '', 3), (1, 'Touring 1:10 Elettrico', 1, 1, 1, 'A', 4), "
           "(1, 'Touring 1:10 Elettrico', 2, 1, 0, '', 5)");
        for (int i = 0; i < 8; ++i) {
            // Drivers 0 to 2 go to heat 1, 3 to 5 to heat 2, and 6 and 7 to heat 3, so no heat
            // mixes categories. The place i % 3 + 1 starts again in each heat: i = 4 gets heat 2,
            // place 2.
            const int num = i < 3 ? 1 : i < 6 ? 2 : 3;
            ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, :p, :i)",
               {{"b", num}, {"p", i % 3 + 1}, {"i", i + 1}});
            // The six drivers of category 1 also run together in the two heats with finale 1 and
            // 2, so their place is simply i + 1.
            if (i < 6) {
                ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 1, :p, :i)", {{"p", i + 1}, {"i", i + 1}});
                ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 2, :p, :i)", {{"p", i + 1}, {"i", i + 1}});
            }
        }
        // The whole part counts days and the fraction is the time: 9.5 / 24 is 09:30, 9.75 / 24 is
        // 09:45 and 15.0 / 24 is 15:00. The heat with finale 2 gets no time.
        const double giorno = 46000;  // a day in the meeting
        ex("INSERT INTO orari (batteria, finale, orario) VALUES (1, 0, :o1), (2, 0, :o2), (3, 0, :o3), (1, 1, :o4)",
           {{"o1", giorno + 9.5 / 24}, {"o2", giorno + 9.75 / 24}, {"o3", giorno + 10.0 / 24}, {"o4", giorno + 15.0 / 24}});
        // One run of heat 1 with its three drivers. The pilota column counts from 0 while nomeid
        // is the driver id from 1. The third driver (i = 2) has 22 laps, a total of 302468 ms and
        // a best lap of 12547 ms.
        for (int i = 0; i < 3; ++i) {
            ex("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, tMeglio, "
               "nMeglio, corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (1, 1, 0, :s, :i, :g, :p, :t, :g, :t, :m, "
               "3, '', '', :d, 0, :dur, 1)",
               {{"s", i}, {"i", i + 1}, {"g", 24 - i}, {"p", i + 1}, {"t", FromMs(300000 + 1234 * i)},
                {"m", FromMs(12345 + 101 * i)}, {"d", giorno + 9.6 / 24}, {"dur", FromMs(300000)}});
            // Five laps for each of the three drivers. Lap 5 of the third one is 12345 + 185 + 202
            // = 12732 ms.
            for (int g = 1; g <= 5; ++g)
                ex("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (1, 1, 0, :g, :i, :t)",
                   {{"g", g}, {"i", i + 1}, {"t", FromMs(12345 + 37 * g + 101 * i)}});
        }
        ex("INSERT INTO imposta (campo, valore) VALUES ('titolo', :t), ('titolo2', :t2)",
           {{"t", QStringLiteral("Campionato Italiano Touring Elettrico 2026 - Prova di Castelnuovo di Garfagnana")},
            {"t2", QStringLiteral("Organizzazione Scuderia Modellistica Valtellinese")}});
        // Closes the module that wrote the rows before the test starts the program; the data stays
        // in the file under dataHome.
        dataB.reset();
    }

    void Layout() {
        // Laying out a widget can post new layout requests for its children, so one round may
        // leave inner widgets at their old size. Three rounds let nested layouts settle before
        // anything is measured or grabbed.
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }

    // Each cut text once (widget and text), under the first window that showed it.
    void Controlla(QWidget *w, const QString &nome) {
        Layout();
        for (const QString &t : TestiTagliati(w, nome)) {
            // The key drops the window name with the two characters after it, and everything from
            // " needs " on. The same text cut at both window sizes thus gives one key and is
            // reported once.
            const QString chiave = t.mid(nome.size() + 2).section(QStringLiteral(" needs "), 0, 0);
            if (!visti_.contains(chiave)) {
                visti_.insert(chiave);
                trovati_ << t;
            }
        }
    }

    // Every tab of every tab widget of a page, one after the other.
    void ControllaSchede(QWidget *finestra, QWidget *pagina, const QString &nome) {
        Controlla(finestra, nome);
        for (QTabWidget *t : pagina->findChildren<QTabWidget *>()) {
            // Visibility is asked when the turn of each tab widget comes, after the earlier ones
            // went back to their first tab.
            if (!t->isVisible()) continue;
            const int prima = t->currentIndex();
            for (int i = 0; i < t->count(); ++i) {
                // The tab already in front was covered by the first Controlla call, and a disabled
                // tab is one the user cannot open.
                if (i == prima || !t->isTabEnabled(i)) continue;
                t->setCurrentIndex(i);
                Controlla(finestra, nome + QStringLiteral(" / ") + t->tabText(i));
            }
            // Puts the first tab back, so that the next tab widget, Foto and the second window
            // size find the page as it was opened.
            t->setCurrentIndex(prima);
        }
    }

    // With CORVANE_SCREENSHOTS naming a folder: the main window at 1280x800 as PNG files, for a
    // person to look at (the durations grid on its own tab).
    void Foto(QWidget *pagina, const QSize &dim, const QString &lingua) {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        // The round at 1024 pixels leaves no pictures, so the names need not carry the size: an
        // Italian one is it-FormVuoto.png.
        if (cartella.isEmpty() || dim.width() != 1280) return;
        QDir().mkpath(cartella);
        Layout();
        const QString nome = cartella + QLatin1Char('/') + lingua + QLatin1Char('-') + pagina->objectName();
        FormMain->grab().save(nome + QStringLiteral(".png"));
        if (auto *t = pagina->findChild<QTabWidget *>(QStringLiteral("PGC_imposta"))) {
            const int prima = t->currentIndex();
            t->setCurrentIndex(1);
            Layout();
            FormMain->grab().save(nome + QStringLiteral("-durate.png"));
            t->setCurrentIndex(prima);
        }
    }

    // GoogleTest builds a new fixture object for each parameter, so both lists start empty for
    // each language.
    QSet<QString> visti_;
    QStringList trovati_;
};

TEST_P(FinestreLeggibili, EveryPageAndDialogShowsItsWholeTexts) {
    Riunione();
    ASSERT_TRUE(Avvia());
    // Comes after Avvia, so in the English run the language changes while the windows already
    // exist.
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    const QString lingua = GetParam() == kItaliano ? QStringLiteral("it") : QStringLiteral("en");
    // A race of the timetable selected, so that the drivers and runs lists are filled.
    for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it) (*it)->setExpanded(true);
    // Takes the first node without children that carries a record, and stops there; nodes that
    // only group others are passed over.
    for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it)
        if ((*it)->childCount() == 0 && TFormMain::RecordNodo(*it)) {
            FormMain->TRV_orari->setCurrentItem(*it);
            break;
        }
    for (const QSize &dim : {QSize(1024, 657), QSize(1280, 800)}) {
        FormMain->resize(dim);
        const QString dove = QStringLiteral("%1x%2 %3 ").arg(dim.width()).arg(dim.height()).arg(lingua);
        for (int p = 0; p < kPagineHost; ++p) {
            QWidget *f = FormMain->FormPagina(p);
            ASSERT_TRUE(f) << p;
            // Up to PAG_stampe the item number equals the page number, so the page is opened
            // through the MENU handler. Later pages have no such item and are asked for directly.
            if (p <= PAG_stampe) FormMain->LMDExplorerBar1Sections0Items0Click(p);
            else FormMain->MostraPagina(p);
            ASSERT_TRUE(waitFor([f] { return f->isVisible(); })) << p;
            ControllaSchede(FormMain, f, dove + f->objectName());
            Foto(f, dim, lingua);
        }
        // Names the run stored by Riunione: heat 1, run 1, with finale left at its default.
        TDatiMainBatt corsa;
        corsa.num = 1;
        corsa.prova = 1;
        ASSERT_TRUE(FormMain->MostraCorrezioni(corsa));
        Controlla(FormMain, dove + QStringLiteral("FormCorr"));
        // The corrections window is not one of the numbered pages. This switch leaves it before
        // the runs list is checked, and tab 0 is put back afterwards for the next size.
        FormMain->MostraPagina(PAG_nomi);
        FormMain->ListView2->setCurrentItem(FormMain->ListView2->topLevelItem(0));
        FormMain->PGC_liste->setCurrentIndex(1);
        Controlla(FormMain, dove + QStringLiteral("FormMain runs"));
        FormMain->PGC_liste->setCurrentIndex(0);
    }
    // Dialogs at their own size.
    QList<QPointer<QDialog>> dialoghi;
    // Only hidden top-level dialogs are taken. The guarded pointers turn null if a dialog is
    // deleted while another one is shown or checked, hence the repeated tests of d below.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isWindow() && !d->isVisible()) dialoghi << d;
    for (const QPointer<QDialog> &d : dialoghi) {
        if (!d) continue;
        if (d == FormImpoNomi) FormImpoNomi->idPilota = 2;  // the driver editor on the longest name
        d->show();
        // A dialog that does not become visible is passed over without failing the test.
        if (!waitFor([d] { return d && d->isVisible(); })) continue;
        ControllaSchede(d, d, lingua + QLatin1Char(' ') + d->objectName());
        if (d) d->hide();
    }
    EXPECT_TRUE(trovati_.isEmpty()) << trovati_.size() << " cut texts:\n" << trovati_.join(QLatin1Char('\n')).toStdString();
}

// The suffix becomes part of the test name, from which DbFixture builds the data folder, so each
// language works on its own database. The slashes in the name only make nested folders, which
// mkpath creates.
INSTANTIATE_TEST_SUITE_P(Lingue, FinestreLeggibili, ::testing::Values(kItaliano, kEnglish),
                         [](const auto &info) { return info.param == kItaliano ? std::string("Italian") : std::string("English"); });

}  // namespace
