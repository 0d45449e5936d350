// Lap times of one driver on a real race database, offscreen.
#include "manager/rankings/forms/FormTempi.h"
#include "tests/manager/rankings/RankFixture.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

class FormTempiTest : public RankFixture {
protected:
    void SetUp() override {
        RankFixture::SetUp();
        cat = Cat("A");
        a = Driver("Rossi", cat, true, "Mario");
        b = Driver("Rossi", cat, true, "Maria");
        Heat(1, 0, cat, {a, b});
        S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 1, 0, :Pa, 0)", {{"Pa", a}});
        Laps(1, 1, 0, a, {T(0, 20), T(0, 25), T(0, 24), T(0, 26)});
        f = std::make_unique<TFormTempi>();
        f->idNome = a;
        f->show();
        ASSERT_TRUE(waitFor([&] { return f->isVisible(); }));
    }
    void TearDown() override {
        f.reset();
        RankFixture::TearDown();
    }
    bool Bold(int r, int c) { return f->STG_tempi->item(r, c)->font().bold(); }
    std::unique_ptr<TFormTempi> f;
    int cat = 0, a = 0, b = 0;
};

TEST_F(FormTempiTest, LoadHighlightAndEdit) {
    ASSERT_EQ(f->STG_tempi->columnCount(), 2);
    EXPECT_EQ(f->STG_tempi->rowCount(), 4);
    EXPECT_EQ(f->STG_tempi->item(0, 1)->text(), "20.000");
    EXPECT_EQ(f->LAB_best->text(), "24.000");  // lap 1 of a grid start is not a best lap
    EXPECT_TRUE(Bold(2, 1));
    EXPECT_EQ(f->LAB_eventi->text(), "1");
    // no edit before ACT_abilita
    f->STG_tempi->setCurrentCell(3, 1);
    EXPECT_FALSE(f->ModificaGiro(3, 1, "12.5"));
    f->ACT_abilita->trigger();
    EXPECT_FALSE(f->ACT_abilita->isEnabled());
    // lap 4 faster than the best: it becomes the best, tMeglio and nMeglio follow
    f->STG_tempi->setCurrentCell(3, 1);
    ASSERT_TRUE(f->ModificaGiro(3, 1, "23.05"));
    const auto g = Rows("SELECT tMeglio, nMeglio FROM gara");
    EXPECT_EQ(ToMs(g[0][0].toDouble()), 23050);
    EXPECT_EQ(g[0][1].toInt(), 4);
    EXPECT_EQ(ToMs(Rows("SELECT tempo FROM giri WHERE nGiro = 4")[0][0].toDouble()), 23050);
    f->STG_tempi->setCurrentCell(3, 1);
    EXPECT_FALSE(f->ModificaGiro(3, 1, "0:61.000"));
    // the best lap edited slower: the next best takes over
    f->CaricaPilota();
    f->STG_tempi->setCurrentCell(3, 1);
    ASSERT_TRUE(f->ModificaGiro(3, 1, "1:02.345"));
    EXPECT_EQ(Rows("SELECT nMeglio FROM gara")[0][0].toInt(), 3);
}

TEST_F(FormTempiTest, FindAndNext) {
    SetInputHandler([](const InputRequest &, QString &v) {
        v = "rossi mari%";
        return true;
    });
    f->ACT_trovaExecute();
    EXPECT_EQ(f->idNome, a);
    EXPECT_TRUE(f->ACT_next->isEnabled());
    f->ACT_nextExecute();
    EXPECT_EQ(f->idNome, b);
    f->ACT_nextExecute();
    EXPECT_EQ(f->idNome, a);
    // a text without a blank finds only drivers without a surname
    SetInputHandler([](const InputRequest &, QString &v) {
        v = "mario";
        return true;
    });
    messages().clear();
    f->ACT_trovaExecute();
    EXPECT_EQ(messages().texts(), QStringList{"Nessun concorrente trovato!"});
    answerDialogsFromLog();
}

}  // namespace
