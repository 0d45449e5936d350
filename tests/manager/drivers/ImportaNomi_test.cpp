// Import of drivers from the test sheets of fixtures/ (made by fixtures/genera_fixture.py)
// and from an earlier version's race database.
#include "manager/drivers/FormImportaNomi.h"
#include "platform/fogli/Fogli.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/FogliDiProva.h"
#include "tests/support/SchermoX.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

namespace {

// The path is built from the source directory given at compile time, so the tests find their
// sheets whatever directory they are run from. The macro has to be a string literal, because it is
// joined to the next literal by the compiler.
QString Fixture(const QString &nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/manager/drivers/fixtures/") + nome; }

// These are the cells as read, before the import changes them: the spaces and mixed case of "
// mcDONALD " are kept, and the frequency stands both as "27095" and as "27,095". The rows have
// different lengths because Pulite takes the empty cells off their ends.
const QList<QStringList> kAttese{{" mcDONALD ", "A", "touring", "27095", "1234567"},
                                 {"Rossi", "Mario", "Touring Expert", "27,095"},
                                 {"Bianchi", "Nicolò", "", "2.4GHz"}};

// Cells without the trailing empty ones.
QList<QStringList> Pulite(QList<QStringList> righe) {
    // The cells are trimmed before the rows: a row made of empty cells counts as empty only once
    // its cells are gone. An empty cell in the middle, such as Bianchi's category, stays, since it
    // holds the place of the columns after it.
    for (QStringList &r : righe)
        while (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
    while (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
    return righe;
}

TEST(Fogli, EveryKindLoadsTheSameCells) {
    for (const char *f : {"importa_1252.csv", "importa_utf8.csv", "importa.xls", "importa.xlsx", "importa.ods"}) {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartella(Fixture(f), c, err)) << f << " " << err.testo.toStdString();
        ASSERT_FALSE(c.fogli.isEmpty());
        EXPECT_EQ(Pulite(c.fogli[0].righe), kAttese) << f;
        // The test on "xls" takes in ".xlsx" as well. The two CSV files are left out of the check
        // on the sheet's name and are compared by their cells alone.
        if (QString(f).contains("xls") || QString(f).endsWith("ods")) {
            EXPECT_EQ(c.Nomi().first(), "Iscritti") << f;
        }
    }
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartella(Fixture("importa.xls"), c, err));
    EXPECT_EQ(c.Nomi(), (QStringList{"Iscritti", "Altro"}));
    // The empty cell before "3.5" has to survive, or the number would slip into the first column.
    // The number itself comes out as text, like the other cells.
    EXPECT_EQ(Pulite(c.fogli[1].righe), (QList<QStringList>{{"niente"}, {"", "3.5"}}));
    ASSERT_TRUE(LeggiCartella(Fixture("importa.ods"), c, err));
    EXPECT_EQ(c.fogli[0].righe.size(), 3);  // the repeated empty rows and cells are not expanded
    EXPECT_EQ(c.fogli[0].righe[0].size(), 5);
}

TEST(Fogli, CsvDialect) {
    Cartella c;
    ErroreFoglio err;
    // The first line holds both a tab and a semicolon; the tab is taken as the separator, so "b;c"
    // remains one cell. Within quotes a tab and a line break belong to the cell, and a doubled
    // quote stands for one. The two records end in different ways, CR LF and LF.
    ASSERT_TRUE(LeggiCsv("a\tb;c\t\"x\ty\"\r\n\"due\nrighe\"\t\"con \"\"virgolette\"\"\"\n", c, err, {}));
    EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{"a", "b;c", "x\ty"}, {"due\nrighe", "con \"virgolette\""}}));
    // The three bytes at the start are the UTF-8 byte order mark. It must not end up in the first
    // cell, where it would make the surname differ from "Nicolò" without being seen.
    ASSERT_TRUE(LeggiCsv("\xEF\xBB\xBFNicol\xC3\xB2;1\n", c, err, {}));
    EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{"Nicolò", "1"}}));
    // A quote that is still open at the end of the data refuses the whole text instead of giving a
    // last cell of unknown extent.
    EXPECT_FALSE(LeggiCsv("\"aperto;1\n", c, err, {}));
    LimitiFogli lim;
    // A sheet over the limit is refused, not cut: three rows against two give an error with its
    // own reason, so that nobody imports part of a list believing it whole.
    lim.righe = 2;
    EXPECT_FALSE(LeggiCsv("1\n2\n3\n", c, err, lim));
    EXPECT_EQ(err.testo, "more than 2 rows");
    EXPECT_EQ(err.motivo, MotivoFoglio::Limite);
    // The limits go back to their defaults first, so that the next refusal can come only from the
    // cell of four characters against a maximum of three.
    lim = LimitiFogli();
    lim.caratteriCella = 3;
    EXPECT_FALSE(LeggiCsv("abcd\n", c, err, lim));
}

// The text is the shortest one that reads back as the same double. 27.095 therefore shows no stray
// digits, while 0.1 + 0.2, which is not the double nearest to 0.3, needs all its 17 digits. Whole
// numbers get neither decimals nor an exponent, which transponder numbers rely on.
TEST(Fogli, NumbersGiveTheirShortestText) {
    EXPECT_EQ(TestoNumero(27.095), "27.095");
    EXPECT_EQ(TestoNumero(1234567), "1234567");
    EXPECT_EQ(TestoNumero(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(TestoNumero(-3.5), "-3.5");
}

// Truncated, flipped and inserted bytes: each reader refuses or reads, and never crashes.
TEST(Fogli, DamagedFilesAreRefusedWithoutCrashing) {
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator rnd(20261216);
    for (const char *f : {"importa_utf8.csv", "importa.xls", "importa.xlsx", "importa.ods"}) {
        QFile file(Fixture(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray buono = file.readAll();
        int rifiutati = 0;
        for (int i = 0; i < 60; ++i) {
            QByteArray d = buono;
            // The 60 rounds are shared equally by three kinds of damage. The first cuts the data
            // to a random length, possibly to nothing. The second overwrites 1 + i / 6 bytes, from
            // 1 at i = 1 to 10 at i = 58. The third inserts 1 + i bytes, from 3 at i = 2 to 60 at
            // i = 59.
            switch (i % 3) {
            case 0: d.truncate(static_cast<int>(rnd.bounded(static_cast<quint32>(d.size())))); break;
            case 1:
                for (int k = 0; k < 1 + i / 6; ++k) d[rnd.bounded(d.size())] = static_cast<char>(rnd.bounded(256));
                break;
            case 2: {
                QByteArray ins;
                for (int k = 0; k < 1 + i; ++k) ins += static_cast<char>(rnd.bounded(256));
                d.insert(rnd.bounded(d.size()), ins);
                break;
            }
            }
            Cartella c;
            ErroreFoglio err;
            // Damaged data may still be readable, so success is accepted as it is. A refusal has
            // rules to keep: a text for the user, a reason other than Nessuno, and no sheets left
            // behind in the result.
            if (!LeggiCartellaDati(d, c, err)) {
                ++rifiutati;
                EXPECT_FALSE(err.testo.isEmpty());
                EXPECT_NE(err.motivo, MotivoFoglio::Nessuno);
                EXPECT_TRUE(c.fogli.isEmpty());
            }
        }
        // The CSV file is exempt because random bytes can still form rows of text, so no refusal
        // can be demanded of it. The structured formats must refuse at least one of their 60
        // damaged copies.
        if (QString(f) != "importa_utf8.csv") EXPECT_GT(rifiutati, 0) << f;
    }
}

// The tests share one path: CaricaFile fills the grid, ImpostaTipo says what each column holds,
// and the import action asks its questions and writes to the database. Answers are queued in
// messages().answers before the action runs and are taken in the order of the questions; with none
// queued a question gets its default. What was shown is read back from messages().
class ImportaNomiTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        touring = Categoria("Touring");
        form = std::make_unique<TFormImportaNomi>();
        // The callback is set before the form is shown, so texts sent while showing are recorded
        // too. It writes into pannelli through the fixture, which therefore has to outlive the
        // form.
        form->stato = [this](int p, const QString &t) { pannelli[p] = t; };
        form->show();
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down, so it never outlives what the base
        // had prepared for it.
        form.reset();
        DriversFixture::TearDown();
    }
    // The types follow the column order of the fixture sheets. This is called after each
    // CaricaFile, and the names are the Italian ones, so it fits only while Italian is active;
    // tests that change language take the names from form->testi instead.
    void Tipi() {
        const QStringList t = {"Cognome", "Nome", "Categoria", "Freq1", "Transponder"};
        for (int c = 0; c < t.size(); ++c) form->ImpostaTipo(c, t[c]);
    }
    // Gives the first matching row, or an empty list when there is none, so callers check it
    // before indexing or use value(). The positions are those of the SELECT: 2 is cat, 3 is freq,
    // 4 is freq1, 5 is transp and 6 is pres. The condition is pasted into the SQL as it is and
    // must be a complete expression.
    QVariantList Riga(const QString &where) {
        const db::Result r = S().Execute("SELECT cognome, nome, cat, freq, freq1, transp, pres FROM nomi WHERE " + where);
        return r.IsEmpty() ? QVariantList() : r.rows[0];
    }
    // The question before an import whose category texts are cut, with its lines.
    static QString Tagli(const QStringList &righe) {
        return "La descrizione di una categoria ha al massimo 10 caratteri: questi testi saranno tagliati.\n" + righe.join('\n') +
               "\nContinuare l'importazione?";
    }
    // The fixture sheets' "Touring Expert", first as a new category, then into the one made.
    const QString expertNuova = Tagli({"\"Touring Expert\" diventa la nuova categoria \"Touring Ex\""});
    // "Touring Expert" has 14 characters and a description holds 10, which leaves "Touring Ex".
    // The wording changes on the second import because that category then exists.
    const QString expertPresente = Tagli({"\"Touring Expert\" va nella categoria già presente \"Touring Ex\""});
    int touring = 0;
    // The last text sent to each status panel, by panel number; panel 2 carries the row count.
    QMap<int, QString> pannelli;
    std::unique_ptr<TFormImportaNomi> form;
};

TEST_F(ImportaNomiTest, EachFileKindImportsTheSameDriversAndASecondTimeUpdatesThem) {
    for (const char *f : {"importa_1252.csv", "importa_utf8.csv", "importa.xls", "importa.xlsx", "importa.ods"}) {
        // Each file starts with no drivers and with Touring as the one category. Without this the
        // second file would meet the drivers of the first and report updates where new ones are
        // expected.
        S().Execute("DELETE FROM nomi");
        S().Execute("DELETE FROM cat WHERE num <> :t", {{"t", touring}});
        form->FormShow();
        ASSERT_TRUE(form->CaricaFile(Fixture(f))) << f;
        EXPECT_EQ(pannelli[2], "Righe: 3") << f;
        Tipi();
        messages().clear();
        // One Yes is enough: the cut of "Touring Expert" is the single question, and the report
        // that follows asks nothing.
        messages().answers = {mrYes};
        form->ACT_importaExecute();
        EXPECT_EQ(messages().texts(),
                  (QStringList{expertNuova, "Attenzione!\n1 senza categoria!\n3 nuovi concorrenti\n0 aggiornati già esistenti"})) << f;
        // The surname is found under its stored form: " mcDONALD " loses its outer spaces and
        // keeps a capital only on the first letter.
        const QVariantList mc = Riga("cognome = 'Mcdonald'");
        ASSERT_FALSE(mc.isEmpty()) << f;
        EXPECT_EQ(mc[1].toString(), "a");
        EXPECT_EQ(mc[2].toInt(), touring);
        EXPECT_DOUBLE_EQ(mc[3].toDouble(), 27.095);
        EXPECT_EQ(mc[5].toInt(), 1234567);
        EXPECT_TRUE(mc[6].toBool());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cat WHERE descriz = 'Touring Ex'"), 1) << f;
        // "27,095" with a comma and "27095" with no separator are both stored as 27.095.
        EXPECT_DOUBLE_EQ(Riga("cognome = 'Rossi'")[4].toDouble(), 27.095);
        const QVariantList bi = Riga("cognome = 'Bianchi'");
        EXPECT_EQ(bi[1].toString(), "Nicolò") << f;
        // An empty category is stored as 0, and this is the driver the report counts as "senza
        // categoria". His "2.4GHz" does not read as a frequency in MHz and is stored as 99.999,
        // the value that the lists show as DIGIT.
        EXPECT_EQ(bi[2].toInt(), 0);
        EXPECT_DOUBLE_EQ(bi[4].toDouble(), 99.999);
        EXPECT_EQ(form->Grid->rowCount(), 1);  // cleared after the report
        // again: every row updates
        ASSERT_TRUE(form->CaricaFile(Fixture(f)));
        Tipi();
        messages().clear();
        messages().answers = {mrYes};
        form->ACT_importaExecute();
        // The same rows now find their drivers, even though the file still holds the untidy
        // spelling, so the comparison has to be made on the stored form. "Touring Expert" goes
        // into the category created the first time, and both tables keep their size.
        EXPECT_EQ(messages().texts(),
                  (QStringList{expertPresente, "Attenzione!\n1 senza categoria!\n0 nuovi concorrenti\n3 aggiornati già esistenti"})) << f;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 2);
    }
}

// An ".xlsx" row of cells without references and with an empty cell, and an ".xls" row of
// formula cells whose stored values are texts, numbers, a boolean and an empty text: each
// value lands in its column of the drivers table.
TEST_F(ImportaNomiTest, FormulaCellsAndCellsWithoutReferenceImportIntoTheirColumns) {
    // The cells carry no reference attribute, so a reader can place them only by counting. The
    // bare empty cell has to be counted as well: if it were skipped, "Touring" would land in the
    // third column and be ignored along with it.
    auto t = [](const char *v) { return QByteArray("<c t=\"inlineStr\"><is><t>") + v + "</t></is></c>"; };
    const QByteArray xlsx = Xlsx("<row>" + t("Verdi") + t("Paolo") + "<c/>" + t("Touring") + "<c><v>27095</v></c><c><v>1234567</v></c>"
                                 "<c t=\"b\"><v>1</v></c></row>");
    LibroXls l;
    using L = LibroXls;
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    // A formula whose result is a text has the text in a record of its own right after it, so the
    // order of these pieces matters. The surname's is plain, while "Nicolò" is split over two
    // records. The third cell has an empty result and no text record after it, and the last one
    // holds a boolean.
    f.celle = l.Formula(0, 0, L::ValSpeciale(0)) + l.Stringa("Bianchi") + l.Formula(0, 1, L::ValSpeciale(0)) +
              l.StringaSpezzata(QStringLiteral("Nicolò"), 3) + l.Formula(0, 2, L::ValSpeciale(3)) + l.Formula(0, 3, L::ValSpeciale(0)) +
              l.Stringa("Touring") + l.Formula(0, 4, L::ValNumero(27.095)) + l.Formula(0, 5, L::ValNumero(1234567)) +
              l.Formula(0, 6, L::ValSpeciale(1, 1));
    f.colonne = 7;
    const QString dir = dataHome + "/formule";
    QDir().mkpath(dir);
    const std::tuple<const char *, QByteArray, const char *, const char *> file[] = {{"righe.xlsx", xlsx, "Verdi", "Paolo"},
                                                                                    {"formule.xls", l.File(), "Bianchi", "Nicolò"}};
    for (const auto &[nome, dati, cognome, primo] : file) {
        QFile out(dir + "/" + nome);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dati);
        out.close();
        ASSERT_TRUE(form->CaricaFile(out.fileName())) << nome;
        const QList<QStringList> righe = form->Righe();
        // Row 0 of the grid holds the column types, so the single row of the sheet is row 1 and
        // the size is 2.
        ASSERT_EQ(righe.size(), 2) << nome;
        // The frequency still differs between the two files at this point, 27095 in one and 27.095
        // in the other. The grid shows what the file says, and it is the import that brings both
        // to 27.095 in freq1.
        EXPECT_EQ(righe[1], (QStringList{cognome, QString::fromUtf8(primo), "", "Touring", nome == QByteArray("righe.xlsx") ? "27095" : "27.095",
                                         "1234567", "TRUE"}))
            << nome;
        // The "-" leaves the third column out of the import. The boolean goes to the notes, where
        // its text "TRUE" can be read back unchanged.
        const QStringList tipi = {"Cognome", "Nome", "-", "Categoria", "Freq1", "Transponder", "Note"};
        for (int c = 0; c < tipi.size(); ++c) form->ImpostaTipo(c, tipi[c]);
        messages().clear();
        form->ACT_importaExecute();
        // No answer is queued because nothing has to be asked: "Touring" exists and no text is too
        // long, so the report is the only message. It counts this import alone, hence 1 also for
        // the second file.
        EXPECT_EQ(messages().texts(), QStringList{"Inseriti 1 nuovi concorrenti e aggiornati 0 già esistenti"}) << nome;
        const db::Result r =
            S().Execute("SELECT nome, cat, freq1, transp, note FROM nomi WHERE cognome = :c", {{"c", QString::fromUtf8(cognome)}});
        ASSERT_EQ(r.rows.size(), 1) << nome;
        EXPECT_EQ(r.rows[0][0].toString(), QString::fromUtf8(primo)) << nome;
        EXPECT_EQ(r.rows[0][1].toInt(), touring) << nome;
        EXPECT_DOUBLE_EQ(r.rows[0][2].toDouble(), 27.095) << nome;
        EXPECT_EQ(r.rows[0][3].toInt(), 1234567) << nome;
        EXPECT_EQ(r.rows[0][4].toString(), "TRUE") << nome;
    }
}

TEST_F(ImportaNomiTest, SheetChoiceListsBothSheetsOfTheWorkbook) {
    ASSERT_TRUE(form->CaricaFile(Fixture("importa.xls")));
    ASSERT_EQ(form->CBX_foglio->count(), 2);
    EXPECT_EQ(form->CBX_foglio->itemText(1), "Altro");
    EXPECT_FALSE(form->CBX_foglio->isHidden());
    // The change handler is called directly with the index of the second sheet. The cells then
    // start at grid row 1, below the types, and the panel counts the two data rows without that
    // one.
    form->CBX_foglioChange(1);
    EXPECT_EQ(form->Grid->item(1, 0)->text(), "niente");
    EXPECT_EQ(pannelli[2], "Righe: 2");
    ASSERT_TRUE(form->CaricaFile(Fixture("importa_utf8.csv")));
    // The choice is hidden again by a file with a single sheet, even after a workbook with two had
    // shown it.
    EXPECT_TRUE(form->CBX_foglio->isHidden());
}

// The sheet's own heading comes in as data row 1: the import names it first, and No (the
// default) imports nothing and leaves the row selected for "Cancella riga".
TEST_F(ImportaNomiTest, SheetHeadingIsNamedBeforeTheImport) {
    // The button is found through its action, so that the test clicks what the user clicks and
    // goes through the button's connection as well as the import itself.
    QToolButton *importa = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->defaultAction() == form->ACT_importa) importa = b;
    ASSERT_TRUE(importa);
    // The question says row 2 because the grid's numbers count from 1 and include the row of
    // types; in the code the same row has index 1. The heading is quoted in the sheet's own
    // capitals.
    const QString domanda = "La riga 2 sembra l'intestazione del foglio:\nCOGNOME | Nome | Categoria | Freq1 | Transponder\n"
                            "Sarà importata come concorrente, a meno di cancellarla con \"Cancella riga\".\nImportarla comunque?";
    for (const char *f : {"intestazione.xlsx", "intestazione.xls"}) {
        S().Execute("DELETE FROM nomi");
        form->FormShow();
        ASSERT_TRUE(form->CaricaFile(Fixture(f))) << f;
        EXPECT_EQ(pannelli[2], "Righe: 3") << f;
        Tipi();
        messages().clear();
        // No answer is queued, so the question gets its default, No.
        QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
        ASSERT_EQ(messages().shown.size(), 1) << f;
        EXPECT_EQ(messages().shown[0].text, domanda) << f;
        EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0) << f;
        EXPECT_EQ(form->Grid->currentRow(), 1);
        // Del deletes the heading; the import then takes the two drivers without a question
        form->activateWindow();
        // Key presses follow the focus, and a window that is not active has no focus widget. The
        // wait and the check on the grid keep a slow window manager from looking like a failure of
        // Del.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(QApplication::focusWidget(), form->Grid);
        QTest::keyClick(form->Grid, Qt::Key_Delete);
        EXPECT_EQ(pannelli[2], "Righe: 2") << f;
        messages().clear();
        QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
        EXPECT_EQ(messages().texts(), QStringList{"Inseriti 2 nuovi concorrenti e aggiornati 0 già esistenti"}) << f;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 2) << f;
        // "COGNOME" would have been stored as "Cognome", so this is the name to look for if the
        // heading had slipped in.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cognome = 'Cognome'"), 0) << f;
        // value() is used here because a missing driver gives an empty list: the check then fails
        // with a zero instead of reading past the end.
        EXPECT_DOUBLE_EQ(Riga("cognome = 'Verdi'").value(4).toDouble(), 40.675) << f;
        EXPECT_EQ(Riga("cognome = 'Verdi'").value(5).toInt(), 7654321) << f;
    }
    // Yes: the heading is a driver, as the rows say
    S().Execute("DELETE FROM nomi");
    ASSERT_TRUE(form->CaricaFile(Fixture("intestazione.xlsx")));
    Tipi();
    messages().clear();
    // One answer covers the import: the heading's category text, "Categoria", has 9 characters and
    // fits, so no question about cut texts follows.
    messages().answers = {mrYes};
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cognome = 'Cognome'"), 1);
    // a first row of drivers asks nothing of a heading (only of the category cut)
    S().Execute("DELETE FROM nomi");
    ASSERT_TRUE(form->CaricaFile(Fixture("importa.xlsx")));
    Tipi();
    messages().clear();
    messages().answers = {mrYes};
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    // The two messages are the category cut and the final report. A question about a heading would
    // have made them three and come first.
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, expertNuova);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
}

// After No on the heading question, asked in a real message box that the mouse answers, this
// window is back with the grid's focus: Del deletes the heading row at once.
TEST_F(ImportaNomiTest, AfterNoOnTheHeadingQuestionDelDeletesTheRowAtOnce) {
    QToolButton *importa = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->defaultAction() == form->ACT_importa) importa = b;
    ASSERT_TRUE(importa);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->CaricaFile(Fixture("intestazione.xlsx")));
    Tipi();
    QString domanda;
    // Without a handler the program opens its real message box, which is what moves the focus away
    // and back; the recorded answers used elsewhere would not show this.
    SetMessageHandler(nullptr);
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer keeps firing while the box is open. The check on domanda makes it answer a
        // single time, and the other checks skip the ticks before the box is on the screen.
        if (!box || !box->isVisible() || !domanda.isEmpty()) return;
        domanda = box->text();
        QAbstractButton *no = box->button(QMessageBox::No);
        if (no) QTest::mouseClick(no, Qt::LeftButton, {}, no->rect().center());
    });
    t.start();
    // This click returns only after the box has closed, since the box runs its own event loop
    // inside it. The timer therefore has to be running already, or nothing would answer.
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    t.stop();
    // The recorded answers are put back before the checks, so a failed one does not leave the real
    // boxes on for the rest of the test.
    answerDialogsFromLog();
    EXPECT_TRUE(domanda.startsWith("La riga 2 sembra l'intestazione del foglio:")) << domanda.toStdString();
    // A grid row has a header item only if one was set; otherwise the number comes from the model.
    // Either way the label must be the "2" that the question named.
    EXPECT_EQ(form->Grid->verticalHeaderItem(1) ? form->Grid->verticalHeaderItem(1)->text()
                                                : form->Grid->model()->headerData(1, Qt::Vertical).toString(),
              "2");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    // The focus comes back through window events some time after the box closes, so it is waited
    // for. Without that the key press could go nowhere.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == form->Grid; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_EQ(form->Grid->currentRow(), 1);
    QTest::keyClick(form->Grid, Qt::Key_Delete);
    EXPECT_EQ(pannelli[2], "Righe: 2");
    // Row 1 is now the first driver: the row deleted was the heading and not the one after it.
    EXPECT_EQ(form->Righe().value(1).value(0), "Rossi");
}

// Category texts longer than a description holds are named before anything is imported, with
// the category each becomes and the texts that end in one category; No imports nothing.
TEST_F(ImportaNomiTest, CategoryTextsCutToTheDescriptionAreNamedFirst) {
    // This description has exactly 10 characters, so "Truck 1:10 Short", once cut, falls on it and
    // joins a category that exists.
    const int truck = Categoria("Truck 1:10");
    const int lunga = Categoria("Touring 1:10 Elettrico");  // typed longer in an older version
    const QString csv = dataHome + "/categorie.csv";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The third row repeats the first category in lower case and is not listed again. "touring
        // 1:10 elettrico" matches the long stored description as a whole and is not cut, and
        // "Buggy" fits, so neither appears in the question.
        f.write("Rossi;Mario;Touring 1:10 EP\nVerdi;Luca;Touring 1:10 GP\nNeri;Anna;touring 1:10 ep\n"
                "Gialli;Ugo;Truck 1:10 Short\nBlu;Ada;touring 1:10 elettrico\nBruni;Eva;Buggy\n");
    }
    QToolButton *importa = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->defaultAction() == form->ACT_importa) importa = b;
    ASSERT_TRUE(importa);
    // The column types are named in the active language, so they are looked up by key after each
    // change of language. Loading again also gives each case a fresh grid.
    auto carica = [&] {
        EXPECT_TRUE(form->CaricaFile(csv));
        for (int c = 0; c < 3; ++c) form->ImpostaTipo(c, form->testi.Text(QStringList{"cognome", "IDS_0", "IDS_1"}[c]));
    };
    struct Caso {
        int lingua;
        QString domanda;
    };
    const Caso casi[] = {
        {kItaliano, Tagli({"\"Touring 1:10 EP\" diventa la nuova categoria \"Touring 1:\"",
                           "\"Touring 1:10 GP\" diventa la nuova categoria \"Touring 1:\"",
                           "Nella categoria \"Touring 1:\" finiscono insieme \"Touring 1:10 EP\", \"Touring 1:10 GP\"",
                           "\"Truck 1:10 Short\" va nella categoria già presente \"Truck 1:10\""})},
        {kEnglish, "A category description holds at most 10 characters: these texts will be cut.\n"
                   "\"Touring 1:10 EP\" becomes the new category \"Touring 1:\"\n"
                   "\"Touring 1:10 GP\" becomes the new category \"Touring 1:\"\n"
                   "The category \"Touring 1:\" takes together \"Touring 1:10 EP\", \"Touring 1:10 GP\"\n"
                   "\"Truck 1:10 Short\" goes into the existing category \"Truck 1:10\"\n"
                   "Go on with the import?"},
    };
    for (const Caso &c : casi) {
        // The language is set before loading, because both the names of the column types and the
        // wording of the question depend on it.
        Lang().SetActive(c.lingua);
        carica();
        messages().clear();
        messages().answers = {mrNo};
        QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
        ASSERT_EQ(messages().shown.size(), 1) << c.lingua;
        EXPECT_EQ(messages().shown[0].text.toStdString(), c.domanda.toStdString());
        EXPECT_EQ(messages().shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
        // The three categories are the fixture's Touring and the two made above. No has to leave
        // them alone, which means that the new ones are not created while the question is being
        // prepared.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 3);
        EXPECT_EQ(form->Grid->rowCount(), 7);  // the grid as it was
    }
    // Yes: the cut texts in one category, the long stored one found whole
    Lang().SetActive(kItaliano);
    carica();
    messages().clear();
    messages().answers = {mrYes};
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    // The text at index 0 is the question, and the report comes after it.
    EXPECT_EQ(messages().texts().value(1), "Inseriti 6 nuovi concorrenti e aggiornati 0 già esistenti") << messages().texts().join("|").toStdString();
    // Count returns the single integer of a query, so here it gives the category's number, and
    // zero would mean that it was not created.
    const int t110 = Count("SELECT num FROM cat WHERE descriz = 'Touring 1:'");
    EXPECT_GT(t110, 0);
    // The three are Rossi, Verdi and Neri: EP, GP and the lower-case ep all end in "Touring 1:".
    EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM nomi WHERE cat = %1").arg(t110)), 3);
    EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM nomi WHERE cat = %1 AND cognome = 'Gialli'").arg(truck)), 1);
    EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM nomi WHERE cat = %1 AND cognome = 'Blu'").arg(lunga)), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 5);  // Touring 1: and Buggy added
    // with the reset of the categories, the texts meet no category that is there now
    carica();
    // With both boxes ticked the categories will be deleted before the import, so the question
    // must not compare with them. "Truck 1:10" is then announced as new, and the long text, with
    // no stored description to match, is cut like the others and joins "Touring 1:".
    form->CHB_azzera->setChecked(true);
    form->CHB_delCateg->setChecked(true);
    messages().clear();
    messages().answers = {mrNo};
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    // After No to the cut texts the import stops at once: the confirmation of the reset is not
    // asked, and the counts below stay those of the import before.
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text.toStdString(),
              Tagli({"\"Touring 1:10 EP\" diventa la nuova categoria \"Touring 1:\"",
                     "\"Touring 1:10 GP\" diventa la nuova categoria \"Touring 1:\"",
                     "\"touring 1:10 elettrico\" diventa la nuova categoria \"Touring 1:\"",
                     "Nella categoria \"Touring 1:\" finiscono insieme \"Touring 1:10 EP\", \"Touring 1:10 GP\", "
                     "\"touring 1:10 elettrico\"",
                     "\"Truck 1:10 Short\" diventa la nuova categoria \"Truck 1:10\""})
                  .toStdString());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 5);
}

// Surnames and first names longer than the stored 20 characters are named before anything is
// imported, with what each becomes and the drivers that become one; No imports nothing, Yes
// imports them cut as before.
TEST_F(ImportaNomiTest, NamesCutToTheStoredLengthAreNamedWithTheDriversThatMeet) {
    // The surname has exactly 20 characters, what "Bartolomeo-Colantuoni" becomes once its last
    // letter is cut.
    const int presente = Pilota("Bartolomeo-colantuon", "Ugo", touring);
    const QString csv = dataHome + "/nomi_lunghi.csv";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The rows are made to meet in different ways. The first two differ only after the
        // twentieth character, as do the first names of the two Rossi. The two Verdi differ only
        // in case and are one driver even before the cut. The last row repeats the first name
        // under another category, which makes it a separate driver.
        f.write("DELLA VALLE SANTAMARIA;Luca;Touring\nDella Valle Santamarina;Luca;Touring\n"
                "Rossi;Maria Francesca Antonietta;Touring\nRossi;Maria Francesca Antonella;Touring\n"
                "Bartolomeo-Colantuoni;Ugo;Touring\nVerdi;Giovanni Battista Maria;Touring\n"
                "verdi;giovanni battista maria;Touring\nDella Valle Santamaria;Luca;Buggy\n");
    }
    QToolButton *importa = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->defaultAction() == form->ACT_importa) importa = b;
    ASSERT_TRUE(importa);
    auto carica = [&] {
        EXPECT_TRUE(form->CaricaFile(csv));
        for (int c = 0; c < 3; ++c) form->ImpostaTipo(c, form->testi.Text(QStringList{"cognome", "IDS_0", "IDS_1"}[c]));
    };
    // A text is listed once however often it occurs: the second Verdi and the Della Valle of Buggy
    // add no line. The lines on drivers who meet name only texts that were different before the
    // cut, so Verdi is missing there too.
    const QString tagli = "\"DELLA VALLE SANTAMARIA\" diventa \"Della valle santamar\"\n"
                          "\"Della Valle Santamarina\" diventa \"Della valle santamar\"\n"
                          "\"Maria Francesca Antonietta\" diventa \"Maria francesca anto\"\n"
                          "\"Maria Francesca Antonella\" diventa \"Maria francesca anto\"\n"
                          "\"Bartolomeo-Colantuoni\" diventa \"Bartolomeo-colantuon\"\n"
                          "\"Giovanni Battista Maria\" diventa \"Giovanni battista ma\"\n"
                          "Nel concorrente \"Della valle santamar Luca\" finiscono insieme \"DELLA VALLE SANTAMARIA Luca\", "
                          "\"Della Valle Santamarina Luca\"\n"
                          "Nel concorrente \"Rossi Maria francesca anto\" finiscono insieme \"Rossi Maria Francesca Antonietta\", "
                          "\"Rossi Maria Francesca Antonella\"\n";
    // The expected question depends on the reset as well as on the language: without the reset it
    // also warns that a stored driver takes in one from the file.
    struct Caso {
        int lingua;
        bool azzera;
        QString domanda;
    };
    const Caso casi[] = {
        {kItaliano, false,
         "Cognome e nome di un concorrente hanno al massimo 20 caratteri ciascuno: questi testi saranno tagliati.\n" + tagli +
             "Il concorrente già presente \"Bartolomeo-colantuon Ugo\" prende anche \"Bartolomeo-Colantuoni Ugo\"\n"
             "Continuare l'importazione?"},
        {kEnglish, false,
         "A driver's last name and name hold at most 20 characters each: these texts will be cut.\n"
         "\"DELLA VALLE SANTAMARIA\" becomes \"Della valle santamar\"\n"
         "\"Della Valle Santamarina\" becomes \"Della valle santamar\"\n"
         "\"Maria Francesca Antonietta\" becomes \"Maria francesca anto\"\n"
         "\"Maria Francesca Antonella\" becomes \"Maria francesca anto\"\n"
         "\"Bartolomeo-Colantuoni\" becomes \"Bartolomeo-colantuon\"\n"
         "\"Giovanni Battista Maria\" becomes \"Giovanni battista ma\"\n"
         "The driver \"Della valle santamar Luca\" takes together \"DELLA VALLE SANTAMARIA Luca\", \"Della Valle Santamarina Luca\"\n"
         "The driver \"Rossi Maria francesca anto\" takes together \"Rossi Maria Francesca Antonietta\", "
         "\"Rossi Maria Francesca Antonella\"\n"
         "The existing driver \"Bartolomeo-colantuon Ugo\" takes \"Bartolomeo-Colantuoni Ugo\" too\n"
         "Go on with the import?"},
        // the reset deletes the driver already there: he meets no one
        {kItaliano, true,
         "Cognome e nome di un concorrente hanno al massimo 20 caratteri ciascuno: questi testi saranno tagliati.\n" + tagli +
             "Continuare l'importazione?"},
    };
    for (const Caso &c : casi) {
        Lang().SetActive(c.lingua);
        carica();
        form->CHB_azzera->setChecked(c.azzera);
        messages().clear();
        messages().answers = {mrNo};
        QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
        ASSERT_EQ(messages().shown.size(), 1) << c.lingua << c.azzera;
        EXPECT_EQ(messages().shown[0].text.toStdString(), c.domanda.toStdString());
        EXPECT_EQ(messages().shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
        // The one driver is the one stored at the start. The grid's 9 rows are the 8 of the file
        // and the row of types.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 1);
        EXPECT_EQ(form->Grid->rowCount(), 9);  // the grid as it was
    }
    // Yes: cut as before; each row that finds a driver stored by an earlier one is an update
    Lang().SetActive(kItaliano);
    carica();
    form->CHB_azzera->setChecked(false);
    messages().clear();
    messages().answers = {mrYes};
    QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center());
    // Rows 1, 3, 6 and 8 of the file create a driver. Rows 2, 4 and 7 find the one created by an
    // earlier row, and row 5 finds the stored Bartolomeo: 4 new and 4 updated, which with the
    // stored one leaves 5 drivers.
    EXPECT_EQ(messages().texts().value(1), "Inseriti 4 nuovi concorrenti e aggiornati 4 già esistenti")
        << messages().texts().join("|").toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 5);
    const int buggy = Count("SELECT num FROM cat WHERE descriz = 'Buggy'");
    // The stored driver is left out, and the order by idx gives the others in the order of their
    // insertion.
    const db::Result r = S().Execute("SELECT cognome, nome, cat FROM nomi WHERE idx <> :p ORDER BY idx", {{"p", presente}});
    // The two "Della valle santamar Luca" stay apart because the category is part of what
    // identifies a driver.
    EXPECT_EQ(QList<QVariantList>(r.rows.begin(), r.rows.end()), (QList<QVariantList>{{"Della valle santamar", "Luca", touring},
                                           {"Rossi", "Maria francesca anto", touring},
                                           {"Verdi", "Giovanni battista ma", touring},
                                           {"Della valle santamar", "Luca", buggy}}));
    // The update keeps the driver's record and its surname, and marks him as present.
    EXPECT_EQ(Col(presente, "cognome").toString(), "Bartolomeo-colantuon");
    EXPECT_TRUE(Col(presente, "pres").toBool());
}

// Names that fit whole, 20 characters too, are imported without a question.
TEST_F(ImportaNomiTest, NamesThatFitAreImportedWithoutAQuestion) {
    auto t = [](const char *v) { return QByteArray("<c t=\"inlineStr\"><is><t>") + v + "</t></is></c>"; };
    const QString xlsx = dataHome + "/nomi_interi.xlsx";
    {
        QFile f(xlsx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both names of the first row have exactly 20 characters, the longest that fit. "NERI
        // anna" folds onto "Neri Anna", and as no different texts are merged by a cut, this is a
        // plain update without a warning.
        f.write(Xlsx("<row>" + t("Abbondanzieri Fumaga") + t("Maria Francesca Anto") + t("Touring") + "</row><row>" + t("Neri") +
                     t("Anna") + t("Touring") + "</row><row>" + t("NERI") + t("anna") + t("Touring") + "</row>"));
    }
    ASSERT_TRUE(form->CaricaFile(xlsx));
    for (int c = 0; c < 3; ++c) form->ImpostaTipo(c, form->testi.Text(QStringList{"cognome", "IDS_0", "IDS_1"}[c]));
    messages().clear();
    form->ACT_importaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Inseriti 2 nuovi concorrenti e aggiornati 1 già esistenti"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cognome = 'Abbondanzieri fumaga' AND nome = 'Maria francesca anto'"), 1);
}

TEST_F(ImportaNomiTest, MissingColumnsAndRefusedResetChangeNothing) {
    const int p = Pilota("Verdi", "Paolo", touring);
    ASSERT_TRUE(form->CaricaFile(Fixture("importa_utf8.csv")));
    // The first name's column is left without a type, so the import stops before any question, and
    // the missing columns are the only message.
    form->ImpostaTipo(0, "Cognome");
    form->ImpostaTipo(2, "Categoria");
    messages().clear();
    form->ACT_importaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Servono almeno le colonne \"Cognome Nome Categoria\"!"});
    Tipi();
    form->CHB_azzera->setChecked(true);
    messages().clear();
    // The questions come in a fixed order: the cut texts first, then the reset. No to the second
    // must undo nothing and delete nothing, although the first was accepted.
    messages().answers = {mrYes, mrNo};
    form->ACT_importaExecute();
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, expertNuova);
    EXPECT_TRUE(messages().shown[1].text.startsWith("ATTENZIONE!\nConfermi l'azzeramento"));
    EXPECT_EQ(messages().shown[1].defaultButton, mrNo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    EXPECT_EQ(Col(p, "cognome").toString(), "Verdi");
    // Yes: drivers and heats go, the import follows
    Batteria(1, 0, touring, "B1", {p});
    dataB->ScriviImpo("durata;0;0;;0", "a");
    dataB->ScriviImpo(QString("durata;0;0;;%1").arg(touring), "b");
    messages().clear();
    messages().answers = {mrYes, mrYes};
    form->ACT_importaExecute();
    // Verdi is gone and the 3 drivers are those of the file. A reset that left him would give 4.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt") + Count("SELECT COUNT(*) FROM linkBatt"), 0);
    // Of the two duration settings written above, one is removed with the reset and one stays.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM imposta WHERE campo LIKE 'durata%'"), 1);
}

TEST_F(ImportaNomiTest, DamagedFilesShowTheReasonAndTouchNothing) {
    const QString dir = dataHome + "/danni";
    QDir().mkpath(dir);
    // The file is closed when f goes out of scope, so its bytes are on disk before the path
    // returned is opened by the form.
    auto scrivi = [&](const QString &nome, const QByteArray &d) {
        QFile f(dir + "/" + nome);
        f.open(QIODevice::WriteOnly);
        f.write(d);
        return f.fileName();
    };
    auto leggi = [&](const char *n) {
        QFile f(Fixture(n));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray xls = leggi("importa.xls"), xlsx = leggi("importa.xlsx");
    QByteArray casuale(3000, 0);
    QRandomGenerator rnd(7);
    for (char &c : casuale) c = static_cast<char>(rnd.bounded(256));
    // The literal is split after \x04 on purpose: the "c" of content.xml is a hexadecimal digit
    // and would otherwise be read as part of the escape. The ZIP signature and the member's name
    // make the random bytes pass for a spreadsheet at first sight, so the refusal has to come from
    // deeper in the reader.
    const QStringList file{scrivi("corto.xls", xls.left(xls.size() / 3)), scrivi("tagliato.xlsx", xlsx.left(xlsx.size() - 200)),
                           scrivi("casuale.ods", QByteArray("PK\x03\x04" "content.xml") + casuale)};
    for (const QString &f : file) {
        messages().clear();
        EXPECT_FALSE(form->CaricaFile(f)) << f.toStdString();
        ASSERT_EQ(messages().shown.size(), 1);
        EXPECT_TRUE(messages().shown[0].text.startsWith("Impossibile leggere il file:\n" + f + "\n")) << messages().shown[0].text.toStdString();
        // One row means that the grid holds only the column types: no cell of the damaged file is
        // left in it.
        EXPECT_EQ(form->Grid->rowCount(), 1);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
}

// A spreadsheet cut anywhere (before or after the workbook's part, inside the list of
// members) is named damaged in the program's language.
TEST_F(ImportaNomiTest, CutSpreadsheetIsNamedDamagedInTheProgramsLanguage) {
    QFile sorgente(Fixture("importa.xlsx"));
    ASSERT_TRUE(sorgente.open(QIODevice::ReadOnly));
    const QByteArray xlsx = sorgente.readAll();
    // Member names are stored uncompressed in a ZIP file, so the position of the workbook can be
    // found by a plain search. The cuts below are measured from it, which is why a missing name
    // stops the test.
    const qsizetype workbook = xlsx.indexOf("xl/workbook.xml");
    ASSERT_GT(workbook, 0);
    const QString dir = dataHome + "/tagli";
    QDir().mkpath(dir);
    struct Caso {
        const char *lingua;
        int attiva;
        const char *testo;
    } lingue[] = {{"it", 1, "Impossibile leggere il file:\n%1\nIl file è danneggiato o non è un foglio di calcolo leggibile."},
                  {"en", 2, "Cannot read the file:\n%1\nThe file is damaged or is not a readable spreadsheet."}};
    // A failed ASSERT leaves the test at once. The destructor still runs then and gives Italian
    // back to the tests that follow.
    struct Italiano {
        ~Italiano() { Lang().SetActive(kItaliano); }
    } italiano;
    // Each number is how many bytes are kept from the start of the file.
    const qsizetype tagli[] = {workbook - 10, workbook + 100, xlsx.size() / 2, xlsx.size() - 200, xlsx.size() - 22};
    for (const Caso &l : lingue) {
        ASSERT_TRUE(Lang().SetActive(l.attiva == 1 ? kItaliano : kEnglish));
        for (qsizetype n : tagli) {
            const QString f = dir + QStringLiteral("/tagliato_%1.xlsx").arg(n);
            QFile out(f);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(xlsx.left(n));
            out.close();
            messages().clear();
            EXPECT_FALSE(form->CaricaFile(f)) << n;
            ASSERT_EQ(messages().shown.size(), 1);
            // The whole message is compared, so a reader's internal error text added to it would
            // fail. The wording has to be the same wherever the cut falls.
            EXPECT_EQ(messages().shown[0].text.toStdString(), QString::fromUtf8(l.testo).arg(f).toStdString()) << l.lingua << " " << n;
        }
    }
    ASSERT_TRUE(Lang().SetActive(kItaliano));
    // a file that cannot be opened says so
    messages().clear();
    // A missing file has a reason of its own and must not be called damaged.
    EXPECT_FALSE(form->CaricaFile(dir + "/manca.xlsx"));
    EXPECT_EQ(messages().texts(), QStringList{"Impossibile leggere il file:\n" + dir +
                                              "/manca.xlsx\nIl file non si può aprire: manca o non c'è il permesso di leggerlo."});
}

TEST_F(ImportaNomiTest, DatabaseFailureMidImportChangesNothing) {
    ASSERT_TRUE(form->CaricaFile(Fixture("importa_1252.csv")));
    Tipi();
    // The importer is used without the form, so that the result code can be checked as well as the
    // message. It takes its rows from the form's grid, which is why the file is loaded and the
    // types are set first.
    manager::ImportaNomi imp(*dataB, form->testi);
    manager::EsitoImport e;
    // the second driver's insert fails after a driver and a category were written
    S().Execute("CREATE TRIGGER guasto BEFORE INSERT ON nomi WHEN (SELECT COUNT(*) FROM nomi) >= 1 "
                "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    messages().clear();
    messages().answers = {mrYes};
    // The first driver goes into Touring and is written. The second needs the new category
    // "Touring Ex", which is created before his insert meets the trigger.
    EXPECT_EQ(imp.ImportaDaGriglia(form->Righe(), -1, false, false, e), manager::RisultatoImport::ErroreImporta);
    EXPECT_EQ(messages().texts(), (QStringList{expertNuova, "Errore nell'importazione dei concorrenti!\ndisk I/O error"}));
    // Both the driver and the new category have to be taken back: the import is kept whole or not
    // at all. The text raised by the trigger reaches the user in the message.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 1);
}

TEST_F(ImportaNomiTest, EarlierVersionDatabaseIsReadFromAPrivateCopy) {
    const QString vecchia = dataHome + "/vecchia";
    QDir().mkpath(vecchia);
    {
        // The session is limited to this block, so the database is closed before its bytes are
        // read for the comparison at the end.
        db::LocalSession s("Vecchia");
        s.Open(vecchia + "/Corvane5.db");
        // The old tables differ from the present ones: there is no freq column, and vecchia is a
        // column of their own. The import therefore cannot copy whole rows and has to go by the
        // names of the columns.
        s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY, descriz CHAR(10))");
        s.Execute("CREATE TABLE nomi (idx INTEGER PRIMARY KEY, cognome CHAR(20), nome CHAR(20), cat INTEGER, freq1 FLOAT, "
                  "pres BOOLEAN, pagato BOOLEAN, numerato SMALLINT, vecchia INTEGER)");
        // Two categories differ only in case, and Rossi and Verdi use one each, so both numbers
        // have to be translated to the same category here.
        s.Execute("INSERT INTO cat VALUES (1, 'Touring'), (2, 'touring'), (3, 'Buggy')");
        s.Execute("INSERT INTO nomi VALUES (1, 'Rossi', 'Mario', 2, 27.095, 1, 1, 1, 9), (2, 'Verdi', 'Paolo', 1, 40.675, 1, 0, 0, 9),"
                  " (3, 'Neri', 'Anna', 3, 0, 0, 1, 2, 9)");
    }
    const QByteArray prima = [&] {
        QFile f(vecchia + "/Corvane5.db");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    manager::ImportaNomi imp(*dataB, form->testi);
    int conta = 0;
    messages().answers = {mrYes};
    EXPECT_EQ(imp.ImportaVersionePrecedente(vecchia, false, conta), manager::RisultatoImport::Fatto);
    EXPECT_EQ(conta, 3);
    EXPECT_EQ(messages().texts().last(), "3 nuovi concorrenti inseriti!");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 2);  // Touring and touring are one
    // Rossi came with category 2 and Verdi with 1, and both now point to the number that Touring
    // has in this database.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cat = " + QString::number(touring)), 2);
    // Presence, payment and numbering belong to the earlier race and are cleared, though each of
    // them was set for some driver in the source.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres OR pagato OR numerato <> 0"), 0);
    // The old frequency fills both columns, since the source has only freq1.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE freq <> freq1"), 0);
    QFile f(vecchia + "/Corvane5.db");
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), prima);  // the source is never written
    // only the earlier engine's files
    const QString dat = dataHome + "/dat";
    QDir().mkpath(dat);
    // The content is a single letter, so the old format is recognised by the names of the files
    // and not by reading them.
    for (const char *n : {"nomi.dat", "cat.dat"}) {
        QFile d(dat + "/" + n);
        d.open(QIODevice::WriteOnly);
        d.write("x");
    }
    messages().clear();
    EXPECT_EQ(imp.ImportaVersionePrecedente(dat, false, conta), manager::RisultatoImport::FormatoVecchio);
    EXPECT_EQ(messages().texts(), QStringList{"File nomi.dat e cat.dat non leggibili: importare da XLS o CSV."});
    messages().clear();
    // This folder contains the two used above, and still has no data: subfolders are not searched.
    EXPECT_EQ(imp.ImportaVersionePrecedente(dataHome, false, conta), manager::RisultatoImport::NessunDato);
    EXPECT_EQ(messages().texts(), QStringList{"Non ci sono dati nel percorso selezionato!"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
}

TEST_F(ImportaNomiTest, EarlierVersionDisabledOnADatabaseServer) {
    dataB->sessioneRemota = true;
    // The action's state is worked out when the form is shown, so each change of the session needs
    // a new FormShow to take effect.
    form->FormShow();
    EXPECT_FALSE(form->ACT_daVerPrec->isEnabled());
    dataB->sessioneRemota = false;
    form->FormShow();
    EXPECT_TRUE(form->ACT_daVerPrec->isEnabled());
}

}  // namespace

// The question before an import that cuts 200 texts, in the real box on the screen: it fits the
// screen with its buttons, the texts scroll in a list between its first and last lines, and
// Enter and Esc answer No, its default: nothing is imported. (It runs on the laptops' screens too.)
class DomandaImport : public ImportaNomiTest {};

// The test has a suite of its own, so it can be selected by name on other screens. It repeats each
// kind of cut text with each key, and the form is loaded again every time.
TEST_F(DomandaImport, TwoHundredCutTextsScrollInABoxThatFitsTheScreenAndEnterOrEscAnswerNo) {
    QToolButton *importa = nullptr;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (b->defaultAction() == form->ACT_importa) importa = b;
    ASSERT_TRUE(importa);
    // The number of categories is taken before the loop, to show that no round creates one.
    const int categorie = Count("SELECT COUNT(*) FROM cat");
    struct Caso {
        const char *cosa;
        const char *riga;  // a driver of the file, numbered by %1
        const char *inizio, *fine;
    };
    // "Cognomelunghissimo" and three digits make 21 characters, one too many. In the other case
    // the surnames fit and the category is too long, and both places marked %1 get the same
    // number.
    const Caso casi[] = {
        {"names", "Cognomelunghissimo%1;Mario;Touring\n",
         "Cognome e nome di un concorrente hanno al massimo 20 caratteri ciascuno: questi testi saranno tagliati.",
         "Continuare l'importazione?"},
        {"categories", "Rossi%1;Mario;Categoria lunga %1\n",
         "La descrizione di una categoria ha al massimo 10 caratteri: questi testi saranno tagliati.",
         "Continuare l'importazione?"},
    };
    for (const Caso &c : casi)
        for (const Qt::Key tasto : {Qt::Key_Return, Qt::Key_Escape}) {
            const std::string dove = std::string(c.cosa) + (tasto == Qt::Key_Return ? " Enter" : " Esc");
            const QString csv = dataHome + "/duecento.csv";
            {
                QFile f(csv);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The number is padded to three digits, 000 to 199, so that the 200 rows have
                // texts of equal length and none is repeated.
                for (int i = 0; i < 200; ++i) f.write(QString::fromLatin1(c.riga).arg(i, 3, 10, QLatin1Char('0')).toLatin1());
            }
            ASSERT_TRUE(form->CaricaFile(csv));
            for (int col = 0; col < 3; ++col)
                form->ImpostaTipo(col, form->testi.Text(QStringList{"cognome", "IDS_0", "IDS_1"}[col]));
            // The real box is asked for in each round, because the recorded answers are put back
            // at the end of the round before.
            SetMessageHandler(nullptr);
            // The box is gone once the click returns, so what is to be checked is copied out of it
            // while it is open.
            QRect cornice, area;
            QList<QRect> bottoni;
            QString testa, coda;
            int righe = 0;
            bool predefinitoNo = false;
            MentreAperto([&] { QTest::mouseClick(importa, Qt::LeftButton, {}, importa->rect().center()); },
                         [&](QWidget *d) {
                             auto *box = qobject_cast<QMessageBox *>(d);
                             ASSERT_TRUE(box);
                             // The key goes to the focus widget, so the box must be visible and
                             // have taken the focus before it is sent.
                             ASSERT_TRUE(waitFor([&] { return box->isVisible() && QApplication::focusWidget(); }));
                             cornice = box->frameGeometry();
                             // The available area leaves out the panels of the desktop; a box that
                             // only fitted the full screen could have its buttons behind one.
                             area = box->screen()->availableGeometry();
                             for (QAbstractButton *b : box->buttons())
                                 bottoni << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
                             predefinitoNo = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
                             testa = box->text();
                             // The closing question is a label of its own below the list, and it
                             // is found by its exact text. If it had been left inside the
                             // scrolling list, coda would stay empty.
                             for (QLabel *l : box->findChildren<QLabel *>())
                                 if (l->text() == c.fine) coda = l->text();
                             if (auto *elenco = box->findChild<QPlainTextEdit *>()) righe = elenco->document()->blockCount();
                             // The key comes last because it closes the box, and nothing of it may
                             // be read afterwards.
                             QTest::keyClick(QApplication::focusWidget(), tasto);
                         });
            answerDialogsFromLog();
            EXPECT_TRUE(area.contains(cornice)) << dove << ": " << cornice.width() << "x" << cornice.height() << " on "
                                                << area.width() << "x" << area.height();
            EXPECT_EQ(bottoni.size(), 2) << dove;
            for (const QRect &b : bottoni) EXPECT_TRUE(area.contains(b)) << dove;
            EXPECT_TRUE(predefinitoNo) << dove;
            EXPECT_EQ(testa.toStdString(), c.inizio) << dove;
            EXPECT_EQ(coda.toStdString(), c.fine) << dove;
            // There can be more than 200 lines: besides one for each cut text, the list names the
            // texts that end in one driver or one category.
            EXPECT_GE(righe, 200) << dove;
            EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0) << dove;
            EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), categorie) << dove;
        }
}
