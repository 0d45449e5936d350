// The cut-text check of the window tests: what it reports and what it leaves alone.
#include "tests/support/TestiTagliati.h"
#include "platform/Lang.h"
#include "tests/support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// Thirty-six characters in three words: too wide for the narrow widgets below, yet able to wrap at
// its two spaces where a case turns word wrap on.
const QString kLungo = QStringLiteral("Castiglioni Brambilla Giovanbattista");

// One row of the table. The rows exist before main runs, when no widget can be created yet, so a
// row holds a function that builds its widgets and the test calls it later.
struct Caso {
    const char *nome;
    // Receives the still hidden window and makes its widgets children of it, so they are deleted
    // with the window at the end of the test.
    std::function<void(QWidget *finestra)> costruisci;
    // Compared as a substring, so a row can leave out the pixel figures, which depend on the font
    // of the machine.
    const char *atteso;  // part of the one finding, or nullptr for none
};

// Widgets placed at fixed geometry inside a plain window, so that the room is known.
template <class W> W *A(QWidget *p, const QRect &g, const char *nome) {
    // The parent owns the widget, so callers never delete the pointer they get. No layout is
    // involved, hence the geometry set here stays as given when the window is shown. The object
    // name matters too: findings identify a widget by it, as in "LAB_a [QLabel]".
    auto *w = new W(p);
    w->setObjectName(QLatin1String(nome));
    w->setGeometry(g);
    return w;
}

// Carries one row of kCasi into the test body. It needs no set-up of its own, because each run
// creates a fresh window.
class TestiTagliatiCasi : public ::testing::TestWithParam<Caso> {};

// Builds the row's widgets, shows the window and runs the check on it. The window has to be
// visible first: widgets get their final layout on show, and scroll arrows or header sizes are not
// settled before.
TEST_P(TestiTagliatiCasi, ReportsOnlyTextsWiderThanTheirRoom) {
    QWidget finestra;
    finestra.resize(800, 400);
    GetParam().costruisci(&finestra);
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    const QStringList t = TestiTagliati(&finestra, QStringLiteral("Prova"));
    // A row without expected text passes only on an empty list; the findings are printed on
    // failure, to tell which widget was reported by mistake.
    if (!GetParam().atteso) {
        EXPECT_TRUE(t.isEmpty()) << t.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // Exactly one finding is required, so a case also fails when a neighbouring widget or item is
    // reported along with the right one. ASSERT stops the test here, since the next lines index
    // t[0].
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('\n')).toStdString();
    // The name handed to the check comes back as the prefix of the finding, which tells windows
    // apart when several are checked.
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Prova: "))) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains(QLatin1String(GetParam().atteso))) << t[0].toStdString();
}

// Many rows come in pairs, one with too little room and one with enough, so that both a missed cut
// and a false report are caught. Keep both halves when changing a row.
const Caso kCasi[] = {
    {"LabelThatFits", [](QWidget *f) { A<QLabel>(f, {0, 0, 700, 30}, "LAB_a")->setText(kLungo); }, nullptr},
    {"NarrowLabel", [](QWidget *f) { A<QLabel>(f, {0, 0, 60, 30}, "LAB_a")->setText(kLungo); },
     "LAB_a [QLabel] \"Castiglioni Brambilla Giovanbattista\" needs"},
    {"LabelCutByItsParent",
     [](QWidget *f) {
         // The label itself is 700 px wide and would hold the text, but its parent shows just 60
         // px of it. The room must therefore be measured on the part the ancestors leave visible,
         // not on the label's own width.
         auto *p = A<QWidget>(f, {0, 0, 60, 30}, "PAN_a");
         A<QLabel>(p, {0, 0, 700, 30}, "LAB_a")->setText(kLungo);
     },
     "LAB_a [QLabel]"},
    {"WrappedLabelTooShort",
     [](QWidget *f) {
         // Wrapped text is judged by height: at 120 px the name takes more than one line, and 20
         // px cannot hold them. The finding says "(height)" to set it apart from a lack of width.
         auto *l = A<QLabel>(f, {0, 0, 120, 20}, "LAB_a");
         l->setWordWrap(true);
         l->setText(kLungo);
     },
     "(height)"},
    {"WrappedLabelWithRoom",
     [](QWidget *f) {
         // The same wrapped name at 220 px still exceeds one line's width, but 200 px of height
         // hold all its lines, so nothing is reported.
         auto *l = A<QLabel>(f, {0, 0, 220, 200}, "LAB_a");
         l->setWordWrap(true);
         l->setText(kLungo);
     },
     nullptr},
    {"ElidingLabelWithWholeTextAsTip",
     [](QWidget *f) {
         // Same size as NarrowLabel, where the text is reported. Here the "elide" property is set
         // and the tooltip repeats the whole text, so the user can still read it and the check
         // accepts the cut.
         auto *l = A<QLabel>(f, {0, 0, 60, 30}, "LAB_a");
         l->setText(kLungo);
         l->setToolTip(kLungo);
         l->setProperty("elide", int(Qt::ElideRight));
     },
     nullptr},
    {"ButtonWithoutMnemonic", [](QWidget *f) { A<QPushButton>(f, {0, 0, 40, 30}, "BUT_a")->setText("&Successivo"); },
     "BUT_a [QPushButton] \"Successivo\""},
    {"ButtonThatFits", [](QWidget *f) { A<QPushButton>(f, {0, 0, 200, 30}, "BUT_a")->setText("&Successivo"); }, nullptr},
    {"CheckBox", [](QWidget *f) { A<QCheckBox>(f, {0, 0, 80, 30}, "CHK_a")->setText("Ordina per migliori giri"); },
     "CHK_a [QCheckBox]"},
    {"GroupTitle", [](QWidget *f) { A<QGroupBox>(f, {0, 0, 50, 80}, "GRB_a")->setTitle("Tipo classifica"); },
     "GRB_a [QGroupBox]"},
    {"Combo",
     [](QWidget *f) {
         // Item 0 is the current one and fits; item 1 is not displayed but would be cut once
         // chosen. The check thus has to go through the whole list, and it names the item by its
         // index.
         auto *c = A<QComboBox>(f, {0, 0, 90, 30}, "CMB_a");
         c->addItems({"A", "Touring 1:10 Elettrico"});
     },
     "CMB_a [QComboBox] item 1 \"Touring 1:10 Elettrico\""},
    {"TreeItem",
     [](QWidget *f) {
         // With the header hidden, the cell is the one text left to report. The column cannot show
         // more than the tree's 100 px, too few for the name.
         auto *t = A<QTreeWidget>(f, {0, 0, 100, 200}, "TRV_a");
         t->setHeaderHidden(true);
         new QTreeWidgetItem(t, {kLungo});
     },
     "TRV_a [QTreeWidget] row 0 col 0"},
    {"TreeItemElidedWithTip",
     [](QWidget *f) {
         // The tree of the row above with one difference: the item's tooltip equals its text,
         // which makes the elided cell acceptable.
         auto *t = A<QTreeWidget>(f, {0, 0, 100, 200}, "TRV_a");
         t->setHeaderHidden(true);
         (new QTreeWidgetItem(t, {kLungo}))->setToolTip(0, kLungo);
     },
     nullptr},
    {"HeaderSection",
     [](QWidget *f) {
         // Section 0 keeps its default width, enough for "N.", while section 1 is squeezed to 30
         // px. The header has no object name, so the finding places it under its view: "GRD_a >
         // QHeaderView".
         auto *v = A<QTableView>(f, {0, 0, 400, 200}, "GRD_a");
         // A view does not take ownership of its model; giving it the view as parent is what frees
         // it.
         auto *m = new QStandardItemModel(1, 2, v);
         m->setHorizontalHeaderLabels({"N.", "Tempo Minimo"});
         v->setModel(m);
         v->horizontalHeader()->resizeSection(1, 30);
     },
     "GRD_a > QHeaderView [QHeaderView] section 1 \"Tempo Minimo\""},
    {"WrappedHeaderWithRoom",
     [](QWidget *f) {
         auto *v = A<QTableView>(f, {0, 0, 400, 200}, "GRD_a");
         auto *m = new QStandardItemModel(1, 2, v);
         m->setHorizontalHeaderLabels({"N.", "Tempo Minimo"});
         v->setModel(m);
         // TextWordWrap is a text flag, not an alignment flag, so it has to be converted before it
         // can be combined. The header reads it from the default alignment to break titles at
         // spaces.
         v->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
         v->horizontalHeader()->setFixedHeight(v->fontMetrics().lineSpacing() * 3);
         // Wide enough for "Minimo" plus a margin, but not for the whole title on one line. Three
         // lines of height hold the two it wraps into. Sizes come from the font's metrics so the
         // case holds with other fonts.
         v->horizontalHeader()->resizeSection(1, v->fontMetrics().horizontalAdvance("Minimo") + 20);
     },
     nullptr},
    {"TabBehindScrollArrows",
     [](QWidget *f) {
         // At 90 px the two tabs do not fit side by side, so the bar shows scroll arrows and the
         // second tab is not whole. The first one must stay unreported.
         auto *t = A<QTabWidget>(f, {0, 0, 90, 100}, "PGC_a");
         t->addTab(new QWidget, "Piloti");
         t->addTab(new QWidget, "Manches");
     },
     "tab 1 \"Manches\""},
};

// The generator turns the row's name into the test's name, such as
// Casi/TestiTagliatiCasi.ReportsOnlyTextsWiderThanTheirRoom/NarrowLabel. Names must be unique in
// the table and made of letters, digits or underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Casi, TestiTagliatiCasi, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------------------------------
// Texts of the other language

struct CasoLingua {
    const char *nome;
    // The language the window is supposed to be in, kItaliano or kEnglish; a text belonging to the
    // other one is the finding.
    int lingua;
    std::function<void(QWidget *finestra)> costruisci;
    const char *atteso;  // part of the one finding, or nullptr for none
};

// Pairs and single texts as the forms' tables hold them.
void Tabelle(corvane::LangTable &a, corvane::LangTable &b) {
    // The arguments are the key, the Italian text and the English text. Findings quote table and
    // key, as "FormA/msgBatt", so renaming a key here breaks the expected strings below.
    a.Add("msgLibere", "Libere", "Free Run");
    a.Add("msgBatt", "Batterie", "Heats");
    a.Add("attivi", "Attivi:", "Active:");
    a.Add("totale", "Totale:", "Total:");
    // "%1" stands for a value filled in at run time. The check compares with numbers replaced by
    // "#": "7 runs" becomes "# runs" and matches the English side of this pair.
    a.Add("nManche", "%1 prove", "%1 runs");
    // The same on both sides, so finding it on screen says nothing about the language and must not
    // be reported.
    a.Add("backup", "DB-Tools", "DB-Tools");
    // A text given once has no other-language side, so it is right in either language.
    a.Add("best", "Best Lap");
    a.Add("partenza", "Partenza", "Start");
    a.Add("tutti", "-TUTTI-", "-ALL-");
    // "Start" is the English of FormA/partenza but also the Italian of this entry. An Italian
    // window may therefore show it: a text is foreign only if no table holds it for the window's
    // own language.
    b.Add("start", "Start", "Start");
}

class AltraLinguaCasi : public ::testing::TestWithParam<CasoLingua> {};

// Like the cut-text test, but with two tables registered at a dispatcher that the check reads. The
// dispatcher is declared before the tables, so they are destroyed first and never outlive the
// object they point to.
TEST_P(AltraLinguaCasi, ReportsOnlyTextsOfTheOtherLanguage) {
    corvane::LangDispatcher lang;
    corvane::LangTable a(QStringLiteral("FormA"), &lang), b(QStringLiteral("FormB"), &lang);
    Tabelle(a, b);
    QWidget finestra;
    finestra.resize(800, 400);
    GetParam().costruisci(&finestra);
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    const QStringList t = TestiAltraLingua(&finestra, QStringLiteral("Prova"), GetParam().lingua, &lang);
    if (!GetParam().atteso) {
        EXPECT_TRUE(t.isEmpty()) << t.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // One finding per shown text, even if several parts match: "Active:8 / Total: 8" in an Italian
    // window contains the English of both attivi and totale, and the single finding names attivi.
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Prova: "))) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains(QLatin1String(GetParam().atteso))) << t[0].toStdString();
}

// Builds a tree with one root per text, in order, so that the second text is "row 1" in a finding.
// Every root also gets a child whose text is in no table; the tree cases thereby check that data
// is left alone.
QTreeWidget *Albero(QWidget *f, const QStringList &radici) {
    auto *t = A<QTreeWidget>(f, {0, 0, 300, 300}, "TRV_a");
    t->setHeaderHidden(true);
    for (const QString &r : radici) {
        auto *i = new QTreeWidgetItem(t, {r});
        new QTreeWidgetItem(i, {QStringLiteral("Touring 1:10 Elettrico")});
    }
    return t;
}

const CasoLingua kCasiLingua[] = {
    {"ItalianRootsInItalian", corvane::kItaliano, [](QWidget *f) { Albero(f, {"Libere", "Batterie"}); }, nullptr},
    {"EnglishRootInItalian", corvane::kItaliano, [](QWidget *f) { Albero(f, {"Libere", "Heats"}); },
     "TRV_a [QTreeWidget] row 1 col 0 \"Heats\" is English (\"heats\", FormA/msgBatt)"},
    {"ItalianRootInEnglish", corvane::kEnglish, [](QWidget *f) { Albero(f, {"Free Run", "Batterie"}); },
     "\"Batterie\" is Italiano"},
    {"SameInBothLanguages", corvane::kEnglish, [](QWidget *f) { A<QPushButton>(f, {0, 0, 200, 30}, "BUT_a")->setText("DB-&Tools"); },
     nullptr},
    {"SingleTextShowsInEveryLanguage", corvane::kEnglish, [](QWidget *f) { A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("Best Lap"); },
     nullptr},
    {"OwnTextOfAnotherTable", corvane::kItaliano, [](QWidget *f) { A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("Start"); },
     nullptr},
    {"NumbersAndNamesFromData", corvane::kItaliano,
     [](QWidget *f) {
         // Neither text is in a table. A bare number and a person's name come from data and have
         // no language, so both labels must pass together.
         A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("12");
         A<QLabel>(f, {0, 40, 300, 30}, "LAB_b")->setText("Castiglioni Brambilla");
     },
     nullptr},
    {"NumberInATextOfTheOtherLanguage", corvane::kItaliano,
     [](QWidget *f) { A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("7 runs"); }, "\"7 runs\" is English (\"# runs\", FormA/nManche)"},
    {"NumberInAnOwnText", corvane::kItaliano, [](QWidget *f) { A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("7 prove"); },
     nullptr},
    {"PartsOfABuiltText", corvane::kItaliano,
     [](QWidget *f) { A<QLabel>(f, {0, 0, 300, 30}, "LAB_a")->setText("Active:8 / Total: 8"); },
     "\"Active:8 / Total: 8\" is English (\"active\", FormA/attivi)"},
    {"OwnBuiltText", corvane::kEnglish,
     [](QWidget *f) { A<QLabel>(f, {0, 0, 300, 30}, "LAB_a")->setText("Active:8 / Total: 8"); }, nullptr},
    {"ComboItem", corvane::kItaliano,
     [](QWidget *f) {
         // "Touring" is data, while "-ALL-" is the English of FormA/tutti. Item 1 is not the
         // current item, so the list is checked beyond what the closed combo shows.
         auto *c = A<QComboBox>(f, {0, 0, 200, 30}, "CMB_a");
         c->addItems({"Touring", "-ALL-"});
     },
     "CMB_a [QComboBox] item 1 \"-ALL-\" is English"},
    {"HeaderSection", corvane::kItaliano,
     [](QWidget *f) {
         // The header's texts come from the model, not from a widget's text property, so they are
         // a case of their own.
         auto *v = A<QTableView>(f, {0, 0, 400, 200}, "GRD_a");
         auto *m = new QStandardItemModel(1, 2, v);
         m->setHorizontalHeaderLabels({"N.", "Free Run"});
         v->setModel(m);
     },
     "section 1 \"Free Run\" is English"},
    {"WindowTitle", corvane::kEnglish, [](QWidget *f) { f->setWindowTitle("Batterie"); }, "title \"Batterie\" is Italiano"},
    {"MenuAction", corvane::kEnglish,
     [](QWidget *f) {
         // The menu is never opened, yet its actions are checked, since a user would see them on
         // opening it. "Free Run" is right in an English window; only "Libere" may be reported.
         auto *m = new QMenu(f);
         m->addAction("Free Run");
         m->addAction("Libere");
     },
     "[QMenu] action \"Libere\" is Italiano"},
    {"HiddenWidgetIsNotShown", corvane::kEnglish,
     [](QWidget *f) { A<QLabel>(f, {0, 0, 200, 30}, "LAB_a")->setText("Libere"); f->findChild<QLabel *>()->hide(); }, nullptr},
};

// The table is separate from kCasi, and so is the suite, which is why the prefix "Casi" and a row
// name such as HeaderSection can be used again.
INSTANTIATE_TEST_SUITE_P(Casi, AltraLinguaCasi, ::testing::ValuesIn(kCasiLingua),
                         [](const auto &info) { return std::string(info.param.nome); });

// A file's texts replace a table's own on both sides.
TEST(AltraLingua, FollowsTheLoadedLanguageFile) {
    corvane::LangDispatcher lang;
    corvane::LangTable a(QStringLiteral("FormA"), &lang), b(QStringLiteral("FormB"), &lang);
    Tabelle(a, b);
    QTemporaryDir dir;
    const QString file = dir.filePath("lingua.lang");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A section names the table; each line below holds key, Italian and English separated by tabs.
    // Only msgLibere is replaced, so the other entries keep the texts from Tabelle.
    f.write("[FormA]\nmsgLibere\tProve libere\tPractice\n");
    // Closing writes out the buffered text; without it LoadFile could read an empty file.
    f.close();
    ASSERT_TRUE(lang.LoadFile(file));
    QWidget finestra;
    // "Practice" is the new English text of msgLibere. "Free Run" was its English before the load
    // and now belongs to no table, so it counts as data.
    Albero(&finestra, {"Practice", "Free Run"});
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    EXPECT_TRUE(TestiAltraLingua(&finestra, "Prova", corvane::kEnglish, &lang).isEmpty());
    // The same window checked as Italian gives one finding, for "Practice". A second one for "Free
    // Run" would mean the replaced text was still being used.
    const QStringList t = TestiAltraLingua(&finestra, "Prova", corvane::kItaliano, &lang);
    ASSERT_EQ(t.size(), 1) << t.join('\n').toStdString();
    EXPECT_TRUE(t[0].contains("\"Practice\" is English")) << t[0].toStdString();
}

// ---------------------------------------------------------------------------------------
// Key columns

struct CasoColonne {
    const char *nome;
    // Width of the grid in pixels, the limit within which the key columns have to lie.
    int larghezzaVista;
    // Changes the filled grid before it is shown. It may be null, meaning that the grid is checked
    // as built.
    std::function<void(QTableView *)> prepara;
    const char *atteso;  // part of the one finding, or nullptr for none
    // The default lets rows that keep the usual title leave this field out.
    const char *titoloCategoria = nullptr;  // the category column's title when not "Categoria"
};

class ColonneChiaveCasi : public ::testing::TestWithParam<CasoColonne> {};

// Fills a grid with four key columns and two others, lets the row spoil it, then asks for the key
// columns by title. "id" and "Rank" are not asked for, so whatever happens to them matters only
// through the columns they push aside.
TEST_P(ColonneChiaveCasi, ReportsKeyColumnsNotWholeInView) {
    QWidget finestra;
    finestra.resize(800, 300);
    auto *v = A<QTableView>(&finestra, {0, 0, GetParam().larghezzaVista, 250}, "GRD_nomi");
    auto *m = new QStandardItemModel(2, 6, v);
    m->setHorizontalHeaderLabels({"id", "Rank", "n.", "Cognome", "Nome", "Categoria"});
    // Column 1 gets no items, so "Rank" is an empty column that cases can widen without touching a
    // key column. Row 0 holds the long surname, the one that gets cut when its column shrinks.
    for (int r = 0; r < 2; ++r) {
        m->setItem(r, 0, new QStandardItem(QString::number(r + 1)));
        m->setItem(r, 2, new QStandardItem(QString::number(r + 11)));
        m->setItem(r, 3, new QStandardItem(r ? "Rossi" : "Castiglioni Brambilla"));
        m->setItem(r, 4, new QStandardItem("Giovanbattista"));
        m->setItem(r, 5, new QStandardItem("Touring 1:10 Elettrico"));
    }
    v->setModel(m);
    // Needs the model in place, and has to come before the row's function: done afterwards, it
    // would undo the widths the case has set.
    v->resizeColumnsToContents();
    if (GetParam().prepara) GetParam().prepara(v);
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    // Runs the events still queued after the show, so that column positions and scroll range are
    // final when they are measured.
    QApplication::processEvents();
    // Columns are looked up by title, not by index. That is how the "Missing" case works: renaming
    // the header to "Cat." leaves the data in place, but "Categoria" is no longer found.
    const QStringList t = ColonneChiave(v, {"n.", "Cognome", "Nome", GetParam().titoloCategoria ? GetParam().titoloCategoria : "Categoria"}, "Prova");
    if (!GetParam().atteso) {
        EXPECT_TRUE(t.isEmpty()) << t.join(QLatin1Char('\n')).toStdString();
        return;
    }
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t[0].startsWith("Prova: GRD_nomi column ")) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains(QLatin1String(GetParam().atteso))) << t[0].toStdString();
}

// The category column titled "Touring cars" and too narrow for it on one line: whole, wrapped,
// in a header of `righe` lines.
void TitoloACapo(QTableView *v, int righe) {
    // The cast holds because the test above always puts a QStandardItemModel into the view.
    auto *m = static_cast<QStandardItemModel *>(v->model());
    m->setHorizontalHeaderLabels({"id", "Rank", "n.", "Cognome", "Nome", "Touring cars"});
    // Column 5 is about to become narrow. One-letter cells still fit in it, so a finding can only
    // be about the title.
    for (int r = 0; r < 2; ++r) m->item(r, 5)->setText("T");
    QHeaderView *h = v->horizontalHeader();
    h->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    // Room for the longer word with a margin, not for "Touring cars" on one line, so the title has
    // to wrap into two lines.
    h->resizeSection(5, v->fontMetrics().horizontalAdvance("Touring") + 24);
    // With a line spacing of 15 px, for example, three lines give 53 px and one gives 23, while
    // the wrapped title needs 30. The first header holds it, the second does not.
    h->setFixedHeight(righe * v->fontMetrics().lineSpacing() + 8);
}

const CasoColonne kCasiColonne[] = {
    {"AllWhole", 780, nullptr, nullptr},
    {"PastTheRightEdge", 780, [](QTableView *v) { v->horizontalHeader()->resizeSection(1, 450); }, "\"Categoria\" spans"},
    {"WholeAfterScrollingOnly", 780,
     [](QTableView *v) {
         // Widening "Rank" to 450 px moves the columns after it to the right, until the last one
         // passes the edge of the 780 px grid.
         v->horizontalHeader()->resizeSection(1, 450);
         // Scrolled to the end, the column is reported all the same: a key column must be in view
         // without scrolling.
         v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
     },
     "\"Categoria\" spans"},
    {"Hidden", 780, [](QTableView *v) { v->setColumnHidden(4, true); }, "\"Nome\" is hidden"},
    {"Missing", 780, [](QTableView *v) { v->model()->setHeaderData(5, Qt::Horizontal, "Cat."); }, "\"Categoria\" is missing"},
    {"CellCut", 780,
     [](QTableView *v) { v->horizontalHeader()->resizeSection(3, v->fontMetrics().horizontalAdvance("Cognome") + 30); },
     "\"Cognome\" cell \"Castiglioni Brambilla\" needs"},
    {"CellElidedWithItsTooltip", 780,
     [](QTableView *v) {
         // Wide enough for the title but not for the long surname, so the case is about the cell
         // alone. The tooltip repeats the surname in full, which makes the cut acceptable.
         v->horizontalHeader()->resizeSection(3, v->fontMetrics().horizontalAdvance("Cognome") + 30);
         auto *m = static_cast<QStandardItemModel *>(v->model());
         m->item(0, 3)->setToolTip("Castiglioni Brambilla");
     },
     nullptr},
    {"CellElidedWithAnotherTooltip", 780,
     [](QTableView *v) {
         v->horizontalHeader()->resizeSection(3, v->fontMetrics().horizontalAdvance("Cognome") + 30);
         // A tooltip holding just part of the text does not help the reader, so the cell is still
         // reported; its mere presence is not enough.
         static_cast<QStandardItemModel *>(v->model())->item(0, 3)->setToolTip("Castiglioni");
     },
     "\"Cognome\" cell \"Castiglioni Brambilla\" needs"},
    {"TitleWrappedInAHighHeader", 780, [](QTableView *v) { TitoloACapo(v, 3); }, nullptr, "Touring cars"},
    {"TitleWrappedInALowHeader", 780, [](QTableView *v) { TitoloACapo(v, 1); }, "\"Touring cars\" title needs", "Touring cars"},
};

INSTANTIATE_TEST_SUITE_P(Casi, ColonneChiaveCasi, ::testing::ValuesIn(kCasiColonne),
                         [](const auto &info) { return std::string(info.param.nome); });


// Every column to read or tick of a window's grids, whole in view; in a modal window also
// as wide as its texts.
struct CasoDaLeggere {
    const char *nome;
    // Decides how strict the check is: in a modal window a tooltip no longer excuses a text wider
    // than its column.
    bool modale;
    std::function<void(QTableView *)> prepara;
    const char *atteso;  // part of the one finding, or nullptr for none
};

class ColonneDaLeggereCasi : public ::testing::TestWithParam<CasoDaLeggere> {};

// Unlike the key-column test, it passes no titles: the check finds the grid inside the window and
// works out from the cells which columns are to be read or ticked.
TEST_P(ColonneDaLeggereCasi, ReportsColumnsToReadOrTickNotWhole) {
    QDialog finestra;
    // Has to be set before the show, because modality does not change for a window already
    // visible.
    finestra.setModal(GetParam().modale);
    finestra.resize(500, 300);
    auto *v = A<QTableView>(&finestra, {0, 0, 480, 250}, "STG_prova");
    auto *m = new QStandardItemModel(2, 4, v);
    m->setHorizontalHeaderLabels({"n.", "Concorrente", "Vuota", "Uso"});
    for (int r = 0; r < 2; ++r) {
        m->setItem(r, 0, new QStandardItem(QString::number(r + 1)));
        auto *n = new QStandardItem(r ? "Rossi" : "Castiglioni Brambilla Giovanbattista");
        // Every name carries itself as tooltip, so narrowing this column is tolerated in a page
        // and reported in a modal dialog. The two ElidedName cases differ in nothing else.
        n->setToolTip(n->text());
        m->setItem(r, 1, n);
        auto *uso = new QStandardItem;
        // The cell has no text, only a check box. That still makes "Uso" a column that must be
        // whole, whereas "Vuota", with no items at all, need not be.
        uso->setCheckable(true);
        uso->setCheckState(Qt::Checked);
        m->setItem(r, 3, uso);
    }
    v->setModel(m);
    v->setTextElideMode(Qt::ElideRight);
    v->resizeColumnsToContents();
    if (GetParam().prepara) GetParam().prepara(v);
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    QApplication::processEvents();
    const QStringList t = ColonneDaLeggere(&finestra, "Prova");
    if (!GetParam().atteso) {
        EXPECT_TRUE(t.isEmpty()) << t.join(QLatin1Char('\n')).toStdString();
        return;
    }
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t[0].startsWith("Prova: STG_prova column ")) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains(QLatin1String(GetParam().atteso))) << t[0].toStdString();
}

// In CheckBoxColumnHalfOut the empty column takes what the first two leave of 480 px, less 10.
// With widths of 30 and 250 it gets 190, so at most 10 px remain for "Uso".
const CasoDaLeggere kCasiDaLeggere[] = {
    {"AllWhole", false, nullptr, nullptr},
    // an empty column may leave the view
    {"EmptyColumnPastTheEdge", false, [](QTableView *v) { v->horizontalHeader()->resizeSection(2, 900); }, "\"Uso\" spans"},
    {"CheckBoxColumnHalfOut", false,
     [](QTableView *v) { v->horizontalHeader()->resizeSection(2, 480 - v->columnWidth(0) - v->columnWidth(1) - 10); },
     "\"Uso\" spans"},
    {"HiddenColumnIsNotChecked", false,
     [](QTableView *v) {
         // The widened empty column runs past the edge and "Uso" is hidden, yet nothing is
         // reported. Here hiding a column is a choice, while a hidden key column is a finding.
         v->horizontalHeader()->resizeSection(2, 900);
         v->setColumnHidden(3, true);
     },
     nullptr},
    // elided with its tooltip: whole enough in a page, cut in a modal dialog
    {"ElidedNameInAPage", false, [](QTableView *v) { v->horizontalHeader()->resizeSection(1, 40); }, nullptr},
    {"ElidedNameInAModalDialog", true, [](QTableView *v) { v->horizontalHeader()->resizeSection(1, 40); },
     "\"Concorrente\" is 40 px, its text \"Castiglioni Brambilla Giovanbattista\" needs"},
    {"WholeNameInAModalDialog", true, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Casi, ColonneDaLeggereCasi, ::testing::ValuesIn(kCasiDaLeggere),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
