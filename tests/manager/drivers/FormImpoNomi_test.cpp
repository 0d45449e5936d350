// The driver editor on Qt's offscreen platform: key rules, lists, and the checks of OK.
#include "manager/drivers/FormImpoNomi.h"
#include "platform/db/Server.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/Fotografie.h"
#include "tests/support/Xvfb.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImpoNomi;

namespace {

class FormImpoNomiTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        touring = Categoria("Touring");
        buggy = Categoria("Buggy");
        form = std::make_unique<TFormImpoNomi>(*dm);
    }
    void TearDown() override {
        form.reset();
        DriversFixture::TearDown();
    }
    void Nuovo() {
        form->modo = 3;
        form->show();
    }
    void Modifica(int idx) {
        form->modo = 2;
        form->idPilota = idx;
        form->show();
    }
    void Categ(int cat) { form->CBX_cat->setCurrentIndex(form->CBX_cat->findData(cat)); }
    // OK on a new driver with these names in Touring; the texts shown.
    QStringList Ok() {
        messages().shown.clear();
        form->BBT_okClick();
        return messages().texts();
    }

    int touring = 0, buggy = 0;
    std::unique_ptr<TFormImpoNomi> form;
};

// The editor is made at start-up as a window of the main window; shown after any size it was
// left with, it opens at the size its boxes need, its lists read.
TEST_F(FormImpoNomiTest, OpensWholeWhateverSizeItWasLeftWith) {
    QWidget principale;
    TFormImpoNomi editor(*dm, &principale);
    editor.resize(100, 30);
    editor.modo = 3;
    editor.show();
    const QSize serve = editor.sizeHint().expandedTo(editor.minimumSizeHint());
    EXPECT_GE(editor.width(), serve.width());
    EXPECT_GE(editor.height(), qMax(293, serve.height()));
    EXPECT_EQ(editor.CBX_cat->count(), 2);
    for (QWidget *w : {static_cast<QWidget *>(editor.EDI_cognome), static_cast<QWidget *>(editor.BBT_ok)})
        EXPECT_TRUE(editor.rect().contains(w->mapTo(&editor, w->rect().bottomRight()))) << w->objectName().toStdString();
    editor.BBT_cancelClick();
}

// On a real X server with no window manager, which takes the size the program gives and sizes
// nothing itself, the editor opens the first time as the program opens it (made at start-up as a
// window of the main window, then run modally) at its layout's size: on the meeting's own
// database file and on one the timing program serves, whose calls wait with the windows painting
// while the editor reads its lists. The test program runs that opening again on an Xvfb server of
// its own (the served database's port is fixed: in a network namespace of its own).
class FormImpoNomiXvfbNetns : public DbFixture, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        DbFixture::TearDown();
        server.reset();
    }
    std::unique_ptr<db::DbServer> server;
};

TEST_P(FormImpoNomiXvfbNetns, FirstOpeningHasItsLayoutsSize) {
    const char *figlio = "CORVANE_XVFB_FIGLIO";
    if (!qEnvironmentVariableIsSet(figlio)) {
        if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        Xvfb x;
        ASSERT_FALSE(x.Display().isEmpty()) << x.Errors().toStdString();
        const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
        QString out;
        EXPECT_TRUE(x.Run(QStringLiteral("%1.%2").arg(t->test_suite_name(), t->name()), figlio, out)) << out.toStdString();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    if (GetParam()) {
        const QString servita = dataHome + QStringLiteral("/servita/");
        QDir().mkpath(servita);
        server = db::StartMeetingServer(servita);
        RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));
    }
    ASSERT_TRUE(Start()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(dataB->sessioneRemota, GetParam());
    S().Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg, limite) VALUES ('Touring', 1, 0)"));
    manager::TDM_nomi dm;
    dm.Collega(&S());
    QWidget principale;
    principale.resize(1000, 700);
    principale.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&principale));
    auto editor = std::make_unique<TFormImpoNomi>(dm, &principale);
    editor->modo = 3;
    bool esposta = false;
    QSize finestra, serve;
    QStringList fuori;
    // a look once the editor is on the screen, never inside a wait of the database
    QTimer mano;
    QObject::connect(&mano, &QTimer::timeout, editor.get(), [&] {
        if (!editor->isVisible()) return;
        mano.stop();
        esposta = QTest::qWaitForWindowExposed(editor.get());
        // the size the X server gave the window, as its configure events told it
        finestra = editor->windowHandle() ? editor->windowHandle()->geometry().size() : QSize();
        serve = editor->sizeHint().expandedTo(editor->minimumSizeHint());
        for (QWidget *w : {static_cast<QWidget *>(editor->EDI_cognome), static_cast<QWidget *>(editor->CBX_cat),
                           static_cast<QWidget *>(editor->BBT_ok), static_cast<QWidget *>(editor->BBT_cancel)})
            if (!QRect(QPoint(), finestra).contains(w->mapTo(editor.get(), w->rect().bottomRight()))) fuori << w->objectName();
        editor->BBT_cancelClick();
    });
    mano.start(20);
    editor->exec();
    EXPECT_EQ(editor->CBX_cat->count(), 1);
    editor.reset();
    ASSERT_TRUE(esposta);
    EXPECT_GE(finestra.width(), serve.width());
    EXPECT_GE(finestra.height(), qMax(293, serve.height()));
    EXPECT_EQ(fuori.join(' ').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Database, FormImpoNomiXvfbNetns, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Served" : "Local"); });

TEST_F(FormImpoNomiTest, FrequencyBoxesTakeDigitsAndPlaceTheSeparator) {
    Nuovo();
    QStringList visti;
    for (QChar c : QString("40675")) {
        Digita(form->EDI_freq1, QString(c));
        visti << form->EDI_freq1->text();
    }
    EXPECT_EQ(visti, (QStringList{"4", "40", "406", "4.067", "40.675"}));
    Digita(form->EDI_freq1, "x");
    EXPECT_EQ(form->EDI_freq1->text(), "40.675");  // a letter in a non-empty box is refused
    Digita(form->EDI_freq2, "x");
    EXPECT_EQ(form->EDI_freq2->text(), "x");  // the first key is always taken
    form->EDI_freq3->setMaxLength(6);
    form->separatore = ',';
    Digita(form->EDI_freq3, "40.6");
    EXPECT_EQ(form->EDI_freq3->text(), "40,6");
    Digita(form->EDI_freq3, "75");
    EXPECT_EQ(form->EDI_freq3->text(), "40,675");
}

TEST_F(FormImpoNomiTest, TransponderBoxesRefuseLettersAndTakeSevenDigits) {
    Nuovo();
    for (QLineEdit *e : {form->EDI_transp, form->CBX_transp2->lineEdit(), form->EDI_altri[0], form->EDI_altri[5]}) {
        Digita(e, "12a34567890");
        EXPECT_EQ(e->text(), "1234567");
    }
    EXPECT_EQ(form->SPE_numGara->maximum(), 99);
    EXPECT_EQ(form->SPE_rank->maximum(), 6);
    EXPECT_EQ(form->EDI_cognome->maxLength(), 20);
    EXPECT_EQ(form->EDI_prov->maxLength(), 2);
}

TEST_F(FormImpoNomiTest, StoredDriverFillsTheBoxesAndSwapsNames) {
    const int p = Pilota("Rossi", "Mario", touring, {{"freq1", 40.68}, {"freq2", 0}, {"naz", "ita"}, {"transp", 1234}});
    for (int t = 1; t <= 8; ++t)
        S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:p, :t)", {{"p", p}, {"t", 100 + t}});
    Modifica(p);
    EXPECT_EQ(form->EDI_cognome->text(), "Rossi");
    EXPECT_EQ(form->EDI_freq1->text(), "40.680");
    EXPECT_EQ(form->EDI_freq2->text(), "");
    EXPECT_EQ(form->CBX_cat->currentData().toInt(), touring);
    EXPECT_EQ(form->CBX_naz->currentData().toString(), "ITA");
    QStringList altri;
    for (QLineEdit *e : form->EDI_altri) altri << e->text();
    EXPECT_EQ(altri, (QStringList{"101", "102", "103", "104", "105", "106"}));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->LAB_invNC, &dbl);
    EXPECT_EQ(form->EDI_cognome->text(), "Mario");
    EXPECT_EQ(form->EDI_nome->text(), "Rossi");
}

TEST_F(FormImpoNomiTest, SecondTransponderListsRentedOnesWithTheirPrefixes) {
    S().Execute("INSERT INTO transpRic (numero, descriz) VALUES (5001, ' 1 rossi'), (5002, ' 2 rossi'), (5003, ' 3 rossi')");
    const int p = Pilota("Rossi", "Mario", touring, {{"transp2", 5002}});
    Pilota("Verdi", "Paolo", touring, {{"transp2", 5003}});
    const int n = Pilota("Neri", "Anna", touring, {{"transp2", 777}});
    Modifica(p);
    QStringList voci;
    for (int i = 0; i < form->CBX_transp2->count(); ++i) voci << form->CBX_transp2->itemText(i);
    EXPECT_EQ(voci, (QStringList{" 1 rossi", "-> 2 rossi"}));
    EXPECT_EQ(form->CBX_transp2->currentIndex(), 1);
    EXPECT_EQ(form->CBX_transp2->toolTip(), "5002");
    form->tutti1->trigger();
    voci.clear();
    for (int i = 0; i < form->CBX_transp2->count(); ++i) voci << form->CBX_transp2->itemText(i);
    EXPECT_EQ(voci, (QStringList{"  1 rossi", "-> 2 rossi", "* 3 rossi"}));
    form->liberi1->trigger();
    form->BBT_cancelClick();
    // a number that is no rented transponder shows as the text
    Modifica(n);
    EXPECT_EQ(form->CBX_transp2->currentIndex(), -1);
    EXPECT_EQ(form->CBX_transp2->currentText(), "777");
    EXPECT_EQ(form->TestoTransp2(), "777");
    form->BBT_cancelClick();
}

TEST_F(FormImpoNomiTest, ChosenRentedTransponderKeepsItsTextAndIsStored) {
    S().Execute("INSERT INTO transpRic (numero, descriz) VALUES (1001, ' 1 serie1'), (1002, ' 2 serie1'), (1003, ' 3 serie1')");
    const int p = Pilota("Rossi", "Mario", touring, {{"transp2", 1003}});
    // OK on an unchanged editor keeps the driver's rented transponder and asks nothing
    for (QAction *vista : {form->liberi1, form->tutti1}) {
        vista->setChecked(true);
        Modifica(p);
        EXPECT_TRUE(form->CBX_transp2->currentText().endsWith(" 3 serie1")) << form->CBX_transp2->currentText().toStdString();
        EXPECT_EQ(form->TestoTransp2(), "1003");
        EXPECT_EQ(Ok(), QStringList{});
        EXPECT_EQ(form->result(), QDialog::Accepted);
        form->hide();
        EXPECT_EQ(Col(p, "transp2").toInt(), 1003);
    }
    form->liberi1->setChecked(true);
    // a new driver choosing " 1 serie1" from the list stores 1001
    Nuovo();
    form->EDI_cognome->setText("Bianchi");
    form->EDI_nome->setText("Luca");
    Categ(touring);
    form->EDI_transp->setText("1234");
    const int voce = form->CBX_transp2->findText(" 1 serie1");
    ASSERT_GE(voce, 0);
    form->CBX_transp2->setCurrentIndex(voce);
    EXPECT_EQ(form->CBX_transp2->currentText(), " 1 serie1");
    EXPECT_EQ(form->CBX_transp2->toolTip(), "1001");
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    form->hide();
    EXPECT_EQ(Col(form->idPilota, "transp2").toInt(), 1001);
    // typed text still stops at seven digits, also after a chosen item was cleared
    Modifica(form->idPilota);
    form->CBX_transp2->lineEdit()->selectAll();
    Digita(form->CBX_transp2->lineEdit(), "123456789");
    EXPECT_EQ(form->CBX_transp2->currentText(), "1234567");
    EXPECT_EQ(form->TestoTransp2(), "1234567");
    form->BBT_cancelClick();
}

TEST_F(FormImpoNomiTest, NewDriverIsStoredPresentWithItsExtraTransponders) {
    Pilota("Altro", "Team", touring, {{"team", "Blu"}, {"macchina", "Xray"}});
    Nuovo();
    EXPECT_EQ(form->CBX_cat->currentIndex(), -1);  // nothing preselected the first time
    EXPECT_EQ(form->CBX_team->count(), 1);
    form->EDI_cognome->setText("Bianchi");
    form->EDI_nome->setText("Luca");
    Categ(touring);
    form->EDI_transp->setText("1234");
    form->EDI_altri[1]->setText("22");
    form->EDI_altri[4]->setText("55");
    form->EDI_freq1->setText("40.675");
    form->CBX_transp2->setEditText("9999");
    form->SPE_numGara->setValue(7);
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    form->hide();
    const int idx = form->idPilota;
    EXPECT_EQ(Col(idx, "cognome").toString(), "Bianchi");
    EXPECT_TRUE(Col(idx, "pres").toBool());
    EXPECT_DOUBLE_EQ(Col(idx, "freq").toDouble(), 40.675);
    EXPECT_EQ(Col(idx, "transp").toInt(), 1234);
    EXPECT_EQ(Col(idx, "transp2").toInt(), 9999);
    EXPECT_EQ(Col(idx, "numGara").toInt(), 7);
    const db::Result r = S().Execute("SELECT nomeid, transp FROM linkTransp ORDER BY rowid");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0].toInt(), idx);
    EXPECT_EQ(r.rows[0][1].toInt(), 22);
    EXPECT_EQ(r.rows[1][1].toInt(), 55);
    // the next new driver gets the category confirmed last
    Nuovo();
    EXPECT_EQ(form->CBX_cat->currentData().toInt(), touring);
    form->BBT_cancelClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 2);  // Cancel adds no row
}

TEST_F(FormImpoNomiTest, EveryCheckShowsItsText) {
    Pilota("Rossi", "Mario", touring);
    Pilota("Bianchi", "Luca", touring, {{"transp2", 4321}});
    Pilota("Verdi", "Paolo", touring, {{"numGara", 12}});
    Pilota("Rossi", "Mario", buggy, {{"transp", 555}});
    Nuovo();
    EXPECT_EQ(Ok(), QStringList{"Categoria non valida!"});
    Categ(touring);
    form->EDI_cognome->setText("Rossi ");
    form->EDI_nome->setText("mario");
    messages().answers = {mrNo};
    EXPECT_EQ(Ok(), QStringList{"Concorrente gia' presente.\nInserire ugualmente?"});
    form->EDI_cognome->setText("Neri");
    form->EDI_transp->setText("0");
    messages().answers = {mrNo};
    EXPECT_EQ(Ok(), QStringList{"0\nN. transponder non valido.\nContinuare ugualmente?"});
    form->EDI_transp->setText("4321");
    messages().answers = {mrNo};
    EXPECT_EQ(Ok(), QStringList{"   4321 (Bianchi Luca, Touring)\nN. transponder gia' presente.\nInserire ugualmente?"});
    EXPECT_EQ(messages().shown[0].caption, "Attenzione!");
    form->EDI_transp->setText("99");
    form->SPE_numGara->setValue(12);
    EXPECT_EQ(Ok(), QStringList{"Numero di gara già inserito!\n(Verdi Paolo)"});
    Categ(buggy);  // race number 12 is free in another category
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 5);
}

TEST_F(FormImpoNomiTest, SamePersonInAnotherCategoryMayShareTransponders) {
    Pilota("Rossi", "Mario", buggy, {{"transp", 555}});
    Nuovo();
    Categ(touring);
    form->EDI_cognome->setText("Rossi");
    form->EDI_nome->setText("Mario");
    form->EDI_transp->setText("555");
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(FormImpoNomiTest, StoredDriverKeepsTheFrequencySlotInUse) {
    const int p = Pilota("Rossi", "Mario", touring, {{"freq", 40.675}, {"freq1", 27.095}, {"freq2", 40.675}});
    Modifica(p);
    form->EDI_freq2->setText("40.695");
    EXPECT_EQ(Ok(), QStringList{});
    form->hide();
    EXPECT_DOUBLE_EQ(Col(p, "freq").toDouble(), 40.695);
    S().Execute("UPDATE nomi SET freq = 40.695 WHERE idx = :p", {{"p", p}});
    Modifica(p);
    form->EDI_freq2->clear();
    EXPECT_EQ(Ok(), QStringList{});
    form->hide();
    EXPECT_DOUBLE_EQ(Col(p, "freq").toDouble(), 27.095);
}

TEST_F(FormImpoNomiTest, DatabaseFailureShows550AndWritesNothing) {
    const int p = Pilota("Rossi", "Mario", touring, {{"transp", 1}});
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:p, 77)", {{"p", p}});
    SessioneGuasta g(S());
    dm->Collega(&g);
    Modifica(p);
    form->EDI_cognome->setText("Rossini");
    form->EDI_altri[0]->setText("88");
    g.guasto = "UPDATE \"nomi\"";  // the post of the row, after the extra transponders
    const QStringList t = Ok();
    ASSERT_EQ(t.size(), 1);
    EXPECT_TRUE(t[0].startsWith("Internal Error (550)! - Failed to saving data!\n")) << t[0].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->EDI_cognome->text(), "Rossini");
    EXPECT_EQ(Col(p, "cognome").toString(), "Rossi");
    EXPECT_EQ(Count("SELECT transp FROM linkTransp"), 77);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp"), 1);
    // the next OK goes through
    g.guasto.clear();
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(Col(p, "cognome").toString(), "Rossini");
    EXPECT_EQ(Count("SELECT transp FROM linkTransp"), 88);
    form->hide();
    dm->Collega(&S());
}

TEST_F(FormImpoNomiTest, NewDriverFailureLeavesNoRow) {
    SessioneGuasta g(S());
    dm->Collega(&g);
    Nuovo();
    Categ(touring);
    form->EDI_cognome->setText("Gialli");
    form->EDI_altri[0]->setText("88");
    g.guasto = "INSERT INTO linkTransp";
    const QStringList t = Ok();
    ASSERT_EQ(t.size(), 1);
    EXPECT_TRUE(t[0].startsWith("Internal Error (550)!"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    g.guasto.clear();
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp"), 1);
    form->hide();
    dm->Collega(&S());
}

// Names longer than the boxes (an import, an older version) are shown and stored whole; typed
// names stop at the box's limit.
TEST_F(FormImpoNomiTest, LongStoredNamesStayWholeAndTypingStopsAtTheLimit) {
    const QString cognome = QStringLiteral("Castiglioni Brambilla De Santis");  // 31
    const QString nome = QStringLiteral("Giovanbattista Maria Luigi");       // 26
    const QString team = QStringLiteral("Scuderia Modellistica Valtellinese di Sondrio");  // 45
    const int p = Pilota(cognome, nome, touring, {{"transp", 1234}, {"team", team}});
    Modifica(p);
    EXPECT_EQ(form->EDI_cognome->text(), cognome);
    EXPECT_EQ(form->EDI_nome->text(), nome);
    EXPECT_EQ(form->CBX_team->currentText(), team);
    EXPECT_EQ(Ok(), QStringList{});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    form->hide();
    EXPECT_EQ(Col(p, "cognome").toString(), cognome);
    EXPECT_EQ(Col(p, "nome").toString(), nome);
    EXPECT_EQ(Col(p, "team").toString(), team);
    // Shortened, not lengthened.
    Modifica(p);
    form->EDI_nome->setFocus();
    form->EDI_nome->end(false);
    QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(form->EDI_nome, &bs);
    Digita(form->EDI_nome, "xy");
    EXPECT_EQ(form->EDI_nome->text(), nome.chopped(1));
    form->BBT_cancelClick();
    // A new driver: the boxes are back at their limits.
    Nuovo();
    Digita(form->EDI_cognome, QString(25, QLatin1Char('a')));
    EXPECT_EQ(form->EDI_cognome->text(), QString(20, QLatin1Char('a')));
    Digita(form->CBX_team->lineEdit(), QString(45, QLatin1Char('b')));
    EXPECT_EQ(form->CBX_team->currentText(), QString(40, QLatin1Char('b')));
    form->BBT_cancelClick();
}

TEST_F(FormImpoNomiTest, EnterInAnOpenListOnlyPicksTheItemAndInAClosedOneRunsOk) {
    Nuovo();
    form->EDI_cognome->setText("Bianchi");
    form->EDI_nome->setText("Luca");
    form->CBX_cat->setFocus();
    form->CBX_cat->showPopup();
    QAbstractItemView *lista = form->CBX_cat->view();
    ASSERT_TRUE(waitFor([lista] { return lista->isVisible(); }));
    lista->setCurrentIndex(form->CBX_cat->model()->index(form->CBX_cat->findData(buggy), 0));
    QKeyEvent invio(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(lista, &invio);
    EXPECT_TRUE(waitFor([lista] { return !lista->isVisible(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CBX_cat->currentData().toInt(), buggy);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    // The transponder the user was about to type, then Enter in the closed list: OK.
    form->EDI_transp->setText("4455");
    QKeyEvent ancora(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form->CBX_cat, &ancora);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cat = " + QString::number(buggy) + " AND transp = 4455"), 1);
}


// A code the nation list does not hold is shown as it is and kept; a code or a name typed into
// Nazione is looked up in the list and stored.
TEST_F(FormImpoNomiTest, NationCodesAreKeptOrTakenAsTyped) {
    const int p = Pilota("Muller", "Hans", touring, {{"naz", "GER"}, {"transp", 1234}});
    S().Execute("UPDATE nomi SET naz = 'GER' WHERE idx = :p", {{"p", p}});
    // opened and closed with OK, Nazione untouched
    Modifica(p);
    EXPECT_EQ(form->CBX_naz->currentText(), "GER");
    test::FotografaInDueLingue(form.get(), QStringLiteral("FormImpoNomi-GER"));
    QTest::mouseClick(form->BBT_ok, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    form->hide();
    EXPECT_EQ(Col(p, "naz").toString(), "GER");
    // the code typed, then Enter
    struct Caso {
        const char *digitato;
        QString attesa;
    };
    const Caso casi[] = {{"DEU", "DEU"}, {"ita", "ITA"}, {"Franc", "FRA"}, {"", ""}};
    for (const Caso &c : casi) {
        Modifica(p);
        QLineEdit *naz = form->CBX_naz->lineEdit();
        QTest::mouseClick(naz, Qt::LeftButton);
        naz->selectAll();
        QTest::keyClick(naz, Qt::Key_Backspace);
        QTest::keyClicks(naz, QString::fromLatin1(c.digitato));
        QTest::keyClick(naz, Qt::Key_Return);
        EXPECT_EQ(form->result(), QDialog::Accepted) << c.digitato;
        form->hide();
        EXPECT_EQ(Col(p, "naz").toString(), c.attesa) << c.digitato;
    }
    // a text that names no nation stops where it does
    Modifica(p);
    QLineEdit *naz = form->CBX_naz->lineEdit();
    naz->setFocus();
    naz->selectAll();
    QTest::keyClick(naz, Qt::Key_Backspace);
    QTest::keyClicks(naz, "DEQZ");
    EXPECT_EQ(naz->text().left(2).toUpper(), "DE");
    EXPECT_NE(naz->text().toUpper(), "DEQZ");
    form->BBT_cancelClick();
    // leaving the box shows the nation found
    Modifica(p);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    naz = form->CBX_naz->lineEdit();
    naz->setFocus();
    naz->selectAll();
    QTest::keyClick(naz, Qt::Key_Backspace);
    QTest::keyClicks(naz, "DEU");
    QTest::keyClick(naz, Qt::Key_Tab);
    EXPECT_FALSE(naz->hasFocus());
    EXPECT_EQ(form->CBX_naz->currentData().toString(), "DEU");
    EXPECT_TRUE(form->CBX_naz->currentText().endsWith("DEU"));
    form->BBT_cancelClick();
}

}  // namespace
