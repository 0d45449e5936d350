// Composition print of heats, practice races and finals.
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QSet>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;


// Prints race line-ups through the form and compares the resulting page texts with a small known
// set of data. SetUp fills the database with one category, six drivers and four races, then writes
// a one-line-per-row template whose leading letter tells the kind of each row. Print runs the form
// with the preview on, and a handler catches the prepared pages as a list of strings, which the
// tests search by that letter. The last test drops this template and checks the shipped one
// through a PDF instead. The tests share the form and the database, so a box ticked or a row
// updated stays in force for the later prints of the same test.
class BatterieTest : public test::PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        // Drivers 41 to 46 become D1 to D6. The transponder is idx * 100, so driver 41 has 4100,
        // which the shipped template test looks for.
        for (int i = 1; i <= 6; ++i) Driver(40 + i, QStringLiteral("D%1").arg(i), QStringLiteral("N"));
        Exec(QStringLiteral("UPDATE nomi SET freq = 40.665, transp = idx * 100"));
        // The frequencies are set broadly first and then overridden, so the order of these updates
        // matters: 41, 45 and 46 end at 40.665, 42 at 40.675, and 43 and 44 at 99.999.
        Exec(QStringLiteral("UPDATE nomi SET freq = 99.999 WHERE idx IN (43, 44)"));
        Exec(QStringLiteral("UPDATE nomi SET freq = 40.675 WHERE idx = 42"));
        Exec(QStringLiteral("UPDATE nomi SET transp2 = 7001 WHERE idx = 41"));
        Exec(QStringLiteral("INSERT INTO transpRic (numero, descriz) VALUES (7001, 'Rent 1')"));
        Exec(QStringLiteral("INSERT INTO linkTransp (nomeid, transp) VALUES (41, 555)"));
        // heats "Batteria 10" and "Batteria 2" at the same time, "Manche" without a number
        Race(1, QStringLiteral("Batteria 10"), 0, {{1, 41}, {2, 42}, {5, 43}});
        Race(2, QStringLiteral("Batteria 2"), 0, {{1, 44}, {9, 45}});
        Race(3, QStringLiteral("Manche"), 0, {{1, 46}});
        Race(4, QStringLiteral("Finale A"), 1, {{1, 41}});
        // The three heats get the same time, which leaves the number in the name to decide their
        // order. The final has no time row.
        for (int b : {1, 2, 3}) Exec(QStringLiteral("INSERT INTO orari (batteria, finale, orario) VALUES (:b, 0, 46000.5)"), {{"b", b}});
        WriteTemplate();
    }
    void Race(int num, const QString &descriz, int finale, const QList<QPair<int, int>> &places) {
        // The ordine value 77 is a marker: a race that still has 77 after a print was not
        // renumbered by it.
        Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, ordine) VALUES (:n, :d, :f, 1, 0, 77)"),
             {{"n", num}, {"d", descriz}, {"f", finale}});
        for (const auto &pl : places)
            Exec(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :p, :i)"),
                 {{"b", num}, {"f", finale}, {"p", pl.first}, {"i", pl.second}});
    }
    void WriteTemplate() {
        QFile f(Docs() + QStringLiteral("RBatterie.fr3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Fields are separated by "|" in headings and by single blanks in driver lines, so a line
        // for slot 1 begins like "L1 41 D1 f0 s". The tests rely on these positions, so a change
        // to the text here must be matched in them.
        f.write("<report format=\"corvane-report\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[descriz]|[categoria]|[hFreq]</text></band>"
                "<data dataset=\"batteria\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">R [batteria.descriz]|[categ]|[durata]|[startOrder]</text>"
                "<data dataset=\"pilotiBatt\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">L[nPilota] [idx] [cognome] f[freqEQ] s[startO] [nomeT2] [cat_1] [finale_1] [nPilota_1]</text>"
                "<data dataset=\"transp\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">T[transp.transp]</text></data></data></data></report>");
    }
    // Passing -1 as category or race asks for all of them. The list stays empty if the print never
    // reaches the preview, which the callers check before they index it.
    QStringList Print(int cat, int batteria, int finale) {
        QStringList texts;
        report::SetPreviewHandler([&](const report::PreparedReport &r) { texts = test::PageTexts(r); });
        TFormStampe::TPrintOptions o;
        o.anteprima = true;
        form->StampaBatterie(cat, batteria, o, finale);
        // The handler refers to the local list, so it must be removed before the function returns.
        report::SetPreviewHandler(nullptr);
        return texts;
    }
};

TEST(ChiaveOrdine, Table) {
    // The key is the last group of digits in the name: "A1B22" gives 22, not 1, and "Heat 3 B"
    // gives 3 although text follows. A name without digits, a name made of digits alone and the
    // number 0 all give 9999, which sorts behind the numbered heats.
    const std::pair<const char *, int> cases[] = {{"Batteria 2", 2}, {"Batteria 10", 10}, {"Heat 3 B", 3}, {"123", 9999},
                                                  {"Manche", 9999}, {"Heat 0", 9999}, {"", 9999}, {"A1B22", 22}};
    for (const auto &c : cases) EXPECT_EQ(TFormStampe::ChiaveOrdine(QString::fromLatin1(c.first)), c.second) << c.first;
}

TEST_F(BatterieTest, HeatsInOrderWithTheirLines) {
    s_impo.nPilotiGara = 6;
    Result("gara", "giri", 2, 1, 0, 0, 44, {30});
    const QStringList t = Print(-1, -1, 0);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t[0], QStringLiteral("COMPOSIZIONE BATTERIE|tutte|0"));
    // A search by regular expression in a string list has to match the whole entry, hence the
    // trailing ".*".
    const int b2 = t.indexOf(QRegularExpression(QStringLiteral("^R Batteria 2\\|.*")));
    const int b10 = t.indexOf(QRegularExpression(QStringLiteral("^R Batteria 10\\|.*")));
    const int m = t.indexOf(QRegularExpression(QStringLiteral("^R Manche\\|.*")));
    // Once b2 is known to be found, the two comparisons that follow also prove that the other
    // headings exist, since a missing one would be -1.
    ASSERT_GE(b2, 0);
    EXPECT_LT(b2, b10);
    EXPECT_LT(b10, m);
    EXPECT_TRUE(t[b2].endsWith(QStringLiteral("|2")));   // run 1 stored: start order of run 2
    EXPECT_TRUE(t[b10].endsWith(QStringLiteral("|1")));  // never run
    EXPECT_TRUE(t[b10].startsWith(QStringLiteral("R Batteria 10|Buggy|")));
    // Batteria 2: slot 9 held with 6 drivers per race: 9 lines
    QStringList lines2 = t.mid(b2 + 1, b10 - b2 - 1);
    EXPECT_EQ(lines2.size(), 9) << lines2.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines2[0].startsWith(QStringLiteral("L1 44 D4 f0")));
    EXPECT_TRUE(lines2[8].startsWith(QStringLiteral("L9 45 D5")));
    // An empty slot still gets a line, with driver 0 and an empty name, which explains the two
    // blanks before "f".
    EXPECT_TRUE(lines2[4].startsWith(QStringLiteral("L5 0  f s")));
    // Batteria 10: slots 1, 2, 5; 99.999 never clashes; the rented transponder and the extra one
    const QStringList lines10 = t.mid(b10 + 1, m - b10 - 1);
    EXPECT_EQ(lines10.size(), 6 + 1) << lines10.join(QLatin1Char('\n')).toStdString();  // 6 lines + 1 extra transponder
    EXPECT_TRUE(lines10[0].startsWith(QStringLiteral("L1 41 D1 f0"))) << lines10[0].toStdString();
    // After the rented label "Rent 1" come category 1, finale 0 and slot 1.
    EXPECT_TRUE(lines10[0].contains(QStringLiteral("Rent 1 1 0 1")));
    // The extra transponder row follows its driver's line and shifts the rest: slot 2 is at index
    // 2 and slot 5 at index 5.
    EXPECT_EQ(lines10[1], QStringLiteral("T555"));
    // 40.665 and 40.675 lie 0.010 apart, too far to count as a clash, so D1 and D2 both show f0.
    EXPECT_TRUE(lines10[2].startsWith(QStringLiteral("L2 42 D2 f0")));
    EXPECT_TRUE(lines10[5].startsWith(QStringLiteral("L5 43 D3 f0")));
    // ordine rewritten only for the races printed
    EXPECT_EQ(Count(QStringLiteral("SELECT ordine FROM batt WHERE num = 1 AND finale = 0")), 10);
    EXPECT_EQ(Count(QStringLiteral("SELECT ordine FROM batt WHERE num = 3 AND finale = 0")), 9999);
    EXPECT_EQ(Count(QStringLiteral("SELECT ordine FROM batt WHERE num = 4")), 77);
    // memory tables are dropped after the print
    EXPECT_THROW(S().Execute(QStringLiteral("SELECT * FROM Memory.pb1")), db::DbError);
}

TEST_F(BatterieTest, TenLinesClashesAndStartOrder) {
    s_impo.nPilotiGara = 10;
    // Drivers 41 and 42 now share a frequency, so both lines must show f1, even though the heading
    // reports hidden frequencies.
    Exec(QStringLiteral("UPDATE nomi SET freq = 40.665 WHERE idx IN (41, 42)"));
    Exec(QStringLiteral("UPDATE nomi SET freq = 99.999 WHERE idx IN (43)"));
    form->CHB_noFreq->setChecked(true);
    QStringList t = Print(1, 1, 0);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t[0], QStringLiteral("COMPOSIZIONE BATTERIE|Buggy|1"));
    QStringList lines;
    for (const QString &s : t)
        if (s.startsWith(QLatin1Char('L'))) lines << s;
    // The highest slot held is 5, so the ten lines come from nPilotiGara. In the other test slot 9
    // exceeds the 6 drivers per race and sets the count instead.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("L1 41 D1 f1")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("L2 42 D2 f1")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("L5 43 D3 f0")));
    // the start order names slots, and every slot holding a driver starts somewhere
    QSet<QString> starters;
    for (const QString &l : lines) {
        // Field 4 is the "s" entry. An empty name still counts as a field, so the position also
        // holds for free slots.
        const QString s = l.section(QLatin1Char(' '), 4, 4);
        if (s != QLatin1String("s0")) starters.insert(s);
    }
    for (const char *held : {"s1", "s2", "s5"}) EXPECT_TRUE(starters.contains(QLatin1String(held))) << held;

    // finals: no ordine change, the finals title
    t = Print(-1, 4, 1);
    EXPECT_EQ(t.value(0), QStringLiteral("COMPOSIZIONE FINALI|tutte|1"));
    EXPECT_EQ(Count(QStringLiteral("SELECT ordine FROM batt WHERE num = 4")), 77);
    // The message list must be empty at this point, because the failing print below is expected to
    // add exactly one.
    EXPECT_TRUE(messages().shown.isEmpty());

    // a template that fails says which one and what is wrong there
    QFile f(Docs() + QStringLiteral("RBatterie.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<report format=\"corvane-report\"><band><text>[nothing]</text></band></report>");
    // Closing writes the buffered text to disk. The file object is still alive during the print,
    // so its destructor would be too late.
    f.close();
    Print(-1, -1, 0);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Layout di stampa danneggiato\n%1\n[nothing]: nome \"nothing\" sconosciuto")
                                            .arg(QDir::toNativeSeparators(Docs() + QStringLiteral("RBatterie.fr3"))));
}

TEST_F(BatterieTest, ShippedTemplatePrints) {
    // SetUp has put the test's own template here; it is removed so that the print uses the
    // installed one.
    QFile::remove(Docs() + QStringLiteral("RBatterie.fr3"));
    TFormStampe::InstallaTemplates(Docs());
    TFormStampe::TPrintOptions o = Pdf(QStringLiteral("batt.pdf"));
    form->StampaBatterie(-1, -1, o, 0);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    const QString text = test::pdfText(o.filePDF);
    EXPECT_TRUE(text.contains(QStringLiteral("COMPOSIZIONE BATTERIE")));
    EXPECT_LT(text.indexOf(QStringLiteral("Batteria 2")), text.indexOf(QStringLiteral("Batteria 10")));
    EXPECT_TRUE(text.contains(QStringLiteral("D5 N")));
    EXPECT_TRUE(text.contains(QStringLiteral("4100")));
}
