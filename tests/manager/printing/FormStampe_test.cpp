// Printing window: report runs, common variables, the race result print and its lap chart.
#include "manager/core/DataB.h"
#include "platform/report/ReportDesigner.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QImage>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

namespace {



// Exercises the printing form from template to finished page. A test puts rows in the database
// through the fixture's helpers, writes a small template with Tpl when it needs exact fields,
// starts a print, and reads the outcome back either as PDF text or, through Preview, as the
// strings of the prepared pages. Templates are found by file name in the folder Docs() returns, so
// replacing a file there changes the next print. The preview, modal and file handlers, the message
// list and the active language live outside the form, so they have to be set before the call they
// affect.
QString Tpl(const QString &body) {
    return QStringLiteral("<report format=\"corvane-report\" version=\"1\">") + body + QStringLiteral("</report>");
}

}  // namespace

// Adds a page capture to the print fixture, for tests that compare exact field values. The list it
// returns has one entry per printed text, so its size also tells how many rows a band produced.
class FormStampeTest : public test::PrintFixture {
protected:
    // Runs `rep` with a preview handler that keeps the prepared pages.
    QStringList Preview(const std::function<void(TFormStampe::TPrintOptions &)> &print) {
        // The handler writes into this local list by reference, so it has to be removed before the
        // list goes out of scope. A print that does not reach the preview leaves the list empty.
        QStringList texts;
        report::SetPreviewHandler([&](const report::PreparedReport &r) { texts = test::PageTexts(r); });
        TFormStampe::TPrintOptions o;
        o.anteprima = true;
        print(o);
        report::SetPreviewHandler(nullptr);
        return texts;
    }
};

// A forbidden character becomes one copy of `sost`; spaces are replaced too when `spazi` is true.
// Runs are not merged: in "8. R2" the dot and the space give two underscores. An empty `sost`
// deletes the characters, and "x-y" with "--" shows that inserted text is not replaced again,
// although it holds a forbidden character itself. Accented letters stay.
TEST(PulisciNome, Table) {
    struct Case {
        const char *in, *sost;
        bool spazi;
        const char *out;
    } cases[] = {
        {"Buggy 1/8. R2", "_", true, "Buggy_1_8__R2"},
        {"Buggy 1/8. R2", "_", false, "Buggy 1_8_ R2"},
        {"a\\b/c.d:e?f*g>h<i\"j;k,l'm-n$o#p@q!r", "", false, "abcdefghijklmnopqr"},
        {"x-y", "--", true, "x--y"},
        {"Città è", "_", true, "Città_è"},
    };
    for (const Case &c : cases) {
        QString t = QString::fromUtf8(c.in);
        // The name is changed in place, so a fresh QString is built for each row. Both sides go
        // through fromUtf8 because the last row has multi-byte letters.
        TFormStampe::PulisciNome(t, QString::fromUtf8(c.sost), c.spazi);
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.in;
    }
}

// FRX_classGetValue answers for names that a template may use without any report having set them.
// Its return value tells whether the name is known; the value itself may be empty.
TEST_F(FormStampeTest, CommonVariables) {
    s_impo.titolo = QStringLiteral("Gran Premio");
    s_impo.titolo2 = QStringLiteral("Round 2");
    dataB->REG_all().WriteString(QStringLiteral("cliente"), QStringLiteral("Club RC"));
    const QString logo = out + QStringLiteral("/logo.png");
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(logo));
    form->logo = logo;
    form->categoria = QStringLiteral("Buggy");
    // The lookup is checked inside the lambda, so a name that is no longer supplied fails with
    // that name in the output and not just as a wrong value.
    auto value = [&](const char *n) {
        QVariant v;
        EXPECT_TRUE(form->FRX_classGetValue(QLatin1String(n), v)) << n;
        return report::ToText(v);
    };
    EXPECT_EQ(value("titolo1"), QStringLiteral("Gran Premio"));
    // Written in capitals on purpose: the name has to match without regard to case.
    EXPECT_EQ(value("TITOLO2"), QStringLiteral("Round 2"));
    EXPECT_EQ(value("versione"), manager::versione);
    EXPECT_EQ(value("cliente"), QStringLiteral("Club RC"));
    EXPECT_EQ(value("categoria"), QStringLiteral("Buggy"));
    EXPECT_EQ(value("nprova"), QStringLiteral("0"));
    EXPECT_EQ(value("language"), QStringLiteral("1"));
    // The language number is read at each request, so a change made after the form was built shows
    // in the next value.
    Lang().SetActive(kEnglish);
    EXPECT_EQ(value("language"), QStringLiteral("2"));
    EXPECT_EQ(value("logo"), logo);
    // form->logo still holds the path here. The value turns empty because the file is gone, which
    // keeps a template from being handed a picture it cannot load.
    QFile::remove(logo);
    EXPECT_EQ(value("logo"), QString());
    QVariant v;
    EXPECT_FALSE(form->FRX_classGetValue(QStringLiteral("other"), v));
}

TEST_F(FormStampeTest, MissingTemplateShowsNoLayoutAndTheNextTryWorks) {
    const QString path = Docs() + QStringLiteral("RLotteria.fr3");
    QFile::remove(path);
    report::Report &rep = form->FRX_lotteria.report;
    // Set before any template has loaded. The value must survive two failed attempts and then win
    // over the default that the template declares for the same name.
    rep.SetTextVariable(QStringLiteral("premio"), QStringLiteral("Cup"));
    TFormStampe::TPrintOptions o = Pdf(QStringLiteral("lot.pdf"));
    messages().clear();
    form->EseguiReport(form->FRX_lotteria, o);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Layout di stampa non trovato!")});
    EXPECT_FALSE(QFile::exists(o.filePDF));
    Lang().SetActive(kEnglish);
    messages().clear();
    form->EseguiReport(form->FRX_lotteria, o);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Print layout not found!")});

    // The template declares premio as 'template value', yet the page must read "Prize Cup of GP":
    // premio comes from the report object and titolo1 from the common variables.
    test::WriteText(path, Tpl(QStringLiteral("<variable name=\"premio\" value=\"'template value'\"/>"
                                       "<band height=\"8\"><text x=\"0\" y=\"0\" w=\"100\" h=\"6\">Prize [premio] of [titolo1]</text></band>")));
    s_impo.titolo = QStringLiteral("GP");
    messages().clear();
    form->EseguiReport(form->FRX_lotteria, o);
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_TRUE(Text(o.filePDF).contains(QStringLiteral("Prize Cup of GP")));
    EXPECT_EQ(test::pdfInfo(o.filePDF, QStringLiteral("Author")), QStringLiteral("Corvane"));

    // a template that fails leaves the earlier PDF as it was
    const QByteArray before = [&] {
        QFile f(o.filePDF);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // [nothing] is neither a report variable nor a common one, so the print throws. The layout was
    // found this time, which is why the failure is an exception and not the message box above.
    test::WriteText(path, Tpl(QStringLiteral("<band height=\"8\"><text x=\"0\" y=\"0\" w=\"100\" h=\"6\">[nothing]</text></band>")));
    EXPECT_THROW(form->EseguiReport(form->FRX_lotteria, o), report::ReportError);
    QFile f(o.filePDF);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // not our format
    test::WriteText(path, QStringLiteral("<?xml version=\"1.0\"?><TfrxReport/>"));
    // Caught by hand because the text matters too: the error must name the template file, or the
    // user could not tell which layout to replace.
    try {
        form->EseguiReport(form->FRX_lotteria, o);
        FAIL();
    } catch (const report::ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("RLotteria.fr3")));
    }
}

TEST_F(FormStampeTest, RaceResultPdf) {
    Meeting();
    TFormStampe::TPrintOptions o = Pdf(QStringLiteral("gara.pdf"));
    // After the options come the final flag (0 for a heat), then four switches: lap chart, order
    // by place, second loop, and the one that reaches the template as Somma.
    form->StampaGara(1, 2, o, 0, true, true, false, false);
    // Text variables are stored as quoted expressions, so the quotation marks are part of the
    // expected value.
    EXPECT_EQ(form->FRX_gara.report.Variable(QStringLiteral("descriz")), QStringLiteral("\"  Batteria 1   Run: 2\""));
    EXPECT_EQ(form->FRX_gara.report.Variable(QStringLiteral("FastNome")), QStringLiteral("\"Bianchi Luca\""));
    EXPECT_EQ(form->FRX_gara.report.name, QStringLiteral("Buggy Batteria 1 R2"));
    const QString text = Text(o.filePDF);
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Buggy Batteria 1 Run: 2"))) << text.toStdString();
    const int neri = text.indexOf(QStringLiteral("Neri Paolo")), bianchi = text.indexOf(QStringLiteral("Bianchi Luca")),
              rossi = text.indexOf(QStringLiteral("Rossi Mario")), verdi = text.indexOf(QStringLiteral("Verdi Anna"));
    // This one check covers the other names as well: if Neri is found, each later position must be
    // greater than the one before, and a missing name would give -1 and break the chain.
    ASSERT_GE(neri, 0);
    EXPECT_LT(neri, bianchi);
    EXPECT_LT(bianchi, rossi);
    EXPECT_LT(rossi, verdi);
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Giro più veloce: Bianchi Luca 0:29.500"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("29.500")));
    EXPECT_TRUE(text.contains(QStringLiteral("41.000")));  // Verdi's second lap in the chart
    EXPECT_EQ(test::pdfInfo(o.filePDF, QStringLiteral("Title")), QStringLiteral("Corvane race results"));

    // slot order
    form->StampaGara(1, 2, o, 0, false, false, false, false);
    const QString bySlot = Text(o.filePDF);
    EXPECT_LT(bySlot.indexOf(QStringLiteral("Rossi Mario")), bySlot.indexOf(QStringLiteral("Bianchi Luca")));
    EXPECT_LT(bySlot.indexOf(QStringLiteral("Verdi Anna")), bySlot.indexOf(QStringLiteral("Neri Paolo")));
    EXPECT_FALSE(bySlot.contains(QStringLiteral("41.000")));  // no lap chart
    // The query object is reused between prints, so changing the order must replace the clause and
    // not add a second one.
    EXPECT_EQ(dm->Q_gara.Sql().count(QStringLiteral("ORDER BY")), 1);

    // second loop: its own tables only
    Driver(15, QStringLiteral("Gialli"), QStringLiteral("Sara"));
    // The second loop has its own result and lap tables. Heat, run and final flag equal those of
    // the first loop, so a query on the wrong table would bring Rossi and 29.500 back.
    Result("gara2", "giri2", 1, 2, 0, 0, 15, {33.25, 33.5});
    form->StampaGara(1, 2, o, 0, true, true, true, false);
    const QString loop2 = Text(o.filePDF);
    EXPECT_TRUE(loop2.contains(QStringLiteral("Gialli Sara")));
    EXPECT_TRUE(loop2.contains(QStringLiteral("33.250")));
    EXPECT_FALSE(loop2.contains(QStringLiteral("Rossi Mario")));
    EXPECT_FALSE(loop2.contains(QStringLiteral("29.500")));
    EXPECT_EQ(form->FRX_gara.report.Variable(QStringLiteral("Loop2")), QStringLiteral("\"1\""));
    EXPECT_TRUE(form->flSecondoLoop);
}

TEST_F(FormStampeTest, LapChartFields) {
    Meeting();
    // slot 11 (12th) gets a driver only in the second case
    test::WriteText(Docs() + QStringLiteral("Rgara.fr3"),
              Tpl(QStringLiteral("<data dataset=\"Ugiri\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">"
                                 "A[ngiro]|[giro01]|[tipo01]|[tota01]|[giro02]|[tipo02]|[tota02]|[giro03]|[tota03]|[tipo05]</text></data>"
                                 "<data dataset=\"Ugiri\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">B[ngiro]|[giro12]</text></data>"
                                 "<band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[FastNome]|[FastTempo]|[Somma]|[flGiriCons]</text></band>")));
    // Row A prints the first block of slots and row B the second. The expected five texts are four
    // A rows, one for each lap of the longest driver, plus the closing band; no B row may appear.
    QStringList t = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(1, 2, o, 0, true, true, false, true); });
    // cumulative order after lap 1: Rossi 30, Neri 30.4, Bianchi 31, Verdi 40
    ASSERT_EQ(t.size(), 5) << t.join(QLatin1Char('\n')).toStdString();
    // giro is the lap time, tipo its mark (99 for the driver's best lap, 0 otherwise) and tota the
    // place and total time after that lap. Bianchi has 31.000 in total after lap 1, behind Rossi
    // and Neri, hence "3- 31.000".
    EXPECT_EQ(t[0], QStringLiteral("A1|30.000|99|1- 30.000|31.000|0|3- 31.000|40.000|4- 40.000|99"));
    EXPECT_EQ(t[1], QStringLiteral("A2|30.000|0|1- 1:00.000|31.000|0|3- 1:02.000|41.000|4- 1:21.000|0"));
    // Verdi has two laps, so from here giro03 and tota03 are blank. Bianchi's total is 31 + 31 +
    // 29.5 = 91.5 seconds, printed as 1:31.500.
    EXPECT_EQ(t[2], QStringLiteral("A3|30.000|0|1- 1:30.000|29.500|99|3- 1:31.500|||0"));
    EXPECT_EQ(t[3], QStringLiteral("A4||0||31.000|0|2- 2:02.500|||0"));  // Rossi has 3 laps only
    EXPECT_EQ(t[4], QStringLiteral("Bianchi Luca|0:29.500|1|0"));  // no second pass: slots 11-20 empty

    // lap chart off: no rows; a driver in slot 12 gives the second pass
    Driver(20, QStringLiteral("Blu"), QStringLiteral("Ivo"));
    // Slots are counted from 0 here and from 1 in the template, so slot 11 is read as giro12.
    Result("gara", "giri", 1, 2, 0, 11, 20, {35, 36});
    t = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(1, 2, o, 0, false, true, false, false); });
    EXPECT_EQ(t, QStringList{QStringLiteral("Bianchi Luca|0:29.500|0|0")});
    t = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(1, 2, o, 0, true, true, false, false); });
    // Four A rows, two B rows and the band. The second block is as long as its own longest driver,
    // here two laps, and is not padded to the four of the first.
    ASSERT_EQ(t.size(), 4 + 2 + 1);
    EXPECT_EQ(t[4], QStringLiteral("B1|35.000"));
    EXPECT_EQ(t[5], QStringLiteral("B2|36.000"));

    // best consecutive laps highlighted with 91; the best lap keeps 99
    s_impo.ordinaGiriC = 2;
    form->CHB_giriCons->setChecked(true);
    t = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(1, 2, o, 0, true, true, false, false); });
    // heats with typStart 0 count from lap 2: both windows start at lap 2
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("A1|30.000|99|"))) << t[0].toStdString();
    EXPECT_TRUE(t[1].startsWith(QStringLiteral("A2|30.000|91|1- 1:00.000|31.000|91|"))) << t[1].toStdString();
    EXPECT_TRUE(t[2].startsWith(QStringLiteral("A3|30.000|91|1- 1:30.000|29.500|99|"))) << t[2].toStdString();
    EXPECT_TRUE(t[3].startsWith(QStringLiteral("A4||0||31.000|0|"))) << t[3].toStdString();
    EXPECT_EQ(t.last(), QStringLiteral("Bianchi Luca|0:29.500|0|1"));
}

TEST_F(FormStampeTest, FastestLapTiesAndRunsWithoutBestLap) {
    Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale) VALUES (3, 'Finale A', 1, 1, 1)"));
    Driver(31, QStringLiteral("Uno"), QStringLiteral("A"));
    Driver(32, QStringLiteral("Due"), QStringLiteral("B"));
    Driver(33, QStringLiteral("Tre"), QStringLiteral("C"));
    // Uno and Due share a best lap of 30 seconds, in lap 1 and lap 2. Tre's lap of 20 is faster,
    // but the update below sets his nMeglio to 0, which stands for no best lap.
    Result("gara", "giri", 3, 1, 1, 0, 31, {30, 31});
    Result("gara", "giri", 3, 1, 1, 1, 32, {31, 30});
    Result("gara", "giri", 3, 1, 1, 2, 33, {20});
    Exec(QStringLiteral("UPDATE gara SET nMeglio = 0 WHERE nomeid = 33"));  // never the fastest
    test::WriteText(Docs() + QStringLiteral("Rgara.fr3"),
              Tpl(QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[FastNome]|[FastTempo]|[categoria]</text></band>")));
    const QStringList t = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(3, 1, o, 1, false, true, false, false); });
    // The tie goes to Uno, and the last field is empty because this test gives category 1 no name.
    EXPECT_EQ(t, QStringList{QStringLiteral("Uno A|0:30.000|")});
    // an empty run prints the template with empty values
    const QStringList e = Preview([&](TFormStampe::TPrintOptions &o) { form->StampaGara(3, 9, o, 1, true, true, false, false); });
    EXPECT_EQ(e, QStringList{QStringLiteral("||")});
}

TEST_F(FormStampeTest, TemplatesAreInstalledOnceAndNeverOverwritten) {
    const QString path = Docs() + QStringLiteral("Rgara.fr3");
    ASSERT_TRUE(QFile::exists(path));
    report::Report r;
    r.LoadFromFile(path);  // the shipped template loads
    // Not even a valid template: the installer must leave an existing file alone whatever it
    // contains, since users edit their layouts in this folder.
    test::WriteText(path, QStringLiteral("mine"));
    TFormStampe::InstallaTemplates(Docs());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
}

TEST_F(FormStampeTest, EditorLogoAndStoredBoxes) {
    QString shown;
    // Stands in for running the dialog. It notes the title and the start of the text, then answers
    // as if the user had cancelled.
    SetGestoreModale([&](QDialog &d) {
        if (auto *des = qobject_cast<report::ReportDesigner *>(&d)) shown = des->windowTitle() + QLatin1Char('|') + des->Text().left(40);
        return int(QDialog::Rejected);
    });
    form->Action_ReportEditExecute(1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Rgara.fr3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<?xml")));
    shown.clear();
    // Tags 1 to 9 choose a template; 10 lies just past the end and must open nothing.
    form->Action_ReportEditExecute(10);
    EXPECT_TRUE(shown.isEmpty());
    // An exception from the editor must stop inside the action and come out as one message.
    SetGestoreModale([](QDialog &) -> int { throw std::runtime_error("no editor"); });
    messages().clear();
    form->Action_ReportEditExecute(2);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Internal Error (602)! - Failed to open report editor!")));

    SetFileHandler([&](const FileRequest &r) {
        EXPECT_EQ(r.kind, FileChoice::Open);
        return out + QStringLiteral("/logo.jpg");
    });
    form->ACT_logoExecute();
    EXPECT_EQ(form->logo, out + QStringLiteral("/logo.jpg"));
    EXPECT_EQ(dataB->REG_all().ReadString(QStringLiteral("logo")), form->logo);
    // An empty path means that the file choice was cancelled. The form then asks whether to remove
    // the logo: No keeps it, Yes clears it. The answers are queued before the call, as the
    // question appears during it.
    SetFileHandler([](const FileRequest &) { return QString(); });
    messages().clear();
    messages().answers << mrNo;
    form->ACT_logoExecute();
    EXPECT_FALSE(form->logo.isEmpty());
    messages().answers << mrYes;
    form->ACT_logoExecute();
    EXPECT_TRUE(form->logo.isEmpty());
    EXPECT_EQ(messages().shown.last().text, QStringLiteral("Vuoi cancellare il logo dalle stampe?"));

    form->CHB_tempi->setChecked(true);
    form->CHB_sorted->setChecked(false);  // not kept
    form->CHB_autoEnabled->setChecked(true);
    // The old form is destroyed before the new one is built. A plain assignment would construct
    // the new form first, while the old one still existed.
    form.reset();
    form = std::make_unique<TFormStampe>(*dataB, *dm);
    EXPECT_TRUE(form->CHB_tempi->isChecked());
    EXPECT_TRUE(form->CHB_autoEnabled->isChecked());
    EXPECT_TRUE(form->CHB_sorted->isChecked());
    EXPECT_TRUE(QDir(form->PercorsoPDF()).exists());
    EXPECT_TRUE(form->PercorsoPDF().endsWith(QStringLiteral("pdf/")));
}

TEST_F(FormStampeTest, PreviewOfEveryShippedTemplateRightAfterStart) {
    TFormStampe::InstallaTemplates(Docs());
    int anteprime = 0;
    report::SetPreviewHandler([&](const report::PreparedReport &) { ++anteprime; });
    // Previews from within the editor with no print run beforehand, so the template has to work
    // with whatever data the form offers right after start.
    SetGestoreModale([](QDialog &d) {
        if (auto *des = qobject_cast<report::ReportDesigner *>(&d)) des->Anteprima();
        return int(QDialog::Rejected);
    });
    for (int tag = 1; tag <= 9; ++tag) {
        SCOPED_TRACE(tag);
        messages().clear();
        const int prima = anteprime;
        form->Action_ReportEditExecute(tag);
        // Joined into one string so that a failure shows the message text. The check after it asks
        // for exactly one more preview, which also catches a template that silently prints
        // nothing.
        EXPECT_EQ(messages().texts().join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(anteprime, prima + 1);
    }
}
