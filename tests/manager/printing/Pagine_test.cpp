// Prints that run over several pages, through the printing window to PDF and read back: every
// page has the list's headings, a driver's per-run rows stay on his page, a race stays whole;
// a template without the properties that say so prints the pages it printed before.
#include "manager/core/db/DataB.h"
#include "platform/Lang.h"
#include "tests/manager/printing/PrintFixture.h"
#include "tests/support/PagineSalvate.h"

#include <QRegularExpression>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

namespace {

// Skipping empty parts makes a blank line give an empty list. Comparing word lists instead of raw
// text keeps the width of the gaps between columns out of the comparison.
QStringList Words(const QString &line) { return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Lines of each page of a PDF, blanks collapsed, empty lines left out.
QList<QStringList> PdfPages(const QString &pdf) {
    // Pages are cut at form feeds and lines at newlines. A piece left without lines is dropped,
    // such as what follows a closing form feed, so the size of the result counts pages that carry
    // text, not sheets.
    QList<QStringList> pages;
    for (const QString &page : test::pdfText(pdf).split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString &l : page.split(QLatin1Char('\n')))
            if (!l.simplified().isEmpty()) lines << l.simplified();
        if (!lines.isEmpty()) pages << lines;
    }
    return pages;
}

struct Ranking {
    // Becomes the suffix of the generated test's name, so it has to consist of letters and digits
    // and be unique in the table.
    const char *name;
    int finale;  // 0 heats, 2 practice, 1 final ranking
    int lingua;
    // Only the first words of the line are compared, so more text may follow the headings on the
    // same line. The run titles below must match their whole line.
    const char *headings;   // the ranking's column headings, at the start of their line
    const char *runTitles;  // the titles of the per-run rows
    const char *run;        // the first word of a per-run row
};

class LongRankingTest : public test::PrintFixture {
protected:
    // The base set-up has to come first, because LongRanking() fills the database and the window
    // that it creates. The messages are cleared last, so the tests see just what the print itself
    // says.
    void SetUp() override {
        PrintFixture::SetUp();
        s_impo.titolo = QStringLiteral("Gran Premio Corvane");
        s_impo.titolo2 = QStringLiteral("Round 3");
        LongRanking();
        messages().clear();
    }
    void TearDown() override {
        PrintFixture::TearDown();
        // Some cases switch to English; Italian is put back for whichever test runs next.
        Lang().SetActive(kItaliano);
    }
};

class RankingPages : public LongRankingTest, public ::testing::WithParamInterface<Ranking> {
protected:
    // Practice (finale 2) goes through the same call as the heats; the value in form->classFinale
    // tells them apart.
    void Print(const TFormStampe::TPrintOptions &o) {
        if (GetParam().finale == 1) form->StampaClassFin(o);
        else form->StampaClassBatt(o);
    }
};

}  // namespace

// Reads the pages as text and walks them line by line with two counters: `next`, the driver
// expected next over the whole document, and `runs`, the run rows seen since the last driver's
// row. A page passes if it opens with both heading lines and a driver's row and no driver on it
// has fewer or more than three runs.
TEST_P(RankingPages, EveryPageHasTheHeadingsAndNoneStartsWithARunRow) {
    const Ranking c = GetParam();
    Lang().SetActive(c.lingua);
    // LongRanking() stores the rows as heats (finale 0, prove 3). The rows and the window's key
    // must be changed together, otherwise the print would look for a ranking that is not stored.
    if (c.finale == 1) {
        // the same drivers and runs stored as a final ranking by method 2
        Exec(QStringLiteral("UPDATE classif SET finale = 1, prove = 0"));
        form->classTipoFin = 2;
    } else {
        Exec(QStringLiteral("UPDATE classif SET finale = :f"), {{"f", c.finale}});
        form->classFinale = c.finale;
    }
    Print(Pdf(QStringLiteral("ranking.pdf")));
    EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
    const QList<QStringList> pages = PdfPages(out + QStringLiteral("/ranking.pdf"));
    // 45 drivers with one row and three run rows each make 180 rows, enough for at least two page
    // breaks.
    ASSERT_GE(pages.size(), 3);

    const QStringList headings = Words(QLatin1String(c.headings)), runTitles = Words(QLatin1String(c.runTitles));
    // Captures the place and the surname, for example 7 and "Pilota07".
    static const QRegularExpression driverRow(QStringLiteral("^(\\d+) (Pilota\\d\\d) Nome\\b"));
    // With "Manche" this becomes "^Manche (\d)\b". The digit keeps the title line "Manche Punti
    // Giri - Tempo" from being taken for a run row.
    const QRegularExpression runRow(QStringLiteral("^%1 (\\d)\\b").arg(QLatin1String(c.run)));
    // Declared outside the page loop, so the numbering has to go on from one page to the next
    // without a gap or a repeat.
    int next = 1;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(QStringLiteral("page %1:\n%2").arg(p + 1).arg(pages[p].join(QLatin1Char('\n'))).toStdString());
        const QStringList &lines = pages[p];
        int at = -1;
        for (int i = 0; i < lines.size() && at < 0; ++i)
            if (Words(lines[i]).mid(0, headings.size()) == headings) at = i;
        // Stops here because the lines after the headings are addressed relative to `at`, and -1
        // would point at the wrong ones.
        ASSERT_GE(at, 0) << "no headings";
        // Three lines are needed: the headings, the run titles and a first row.
        ASSERT_LT(at + 2, lines.size());
        EXPECT_EQ(Words(lines[at + 1]), runTitles);
        // the rows: a driver's row first, then his three runs, all on this page
        const QRegularExpressionMatch first = driverRow.match(lines[at + 2]);
        // A page that begins with the rest of the previous driver's runs fails here, since a run
        // row does not match driverRow.
        ASSERT_TRUE(first.hasMatch()) << "the page starts with " << lines[at + 2].toStdString();
        // Starts at 3, as if a complete driver came before, so that the check at the first
        // driver's row holds.
        int runs = 3;
        for (int i = at + 2; i < lines.size(); ++i) {
            const QRegularExpressionMatch d = driverRow.match(lines[i]);
            if (d.hasMatch()) {
                EXPECT_EQ(runs, 3) << "before " << lines[i].toStdString();
                EXPECT_EQ(d.captured(1).toInt(), next);
                // The number is padded to two digits: place 7 must belong to "Pilota07".
                EXPECT_EQ(d.captured(2), QStringLiteral("Pilota%1").arg(next, 2, 10, QLatin1Char('0')));
                ++next;
                runs = 0;
            } else if (const QRegularExpressionMatch r = runRow.match(lines[i]); r.hasMatch()) {
                // Counting up inside the comparison also checks the order: the rows after a driver
                // must read 1, 2, 3.
                EXPECT_EQ(r.captured(1).toInt(), ++runs) << lines[i].toStdString();
            }
        }
        // The last driver of the page has no following driver's row to check him, so his three
        // runs are checked here. Without this, a split at the page's end would show just on the
        // next page.
        EXPECT_EQ(runs, 3);
    }
    // One past the last driver: 45 rows were counted, starting from 1.
    EXPECT_EQ(next, 46);
}

const Ranking kRankings[] = {
    {"Heats", 0, kItaliano, "Posiz. Cognome Nome Totale", "Manche Punti Giri - Tempo", "Manche"},
    {"PracticeInEnglish", 2, kEnglish, "Pos. Surname Name Total", "Run Points Laps - Time", "Run"},
    {"Final", 1, kItaliano, "Posiz. Cognome Nome Totale Dettaglio", "Manche Posto Giri - Tempo", "Manche"},
};

// Each table row becomes a test of its own, named after its first field, so a failure shows which
// ranking it was.
INSTANTIATE_TEST_SUITE_P(Classifiche, RankingPages, ::testing::ValuesIn(kRankings),
                         [](const auto &info) { return std::string(info.param.name); });

// The ranking template as it was shipped before it kept rows together prints, from the
// documents folder, the pages it printed then (a driver's runs go on at the top of the next
// page); its PDF has as many pages.
TEST_F(LongRankingTest, ATemplateWithoutTheNewPropertiesPrintsThePagesItPrintedBefore) {
    // The source folder is a string literal given by the build, joined to the path at compile
    // time; the stored files are read from there.
    const QString data = QStringLiteral(CORVANE_SOURCE_DIR "/tests/manager/printing/data/");
    QFile old(data + QStringLiteral("RClassBat-vecchio.fr3"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(old.readAll());
    // Guards the test's premise: if the stored template contained either property, equal pages
    // would prove nothing about templates without them.
    ASSERT_FALSE(text.contains(QLatin1String("keeptogether")) || text.contains(QLatin1String("reprint")));
    test::WriteText(Docs() + QStringLiteral("RClassBat.fr3"), text);
    QList<QStringList> before = test::ReadPages(data + QStringLiteral("RClassBat-vecchio.pagine"));
    ASSERT_EQ(before.size(), 3);
    // The stored pages hold placeholders where the program's version and the customer's name were
    // printed. They are filled with the current values before the comparison.
    for (QStringList &page : before)
        for (QString &t : page)
            t.replace(QLatin1String("{versione}"), versione)
                .replace(QLatin1String("{cliente}"), dataB->REG_all().ReadString(QStringLiteral("cliente")));
    // The fourth text of the second page is a driver's second run, so the stored pages really do
    // contain a driver split over a page break.
    EXPECT_EQ(before[1].value(3), QStringLiteral("Manche 2"));

    QList<QStringList> pages;
    // The handler writes to a local variable by reference, so it is taken out again right after
    // the print.
    report::SetPreviewHandler([&](const report::PreparedReport &r) { pages = test::PagesOf(r); });
    TFormStampe::TPrintOptions o;
    o.anteprima = true;
    form->StampaClassBatt(o);
    report::SetPreviewHandler(nullptr);
    // Checked before the loop, which indexes both lists with the same number.
    ASSERT_EQ(pages.size(), before.size());
    for (int p = 0; p < pages.size(); ++p)
        EXPECT_EQ(pages[p].join(QLatin1Char('\n')).toStdString(), before[p].join(QLatin1Char('\n')).toStdString()) << "page " << p + 1;
    // The same template once more, now to a file; here just the number of pages is compared, not
    // the texts.
    form->StampaClassBatt(Pdf(QStringLiteral("old.pdf")));
    EXPECT_EQ(test::pdfPages(out + QStringLiteral("/old.pdf")), before.size());
    EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
}

namespace {

// Category 1 "Buggy": 96 present drivers "Pilota01" to "Pilota96" with transponders, in twelve
// heats "Batteria 1" to "Batteria 12" of eight; heat 1 run 1 has a result of 60 laps for its eight.
class ListPages : public test::PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        for (int i = 1; i <= 96; ++i) Driver(i, QStringLiteral("Pilota%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Nome"));
        Exec(QStringLiteral("UPDATE nomi SET transp = 1000 + idx"));
        // Heat b gets the drivers (b - 1) * 8 + 1 to b * 8: heat 3 has 17 to 24, heat 12 ends with
        // 96. The heats test calculates the expected names by the same formula.
        for (int b = 1; b <= 12; ++b) {
            Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, ordine) VALUES (:n, :d, 0, 1, 0, :n)"),
                 {{"n", b}, {"d", QStringLiteral("Batteria %1").arg(b)}});
            for (int p = 1; p <= 8; ++p)
                Exec(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, :p, :i)"),
                     {{"b", b}, {"p", p}, {"i", (b - 1) * 8 + p}});
        }
        // Slots count from 0 and drivers from 1. Slot p laps in a constant 30.0 + p / 10 seconds,
        // so slot 7 (driver 8) has 60 laps of 30.7.
        for (int p = 0; p < 8; ++p) Result("gara", "giri", 1, 1, 0, p, p + 1, QList<double>(60, 30.0 + p / 10.0));
        messages().clear();
    }
    // Messages are checked before the file is read, so a print that failed shows its reason next
    // to the missing pages.
    QList<QStringList> Printed(const QString &name) {
        EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
        return PdfPages(out + QLatin1Char('/') + name);
    }
    static QString Page(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }
};

}  // namespace

// The row numbers must run from 1 to 96 across the page breaks, and on each page the headings must
// stand above the first row.
TEST_F(ListPages, TheEntryListHasItsHeadingsOnEveryPage) {
    form->StampaConcorrenti(-1, Pdf(QStringLiteral("entry.pdf")));
    const QList<QStringList> pages = Printed(QStringLiteral("entry.pdf"));
    ASSERT_GE(pages.size(), 2);
    static const QRegularExpression row(QStringLiteral("^(\\d+) Pilota(\\d\\d) Nome "));
    int next = 1;
    for (const QStringList &lines : pages) {
        SCOPED_TRACE(Page(lines).toStdString());
        int headings = -1, first = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (headings < 0 && lines[i].startsWith(QLatin1String("# Pilota Categoria Naz."))) headings = i;
            if (const auto m = row.match(lines[i]); m.hasMatch()) {
                if (first < 0) first = i;
                EXPECT_EQ(m.captured(1).toInt(), next++);
            }
        }
        ASSERT_GE(first, 0);
        // Needed beside the next check: with no headings found the value is -1, which would also
        // be less than `first`.
        EXPECT_GE(headings, 0);
        EXPECT_LT(headings, first);
    }
    EXPECT_EQ(next, 97);
}

// Works like a small state machine over the lines: a heat's title closes the previous heat, which
// must have had eight drivers, and opens the next. The page's end closes the last one, so a heat
// cut by a page break fails on the page where it begins.
TEST_F(ListPages, EveryHeatStaysWholeOnOnePageUnderItsHeadings) {
    form->StampaBatterie(-1, -1, Pdf(QStringLiteral("heats.pdf")), 0);
    const QList<QStringList> pages = Printed(QStringLiteral("heats.pdf"));
    ASSERT_GE(pages.size(), 3);
    static const QRegularExpression heat(QStringLiteral("^Buggy - Batteria (\\d+)\\b"));
    // a driver's line: his place, his place in the start order, his name
    static const QRegularExpression line(QStringLiteral("^(\\d) (?:\\d )?Pilota(\\d\\d) Nome\\b"));
    QList<int> heats;
    for (const QStringList &lines : pages) {
        SCOPED_TRACE(Page(lines).toStdString());
        // Eight drivers are assumed before the first title so that its check of the previous heat
        // passes.
        int current = 0, drivers = 8, headings = 0;
        for (const QString &l : lines) {
            if (const auto m = heat.match(l); m.hasMatch()) {
                EXPECT_EQ(drivers, 8) << "heat " << current;
                current = m.captured(1).toInt();
                heats << current;
                drivers = 0;
            } else if (const auto d = line.match(l); d.hasMatch()) {
                ASSERT_NE(current, 0) << "a driver before his heat: " << l.toStdString();
                // Heat 3, place 5 must be (3 - 1) * 8 + 5 = 21, "Pilota21".
                EXPECT_EQ(d.captured(2).toInt(), (current - 1) * 8 + d.captured(1).toInt());
                ++drivers;
            } else if (l.startsWith(QLatin1String("Nr. Part. Pilota Transp."))) {
                ++headings;
            }
        }
        EXPECT_EQ(drivers, 8) << "heat " << current;
        EXPECT_GE(headings, 1);
    }
    // A heat whose title was repeated on a second page would make this more than twelve.
    EXPECT_EQ(heats.size(), 12);
}

// A heat of 70 drivers runs over two pages: each of them names the heat above its drivers and
// its column headings, and every driver is printed once.
TEST_F(ListPages, AHeatTallerThanAPageNamesTheHeatOnEveryPage) {
    Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, ordine) VALUES (13, 'Batteria 13', 0, 1, 0, 13)"));
    // Driver p gets place p, so place and name must show the same number. These drivers also
    // belong to heats 1 to 9, which is why the print below asks for heat 13 alone.
    for (int p = 1; p <= 70; ++p)
        Exec(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (13, 0, :p, :p)"), {{"p", p}});
    form->StampaBatterie(1, 13, Pdf(QStringLiteral("heat.pdf")), 0);
    const QList<QStringList> pages = Printed(QStringLiteral("heat.pdf"));
    ASSERT_EQ(pages.size(), 2);
    static const QRegularExpression heatName(QStringLiteral("^Buggy - Batteria 13\\b"));
    // Unlike the pattern for heats of eight, places may have two digits here.
    static const QRegularExpression line(QStringLiteral("^(\\d+) (?:\\d+ )?Pilota(\\d\\d) Nome\\b"));
    QList<int> drivers;
    for (const QStringList &lines : pages) {
        SCOPED_TRACE(Page(lines).toStdString());
        int heat = -1, headings = -1, first = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (heat < 0 && heatName.match(lines[i]).hasMatch()) heat = i;
            if (headings < 0 && lines[i].startsWith(QLatin1String("Nr. Part. Pilota Transp."))) headings = i;
            if (const auto d = line.match(lines[i]); d.hasMatch()) {
                if (first < 0) first = i;
                EXPECT_EQ(d.captured(1).toInt(), d.captured(2).toInt());
                drivers << d.captured(2).toInt();
            }
        }
        ASSERT_GE(first, 0);
        EXPECT_GE(heat, 0) << "the page does not name the heat";
        // Also fails when the headings are missing, since no index is below -1.
        EXPECT_LT(heat, headings);
        EXPECT_LT(headings, first);
    }
    QList<int> all;
    for (int p = 1; p <= 70; ++p) all << p;
    // Comparing the lists in order finds a missing, a repeated and a misplaced driver alike.
    EXPECT_EQ(drivers, all);
}

TEST_F(ListPages, TheLapChartHasItsHeadingsOnEveryPage) {
    form->StampaGara(1, 1, Pdf(QStringLiteral("laps.pdf")), 0, true, true, false, false);
    const QList<QStringList> pages = Printed(QStringLiteral("laps.pdf"));
    ASSERT_GE(pages.size(), 2);
    // a row of the chart: the lap number, then the eight drivers' times of that lap
    static const QRegularExpression lap(QStringLiteral("^(\\d+) ((?:\\d+[.:]\\d{3} ?){8})$"));
    int next = 1;
    for (const QStringList &lines : pages) {
        SCOPED_TRACE(Page(lines).toStdString());
        int headings = -1, first = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (headings < 0 && lines[i].startsWith(QLatin1String("Giro 1 2 3 4 5 6 7 8 9 10"))) headings = i;
            if (const auto m = lap.match(lines[i]); m.hasMatch()) {
                if (first < 0) first = i;
                EXPECT_EQ(m.captured(1).toInt(), next++);
            }
        }
        // A page without rows of the chart needs no chart headings.
        if (first < 0) continue;
        EXPECT_GE(headings, 0);
        EXPECT_LT(headings, first);
    }
    // Sixty laps were counted, starting from 1.
    EXPECT_EQ(next, 61);
}
