// Cell editor of the settings grids: typing stops at the column's length, and a longer value
// (a printer's name taken from the system, a set's name from elsewhere) is shown and kept whole
// unless the user edits it.
#include "manager/core/settings/CelleEditor.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane::manager;

namespace {

// Each case is one editing session on a fresh grid: open the editor, compare its text with the
// stored value, edit it with key events, commit with Return, then compare the cell.
TEST(CelleEditor, ALongerValueIsKeptWholeUnlessEdited) {
    const QString lunga = QStringLiteral("HP LaserJet Pro MFP M428fdw Segreteria Gara Piano Terra");  // 56
    struct Caso {
        const char *nome;
        QString caratteri;
        QString valore;
        std::function<void(QLineEdit *)> modifica;
        QString attesa;
    };
    // The limit of 40 stops typing but cuts nothing already there. One Backspace on the long name
    // leaves a text still over 40, and it is kept; XY at its end is refused; retyping over a full
    // selection lets in only the first 40 characters. With the set 0-9:. the keys 1a:2b leave 1:2.
    const Caso casi[] = {
        {"opened, nothing typed", QString(), lunga, [](QLineEdit *) {}, lunga},
        {"shortened", QString(), lunga, [](QLineEdit *e) { e->end(false); QTest::keyClick(e, Qt::Key_Backspace); }, lunga.chopped(1)},
        {"typed at its end", QString(), lunga, [](QLineEdit *e) { e->end(false); QTest::keyClicks(e, QStringLiteral("XY")); }, lunga},
        {"retyped", QString(), lunga, [&](QLineEdit *e) { e->selectAll(); QTest::keyClicks(e, lunga); }, lunga.left(40)},
        {"typed into an empty cell", QString(), QString(), [&](QLineEdit *e) { QTest::keyClicks(e, lunga); }, lunga.left(40)},
        {"times: other characters refused", QStringLiteral("0-9:."), QString(), [](QLineEdit *e) { QTest::keyClicks(e, QStringLiteral("1a:2b")); }, QStringLiteral("1:2")},
    };
    for (const Caso &c : casi) {
        QTableWidget grid(1, 2);
        int fatti = 0;
        // The grid is the delegate's parent because setItemDelegate takes no ownership.
        grid.setItemDelegate(new CelleEditor(c.caratteri, [](int col) { return col == 0 ? 40 : 0; },
                                             [&](int, int) { ++fatti; }, &grid));
        grid.setItem(0, 0, Cella(c.valore, true));
        grid.setItem(0, 1, Cella(QString(), true));
        grid.show();
        grid.setCurrentCell(0, 0);
        grid.edit(grid.model()->index(0, 0));
        // An item view makes its editors children of the viewport.
        auto *e = grid.viewport()->findChild<QLineEdit *>();
        ASSERT_TRUE(e) << c.nome;
        EXPECT_EQ(e->text().toStdString(), c.valore.toStdString()) << c.nome;
        c.modifica(e);
        QTest::keyClick(e, Qt::Key_Return);  // commits, through a queued call
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.item(0, 0)->text().toStdString(), c.attesa.toStdString()) << c.nome;
        // One call per commit, even when nothing was typed.
        EXPECT_EQ(fatti, 1) << c.nome;
    }
}

}  // namespace
