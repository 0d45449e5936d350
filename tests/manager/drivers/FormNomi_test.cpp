// The drivers list on Qt's offscreen platform.
#include "manager/core/DatiMainBatt.h"
#include "manager/drivers/FormNomi.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QTableView>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::ModelloNomi;
using manager::TFormNomi;

namespace {

// Drives the TFormNomi window through its own commands and checks what it shows, what it asks and
// what it leaves in the database. Each test first stores its categories, drivers and heats, then
// calls Apri, which builds the form on the shared data module and shows it. Pilota returns the
// driver's id, and the tests turn that id into a row with RigaDi, so expectations don't depend on
// the sort order. Questions get their replies from messages().answers, and the status panel texts
// arrive through a callback into pannelli.
class FormNomiTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        // Created after the base SetUp, because the insert needs the database that the base
        // prepares.
        touring = Categoria("Touring");
    }
    void TearDown() override {
        // The form holds a reference to the data module, so it must be gone before the base
        // fixture tears down.
        form.reset();
        DriversFixture::TearDown();
    }
    void Apri() {
        form = std::make_unique<TFormNomi>(*dm, nullptr);
        // Set before show(), so texts sent while the form is being shown are caught as well. The
        // map keeps just the latest text of each panel. The lambda captures the fixture, which
        // outlives the form.
        form->stato = [this](int p, const QString &t) { pannelli[p] = t; };
        form->show();
    }
    // An unknown field name gives -1 here instead of an error, so a misspelt column surfaces only
    // as a failed expectation later.
    int Colonna(const QString &campo) const { return static_cast<int>(ModelloNomi::Campi().indexOf(campo)); }
    // Looks the row up again at each call, so it stays right after a sort.
    QString Testo(int idx, const QString &campo) {
        return form->modello->data(form->modello->index(form->modello->RigaDi(idx), Colonna(campo)), Qt::DisplayRole).toString();
    }
    // Replaces the selection with whole rows but leaves the current index where it was. Select
    // without Clear adds up over the loop, which is how several drivers end up selected together.
    void Seleziona(QList<int> idx) {
        auto *s = form->Grid->selectionModel();
        s->clearSelection();
        for (int i : idx)
            s->select(form->modello->index(form->modello->RigaDi(i), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    int touring = 0;
    QMap<int, QString> pannelli;
    std::unique_ptr<TFormNomi> form;
};

TEST_F(FormNomiTest, ColumnTexts) {
    // Gives number 5001 a description; 77, used below for the second driver, has none, so the cell
    // falls back to the number itself.
    S().Execute("INSERT INTO transpRic (numero, descriz) VALUES (5001, ' 1 serie1')");
    const int a = Pilota("Rossi", "Mario", touring, {{"freq1", 99.999}, {"freq2", 99.9995}, {"freq3", 27.1}, {"transp", 1234},
                                                     {"transp2", 5001}, {"numGara", 0}, {"unisci", 3}, {"pres", true}});
    // Zero frequencies and transponders show as blank, and so does a dividi of -1, while a
    // positive unisci such as 3 shows as its number.
    const int b = Pilota("Verdi", "Paolo", touring, {{"freq1", 0}, {"transp", 0}, {"transp2", 77}, {"numGara", 12}, {"dividi", -1}});
    // This extra row is what puts the plus sign before 1234 in the transp column.
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 9)", {{"a", a}});
    Apri();
    // 99.999 and 99.9995 both turn into the word DIGIT, whereas 27.1 is padded to three decimals.
    EXPECT_EQ(Testo(a, "freq1"), "DIGIT");
    EXPECT_EQ(Testo(a, "freq2"), "DIGIT");
    EXPECT_EQ(Testo(a, "freq3"), "27.100");
    EXPECT_EQ(Testo(b, "freq1"), "");
    EXPECT_EQ(Testo(a, "transp"), "+1234");
    EXPECT_EQ(Testo(b, "transp"), "");
    EXPECT_EQ(Testo(a, "transp2"), " 1 serie1");
    EXPECT_EQ(Testo(b, "transp2"), "77");
    EXPECT_EQ(Testo(a, "numGara"), "");
    EXPECT_EQ(Testo(b, "numGara"), "12");
    EXPECT_EQ(Testo(a, "unisci"), "3");
    EXPECT_EQ(Testo(b, "dividi"), "");
    EXPECT_EQ(Testo(a, "descriz"), "Touring");
    // The background depends on pres: the present driver gets a colour, the absent one an invalid
    // value, which leaves the view's default in place.
    const QModelIndex presA = form->modello->index(form->modello->RigaDi(a), Colonna("cognome"));
    EXPECT_EQ(form->modello->data(presA, Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xFB, 0xF0));
    EXPECT_FALSE(form->modello->data(form->modello->index(form->modello->RigaDi(b), 4), Qt::BackgroundRole).isValid());
    EXPECT_EQ(form->modello->headerData(Colonna("numGara"), Qt::Horizontal, Qt::DisplayRole).toString(), "n. Gara");
    EXPECT_EQ(pannelli[0], "Presenti: 1");
    EXPECT_EQ(pannelli[1], "Totale: 2");
}

TEST_F(FormNomiTest, HintsOnlyOverTheCurrentRow) {
    const int a = Pilota("Rossi", "Mario", touring, {{"transp", 1}});
    const int b = Pilota("Verdi", "Paolo", touring, {{"transp2", 4}});
    // Two extra transponders for the first driver. The hint lists them from number 3 on, one per
    // line: "3- 31", then "4- 32".
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 31), (:a, 32)", {{"a", a}});
    Apri();
    form->VaiA(a);
    const int ra = form->modello->RigaDi(a), rb = form->modello->RigaDi(b);
    EXPECT_EQ(form->GridCellHint(ra, "transp"), " +Transponders: \n 3- 31 \n 4- 32 ");
    EXPECT_EQ(form->GridCellHint(ra, "cognome"), " - ");
    EXPECT_EQ(form->GridCellHint(rb, "transp2"), "");  // not the current row
    // Moving the current row is the only change: the same call that gave an empty hint now gives
    // "4".
    form->VaiA(b);
    EXPECT_EQ(form->GridCellHint(rb, "transp2"), "4");
}

TEST_F(FormNomiTest, CategoryLimitsTextBarAndHint) {
    // Buggy gets a limit of 20 and Touring none, so the same 12 present drivers give "12 su 20"
    // for one and a bare "12" for the other.
    const int buggy = Categoria("Buggy", 20);
    for (int i = 0; i < 12; ++i) Pilota(QString("T%1").arg(i), "x", touring, {{"pres", true}});
    for (int i = 0; i < 12; ++i) Pilota(QString("B%1").arg(i), "x", buggy, {{"pres", true}});
    Apri();
    // Must be an ASSERT: with fewer rows item() returns null and the lines below would dereference
    // it.
    ASSERT_EQ(form->STG_categ->rowCount(), 2);
    EXPECT_EQ(form->STG_categ->item(0, 0)->text(), "Touring (12");
    EXPECT_EQ(form->STG_categGridHint(0), "12");
    EXPECT_EQ(form->STG_categ->item(0, 0)->data(Qt::UserRole).toInt(), 0);
    // UserRole carries the category's limit, with 0 for no limit, and UserRole + 1 the number of
    // drivers present.
    EXPECT_EQ(form->STG_categ->item(1, 0)->data(Qt::UserRole).toInt(), 20);
    EXPECT_EQ(form->STG_categ->item(1, 0)->data(Qt::UserRole + 1).toInt(), 12);
    EXPECT_EQ(form->STG_categGridHint(1), "12 su 20");
    Lang().SetActive(kEnglish);
    form->AggiornaLimiti();
    EXPECT_EQ(form->STG_categGridHint(1), "12 on 20");
}

TEST_F(FormNomiTest, FindSelectsThePrefixAndNextStopsAtTheEnd) {
    const int rossi = Pilota("Rossi", "Mario", touring);
    // Contains "ro" but doesn't start with it, so it proves that the search matches prefixes.
    // ROMANO proves that case is ignored.
    Pilota("Ferro", "Luca", touring);
    const int romano = Pilota("ROMANO", "Anna", touring);
    Apri();
    // Answers the input box in place of a user: v receives the typed text and true means
    // confirmed.
    SetInputHandler([](const InputRequest &r, QString &v) {
        EXPECT_EQ(r.caption, "Ricerca concorrenti");
        EXPECT_EQ(r.prompt, "Cognome: ");
        v = "Ro";
        return true;
    });
    form->ACT_trovaExecute();
    EXPECT_EQ(form->Selezionati(), (QList<int>{rossi, romano}));
    EXPECT_EQ(form->IdxCorrente(), rossi);
    EXPECT_EQ(form->testoCerca, "ro");
    EXPECT_TRUE(form->ACT_successivo->isEnabled());
    EXPECT_FALSE(form->ACT_elimina->isEnabled());  // two rows selected
    messages().clear();
    // The search left Rossi as the current row, so the first step reaches ROMANO silently. The
    // second finds nothing further, reports it and disables the command instead of wrapping round
    // to the start.
    form->ACT_successivoExecute();
    EXPECT_EQ(form->IdxCorrente(), romano);
    EXPECT_TRUE(messages().shown.isEmpty());
    form->ACT_successivoExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Elemento non trovato!"});
    EXPECT_FALSE(form->ACT_successivo->isEnabled());
    SetInputHandler([](const InputRequest &, QString &v) {
        v = "zz";
        return true;
    });
    messages().clear();
    form->ACT_trovaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Elemento non trovato!"});
}

TEST_F(FormNomiTest, CommandsPanelHoldsOneNextCommandAndNoStrayLabel) {
    Apri();
    QStringList successivi;
    // The search is recursive. Every label is collected whatever its text, but buttons only if
    // they carry the next command, so a single extra label or a duplicate button breaks the
    // comparison.
    for (QWidget *w : form->PAN_comandi->findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(w)) successivi << QStringLiteral("label ") + l->text();
        if (auto *b = qobject_cast<QToolButton *>(w); b && b->defaultAction() == form->ACT_successivo)
            successivi << QStringLiteral("button ") + b->text();
    }
    EXPECT_EQ(successivi, QStringList{"button Successivo"});
}

TEST_F(FormNomiTest, DeleteAsksByHeatsAndRemovesTheDriversRows) {
    const int a = Pilota("Rossi", "Mario", touring);
    const int b = Pilota("Verdi", "Paolo", touring);
    // Puts only the second driver in a heat, which is what changes the wording of his question.
    Batteria(1, 0, touring, "B1", {b});
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 5)", {{"a", a}});
    S().Execute("INSERT INTO nomiImg (idNome, immagine) VALUES (:a, x'01')", {{"a", a}});
    Apri();
    form->VaiA(a);
    messages().answers = {mrNo};
    // Answering No must leave both drivers stored; the same command with Yes then also removes the
    // linked rows in linkTransp and nomiImg.
    form->ACT_eliminaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Rossi Mario\nConfermi la cancellazione?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 2);
    messages().clear();
    messages().answers = {mrYes};
    form->ACT_eliminaExecute();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp") + Count("SELECT COUNT(*) FROM nomiImg"), 0);
    form->VaiA(b);
    messages().clear();
    messages().answers = {mrYes};
    form->ACT_eliminaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Verdi Paolo\nConcorrente inserito in gara!!\nCancellare ugualmente?"});
    // Counts can't be negative, so a sum of zero means that both tables are empty.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi") + Count("SELECT COUNT(*) FROM linkBatt"), 0);
}

TEST_F(FormNomiTest, SpaceSetsPresentWithABalloonOnlyWhenAbsent) {
    // The angle brackets check that the name is escaped before it goes into the balloon's markup.
    const int a = Pilota("Rossi", "<Mario>", touring);
    Apri();
    form->VaiA(a);
    QKeyEvent k(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent delivers the key at once, so the result can be checked on the next line without
    // waiting.
    QApplication::sendEvent(form->Grid, &k);
    EXPECT_TRUE(Col(a, "pres").toBool());
    EXPECT_EQ(form->ultimoBalloon,
              "<IMG src=\"idx:4\">  Presente!<BR><BR><P align=\"left\"><B>Rossi &lt;Mario&gt;</B></P>");
    // Emptied by hand so that a balloon from the second press would be noticed. The driver is
    // already present by then, and the category count stays at 1.
    form->ultimoBalloon.clear();
    QApplication::sendEvent(form->Grid, &k);
    EXPECT_EQ(form->ultimoBalloon, "");
    EXPECT_EQ(form->STG_categ->item(0, 0)->text(), "Touring (1");
}

TEST_F(FormNomiTest, ShowHeatPostsTheFirstHeatOfTheDriver) {
    const int a = Pilota("Rossi", "Mario", touring, {{"pres", true}});
    const int b = Pilota("Verdi", "Paolo", touring, {{"pres", true}});
    // The final is stored first and has the higher number, so getting heat 3 below shows that the
    // choice doesn't follow insertion order.
    Batteria(4, 1, touring, "Finale", {a}, 1);
    Batteria(3, 0, touring, "B3", {a});
    QList<manager::TDatiMainBatt> ricevuti;
    // Stands in for the main window. any_cast throws unless the message carries exactly a
    // TDatiMainBatt.
    FunctionReceiver main([&](const WinMessage &m) {
        EXPECT_EQ(m.msg, WM_ORARI);
        EXPECT_EQ(m.lParam, 1);
        ricevuti << std::any_cast<manager::TDatiMainBatt>(m.data);
        return intptr_t(0);
    });
    Apri();
    form->principale = &main;
    form->VaiA(a);
    form->VediBatteria1Click();
    form->VaiA(b);
    form->VediBatteria1Click();
    // The messages are posted, not sent, so the test waits for both before indexing the list. The
    // driver without heats still yields one, with num 0.
    ASSERT_TRUE(waitFor([&] { return ricevuti.size() == 2; }));
    EXPECT_EQ(ricevuti[0].num, 3);
    EXPECT_EQ(ricevuti[0].finale, 0);
    EXPECT_EQ(ricevuti[0].idPilota, a);
    EXPECT_EQ(ricevuti[1].num, 0);
    EXPECT_EQ(ricevuti[1].finale, 0);
    EXPECT_EQ(ricevuti[1].idPilota, b);
}

TEST_F(FormNomiTest, MenuEnablingAndTitleOrder) {
    const int buggy = Categoria("Buggy");
    const int a = Pilota("Zeta", "A", touring, {{"pres", true}});
    const int b = Pilota("Alfa", "B", touring, {{"pres", true}});
    const int c = Pilota("Beta", "C", buggy, {{"pres", true}});
    Apri();
    form->VaiA(a);
    Seleziona({a, b});
    // Called directly because the menu is never opened here. Two drivers of one category can be
    // joined, but showing a heat is disabled with two rows selected.
    form->LMDPopupMenu1BeforePopup();
    EXPECT_TRUE(form->Uniscicon1->isEnabled());
    EXPECT_FALSE(form->VediBatteria1->isEnabled());
    // Now the two drivers belong to different categories, which disables Dividida1.
    Seleziona({a, c});
    form->LMDPopupMenu1BeforePopup();
    EXPECT_FALSE(form->Dividida1->isEnabled());
    form->GridTitleClick(Colonna("cognome"));
    EXPECT_EQ(form->modello->Idx(0), b);
    // A second click on the same title reverses the order, bringing Zeta above Alfa. Clicking
    // another title starts ascending again, so the lowest id comes first.
    form->GridTitleClick(Colonna("cognome"));
    EXPECT_EQ(form->modello->Idx(0), a);
    form->GridTitleClick(Colonna("idx"));
    EXPECT_EQ(form->modello->Idx(0), a);
    EXPECT_EQ(form->modello->Idx(2), c);
}

TEST_F(FormNomiTest, AllPresentAndAbsentAfterTheQuestion) {
    Pilota("Rossi", "Mario", touring);
    Pilota("Verdi", "Paolo", touring);
    Apri();
    messages().answers = {mrNo};
    // With No nothing is written. With Yes both drivers become present and the first panel follows
    // at once.
    form->ACT_presentiExecute(true);
    EXPECT_EQ(messages().texts(), QStringList{"Confermi tutti i piloti presenti?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres"), 0);
    messages().answers = {mrYes};
    form->ACT_presentiExecute(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres"), 2);
    EXPECT_EQ(pannelli[0], "Presenti: 2");
}

}  // namespace
