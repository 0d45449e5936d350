// The cut-text check of the window tests: what it reports and what it leaves alone.
#include "tests/support/TestiTagliati.h"
#include "tests/support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

const QString kLungo = QStringLiteral("Castiglioni Brambilla Giovanbattista");

struct Caso {
    const char *nome;
    std::function<void(QWidget *finestra)> costruisci;
    const char *atteso;  // part of the one finding, or nullptr for none
};

// Widgets placed at fixed geometry inside a plain window, so that the room is known.
template <class W> W *A(QWidget *p, const QRect &g, const char *nome) {
    auto *w = new W(p);
    w->setObjectName(QLatin1String(nome));
    w->setGeometry(g);
    return w;
}

class TestiTagliatiCasi : public ::testing::TestWithParam<Caso> {};

TEST_P(TestiTagliatiCasi, ReportsOnlyTextsWiderThanTheirRoom) {
    QWidget finestra;
    finestra.resize(800, 400);
    GetParam().costruisci(&finestra);
    finestra.show();
    ASSERT_TRUE(waitFor([&] { return finestra.isVisible(); }));
    const QStringList t = TestiTagliati(&finestra, QStringLiteral("Prova"));
    if (!GetParam().atteso) {
        EXPECT_TRUE(t.isEmpty()) << t.join(QLatin1Char('\n')).toStdString();
        return;
    }
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Prova: "))) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains(QLatin1String(GetParam().atteso))) << t[0].toStdString();
}

const Caso kCasi[] = {
    {"LabelThatFits", [](QWidget *f) { A<QLabel>(f, {0, 0, 700, 30}, "LAB_a")->setText(kLungo); }, nullptr},
    {"NarrowLabel", [](QWidget *f) { A<QLabel>(f, {0, 0, 60, 30}, "LAB_a")->setText(kLungo); },
     "LAB_a [QLabel] \"Castiglioni Brambilla Giovanbattista\" needs"},
    {"LabelCutByItsParent",
     [](QWidget *f) {
         auto *p = A<QWidget>(f, {0, 0, 60, 30}, "PAN_a");
         A<QLabel>(p, {0, 0, 700, 30}, "LAB_a")->setText(kLungo);
     },
     "LAB_a [QLabel]"},
    {"WrappedLabelTooShort",
     [](QWidget *f) {
         auto *l = A<QLabel>(f, {0, 0, 120, 20}, "LAB_a");
         l->setWordWrap(true);
         l->setText(kLungo);
     },
     "(height)"},
    {"WrappedLabelWithRoom",
     [](QWidget *f) {
         auto *l = A<QLabel>(f, {0, 0, 220, 200}, "LAB_a");
         l->setWordWrap(true);
         l->setText(kLungo);
     },
     nullptr},
    {"ElidingLabelWithWholeTextAsTip",
     [](QWidget *f) {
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
         auto *c = A<QComboBox>(f, {0, 0, 90, 30}, "CMB_a");
         c->addItems({"A", "Touring 1:10 Elettrico"});
     },
     "CMB_a [QComboBox] item 1 \"Touring 1:10 Elettrico\""},
    {"TreeItem",
     [](QWidget *f) {
         auto *t = A<QTreeWidget>(f, {0, 0, 100, 200}, "TRV_a");
         t->setHeaderHidden(true);
         new QTreeWidgetItem(t, {kLungo});
     },
     "TRV_a [QTreeWidget] row 0 col 0"},
    {"TreeItemElidedWithTip",
     [](QWidget *f) {
         auto *t = A<QTreeWidget>(f, {0, 0, 100, 200}, "TRV_a");
         t->setHeaderHidden(true);
         (new QTreeWidgetItem(t, {kLungo}))->setToolTip(0, kLungo);
     },
     nullptr},
    {"HeaderSection",
     [](QWidget *f) {
         auto *v = A<QTableView>(f, {0, 0, 400, 200}, "GRD_a");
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
         v->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
         v->horizontalHeader()->setFixedHeight(v->fontMetrics().lineSpacing() * 3);
         v->horizontalHeader()->resizeSection(1, v->fontMetrics().horizontalAdvance("Minimo") + 20);
     },
     nullptr},
    {"TabBehindScrollArrows",
     [](QWidget *f) {
         auto *t = A<QTabWidget>(f, {0, 0, 90, 100}, "PGC_a");
         t->addTab(new QWidget, "Piloti");
         t->addTab(new QWidget, "Manches");
     },
     "tab 1 \"Manches\""},
};

INSTANTIATE_TEST_SUITE_P(Casi, TestiTagliatiCasi, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
