// Heat constraints, renumbering, name case and second transponders from the drivers list.
#include "manager/drivers/FormNomi.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/Clic.h"

#include <QItemSelectionModel>
#include <QTableView>

using namespace corvane;
using namespace corvane::test;

namespace {

class StrumentiTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        touring = Categoria("Touring");
    }
    void TearDown() override {
        // The form was built on the base fixture's data module, so it must go before the base
        // tears that down.
        form.reset();
        DriversFixture::TearDown();
    }
    void Apri() {
        form = std::make_unique<manager::TFormNomi>(*dm, nullptr);
        form->show();
    }
    // Reloads the list, makes the first driver's row current and selects the rows of the given
    // drivers. idx must not be empty, as first() is called on it.
    void Seleziona(QList<int> idx) {
        form->Aggiorna();
        form->VaiA(idx.first());
        auto *s = form->Grid->selectionModel();
        // Cleared after VaiA, so a row selected by moving there doesn't join the wanted set;
        // clearSelection leaves the current row in place.
        s->clearSelection();
        for (int i : idx)
            s->select(form->modello->index(form->modello->RigaDi(i), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int touring = 0;
    std::unique_ptr<manager::TFormNomi> form;
};

TEST_F(StrumentiTest, JoinTakesTheNextGroupOrTheOneAlreadyThere) {
    // Group 4 is in use, so the next join must give 5. The frequencies below all differ, which
    // keeps the frequency question away and makes one Yes enough.
    Pilota("Altro", "x", touring, {{"unisci", 4}});
    const int a = Pilota("Rossi", "Mario", touring, {{"pres", true}, {"freq1", 27.095}});
    const int b = Pilota("Bianchi", "Luca", touring, {{"pres", true}, {"freq1", 40.675}});
    const int c = Pilota("Verdi", "Paolo", touring, {{"pres", true}, {"freq1", 35.0}});
    Apri();
    Seleziona({a, b});
    messages().answers = {mrYes};
    form->Unisci1Click(0);
    EXPECT_EQ(messages().texts(), QStringList{"\"Touring\"  Confermi l'unione dei piloti:\nRossi Mario\nBianchi Luca ?"});
    EXPECT_EQ(Col(a, "unisci").toInt(), 5);
    EXPECT_EQ(Col(b, "unisci").toInt(), 5);
    // a already belongs to group 5, so c joins that group instead of opening group 6.
    Seleziona({a, c});
    messages().answers = {mrYes};
    form->Unisci1Click(0);
    EXPECT_EQ(Col(c, "unisci").toInt(), 5);
    // split refuses drivers already joined
    messages().clear();
    // The argument picks the action: 0 joins, 1 splits.
    form->Unisci1Click(1);
    EXPECT_EQ(messages().texts().last(), "Non è possibile separare piloti già uniti!");
}

TEST_F(StrumentiTest, JoinRefusesSplitDriversAndChecksFrequencies) {
    // 27.095 and 27.0951 are 0.0001 apart and count as the same frequency in the check below, so
    // it can't be an exact comparison.
    const int a = Pilota("Rossi", "Mario", touring, {{"pres", true}, {"freq1", 27.095}});
    const int b = Pilota("Bianchi", "Luca", touring, {{"pres", true}, {"dividi", 3}, {"freq1", 27.0951}});
    const int c = Pilota("Verdi", "Paolo", touring, {{"pres", true}, {"freq1", 27.0951}});
    const int d = Pilota("Neri", "Anna", touring, {{"pres", true}, {"freq1", 99.999}});
    const int e = Pilota("Gialli", "Rita", touring, {{"pres", true}, {"freq1", 99.999}});
    Apri();
    Seleziona({a, b});
    messages().clear();
    form->Unisci1Click(0);
    EXPECT_EQ(messages().texts(), QStringList{"Non è possibile unire piloti già separati!"});
    EXPECT_EQ(Col(a, "unisci").toInt(), 0);
    Seleziona({a, c});
    messages().clear();
    // Yes to the join, No to the frequency question: the second answer cancels the join, and a
    // stays at 0.
    messages().answers = {mrYes, mrNo};
    form->Unisci1Click(0);
    EXPECT_EQ(messages().texts().last(), "Frequenze uguali! Continuare ugualmente?");
    EXPECT_EQ(Col(a, "unisci").toInt(), 0);
    Seleziona({d, e});
    messages().clear();
    messages().answers = {mrYes};
    form->Unisci1Click(0);
    EXPECT_EQ(messages().shown.size(), 1);  // DIGIT radios never clash
    // First group handed out: the two refusals above used up no number, and b's split group 3
    // isn't counted among the join groups.
    EXPECT_EQ(Col(d, "unisci").toInt(), 1);
}

TEST_F(StrumentiTest, ClearingConstraints) {
    const int a = Pilota("Rossi", "Mario", touring, {{"unisci", 2}, {"dividi", 3}});
    const int b = Pilota("Bianchi", "Luca", touring, {{"unisci", 2}});
    Apri();
    form->VaiA(a);
    // With nothing selected the command falls back on the current row, a, and asks no question.
    form->Grid->selectionModel()->clearSelection();
    messages().clear();
    form->dasolo1Click();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Col(a, "unisci").toInt() + Col(a, "dividi").toInt(), 0);
    messages().answers = {mrYes};
    form->TuttiSoli1Click();
    EXPECT_EQ(messages().texts(), QStringList{"Confermi la cancellazione di tutti i vincoli?"});
    EXPECT_EQ(Col(b, "unisci").toInt(), 0);
}

// With the mouse on the list: one driver clicked is cleared without a question; several selected
// are named first, and No changes none of them.
TEST_F(StrumentiTest, ClearingSelectedDriversAsksBeforeChangingAnything) {
    const int a = Pilota("Rossi", "Mario", touring, {{"unisci", 2}, {"dividi", 3}});
    const int b = Pilota("Bianchi", "Luca", touring, {{"unisci", 2}});
    const int c = Pilota("Verdi", "Paolo", touring, {{"dividi", 3}});
    Apri();
    // The clicks below land on cells, so the list needs room to show the rows and columns they aim
    // at.
    form->resize(1000, 600);
    form->Aggiorna();
    QTableView *g = form->Grid;
    const QString voce = QStringLiteral("Annulla vincoli pilota");
    // Gives both groups as unisci/dividi: a starts as 2/3, b as 2/0 and c as 0/3.
    auto vincoli = [&](int i) { return QString("%1/%2").arg(Col(i, "unisci").toInt()).arg(Col(i, "dividi").toInt()); };
    // a and b selected, b under the cursor: No leaves both as they were
    ClicCella(g, form->modello->RigaDi(a), 1);
    ClicCella(g, form->modello->RigaDi(b), 1, Qt::ControlModifier);
    messages().clear();
    messages().answers = {mrNo};
    ASSERT_TRUE(MenuCella(g, form->modello->RigaDi(b), 1, voce));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith("Confermi la cancellazione dei vincoli dei piloti:\n")) << messages().shown[0].text.toStdString();
    EXPECT_TRUE(messages().shown[0].text.contains("Rossi Mario"));
    EXPECT_TRUE(messages().shown[0].text.contains("Bianchi Luca"));
    EXPECT_EQ(vincoli(a), "2/3");
    EXPECT_EQ(vincoli(b), "2/0");
    // Yes clears both, and nobody else
    ClicCella(g, form->modello->RigaDi(a), 1);
    ClicCella(g, form->modello->RigaDi(b), 1, Qt::ControlModifier);
    messages().clear();
    messages().answers = {mrYes};
    ASSERT_TRUE(MenuCella(g, form->modello->RigaDi(b), 1, voce));
    EXPECT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(vincoli(a), "0/0");
    EXPECT_EQ(vincoli(b), "0/0");
    EXPECT_EQ(vincoli(c), "0/3");
    // one driver clicked: cleared at once
    messages().clear();
    ClicCella(g, form->modello->RigaDi(c), 1);
    ASSERT_TRUE(MenuCella(g, form->modello->RigaDi(c), 1, voce));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join('|').toStdString();
    EXPECT_EQ(vincoli(c), "0/0");
}

// New order expected: present before absent, then category in order of creation, so 3, 2, 1 become
// 1, 2, 3. Neither surname nor category name could give this, since Bianchi and Buggy sort before
// Verdi and Touring.
TEST_F(StrumentiTest, RenumberingPutsPresentDriversFirstAndCarriesTheirRows) {
    const int buggy = Categoria("Buggy");
    const int assente = Pilota("Assente", "Uno", touring);                          // 1
    const int bianchi = Pilota("Bianchi", "Due", buggy, {{"pres", true}});           // 2
    const int verdi = Pilota("Verdi", "Tre", touring, {{"pres", true}, {"unisci", 7}});  // 3
    // The linked rows belong to 1 and 3, the two numbers that change places. Renumbering one after
    // the other in place would mix their rows: 1 turned into 3 would merge with the real 3.
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 11), (:a, 12), (:b, 21)", {{"a", assente}, {"b", verdi}});
    S().Execute("INSERT INTO nomiImg (idNome, immagine) VALUES (:a, x'AA')", {{"a", assente}});
    Apri();
    messages().answers = {mrYes};
    form->ACT_riordinaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Confermi il riordino dei concorrenti?"});
    // tag holds the number the driver had before, which lets the rows be matched old to new: Verdi
    // is now 1 with tag 3.
    const db::Result r = S().Execute("SELECT idx, cognome, tag, unisci FROM nomi ORDER BY idx");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][1].toString(), "Verdi");
    EXPECT_EQ(r.rows[0][2].toInt(), verdi);
    EXPECT_EQ(r.rows[0][3].toInt(), 7);
    EXPECT_EQ(r.rows[1][1].toString(), "Bianchi");
    EXPECT_EQ(r.rows[1][2].toInt(), bianchi);
    EXPECT_EQ(r.rows[2][1].toString(), "Assente");
    EXPECT_EQ(r.rows[2][2].toInt(), assente);
    EXPECT_EQ(r.rows[0][0].toInt(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp WHERE nomeid = 3 AND transp IN (11, 12)"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp WHERE nomeid = 1 AND transp = 21"), 1);
    // nomiImg has one row, so the query gives its idNome itself: the picture followed Assente from
    // 1 to 3.
    EXPECT_EQ(Count("SELECT idNome FROM nomiImg"), 3);
}

// Same name, category and transponder: the number is what tells the two apart, so a renumbering
// that matched rows on the other fields could swap or double 100 and 200.
TEST_F(StrumentiTest, DriversThatLookAlikeKeepTheirOwnTransponders) {
    const int a = Pilota("Rossi", "Mario", touring, {{"transp", 5}});
    const int b = Pilota("Rossi", "Mario", touring, {{"transp", 5}});
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 100), (:b, 200)", {{"a", a}, {"b", b}});
    dm->Riordina();
    EXPECT_EQ(Count("SELECT transp FROM linkTransp WHERE nomeid = 1"), 100);
    EXPECT_EQ(Count("SELECT transp FROM linkTransp WHERE nomeid = 2"), 200);
}

TEST_F(StrumentiTest, RenumberingRefusedWithHeatsOrPaymentsAndAtomicOnFailure) {
    const int a = Pilota("Rossi", "Mario", touring, {{"pagato", true}});
    Pilota("Bianchi", "Luca", touring, {{"pres", true}});
    Apri();
    messages().clear();
    form->ACT_riordinaExecute();
    // Only the first 27 characters are compared, the length of the expected text; what follows is
    // left open.
    EXPECT_EQ(messages().texts().first().left(27), "Non e' possibile riordinare");
    // With the payment gone, the heat added next is the one reason left to refuse.
    S().Execute("UPDATE nomi SET pagato = false");
    Batteria(1, 0, touring, "B1", {});
    messages().clear();
    form->ACT_riordinaExecute();
    EXPECT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(Count("SELECT MIN(idx) FROM nomi"), a);
    S().Execute("DELETE FROM batt");
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:a, 9)", {{"a", a}});
    SessioneGuasta g(S());
    // The renumbering is made to fail at its write to nomiImg, so whatever it had changed by then
    // must be undone.
    g.guasto = "INSERT INTO nomiImg";
    dm->Collega(&g);
    messages().clear();
    messages().answers = {mrYes};
    form->ACT_riordinaExecute();
    EXPECT_TRUE(messages().texts().last().startsWith("Errore nel riordino dei concorrenti!\n"));
    // g is a local and dies before TearDown, so the data module goes back to the real session
    // first.
    dm->Collega(&S());
    EXPECT_EQ(Count("SELECT MIN(idx) FROM nomi"), a);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 2);
    // On success a, not present, would have gone behind Bianchi and become 2; the row still under
    // its first number shows that nothing stuck.
    EXPECT_EQ(Count("SELECT nomeid FROM linkTransp"), a);
}

TEST_F(StrumentiTest, NameCase) {
    const int a = Pilota("rossi", "DE SANTIS", touring);
    const int b = Pilota("Verdi", "", touring);
    // Iniziale raises the first letter of the field and lowers the rest, not word by word: DE
    // SANTIS becomes De santis. An empty name stays empty.
    dm->CambiaMaiuscole(manager::TDM_nomi::Maiuscole::Iniziale);
    EXPECT_EQ(Col(a, "cognome").toString(), "Rossi");
    EXPECT_EQ(Col(a, "nome").toString(), "De santis");
    EXPECT_EQ(Col(b, "nome").toString(), "");
    dm->CambiaMaiuscole(manager::TDM_nomi::Maiuscole::Tutte);
    EXPECT_EQ(Col(a, "cognome").toString(), "ROSSI");
    dm->CambiaMaiuscole(manager::TDM_nomi::Maiuscole::Nessuna);
    EXPECT_EQ(Col(a, "nome").toString(), "de santis");
}

TEST_F(StrumentiTest, SecondTranspondersFromTheFreeSeriesNumbers) {
    S().Execute("INSERT INTO impostaTranspGen (idx, serie1, serie2) VALUES (1, 1001, 0), (2, 1002, 0), (3, 1003, 0)");
    // Tiene isn't marked present, yet its 1002 counts as taken. That leaves 1001 and 1003: a and b
    // get them in order, and c finds none left.
    Pilota("Tiene", "x", touring, {{"transp2", 1002}});
    const int a = Pilota("A", "x", touring, {{"pres", true}});
    const int b = Pilota("B", "x", touring, {{"pres", true}, {"transp", 0}});
    const int c = Pilota("C", "x", touring, {{"pres", true}});
    const int d = Pilota("D", "x", touring, {{"pres", true}, {"transp", 55}});
    Apri();
    messages().answers = {mrYes};
    form->ACT_assegnaExecute();
    EXPECT_EQ(messages().texts().last(), "Sono stati assegnati 2 nuovi transponder");
    EXPECT_EQ(Col(a, "transp2").toInt(), 1001);
    EXPECT_EQ(Col(b, "transp2").toInt(), 1003);
    EXPECT_EQ(Col(c, "transp2").toInt(), 0);
    EXPECT_EQ(Col(d, "transp2").toInt(), 0);
    messages().clear();
    messages().answers = {mrYes};
    S().Execute("UPDATE nomi SET pres = false WHERE idx = :c", {{"c", c}});
    form->ACT_assegnaExecute();
    EXPECT_EQ(messages().texts().last(), "Non sono stati assegnati nuovi transponder");
}

}  // namespace
