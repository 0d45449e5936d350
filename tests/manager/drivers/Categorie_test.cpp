// Categories: numbering, limits, guarded delete and moves; the window on the offscreen platform.
#include "manager/drivers/FormCategorie.h"
#include "platform/Clock.h"
#include "platform/StartSequence.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/SchermoX.h"
#include "tests/support/Fotografie.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::Categorie;

namespace {

class CategorieTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        form = std::make_unique<manager::TFormCategorie>(&S());
        form->show();
    }
    void TearDown() override {
        form.reset();
        DriversFixture::TearDown();
    }
    Categorie &C() { return form->categorie; }
    QStringList Ordine() {
        QStringList l;
        for (const auto &r : S().Execute("SELECT descriz, ordProg FROM cat ORDER BY ordProg").rows)
            l << QString("%1:%2").arg(r[0].toString()).arg(r[1].toInt());
        return l;
    }
    std::unique_ptr<manager::TFormCategorie> form;
};

TEST_F(CategorieTest, NewRowsAreNumberedAtTheEndOrBeforeTheCurrentOne) {
    int r = C().Inserisci(0, true);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(C().Righe()[r].ordProg, 1);
    C().Salva(r, "Touring", 0);
    C().Salva(C().Inserisci(0, true), "Buggy", 0);
    C().Salva(C().Inserisci(0, true), "Truck", 0);
    r = C().Inserisci(0, true);
    EXPECT_EQ(C().Righe()[r].ordProg, 4);
    C().AnnullaNuova();
    r = C().Inserisci(1, false);  // before Buggy (2)
    EXPECT_EQ(C().Righe()[r].ordProg, 2);
    C().Salva(r, "Nuova", 0);
    EXPECT_EQ(Ordine(), (QStringList{"Touring:1", "Nuova:2", "Buggy:3", "Truck:4"}));
    // a new row without a description is dropped, not stored
    EXPECT_FALSE(C().Salva(C().Inserisci(0, true), "", 0));
    EXPECT_EQ(C().Nuova(), -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 4);
    // the down arrow after a stored empty description (an older database) adds nothing
    S().Execute("INSERT INTO cat (descriz, ordProg, limite) VALUES ('', 5, 0)");
    C().Apri();
    EXPECT_EQ(C().Inserisci(0, true), -1);
}

TEST_F(CategorieTest, LimitIsKeptWithinRangeAndChangesAsk) {
    C().Salva(C().Inserisci(0, true), "Touring Expert", -5);
    C().Salva(C().Inserisci(0, true), "Buggy", 1500);
    EXPECT_EQ(Ordine(), (QStringList{"Touring Ex:1", "Buggy:2"}));
    EXPECT_EQ(Count("SELECT limite FROM cat WHERE descriz = 'Touring Ex'"), 0);
    EXPECT_EQ(Count("SELECT limite FROM cat WHERE descriz = 'Buggy'"), 999);
    EXPECT_TRUE(messages().shown.isEmpty());
    messages().answers = {mrNo};
    EXPECT_FALSE(C().Salva(1, "Truck", 999));
    EXPECT_EQ(messages().texts(), QStringList{"Confermi la modifica dei valori?"});
    EXPECT_EQ(Ordine()[1], "Buggy:2");
    messages().answers = {mrYes};
    EXPECT_TRUE(C().Salva(1, "Truck", 999));
    EXPECT_EQ(Ordine()[1], "Truck:2");
}

TEST_F(CategorieTest, DeleteIsRefusedWhileDriversUseTheCategory) {
    const int t = Categoria("Touring");
    const int b = Categoria("Buggy");
    Pilota("A", "a", t, {{"pres", true}});
    Pilota("B", "b", t);
    Pilota("C", "c", t);
    dataB->ScriviImpo(QString("durata;0;0;;%1").arg(b), "x");
    dataB->ScriviImpo(QString("durata;1;1;A;%1").arg(b), "x");
    dataB->ScriviImpo(QString("durata;1;1;A;1%1").arg(b), "keep");
    dataB->ScriviImpo(QString("minimo;%1").arg(b), "x");
    C().Apri();
    messages().answers = {mrYes};
    EXPECT_FALSE(C().Cancella(0));
    EXPECT_EQ(messages().texts(), (QStringList{"\"Touring\"\nConfermi la cancellazione della categoria?",
                                               "Operazione non permessa!\n3 concorrenti nella categoria selezionata."}));
    EXPECT_EQ(messages().shown[1].caption, "Attenzione!");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 2);
    messages().clear();
    messages().answers = {mrNo};
    EXPECT_FALSE(C().Cancella(1));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 2);
    messages().answers = {mrYes};
    EXPECT_TRUE(C().Cancella(1));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM imposta WHERE valore = 'x'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM imposta WHERE valore = 'keep'"), 1);
}

TEST_F(CategorieTest, MovesSwapRunningNumbers) {
    Categoria("A");
    Categoria("B");
    Categoria("C");
    C().Apri();
    EXPECT_EQ(C().Sposta(0, true), 0);
    EXPECT_EQ(C().Sposta(2, false), 2);
    EXPECT_EQ(Ordine(), (QStringList{"A:1", "B:2", "C:3"}));
    EXPECT_EQ(C().Sposta(1, true), 0);
    EXPECT_EQ(Ordine(), (QStringList{"B:1", "A:2", "C:3"}));
}

TEST_F(CategorieTest, WindowKeysAddAndDelete) {
    form->FormShow();
    QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(form->Grid, &ins);
    ASSERT_EQ(form->Grid->rowCount(), 1);
    form->Grid->item(0, 0)->setText("Touring");
    form->Grid->item(0, 1)->setText("12");
    form->FormClose();
    EXPECT_EQ(Ordine(), QStringList{"Touring:1"});
    EXPECT_EQ(Count("SELECT limite FROM cat"), 12);
    form->Grid->setCurrentCell(0, 0);
    QKeyEvent giu(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form->Grid, &giu);
    ASSERT_EQ(form->Grid->rowCount(), 2);
    form->Grid->item(1, 0)->setText("Buggy");
    form->FormClose();
    EXPECT_EQ(Ordine(), (QStringList{"Touring:1", "Buggy:2"}));
    form->Grid->setCurrentCell(1, 0);
    messages().answers = {mrYes};
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(form->Grid, &del);
    EXPECT_EQ(Ordine(), QStringList{"Touring:1"});
    EXPECT_EQ(form->Grid->rowCount(), 1);
}

// A description longer than the box (from an import or an older database) is shown and kept whole
// unless the user edits it; typing stops at the limit.
TEST_F(CategorieTest, ALongerStoredDescriptionIsKeptUnlessEdited) {
    const QString lunga = QStringLiteral("Touring 1:10 Elettrico");
    struct Caso {
        const char *nome;
        std::function<void(QLineEdit *)> modifica;  // nullptr: the limit is changed instead
        QString attesa;
    };
    const Caso casi[] = {
        {"limit changed", nullptr, lunga},
        {"editor opened, nothing typed", [](QLineEdit *) {}, lunga},
        {"shortened", [](QLineEdit *e) { e->end(false); e->backspace(); }, lunga.chopped(1)},
        {"retyped", [](QLineEdit *e) { e->selectAll(); QTest::keyClicks(e, QStringLiteral("Buggy 1:8 Scoppio")); }, QStringLiteral("Buggy 1:8 ")},
    };
    for (const Caso &c : casi) {
        S().Execute("DELETE FROM cat");
        S().Execute("INSERT INTO cat (descriz, ordProg, limite) VALUES (:d, 1, 0), ('Buggy', 2, 0)", {{"d", lunga}});
        form->FormShow();
        messages().answers = {mrYes};
        if (!c.modifica) {
            form->Grid->item(0, 1)->setText(QStringLiteral("12"));
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the editors of earlier cases
            form->Grid->setCurrentCell(0, 0);
            form->Grid->edit(form->Grid->model()->index(0, 0));
            auto *e = form->Grid->viewport()->findChild<QLineEdit *>();
            ASSERT_TRUE(e) << c.nome;
            EXPECT_EQ(e->text().toStdString(), lunga.toStdString()) << c.nome;
            c.modifica(e);
        }
        form->Grid->setCurrentCell(1, 0);  // leaving the row stores it
        form->FormClose();
        EXPECT_EQ(S().Execute("SELECT descriz FROM cat WHERE ordProg = 1").Value("descriz").toString().toStdString(), c.attesa.toStdString()) << c.nome;
    }
}

TEST_F(CategorieTest, ColumnTitlesAndHintInTheActiveLanguage) {
    auto titoli = [this] {
        return QStringList{form->Grid->horizontalHeaderItem(0)->text(), form->Grid->horizontalHeaderItem(1)->text()};
    };
    EXPECT_EQ(titoli(), (QStringList{"Descrizione", "Limite"}));
    EXPECT_EQ(form->Grid->toolTip(), "Ctrl+Del per cancellare\nFreccia giù per aggiungere");
    ASSERT_TRUE(Lang().SetActive(kEnglish));
    EXPECT_EQ(titoli(), (QStringList{"Description", "Limit"}));
}


// Typed with the keyboard as the window says: the description stops at its limit while typing,
// Escape takes back the empty row the down arrow added, and an empty new row is never stored.
TEST_F(CategorieTest, TypingStopsAtTheLimitAndAnEmptyNewRowIsNeverStored) {
    form->resize(260, 320);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->LAB_aiuto->isVisible());
    EXPECT_EQ(form->LAB_aiuto->text(), "Ctrl+Del per cancellare\nFreccia giù per aggiungere");
    QTableWidget *g = form->Grid;
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);  // the empty table: a first row
    ASSERT_EQ(g->rowCount(), 1);
    QWidget *editore = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editore));
    QStringList visti;
    for (QChar c : QStringLiteral("Touring 1:10")) {
        QTest::keyClicks(editore, QString(c));
        visti << qobject_cast<QLineEdit *>(editore)->text();
    }
    EXPECT_EQ(visti.last(), "Touring 1:");
    EXPECT_EQ(visti[9], "Touring 1:");  // the cut is there as the tenth key goes in
    QTest::keyClick(editore, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == g; }));
    // down on the last row: a new row; Escape in its editor takes it away again
    QTest::keyClick(g, Qt::Key_Down);
    ASSERT_EQ(g->rowCount(), 2);
    EXPECT_EQ(Ordine(), QStringList{"Touring 1::1"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return g->rowCount() == 1; }));
    // a new row left empty for another row, and one left at the close, are not stored
    QTest::keyClick(g, Qt::Key_Down);
    ASSERT_EQ(g->rowCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualItemRect(g->item(0, 1)).center());
    EXPECT_TRUE(waitFor([&] { return g->rowCount() == 1; }));
    QTest::keyClick(g, Qt::Key_Down);
    test::FotografaInDueLingue(form.get(), QStringLiteral("FormCategorie"));
    form->close();
    EXPECT_EQ(Ordine(), QStringList{"Touring 1::1"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat WHERE TRIM(COALESCE(descriz, '')) = ''"), 0);
}

// The cell being typed belongs to its row whichever key leaves the row: the limit typed after a
// Tab is stored by Down, and Down on the last row adds a row once the description is there.
TEST_F(CategorieTest, TheCellBeingTypedIsStoredByTheKeyThatLeavesTheRow) {
    QTableWidget *g = form->Grid;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto editore = [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
    auto scrivi = [&](const QString &testo) {
        for (QChar c : testo) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    };
    auto limite = [this](const QString &d) {
        return S().Execute("SELECT limite FROM cat WHERE descriz = :d", {{"d", d}}).Value("limite").toInt();
    };
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);  // the empty table: a first row, typed at once
    ASSERT_TRUE(editore());
    scrivi("Buggy");
    QTest::keyClick(editore(), Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return editore() && g->currentColumn() == 1; }));
    scrivi("10");
    EXPECT_EQ(editore()->text(), "10");
    QTest::keyClick(editore(), Qt::Key_Down);
    EXPECT_EQ(Ordine(), QStringList{"Buggy:1"});
    EXPECT_EQ(limite("Buggy"), 10);
    ASSERT_EQ(g->rowCount(), 2);
    ASSERT_TRUE(waitFor([&] { return editore() && g->currentRow() == 1; }));
    // a description and Down at once
    scrivi("Truck");
    QTest::keyClick(editore(), Qt::Key_Down);
    EXPECT_EQ(Ordine(), (QStringList{"Buggy:1", "Truck:2"}));
    ASSERT_EQ(g->rowCount(), 3);
    ASSERT_TRUE(waitFor([&] { return editore() && g->currentRow() == 2; }));
    QTest::keyClick(editore(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return g->rowCount() == 2; }));
    EXPECT_TRUE(messages().shown.isEmpty());

    // a limit typed into a stored row, then each key that leaves the row
    struct Caso {
        const char *nome;
        Qt::Key tasto;
        Qt::KeyboardModifiers mod;
    };
    const Caso casi[] = {
        {"Down on the last row", Qt::Key_Down, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Insert", Qt::Key_Insert, Qt::NoModifier},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier},
        {"Ctrl+Up (move up)", Qt::Key_Up, Qt::ControlModifier},
        {"Tab past the last cell", Qt::Key_Tab, Qt::NoModifier},
    };
    int valore = 20;
    for (const Caso &c : casi) {
        form->FormShow();
        int r = -1;
        for (int i = 0; i < g->rowCount(); ++i)
            if (g->item(i, 0) && g->item(i, 0)->text() == "Truck") r = i;
        ASSERT_GE(r, 0) << c.nome;
        g->setCurrentCell(r, 1);
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(editore()) << c.nome;
        editore()->selectAll();
        scrivi(QString::number(++valore));
        messages().clear();
        messages().answers = {mrYes};  // "Confermi la modifica dei valori?"
        QTest::keyClick(editore(), c.tasto, c.mod);
        EXPECT_TRUE(waitFor([&] { return limite("Truck") == valore; })) << c.nome << ": " << limite("Truck");
        EXPECT_EQ(messages().texts(), QStringList{"Confermi la modifica dei valori?"}) << c.nome;
        // an empty row the key began goes with Escape in its editor
        if (QLineEdit *e = editore()) QTest::keyClick(e, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return g->rowCount() == 2; })) << c.nome;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 2) << c.nome;
        ASSERT_TRUE(form->isVisible()) << c.nome;
    }
}

// The category editor's caption as the window manager reads it: its own, whole, with nothing
// of the program's title added.
TEST_F(DriversFixture, CategoryEditorCaptionReadsAsTheFormGivesItUnderAWindowManager) {
    SottoWindowManager([this] {
        StartSequence avvio(ProgramProfile::Manager().title);  // the program's title, as its start-up sets it
        TestClock orologio(0);  // the splash time passes at once
        avvio.SetClock(&orologio);
        avvio.SetWaitTurn([&orologio] { orologio.Advance(100); });
        ASSERT_TRUE(avvio.Create());
        InLanguage inglese(kEnglish);
        manager::TFormCategorie form(&S());
        form.show();
        CorniceX c;
        ASSERT_TRUE(Cornice(&form, c));
        EXPECT_EQ(c.titolo.toStdString(), "Category Editor");
    });
}

}  // namespace
