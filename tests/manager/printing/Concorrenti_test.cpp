// Entry list print: order, totals and clashing frequencies.
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;


// Checks the entry list print, from the comparison of two frequencies up to the finished pages.
// The fixture stores four drivers in two of three categories, chosen so that one is absent, two
// have clashing frequencies and one comes from another country. Its template marks driver, total
// and clash rows with the letters P, T, C and U, and Print returns the previewed texts for an
// exact comparison. Two further tests install the shipped templates and look at the PDF text and
// at the measured size of a cell.
TEST(FreqUguali, Table) {
    // Two frequencies count as equal when they differ by less than about 0.006: 27.145 and 27.150
    // clash at 0.005, while 27.145 and 27.155 do not at 0.010. The pair 2.4059 and 2.4061 brackets
    // the limit from both sides. The values 0 and 99.999 never clash, even with themselves.
    struct Case {
        double a, b;
        bool uguali;
    } cases[] = {{27.145, 27.150, true}, {27.145, 27.155, false}, {99.999, 99.999, false}, {0, 0, false},
                 {40.665, 40.665, true}, {2.4, 2.4059, true},       {2.4, 2.4061, false}};
    for (const Case &c : cases) EXPECT_EQ(TFormStampe::FreqUguali(c.a, c.b), c.uguali) << c.a << " " << c.b;
}

class ConcorrentiTest : public test::PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        // The ordProg values put Buggy ahead of Pista. The third category has no drivers and must
        // not appear among the totals, and a limit of 0 prints as an empty text.
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg, limite) VALUES (1, 'Buggy', 1, 40), (2, 'Pista', 2, 0), (3, 'Vuota', 3, 0)"));
        Driver(5, QStringLiteral("Zeta"), QStringLiteral("Ugo"), 1);
        Driver(6, QStringLiteral("Alfa"), QStringLiteral("Bea"), 2);
        Driver(7, QStringLiteral("Beta"), QStringLiteral("Carlo"), 1);
        Driver(8, QStringLiteral("Assente"), QStringLiteral("X"), 1);
        // Driver 8 is marked as not present, so Buggy counts two drivers and the whole list three.
        Exec(QStringLiteral("UPDATE nomi SET pres = 0 WHERE idx = 8"));
        Exec(QStringLiteral("UPDATE nomi SET naz = 'FRA' WHERE idx = 5"));
        // These two values are 0.005 apart and so form the one clashing pair, both in Buggy. The
        // drivers at 99.999 share a value without clashing.
        Exec(QStringLiteral("UPDATE nomi SET freq1 = 27.145 WHERE idx = 5"));
        Exec(QStringLiteral("UPDATE nomi SET freq1 = 27.150 WHERE idx = 7"));
        Exec(QStringLiteral("UPDATE nomi SET freq1 = 99.999 WHERE idx IN (6, 8)"));
        QFile f(Docs() + QStringLiteral("RConcorrenti.fr3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The heading joins five values with "|", so "tutte|3|0|0|0" reads as all categories,
        // three drivers and three flags off.
        f.write("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[categoria]|[totale]|[hFreq]|[note]|[estesa]</text></band>"
                "<data dataset=\"piloti\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">P [cognome] [descriz] [UflUguali.flUguali]</text></data>"
                "<data dataset=\"Utotali\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">T [Utotali.DESCRIZ] [Utotali.totale] [Utotali.limite]</text></data>"
                "<data dataset=\"UcatUguali\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">C [catUguali]</text>"
                "<data dataset=\"Uuguali\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">U [Uuguali.cognome] [Uuguali.freq1] [Uuguali.separa]</text></data></data></report>");
    }
    QStringList Print(int cat) {
        QStringList texts;
        // The handler writes into a local list and is therefore taken away again before the
        // function returns.
        report::SetPreviewHandler([&](const report::PreparedReport &r) { texts = test::PageTexts(r); });
        TFormStampe::TPrintOptions o;
        o.anteprima = true;
        form->StampaConcorrenti(cat, o);
        report::SetPreviewHandler(nullptr);
        return texts;
    }
};

TEST_F(ConcorrentiTest, OrderTotalsAndClashes) {
    // default: by name and category
    form->CHB_freq->setChecked(true);
    // The boxes keep their state between prints, so each step below starts from the settings left
    // by the one before. Moving or removing a step changes what the later ones expect.
    QStringList t = Print(-1);
    // Beta and Zeta come before Alfa because the category order outranks the name. In the clash
    // rows the last number, separa, is 1 on the first driver of the pair and 0 on the second.
    EXPECT_EQ(t, (QStringList{QStringLiteral("tutte|3|0|0|0"), QStringLiteral("P Beta Buggy 1"), QStringLiteral("P Zeta Buggy 1"),
                              QStringLiteral("P Alfa Pista 0"), QStringLiteral("T Buggy 2 40"), QStringLiteral("T Pista 1 "),
                              QStringLiteral("C Buggy"), QStringLiteral("U Zeta 27.145 1"), QStringLiteral("U Beta 27.150 0")}));
    EXPECT_EQ(form->FRX_piloti.report.name, QStringLiteral("tutte Drivers"));

    // by name only; only nation: no order line
    form->CHB_sorted3->setChecked(false);
    t = Print(-1);
    // mid(1, 3) skips the heading and takes the three driver rows. Without the category, Alfa
    // moves to the front.
    EXPECT_EQ(t.mid(1, 3), (QStringList{QStringLiteral("P Alfa Pista 0"), QStringLiteral("P Beta Buggy 1"), QStringLiteral("P Zeta Buggy 1")}));
    form->CHB_sorted2->setChecked(false);
    form->CHB_sortNaz->setChecked(true);
    t = Print(-1);
    // Zeta leads as the driver with nation FRA, ahead of the two whose nation SetUp left as it
    // was.
    EXPECT_EQ(t.mid(1, 3), (QStringList{QStringLiteral("P Zeta Buggy 1"), QStringLiteral("P Alfa Pista 0"), QStringLiteral("P Beta Buggy 1")}));

    // hidden frequencies: no clash rows; one category
    form->CHB_noFreq->setChecked(true);
    form->CHB_xNote->setChecked(true);
    t = Print(2);
    // For one category the heading gives its name and its own count, and the two ticked boxes turn
    // the third and fourth fields to 1.
    EXPECT_EQ(t, (QStringList{QStringLiteral("Pista|1|1|1|0"), QStringLiteral("P Alfa Pista 0"), QStringLiteral("T Pista 1 ")}));
    Lang().SetActive(kEnglish);
    t = Print(-1);
    // value(0) yields an empty text when nothing was printed, so a failed print shows up as a
    // mismatch and not as an access outside the list.
    EXPECT_EQ(t.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("All"));
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(ConcorrentiTest, ShippedTemplateAndTheTreeKind) {
    // The test template from SetUp has to go first, or the print could still be using it.
    QFile::remove(Docs() + QStringLiteral("RConcorrenti.fr3"));
    TFormStampe::InstallaTemplates(Docs());
    TFormStampe::TPrintOptions o = Pdf(QStringLiteral("piloti.pdf"));
    form->CHB_freq->setChecked(true);
    form->StampaConcorrenti(-1, o);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    // Runs of white space become single blanks, so that texts from neighbouring columns can be
    // searched as one phrase.
    const QString text = test::pdfText(o.filePDF).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Beta Carlo")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zeta Ugo")));
    EXPECT_FALSE(text.contains(QStringLiteral("Assente")));
    // Two present drivers against the category limit of 40.
    EXPECT_TRUE(text.contains(QStringLiteral("Buggy 2 / 40")));
    EXPECT_TRUE(text.contains(QStringLiteral("27.145")));
}

// A rented transponder's label as long as "Arancio chiaro" prints whole in its cell of the
// shipped entry list and frequency list.
TEST_F(ConcorrentiTest, RentedTransponderLabelPrintsWhole) {
    for (const char *f : {"RConcorrenti.fr3", "RFrequenze.fr3"}) QFile::remove(Docs() + QLatin1String(f));
    TFormStampe::InstallaTemplates(Docs());
    Exec(QStringLiteral("INSERT INTO transpRic (numero, descriz) VALUES (4321987, 'Arancio chiaro')"));
    Exec(QStringLiteral("UPDATE nomi SET transp = 7654321, transp2 = 4321987 WHERE idx = 5"));
    report::PreparedReport pronto;
    // The report is copied out because its pages are examined after the print has returned.
    report::SetPreviewHandler([&](const report::PreparedReport &r) { pronto = r; });
    // Any modal dialog is answered with Accepted, so neither print waits for a user.
    SetGestoreModale([](QDialog &) { return int(QDialog::Accepted); });
    TFormStampe::TPrintOptions o;
    o.anteprima = true;
    for (int stampa : {0, 1}) {
        SCOPED_TRACE(stampa);
        // Emptied before each print, so the second one cannot pass on the pages of the first.
        pronto = {};
        if (stampa == 0) form->StampaConcorrenti(-1, o);
        else form->StampaFrequenze(-1, o);
        bool trovato = false;
        for (const auto &pagina : pronto.pages)
            for (const auto &it : pagina.items) {
                if (it.kind != report::PageItem::Text || !it.text.contains(QLatin1String("Arancio chiaro"))) continue;
                trovato = true;
                // Measures the label with the cell's own font and wrapping, in the width left
                // after the gap on both sides. A cell 20 wide with a gap of 0.5 would leave 19 for
                // the text. The 0.01 in the checks below absorbs rounding.
                const QSizeF serve = report::MeasureText(it.font, it.text, it.rect.width() - 2 * report::kTextGap, it.wrap);
                EXPECT_LE(serve.width(), it.rect.width() - 2 * report::kTextGap + 0.01) << it.text.toStdString();
                EXPECT_LE(serve.height(), it.rect.height() + 0.01) << it.text.toStdString();
            }
        // Without this check a print that lacks the label altogether would pass, as there would be
        // no cell to measure.
        EXPECT_TRUE(trovato);
    }
    report::SetPreviewHandler(nullptr);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}
