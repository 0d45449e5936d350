/*
 * Checks how texts in Italian, English and French reach the screen. A LangTable holds the texts of
 * one form by key and belongs to a LangDispatcher, which knows the active language, holds texts
 * loaded from files and has the bound widgets and retext hooks updated at each change. Texts come
 * from the table itself or from a language file, which goes before the table's own. Each test but
 * one makes its own dispatcher, so a switch or a loaded file stays within it; the one on the
 * program's shared Lang() puts the language back at its end.
 */
#include "platform/Lang.h"

#include "tests/support/testenv.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;

namespace {

QString WriteText(const QString &name, const QByteArray &utf8) {
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    // No text mode, so the byte order mark and the mixed line ends of the tests reach the loader
    // unchanged. The file is closed when f goes out of scope, before the caller uses the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(utf8);
    return path;
}

// A form built in code whose visible texts come from its table.
class FormProva : public QWidget {
public:
    explicit FormProva(LangDispatcher *d) : table(QStringLiteral("TFormProva"), d) {
        table.Add(QStringLiteral("TFormProva"), QStringLiteral("Prova"), QStringLiteral("Test"),
                  QString::fromUtf8("Épreuve"));
        // No French text, on purpose: the tests use this key to see the fallback to Italian.
        table.Add(QStringLiteral("GBX_opzioni"), QStringLiteral("Opzioni"), QStringLiteral("Options"));
        table.Add(QStringLiteral("BUT_start"), QStringLiteral("Partenza"), QStringLiteral("Start"),
                  QStringLiteral("Départ"));
        table.Add(QStringLiteral("giri"), QStringLiteral("%1 giri"), QStringLiteral("%1 laps"));
        GBX_opzioni = new QGroupBox(this);
        BUT_start = new QPushButton(GBX_opzioni);
        LAB_giri = new QLabel(this);
        // The keys are added before they are bound. A binding shows its text at once, so a new
        // form is readable without any switch.
        table.Bind(this, "windowTitle", QStringLiteral("TFormProva"));
        table.Bind(GBX_opzioni, "title", QStringLiteral("GBX_opzioni"));
        table.Bind(BUT_start, "text", QStringLiteral("BUT_start"));
        // The laps label mixes a text with a number and can't be a plain binding, so a hook builds
        // it again at each switch. The direct call below gives it its first text.
        table.OnRetext(this, [this] { MostraGiri(); });
        MostraGiri();
    }
    void MostraGiri() {
        // Counts direct calls as well as those of the hook, so a test compares the count before
        // and after.
        ++retexts;
        // The number goes in after the lookup: with 12, "%1 giri" gives "12 giri" and "%1 laps"
        // gives "12 laps".
        LAB_giri->setText(table.Text(QStringLiteral("giri")).arg(giri));
    }
    LangTable table;
    QGroupBox *GBX_opzioni;
    QPushButton *BUT_start;
    QLabel *LAB_giri;
    // Set before the constructor's body runs, so the first MostraGiri() already shows 12.
    int giri = 12;
    int retexts = 0;
};

TEST(Lang, TablesGiveTextsPerLanguageWithItalianFallback) {
    LangDispatcher d;
    LangTable dataB(QStringLiteral("TDataB"), &d);
    dataB.Add(QStringLiteral("attenzione"), QStringLiteral("Attenzione!"), QStringLiteral("Warning!"));
    dataB.Add(QStringLiteral("DBServerOk"), QStringLiteral("Test DBServer OK!"));
    dataB.Add(QStringLiteral("DBServerError"), QStringLiteral("Errore nella connessione al DBServer!\nIndirizzo:"),
              QStringLiteral("Error DBServer connection!\nAddress:"));
    // the same key in another table holds another text
    LangTable gara(QStringLiteral("TFormGara"), &d);
    gara.Add(QStringLiteral("attenzione"), QStringLiteral("Attenzione alla gara"), QStringLiteral("Race warning"),
             QStringLiteral("Attention"));

    // A new dispatcher offers two languages and starts in Italian. French texts can be stored in
    // the tables all the same.
    EXPECT_EQ(d.Languages(), (QStringList{"Italiano", "English"}));
    EXPECT_EQ(d.Active(), kItaliano);
    EXPECT_EQ(dataB.Text(QStringLiteral("attenzione")), QStringLiteral("Attenzione!"));
    EXPECT_EQ(gara.Text(QStringLiteral("attenzione")), QStringLiteral("Attenzione alla gara"));
    ASSERT_TRUE(d.SetActive(kEnglish));
    EXPECT_EQ(d.ActiveName(), QStringLiteral("English"));
    EXPECT_EQ(dataB.Text(QStringLiteral("attenzione")), QStringLiteral("Warning!"));
    EXPECT_EQ(gara.Text(QStringLiteral("attenzione")), QStringLiteral("Race warning"));
    EXPECT_EQ(dataB.Text(QStringLiteral("DBServerOk")), QStringLiteral("Test DBServer OK!"));  // English left empty
    EXPECT_EQ(dataB.Text(QStringLiteral("DBServerError")), QStringLiteral("Error DBServer connection!\nAddress:"));
    // A language named in the call is read even though the dispatcher doesn't list it.
    EXPECT_EQ(gara.Text(QStringLiteral("attenzione"), kFrancais), QStringLiteral("Attention"));
    // English is active here, so this shows that a missing text falls back to Italian and not to
    // the active language.
    EXPECT_EQ(dataB.Text(QStringLiteral("attenzione"), kFrancais), QStringLiteral("Attenzione!"));
    // A language number that does not exist also gives the Italian text.
    EXPECT_EQ(dataB.Text(QStringLiteral("attenzione"), 9), QStringLiteral("Attenzione!"));
    QStringList ignote;
    d.SetUnknownKeyHandler([&](const QString &t, const QString &k) { ignote << t + QLatin1Char('/') + k; });
    // An unknown key is shown as its own name, which keeps the place visible on the form, and is
    // reported to the handler.
    EXPECT_EQ(dataB.Text(QStringLiteral("nonEsiste")), QStringLiteral("nonEsiste"));
    EXPECT_EQ(dataB.Text(QStringLiteral("attenzione")), QStringLiteral("Warning!"));
    EXPECT_EQ(ignote, QStringList{QStringLiteral("TDataB/nonEsiste")});  // only the key the table lacks
    // The handler writes to a local list, so it is taken off once the check is done.
    d.SetUnknownKeyHandler(nullptr);
    EXPECT_FALSE(dataB.Contains(QStringLiteral("nonEsiste")));
    // Keys come in the order they were added.
    EXPECT_EQ(dataB.Keys(), (QStringList{"attenzione", "DBServerOk", "DBServerError"}));
    EXPECT_EQ(d.Table(QStringLiteral("TFormGara")), &gara);
    EXPECT_EQ(d.Table(QStringLiteral("Nessuna")), nullptr);
}

TEST(Lang, SwitchRetextsEveryOpenForm) {
    LangDispatcher d;
    auto a = std::make_unique<FormProva>(&d);
    auto b = std::make_unique<FormProva>(&d);
    // A different number in the second form shows that each hook uses its own form's value.
    b->giri = 3;
    b->MostraGiri();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Prova"));
    EXPECT_EQ(a->GBX_opzioni->title(), QStringLiteral("Opzioni"));
    EXPECT_EQ(a->LAB_giri->text(), QStringLiteral("12 giri"));
    QList<int> switched;
    QObject::connect(&d, &LangDispatcher::LanguageChanged, [&](int l) { switched.append(l); });

    ASSERT_TRUE(d.SetActive(kEnglish));
    for (FormProva *f : {a.get(), b.get()}) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Test"));
        EXPECT_EQ(f->GBX_opzioni->title(), QStringLiteral("Options"));
        EXPECT_EQ(f->BUT_start->text(), QStringLiteral("Start"));
    }
    EXPECT_EQ(a->LAB_giri->text(), QStringLiteral("12 laps"));
    EXPECT_EQ(b->LAB_giri->text(), QStringLiteral("3 laps"));
    // One signal for the switch, however many forms were updated.
    EXPECT_EQ(switched, QList<int>{kEnglish});

    // a closed form is no longer re-texted; the others still are
    b.reset();
    ASSERT_TRUE(d.SetActive(kItaliano));
    EXPECT_EQ(a->BUT_start->text(), QStringLiteral("Partenza"));
    // a widget deleted on its own leaves no dangling binding
    delete a->BUT_start;
    // The form keeps a plain pointer, which would otherwise still point to the deleted button. The
    // switch that follows then passes over the binding of a widget that is gone.
    a->BUT_start = nullptr;
    ASSERT_TRUE(d.SetActive(kEnglish));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Test"));
}

TEST(Lang, LanguageOutsideTheListChangesNothing) {
    LangDispatcher d;
    FormProva f(&d);
    // Not zero, since the constructor has already called MostraGiri() once.
    const int before = f.retexts;
    // 3 is refused only because the list has two languages; after SetLanguageCount(3) below,
    // French can be chosen.
    for (int n : {0, -1, 3, 7}) EXPECT_FALSE(d.SetActive(n)) << n;
    EXPECT_EQ(d.Active(), kItaliano);
    EXPECT_EQ(f.retexts, before);
    d.SetLanguageCount(3);
    ASSERT_TRUE(d.SetActive(kFrancais));
    EXPECT_EQ(f.BUT_start->text(), QStringLiteral("Départ"));
    EXPECT_EQ(f.GBX_opzioni->title(), QStringLiteral("Opzioni"));  // no French text
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Épreuve"));
}

TEST(Lang, LanguageFileReplacesTextsAndRetexts) {
    LangDispatcher d;
    FormProva f(&d);
    ASSERT_TRUE(d.SetActive(kEnglish));
    // Puts together what a translator's editor may leave: a byte order mark, a comment, both kinds
    // of line end and a blank line. The @languages line sets the order of the columns, here
    // English first, so "Go!" is the English text and the empty column after it the Italian one.
    // The doubled backslash writes a backslash and an n into the file, which the loader turns into
    // a line break.
    const QString path = WriteText(QStringLiteral("Mlanguage2.sil"),
                                   "\xEF\xBB\xBF# translations\r\n"
                                   "@languages\tEnglish\tItaliano\r\n"
                                   "[TFormProva]\r\n"
                                   "BUT_start\tGo!\t\r\n"
                                   "giri\t%1 laps done\tgiri: %1\n"
                                   "\n"
                                   "[TDataB]\n"
                                   "riavvia\tRestart application\\nto activate changes!\tRiavviare l'applicazione\n");
    QString error;
    ASSERT_TRUE(d.LoadFile(path, &error)) << error.toStdString();
    // The open form changes on loading alone, without a switch of language.
    EXPECT_EQ(f.BUT_start->text(), QStringLiteral("Go!"));
    // The file's text still has its %1, filled in by the form's hook.
    EXPECT_EQ(f.LAB_giri->text(), QStringLiteral("12 laps done"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Test"));  // not in the file: the table's own
    ASSERT_TRUE(d.SetActive(kItaliano));
    EXPECT_EQ(f.BUT_start->text(), QStringLiteral("Partenza"));  // empty column keeps the table's
    EXPECT_EQ(f.LAB_giri->text(), QStringLiteral("giri: 12"));

    // a table created after loading finds its file texts, line break included
    LangTable dataB(QStringLiteral("TDataB"), &d);
    // Added after the file was loaded, yet the file's text still goes first.
    dataB.Add(QStringLiteral("riavvia"), QStringLiteral("Riavviare!"), QStringLiteral("Restart!"));
    EXPECT_EQ(dataB.Text(QStringLiteral("riavvia"), kEnglish), QStringLiteral("Restart application\nto activate changes!"));

    d.ClearFileTexts();
    EXPECT_EQ(dataB.Text(QStringLiteral("riavvia"), kEnglish), QStringLiteral("Restart!"));
    // Clearing also updates the open form, back to the table's own Italian text.
    EXPECT_EQ(f.LAB_giri->text(), QStringLiteral("12 giri"));
}

TEST(Lang, EntriesListEveryKeyWithTheTextsItShows) {
    LangDispatcher d;
    FormProva f(&d);
    // Without an @languages line the columns are Italian, English and French. The section TAltra
    // has no table in the program.
    const QString path = WriteText(QStringLiteral("entries.lang"),
                                   "[TFormProva]\nBUT_start\tVia\t\n[TAltra]\nsolo\tSolo file\tFile only\n");
    ASSERT_TRUE(d.LoadFile(path));
    QHash<QString, QStringList> per;
    // Collected by table and key, so the test doesn't depend on the order of the entries.
    for (const auto &e : d.Entries()) per.insert(e.table + QLatin1Char('/') + e.key, e.texts);
    // Four keys of the form and one that only the file has.
    EXPECT_EQ(per.size(), 5);
    // Each language is settled on its own: Italian from the file, English from the table because
    // the file's column is empty, French from the table because the file has no such column.
    EXPECT_EQ(per.value("TFormProva/BUT_start"), QStringList({"Via", "Start", QString::fromUtf8("Départ")}));
    EXPECT_EQ(per.value("TFormProva/GBX_opzioni"), QStringList({"Opzioni", "Options", ""}));  // French not given
    EXPECT_EQ(per.value("TAltra/solo"), QStringList({"Solo file", "File only", ""}));
}

TEST(Lang, BadLanguageFilesApplyNothing) {
    LangDispatcher d;
    FormProva f(&d);
    // Each file breaks one rule. In too_many_columns one language is declared but two texts are
    // given. In half_applied a good entry comes before a section without a name, so a loader that
    // applied entries while reading would already have changed the button.
    struct Case {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"entry_before_table.sil", "BUT_start\tVia\n"},
        {"unknown_language.sil", "@languages\tDeutsch\n[TFormProva]\nBUT_start\tLos\n"},
        {"too_many_columns.sil", "@languages\tItaliano\n[TFormProva]\nBUT_start\tVia\tGo\n"},
        {"no_texts.sil", "[TFormProva]\nBUT_start\n"},
        {"half_applied.sil", "[TFormProva]\nBUT_start\tVia\n[]\n"},
        {"bad_directive.sil", "@lingue\tItaliano\n"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(d.LoadFile(WriteText(QString::fromLatin1(c.name), c.text), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // The form is in Italian, the column that most of these files would change, so an entry
        // applied by mistake would show here.
        EXPECT_EQ(f.BUT_start->text(), QStringLiteral("Partenza")) << c.name;
    }
    QString error;
    // A file that can't be opened is reported in the same way as a bad one.
    EXPECT_FALSE(d.LoadFile(test::tempDir() + QStringLiteral("/missing.sil"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Lang, SavedFileLoadsBackTheSameTexts) {
    // The inner block ends the first dispatcher and its table before loading, so the texts read
    // back can come only from the file.
    const QString path = test::tempDir() + QStringLiteral("/saved.sil");
    {
        LangDispatcher d;
        LangTable t(QStringLiteral("TFormGara"), &d);
        // Line break, tab and backslash all have a meaning in the file format, so they come back
        // right only if saving escapes them and loading undoes it.
        t.Add(QStringLiteral("erroreSalva"), QStringLiteral("Errore nel salvataggio!\nRiprovare?"),
              QStringLiteral("Save error!\nRetry?"), QStringLiteral("Erreur\tà l'enregistrement \\ ?"));
        t.Add(QStringLiteral("vuoto"), QStringLiteral("Solo italiano"));
        QString error;
        ASSERT_TRUE(d.SaveFile(path, &error)) << error.toStdString();
    }
    LangDispatcher d;
    // The first dispatcher had two languages when it saved, and the French text was written all
    // the same.
    d.SetLanguageCount(3);
    ASSERT_TRUE(d.LoadFile(path));
    LangTable t(QStringLiteral("TFormGara"), &d);  // no texts of its own
    EXPECT_EQ(t.Text(QStringLiteral("erroreSalva"), kItaliano), QStringLiteral("Errore nel salvataggio!\nRiprovare?"));
    EXPECT_EQ(t.Text(QStringLiteral("erroreSalva"), kEnglish), QStringLiteral("Save error!\nRetry?"));
    EXPECT_EQ(t.Text(QStringLiteral("erroreSalva"), kFrancais), QStringLiteral("Erreur\tà l'enregistrement \\ ?"));
    // The missing English text is not turned into a copy or an empty text: it still falls back to
    // Italian.
    EXPECT_EQ(t.Text(QStringLiteral("vuoto"), kEnglish), QStringLiteral("Solo italiano"));
    // A key known only from the file counts as contained.
    EXPECT_TRUE(t.Contains(QStringLiteral("vuoto")));
}

TEST(Lang, ProgramDispatcherLinksTablesOfAllForms) {
    // Without a dispatcher argument the table joins the program's own.
    LangTable t(QStringLiteral("TFormLangGlobal"));
    t.Add(QStringLiteral("k"), QStringLiteral("uno"), QStringLiteral("one"));
    QLabel label;
    t.Bind(&label, "text", QStringLiteral("k"));
    EXPECT_EQ(t.Dispatcher(), &Lang());
    // Lang() is shared by the whole test program, so the language found here is put back at the
    // end.
    const int was = Lang().Active();
    ASSERT_TRUE(Lang().SetActive(kEnglish));
    EXPECT_EQ(label.text(), QStringLiteral("one"));
    Lang().SetActive(was);
}

}  // namespace

TEST(Lang, FormFileGivesBuiltInTextsOfItsOwnSection) {
    LangDispatcher d;
    // Two sections hold the key BUT_start; the table must take the one under its own name. The
    // keys are not in alphabetical order, so the check of Keys() can tell file order from sorted
    // order.
    const QString path = WriteText(QStringLiteral("TFormProva.lang"),
                                   "# texts of the test form\n"
                                   "[TFormProva]\n"
                                   "BUT_start\tPartenza\tStart\tD\xC3\xA9part\n"
                                   "zeta\tultima\n"
                                   "alfa\tprima\\nriga\tfirst\n"
                                   "[TAltra]\n"
                                   "BUT_start\taltro\n");
    LangTable t(QStringLiteral("TFormProva"), &d);
    QString error;
    ASSERT_TRUE(t.AddFile(path, &error)) << error.toStdString();
    EXPECT_EQ(t.Keys(), (QStringList{"BUT_start", "zeta", "alfa"}));
    EXPECT_EQ(t.Text(QStringLiteral("BUT_start"), kFrancais), QString::fromUtf8("D\xC3\xA9part"));
    EXPECT_EQ(t.Text(QStringLiteral("alfa"), kItaliano), QStringLiteral("prima\nriga"));
    EXPECT_EQ(t.Text(QStringLiteral("zeta"), kEnglish), QStringLiteral("ultima"));  // Italian fallback

    LangTable other(QStringLiteral("TNessuna"), &d);
    // A readable file without a section for this table is a failure too, and the error names the
    // table.
    EXPECT_FALSE(other.AddFile(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("TNessuna")));
    EXPECT_FALSE(other.AddFile(QStringLiteral(":/nessuno.lang"), &error));
}

namespace {
QString Caption(QAbstractButton *b) { return b ? b->text().remove(QLatin1Char('&')) : QStringLiteral("<none>"); }
}  // namespace

// Standard buttons of question boxes and dialogs read in the program's language.
TEST(Lang, QtStandardButtonsFollowTheLanguageSwitch) {
    // Stops here with a clear message, since without Qt's own translation the Italian checks below
    // would fail for a reason outside the program.
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm")))
        << "Qt's Italian translation (Debian package qt6-translations-l10n) is not installed";
    LangDispatcher d(2);
    // The language is chosen before the translations are linked, so the first check also covers
    // the language already active at that moment.
    ASSERT_TRUE(d.SetActive(kEnglish));
    ASSERT_TRUE(FollowQtTranslations(d));
    ASSERT_TRUE(FollowQtTranslations(d));  // a second call adds nothing
    QDialogButtonBox aperto(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);  // open across the switches
    EXPECT_EQ(Caption(aperto.button(QDialogButtonBox::Cancel)), QStringLiteral("Cancel"));

    ASSERT_TRUE(d.SetActive(kItaliano));
    {
        // Made after the switch, so its buttons are Italian from the start and are checked without
        // waiting.
        QMessageBox m(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(Caption(m.button(QMessageBox::Yes)), QString::fromUtf8("Sì"));
        EXPECT_EQ(Caption(m.button(QMessageBox::No)), QStringLiteral("No"));
        EXPECT_EQ(Caption(m.button(QMessageBox::Cancel)), QStringLiteral("Annulla"));
        QDialogButtonBox b(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open |
                           QDialogButtonBox::Save);
        EXPECT_EQ(Caption(b.button(QDialogButtonBox::Cancel)), QStringLiteral("Annulla"));
        EXPECT_EQ(Caption(b.button(QDialogButtonBox::Open)), QStringLiteral("Apri"));
        EXPECT_EQ(Caption(b.button(QDialogButtonBox::Save)), QStringLiteral("Salva"));
    }
    // an open box follows once Qt's language-change events are delivered
    EXPECT_TRUE(test::waitFor([&] { return Caption(aperto.button(QDialogButtonBox::Cancel)) == QStringLiteral("Annulla"); }));

    ASSERT_TRUE(d.SetActive(kEnglish));
    // The way back is checked as well: the Italian texts must go again, at once for a new box and
    // after Qt's events for the open one.
    QMessageBox m(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(Caption(m.button(QMessageBox::Yes)), QStringLiteral("Yes"));
    EXPECT_EQ(Caption(m.button(QMessageBox::Cancel)), QStringLiteral("Cancel"));
    EXPECT_TRUE(test::waitFor([&] { return Caption(aperto.button(QDialogButtonBox::Cancel)) == QStringLiteral("Cancel"); }));
}
