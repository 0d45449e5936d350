// Frequency list, transponders used more than once, timetable and lottery prints.
#include "tests/manager/printing/PrintFixture.h"

#include <QDateTimeEdit>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;


// Checks the list prints against one small meeting that SetUp inserts: five drivers, two
// categories, two heats, a final and three timetable entries. SetUp also replaces four templates
// with short ones that print just the fields under test, so an expected line can be traced to its
// row. Prints go to the preview, whose handler stores the page texts in `shown`. The timetable
// asks for a start time first, so its tests install a modal handler before printing. The last two
// tests put shipped templates back to check those as well.
class ListeTest : public test::PrintFixture {
protected:
    // The base set-up comes first, because the inserts and the template folder below depend on it.
    void SetUp() override {
        PrintFixture::SetUp();
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1), (2, 'Pista', 2)"));
        Driver(1, QStringLiteral("Rossi"), QStringLiteral("A"), 1);
        Driver(2, QStringLiteral("Bianchi"), QStringLiteral("B"), 1);
        Driver(3, QStringLiteral("Verdi"), QStringLiteral("C"), 2);
        Driver(4, QStringLiteral("Neri"), QStringLiteral("D"), 1);
        Driver(5, QStringLiteral("Solo"), QStringLiteral("E"), 2);
        Exec(QStringLiteral("UPDATE nomi SET naz = 'ITA'"));
        Exec(QStringLiteral("UPDATE nomi SET naz = 'AUT' WHERE idx = 3"));
        // Neri is marked as not present. He is also entered in the final below, so a lottery for
        // that final has someone to leave out.
        Exec(QStringLiteral("UPDATE nomi SET pres = 0 WHERE idx = 4"));
        // 1234: Rossi first, Bianchi extra (category 1), Verdi in category 2; Solo holds 777 twice
        Exec(QStringLiteral("UPDATE nomi SET transp = 1234 WHERE idx IN (1, 3)"));
        Exec(QStringLiteral("INSERT INTO linkTransp (nomeid, transp) VALUES (2, 1234), (5, 777)"));
        Exec(QStringLiteral("UPDATE nomi SET transp = 777 WHERE idx = 5"));
        // Number 9 is a final (finale = 1), with Bianchi and Neri as its drivers; 1 and 2 are
        // heats of different categories.
        Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale) VALUES (1, 'Batteria 1', 0, 1, 0), (2, 'Batteria 2', 0, 2, 0), (9, 'Finale A', 1, 1, 1)"));
        Exec(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (9, 1, 1, 2), (9, 1, 2, 4)"));
        // Times are days with a fraction: 46000 is 9 December 2025 and 13.0 / 24 is 13:00. Heat 1
        // is entered twice, at 13:00 and 15:00, so a start time between them must keep one entry
        // and drop the other.
        const double day = 46000;
        Exec(QStringLiteral("INSERT INTO orari (batteria, finale, orario) VALUES (1, 0, :a), (2, 0, :b), (1, 0, :c)"),
             {{"a", day + 13.0 / 24}, {"b", day + 14.5 / 24}, {"c", day + 15.0 / 24}});
        // Truncate is needed because a template of the same name may already be there, and
        // leftovers of a longer file would spoil the new one.
        auto tpl = [&](const char *file, const char *body) {
            QFile f(Docs() + QLatin1String(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("<report format=\"corvane-report\">") + body + "</report>");
        };
        // [categoria] has two meanings here: in the header band it is the selection being printed,
        // in the driver band the category of that driver. The inner band lists the extra
        // transponders of the current driver.
        tpl("RFrequenze.fr3", "<band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[categoria]</text></band>"
                              "<data dataset=\"driver\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[naz] [cognome] [categoria]</text>"
                              "<data dataset=\"transp\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">T[transp.transp]</text></data></data>");
        tpl("RTranspEQ.fr3", "<data dataset=\"transpEQ\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[transp1] [cognome] [categoria]</text></data>");
        tpl("RTimetable.fr3", "<band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[categoria]</text></band>"
                              "<data dataset=\"orariTT\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[FormatDateTime('hh:mm', orario)] [descriz] [nomeCat] [finale_1]</text></data>");
        tpl("RLotteria.fr3", "<data dataset=\"lotteria\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[cognome] [desccat]</text></data>");
        report::SetPreviewHandler([this](const report::PreparedReport &r) { shown = test::PageTexts(r); });
        opz.anteprima = true;
    }
    // Texts of the last preview. A print that is cancelled does not touch them, so a test that
    // expects no output has to clear the list first.
    QStringList shown;
    TFormStampe::TPrintOptions opz;
};

TEST_F(ListeTest, FrequencyList) {
    // -1 selects all categories and prints "tutte" as the heading. Drivers are sorted by nation
    // and then surname, so Verdi from AUT comes first; Neri is left out because he is not present.
    form->StampaFrequenze(-1, opz);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("tutte"), QStringLiteral("AUT Verdi Pista"), QStringLiteral("ITA Bianchi Buggy"),
                                  QStringLiteral("T1234"), QStringLiteral("ITA Rossi Buggy"), QStringLiteral("ITA Solo Pista"),
                                  QStringLiteral("T777")}))
        << shown.join(QLatin1Char('\n')).toStdString();
    form->StampaFrequenze(2, opz);
    EXPECT_EQ(shown.value(0), QStringLiteral("Pista"));
    // The heading, Verdi, Solo and Solo's extra transponder 777.
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(ListeTest, TranspondersUsedMoreThanOnce) {
    // 1234 is listed for its three drivers even though Bianchi has it just as an extra one and
    // Verdi is in another category. 777 is missing from the list: it occurs twice, but both times
    // for Solo.
    form->StampaTranspUguali(opz);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1234 Rossi Buggy"), QStringLiteral("1234 Bianchi Buggy"), QStringLiteral("1234 Verdi Pista")}))
        << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(ListeTest, TimetableFromAChosenTime) {
    TDateTime proposta = 0;
    SetGestoreModale([&](QDialog &d) {
        auto *e = d.findChild<QDateTimeEdit *>(QStringLiteral("ECD_orario"));
        EXPECT_NE(e, nullptr);
        proposta = FromQDateTime(e->dateTime());
        // The dialog first proposes 13:00, the earliest entry. Moving it to 14:00 must drop the
        // first entry of heat 1 and keep the one at 15:00.
        e->setDateTime(ToQDateTime(46000 + 14.0 / 24));
        return int(QDialog::Accepted);
    });
    form->StampaTimetable(1, opz);
    // Compared with a tolerance because the time passes through QDateTime and back; 1e-6 of a day
    // is just under a tenth of a second.
    EXPECT_NEAR(proposta, 46000 + 13.0 / 24, 1e-6);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Buggy"), QStringLiteral("15:00 Batteria 1 Buggy 0")}));
    EXPECT_EQ(form->FRX_timetable.report.name, QStringLiteral("Buggy TIMETABLE"));
    form->StampaTimetable(-1, opz);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("tutte"), QStringLiteral("14:30 Batteria 2 Pista 0"), QStringLiteral("15:00 Batteria 1 Buggy 0")}));
    // Without this the texts of the previous print would still be there, and the cancelled dialog
    // could not be told from a successful print.
    shown.clear();
    SetGestoreModale([](QDialog &) { return int(QDialog::Rejected); });
    form->StampaTimetable(-1, opz);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ListeTest, LotteryOfAFinalOrACategory) {
    // With a final given, the draw is among its drivers; with -1 in its place, among the whole
    // category; with -1 twice, among the four drivers present.
    form->StampaLotteria(1, 9, opz);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Bianchi Buggy")});  // Neri is not present
    form->StampaLotteria(1, -1, opz);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Rossi Buggy"), QStringLiteral("Bianchi Buggy")}));
    form->StampaLotteria(-1, -1, opz);
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(ListeTest, ShippedTemplatesLoadAndPrint) {
    // InstallaTemplates keeps files that exist, so the short templates from SetUp have to be
    // deleted or they would be printed in place of the shipped ones.
    for (const char *f : {"RFrequenze.fr3", "RTranspEQ.fr3", "RTimetable.fr3", "RLotteria.fr3", "RBatterie.fr3", "RConcorrenti.fr3",
                          "RClassBat.fr3", "RClassFin.fr3", "Rgara.fr3"})
        QFile::remove(Docs() + QLatin1String(f));
    TFormStampe::InstallaTemplates(Docs());
    // Accepts the proposed start time unchanged, which keeps the whole timetable in the print.
    SetGestoreModale([](QDialog &) { return int(QDialog::Accepted); });
    messages().clear();
    const QString pdf = out + QStringLiteral("/l.pdf");
    TFormStampe::TPrintOptions o;
    o.pdf = true;
    // The four prints write to the same file, so each result is read before the next print
    // replaces it.
    o.filePDF = pdf;
    form->StampaFrequenze(-1, o);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Verdi C")));
    form->StampaTranspUguali(o);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("1234")));
    form->StampaTimetable(-1, o);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Batteria 2")));
    form->StampaLotteria(1, 9, o);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Bianchi B")));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// The shipped timetable names the days in the meeting's language; the outline names a day as
// its heading does.
TEST_F(ListeTest, TimetableDaysInTheMeetingsLanguage) {
    QFile::remove(Docs() + QStringLiteral("RTimetable.fr3"));
    TFormStampe::InstallaTemplates(Docs());
    SetGestoreModale([](QDialog &d) {
        auto *e = d.findChild<QDateTimeEdit *>(QStringLiteral("ECD_orario"));
        // Midnight of the day of the entries, so that none of them is cut off.
        if (e) e->setDateTime(ToQDateTime(46000));
        return int(QDialog::Accepted);
    });
    report::PreparedReport pronto;
    report::SetPreviewHandler([&](const report::PreparedReport &r) { pronto = r; });
    // `altro` is the day name in the other language; its absence shows that no part of the page
    // stayed in the wrong one.
    for (const auto &[lingua, giorno, altro] : {std::tuple{kItaliano, "martedì 09/12/2025", "Tuesday"},
                                                std::tuple{kEnglish, "Tuesday 09/12/2025", "martedì"}}) {
        SCOPED_TRACE(giorno);
        // A named object, so that it lasts through the print and the checks of this round.
        const test::InLanguage l(lingua);
        form->StampaTimetable(-1, opz);
        ASSERT_EQ(pronto.PageCount(), 1);
        const QStringList testi = pronto.PageTexts(0);
        // On the list, contains compares whole texts, so the heading must match exactly. The next
        // check searches the joined page and so finds the other name even inside a longer text.
        EXPECT_TRUE(testi.contains(QString::fromUtf8(giorno))) << testi.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(testi.join(QLatin1Char('|')).contains(QString::fromUtf8(altro)));
        // The three entries fall on the same day, so the outline has one item.
        ASSERT_EQ(pronto.outline.size(), 1u);
        EXPECT_EQ(pronto.outline[0].text, QString::fromUtf8(giorno));
    }
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}
