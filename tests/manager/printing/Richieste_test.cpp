// Print requests (WM_STAMPA) and the stored ranking prints.
#include "manager/printing/SceltaStampante.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

namespace {

// The run that request kinds 1 and 3 carry; the remaining fields keep their defaults.
TDatiMainBatt Corsa(int num, int prova, int finale) {
    TDatiMainBatt r;
    r.num = num;
    r.prova = prova;
    r.finale = finale;
    return r;
}



}  // namespace

class RichiesteTest : public test::PrintFixture {
protected:
    // The kind travels as the message's number and decides what the data must be: a TDatiMainBatt
    // for 1 and 3, a text of <name=value> items for 4 and 5. The tests check the outcome right
    // after the call.
    void Send(int kind, std::any data) { SendMessage(form.get(), WM_STAMPA, 0, kind, std::move(data)); }

    // The options dialog answers OK with a preview; the prepared pages are kept.
    void PreviewAnswers() {
        // Both handlers stay in force until a test replaces them or TearDown() removes them. A
        // dialog that is not the options dialog is answered with a rejection, so an unexpected one
        // cannot stop the test.
        SetGestoreModale([this](QDialog &d) {
            auto *s = qobject_cast<TformSceltaStampante *>(&d);
            if (!s) return int(QDialog::Rejected);
            s->cbAnt->setChecked(true);
            s->btnOkClick();
            return s->result();
        });
        // Texts are added to `shown`, not replaced, so a test clears it before each request whose
        // pages it compares.
        report::SetPreviewHandler([this](const report::PreparedReport &r) { shown << test::PageTexts(r); });
    }

    // Stored ranking: idx returned.
    int Ranking(int categ, int finale, int prove, int valide, int giricons, int tipo, int nomeid, int posiz, int punti,
                const QList<std::tuple<int, int, int, double>> &runs = {}) {
        // Each ranking row gets 12 laps and 300 seconds, which the final ranking's detail prints
        // as "12-5:00.000".
        Exec(QStringLiteral("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz, punti, giri, tempo, flDNS, note) "
                            "VALUES (:c, :f, :p, :v, :g, :t, :n, :pos, :pt, 12, :tm, 0, '')"),
             {{"c", categ}, {"f", finale}, {"p", prove}, {"v", valide}, {"g", giricons}, {"t", tipo}, {"n", nomeid}, {"pos", posiz},
              {"pt", punti}, {"tm", 300.0 / 86400}});
        // Read at once: inserting the per-run rows below would replace the last id.
        const int idx = static_cast<int>(S().LastInsertId());
        // The values of a run are its number, points, laps and seconds, in this order.
        for (const auto &[prova, pt, giri, sec] : runs)
            Exec(QStringLiteral("INSERT INTO classProva (idClass, nomeid, prova, punti, giri, tempo, flCorr) VALUES (:i, :n, :p, :pt, :g, :t, 0)"),
                 {{"i", idx}, {"n", nomeid}, {"p", prova}, {"pt", pt}, {"g", giri}, {"t", sec / 86400.0}});
        return idx;
    }

    QStringList shown;
};

// Goes through the automatic print (kind 3) twice, first switched off and then on. It needs no
// dialog answer, and the files show which printers were used.
TEST_F(RichiesteTest, AutomaticPrintOnEveryAutomaticPrinter) {
    Meeting();
    // Two copies on A, one on B and one on C; all three have a progAuto other than 0 and so are
    // automatic.
    const QString a = Printer(QStringLiteral("A"), 2, 1);
    const QString b = Printer(QStringLiteral("B"), 1, 2);
    const QString c = Printer(QStringLiteral("C"), 1, 3);
    // The list is loaded after the printers are inserted, since the window works from what it
    // loaded.
    form->CaricaStampanti();
    form->CHB_autoEnabled->setChecked(false);
    messages().clear();
    Send(3, Corsa(1, 2, 0));
    // With the box unchecked the request is dropped without a file and without a message.
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(messages().shown.isEmpty());

    // C is taken out of use after the list was loaded: skipped
    Exec(QStringLiteral("UPDATE stampanti SET inUso = 0 WHERE nome = 'C'"));
    form->CHB_autoEnabled->setChecked(true);
    Send(3, Corsa(1, 2, 0));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    // Both copies land in the one PDF, so a name printed once per copy is found twice.
    EXPECT_EQ(test::pdfText(a).count(QStringLiteral("Neri Paolo")), 2);
    EXPECT_EQ(test::pdfText(b).count(QStringLiteral("Neri Paolo")), 1);
    EXPECT_FALSE(QFile::exists(c));
    // places were recomputed and written
    EXPECT_EQ(Places("gara", 1, 2, 0)[4], 1);
}

TEST_F(RichiesteTest, ResultAfterTheDialogAndIgnoredKinds) {
    Meeting();
    // Cancelling the options dialog ends the request before a page is prepared.
    SetGestoreModale([](QDialog &) { return int(QDialog::Rejected); });
    Send(1, Corsa(1, 2, 0));
    EXPECT_TRUE(shown.isEmpty());
    PreviewAnswers();
    Send(1, Corsa(1, 2, 0));
    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(QStringLiteral("Neri Paolo")));

    int dialogs = 0;
    SetGestoreModale([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    messages().clear();
    // Kinds that the window does not serve must pass without a dialog or a message, even though
    // the data is a valid run.
    for (int kind : {0, 6, -1}) Send(kind, Corsa(1, 2, 0));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(messages().shown.isEmpty());

    // a print failing on its template names the template and what is wrong there
    PreviewAnswers();
    // The name in brackets is no field of the report, so the template can be read but fails while
    // it is being filled in.
    test::WriteText(Docs() + QStringLiteral("Rgara.fr3"), QStringLiteral("<report format=\"corvane-report\"><band><text>[nothing]</text></band></report>"));
    Send(1, Corsa(1, 2, 0));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Layout di stampa danneggiato\n%1\n[nothing]: nome \"nothing\" sconosciuto")
                                            .arg(QDir::toNativeSeparators(Docs() + QStringLiteral("Rgara.fr3"))));
}

// The templates written here print just the fields under test, one text per band. `shown` can
// therefore be compared as a whole: the header first, then each driver followed by his runs.
TEST_F(RichiesteTest, RankingRequestItems) {
    PreviewAnswers();
    test::WriteText(Docs() + QStringLiteral("RClassBat.fr3"),
              QStringLiteral("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">"
                             "[categoria]|[soloProva]|[tipoClassBat]</text></band>"
                             "<data dataset=\"classBatt\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[posiz] [cognome] [punti] [giricons] [posiz_1]</text>"
                             "<data dataset=\"classProva\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">R[prova] [classProva.punti]</text></data></data></report>"));
    test::WriteText(Docs() + QStringLiteral("RClassFin.fr3"),
              QStringLiteral("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">"
                             "[categoria]|[tipoClassFin]</text></band>"
                             "<data dataset=\"class\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[posiz] [cognome] {[classDett.dettaglio]}</text>"
                             "<data dataset=\"classProva\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">R[prova]</text></data></data></report>"));
    Driver(11, QStringLiteral("Rossi"), QStringLiteral("Mario"));
    Driver(12, QStringLiteral("Bianchi"), QStringLiteral("Luca"));
    // only-run ranking of run 3, and a normal one of 3 runs
    Ranking(1, 0, -3, 1, 0, 2, 11, 1, 50, {{3, 50, 12, 300}});
    // The fourth run lies past prove = 3. It is there to check that the print leaves it out.
    Ranking(1, 0, 3, 2, 0, 2, 12, 1, 90, {{1, 30, 10, 280}, {2, 30, 11, 290}, {3, 30, 12, 300}, {4, 5, 1, 30}});
    // This ranking and the next differ in giricons, 3 and 4, so the request for method 8 must pick
    // one of them.
    Ranking(1, 0, 3, 2, 3, 8, 11, 1, 10);
    Ranking(1, 0, 3, 2, 4, 8, 12, 1, 20);

    // prove = -3 asks for the ranking of run 3 alone. The quotes let the category's name contain a
    // comma and a slash.
    Send(4, QStringLiteral("<categoria=\"Buggy, 1/8\"><idcateg=1><prove=-3><tipo=2><finale=0><valide=1><giricons=0>"));
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Buggy, 1/8|3|2"));
    EXPECT_EQ(shown[1], QStringLiteral("1 Rossi 50 0 "));
    EXPECT_EQ(shown[2], QStringLiteral("R3 50"));
    // The sign is split off: the window keeps the flag and the positive run number.
    EXPECT_TRUE(form->classSoloProva);
    EXPECT_EQ(form->classProve, 3);

    // 3 runs, valide 2, method 2: any giricons; run 4 is past the run count
    shown.clear();
    // The stored row has giricons 0 and the request says 9, yet it is found, because method 2 does
    // not select by this value. The empty category is printed as "tutte".
    Send(4, QStringLiteral("<categoria=\"\"><idcateg=1><prove=3><tipo=2><finale=0><valide=2><giricons=9>"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("tutte|0|2"), QStringLiteral("1 Bianchi 90 0 "), QStringLiteral("R1 30"),
                                  QStringLiteral("R2 30"), QStringLiteral("R3 30")}));
    // method 8 reads the rows of its consecutive laps only; a value that is no number is 0
    shown.clear();
    Lang().SetActive(kEnglish);
    // "zero" is not a number and is read as 0, which is the stored finale, so Rossi's row is still
    // found. Bianchi's, with giricons 4, stays out.
    Send(4, QStringLiteral("<categoria=\"\"><idcateg=1><prove=3><tipo=8><finale=zero><valide=2><giricons=3>"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("All|0|8"), QStringLiteral("1 Rossi 10 3 ")}));
    // method 11 is given as 10; no stored ranking: no rows
    shown.clear();
    // The header is still printed when no row is found.
    Send(4, QStringLiteral("<tipo=11>"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("All|0|10")});

    // final ranking: the whole name up to ">", valide kept from the heats request
    Ranking(1, 1, 0, 2, 0, 2, 12, 1, 0, {{1, 40, 20, 600}, {2, 0, 0, 0}, {3, 35, 19, 590}, {4, 1, 1, 60}});
    Ranking(1, 1, 0, 2, 0, 2, 11, 2, 55, {});
    shown.clear();
    // The name stands without quotes, so it ends at ">" and not at the comma.
    Send(5, QStringLiteral("<categoria=Buggy, 1/8><idcateg=1><tipo=2>"));
    // One header, two drivers and Bianchi's four run rows.
    ASSERT_EQ(shown.size(), 7) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Buggy, 1/8|2"));
    // The detail shows two runs, the 40 and the 35 points, and valide is 2. 600 s is written as
    // 10:00.000 and 590 s as 9:50.000. Bianchi has 0 points in total, so no points stand in front,
    // unlike the "55." of Rossi below.
    EXPECT_EQ(shown[1], QStringLiteral("1 Bianchi {12-5:00.000 (40p 20-10:00.000) (35p 19-9:50.000)}"));
    EXPECT_EQ(shown[2], QStringLiteral("R1"));
    EXPECT_EQ(shown[5], QStringLiteral("R4"));  // a final shows every per-run row
    EXPECT_EQ(shown[6], QStringLiteral("2 Rossi {55. 12-5:00.000}"));
    EXPECT_EQ(form->classValide, 2);
    shown.clear();
    // An empty name without quotes counts as no category, too. English is still active from the
    // request above.
    Send(5, QStringLiteral("<categoria=><tipo=0>"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("All|0")});
}

// The template has a single band with two fields and no data rows, so each request gives exactly
// one text, whatever is stored.
TEST_F(RichiesteTest, FinalRankingCategoryQuotedOrNot) {
    PreviewAnswers();
    test::WriteText(Docs() + QStringLiteral("RClassFin.fr3"),
                    QStringLiteral("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">"
                                   "[categoria]|[tipoClassFin]</text></band></report>"));
    // The first case has a colon and a comma inside the quotes; the two with an empty quoted name
    // differ just in the language of the word printed for it.
    const struct {
        const char *testo;
        int lingua;
        const char *stampato;
    } casi[] = {
        {"<categoria=\"1:10, 4WD\"><idcateg=1><valide=2><tipo=2>", kItaliano, "1:10, 4WD|2"},
        {"<categoria=\"\"><idcateg=1><valide=2><tipo=1>", kItaliano, "tutte|1"},
        {"<categoria=\"\"><idcateg=1><valide=2><tipo=1>", kEnglish, "All|1"},
        {"<categoria=Buggy 1/8><idcateg=1><valide=2><tipo=3>", kItaliano, "Buggy 1/8|3"},
        {"<categoria=><tipo=0>", kItaliano, "tutte|0"},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.testo);
        Lang().SetActive(c.lingua);
        shown.clear();
        // The request is sent after the language is set, because the word for an empty category is
        // chosen while the request is served.
        Send(5, QString::fromUtf8(c.testo));
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.stampato)});
    }
}

TEST_F(RichiesteTest, NoUsablePrinterIsSaidInTheOperatorsLanguage) {
    // With a default printer in the system the cases with an empty table could print for real, and
    // no message would appear.
    if (!report::DefaultPrinterName().isEmpty()) GTEST_SKIP() << "this system has a default printer";
    test::WriteText(Docs() + QStringLiteral("RClassFin.fr3"),
                    QStringLiteral("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">"
                                   "[categoria]</text></band></report>"));
    const struct {
        int lingua;
        const char *stampante;  // the printer the options dialog gives
        const char *motivo;
    } casi[] = {
        {kItaliano, "", "Nessuna stampante da usare: metterne una in uso in Configura > Stampanti (o il sistema non ne ha nessuna)."},
        {kEnglish, "", "No printer to use: put one in use on Setup > Printers (or the system has none)."},
        {kItaliano, "sys_sparita", "La stampante \"sys_sparita\" non esiste nel sistema: sceglierne un'altra in Configura > Stampanti."},
        {kEnglish, "sys_sparita", "The printer \"sys_sparita\" does not exist on this system: choose another one on Setup > Printers."},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.motivo);
        Lang().SetActive(c.lingua);
        // Removes the printer of the previous case, so the cases do not depend on their order.
        Exec(QStringLiteral("DELETE FROM stampanti"));
        // An empty name means that the table stays empty. The other cases put a printer in use
        // that the system does not know.
        if (*c.stampante)
            Exec(QStringLiteral("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES (:s, 'Sparita', 1, 1, 1)"),
                 {{"s", QString::fromUtf8(c.stampante)}});
        SetGestoreModale([](QDialog &d) {
            auto *s = qobject_cast<TformSceltaStampante *>(&d);
            if (!s) return int(QDialog::Rejected);
            // OK without choosing preview or PDF, so the print has to go to a printer.
            s->btnOkClick();
            return s->result();
        });
        messages().clear();
        Send(5, QStringLiteral("<categoria=Buggy><tipo=0>"));
        ASSERT_EQ(messages().shown.size(), 1);
        // The first line is the same in both languages; just the reason after it is translated.
        EXPECT_EQ(messages().shown[0].text, QStringLiteral("Internal Error (603)! - Failed to print!\n") + QString::fromUtf8(c.motivo));
    }
}

// A PDF that cannot be written says which file and why, in the meeting's language, and names no
// part of the program.
TEST_F(RichiesteTest, PdfThatCannotBeWrittenSaysWhichFileAndWhy) {
    Driver(11, QStringLiteral("Rossi"), QStringLiteral("Mario"));
    Ranking(1, 1, 0, 2, 0, 2, 11, 1, 50);
    // A folder that has the PDF's name: the path exists, but it cannot be opened as a file.
    QDir().mkpath(out + QStringLiteral("/cartella.pdf"));
    // The folder "manca" is never created, so the file's parent folder is missing.
    const QString manca = out + QStringLiteral("/manca/classifica.pdf");
    const QString cartella = out + QStringLiteral("/cartella.pdf");
    const struct {
        int lingua;
        QString file;
        QString atteso;
    } casi[] = {
        {kItaliano, manca,
         QStringLiteral("Impossibile scrivere il file PDF\n%1\nla cartella %2 non esiste.").arg(manca, out + QStringLiteral("/manca"))},
        {kEnglish, manca,
         QStringLiteral("The PDF file could not be written\n%1\nthe folder %2 does not exist.").arg(manca, out + QStringLiteral("/manca"))},
        {kItaliano, cartella, QStringLiteral("Impossibile scrivere il file PDF\n%1\ncon questo nome esiste una cartella.").arg(cartella)},
        {kEnglish, cartella, QStringLiteral("The PDF file could not be written\n%1\na folder has this name.").arg(cartella)},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.atteso.toStdString());
        Lang().SetActive(c.lingua);
        // Set anew in each round, because the handler refers to the case of that round for the
        // file name.
        SetGestoreModale([&c](QDialog &d) {
            auto *s = qobject_cast<TformSceltaStampante *>(&d);
            if (!s) return int(QDialog::Rejected);
            s->editPath->setText(c.file);
            s->cbPDF->setChecked(true);
            s->btnOkClick();
            return s->result();
        });
        messages().clear();
        Send(5, QStringLiteral("<categoria=Buggy><idcateg=1><valide=2><tipo=2>"));
        ASSERT_EQ(messages().shown.size(), 1);
        EXPECT_EQ(messages().shown[0].text.toStdString(), c.atteso.toStdString());
        // A C++ namespace in the text would show that an internal error text had reached the
        // operator.
        EXPECT_FALSE(messages().shown[0].text.contains(QLatin1String("corvane::")));
    }
    Lang().SetActive(kItaliano);
}

// A click into the PDF name places the caret where it lands; typing goes there.
TEST_F(RichiesteTest, ClickIntoThePdfNamePlacesTheCaret) {
    // The name must be in the settings before the dialog is opened, as the test expects it in the
    // field when the click comes.
    RegKey::Sub(QStringLiteral("Manager")).WriteString(QStringLiteral("filenamePDF"), QStringLiteral("classifica.pdf"));
    // The handler leaves its measurement as a property on the dialog it is given, and the checks
    // below read it from this object, so both must be the same dialog.
    TformSceltaStampante &d = *form->sceltaStampante;
    SetGestoreModale([](QDialog &dlg) {
        auto *s = qobject_cast<TformSceltaStampante *>(&dlg);
        if (!s) return int(QDialog::Rejected);
        s->show();
        // The field has its final size and can take a mouse click once the dialog is visible.
        test::waitFor([s] { return s->isVisible(); });
        QLineEdit *e = s->editPath;
        // after "classifica"
        const int x = e->fontMetrics().horizontalAdvance(QStringLiteral("classifica")) + e->textMargins().left() + 4;
        QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(x, e->height() / 2));
        // Read before typing, since each typed character moves the caret.
        const int caret = e->cursorPosition();
        QTest::keyClicks(e, QStringLiteral("_b"));
        s->setProperty("caret", caret);
        s->btnOkClick();
        return s->result();
    });
    TFormStampe::TPrintOptions o;
    ASSERT_TRUE(form->ScegliStampante(true, o));
    // One position of tolerance on each side allows for fonts and frames that differ between
    // systems.
    EXPECT_GE(d.property("caret").toInt(), 9);
    EXPECT_LE(d.property("caret").toInt(), 11);
    // With the caret at 10 the name becomes "classifica_b.pdf". Text typed any further to the left
    // would break up these first ten letters.
    EXPECT_EQ(o.filePDF.left(10), QStringLiteral("classifica"));
    EXPECT_TRUE(o.filePDF.contains(QLatin1String("_b"))) << o.filePDF.toStdString();
    EXPECT_TRUE(o.pdf);
}

// A damaged template at print time says which template, on which line and what is wrong, in the
// meeting's language, and names no part of the program.
TEST_F(RichiesteTest, DamagedTemplateSaysWhatIsWrongAndWhere) {
    const QString file = Docs() + QStringLiteral("RClassFin.fr3");
    const QString nativo = QDir::toNativeSeparators(file);
    // The cases cover an unknown element, an attribute that is no number, an unknown field name
    // and a tag that is not closed. The first, second and last name a line; the field name is
    // reported without one.
    const struct {
        int lingua;
        const char *testo;
        QString atteso;
    } casi[] = {
        {kItaliano, "<report format=\"corvane-report\">\n<band height=\"5\">\n<cerchio/></band></report>",
         QStringLiteral("Layout di stampa danneggiato\n%1\nriga 3: elemento <cerchio> non previsto qui").arg(nativo)},
        {kEnglish, "<report format=\"corvane-report\">\n<band height=\"5\">\n<cerchio/></band></report>",
         QStringLiteral("Damaged print layout\n%1\nline 3: element <cerchio> not known here").arg(nativo)},
        {kItaliano, "<report format=\"corvane-report\">\n<band height=\"x\"/></report>",
         QStringLiteral("Layout di stampa danneggiato\n%1\nriga 2: l'attributo height non è un numero").arg(nativo)},
        {kEnglish, "<report format=\"corvane-report\">\n<band height=\"5\"><text>[manca]</text></band></report>",
         QStringLiteral("Damaged print layout\n%1\n[manca]: unknown name \"manca\"").arg(nativo)},
        {kItaliano, "<report format=\"corvane-report\">\n<band height=\"5\">\n</report>",
         QStringLiteral("Layout di stampa danneggiato\n%1\nriga 3: ").arg(nativo)},
    };
    SetGestoreModale([](QDialog &d) {
        auto *s = qobject_cast<TformSceltaStampante *>(&d);
        if (!s) return int(QDialog::Rejected);
        s->cbAnt->setChecked(true);
        s->btnOkClick();
        return s->result();
    });
    // The pages do not matter here. Should a damaged template print after all, no message would
    // appear and the count below would fail.
    report::SetPreviewHandler([](const report::PreparedReport &) {});
    for (const auto &c : casi) {
        SCOPED_TRACE(c.atteso.toStdString());
        const test::InLanguage l(c.lingua);
        // Each case overwrites the template of the one before, so it is read again from the file
        // at each print.
        test::WriteText(file, QString::fromUtf8(c.testo));
        messages().clear();
        Send(5, QStringLiteral("<categoria=Buggy><idcateg=1><valide=2><tipo=2>"));
        ASSERT_EQ(messages().shown.size(), 1);
        const QString testo = messages().shown[0].text;
        // Just the beginning is compared, because the last case ends in the XML parser's own
        // words, which the table does not repeat.
        EXPECT_TRUE(testo.startsWith(c.atteso)) << testo.toStdString();
        EXPECT_FALSE(testo.contains(QLatin1String("corvane::")));
        EXPECT_FALSE(testo.contains(QLatin1String("Internal Error")));
    }
    // Qt's own XML texts follow the meeting's language too (the last case: a tag not closed)
    EXPECT_GT(messages().shown[0].text.size(), QStringLiteral("Layout di stampa danneggiato\n%1\nriga 3: ").arg(nativo).size());
}
