#pragma once
// Cut texts of a shown window: every visible text that needs more room than its widget gives it.
#include <QString>
#include <QList>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace corvane {
class LangDispatcher;
}

namespace corvane::test {

// Walks `finestra` (shown, laid out) and its visible descendants that belong to its own window
// and returns one line per text wider (or, where it wraps or has several lines, taller) than the
// room its widget gives it, measured with the widget's font and the style's margins:
//   labels (word-wrapped and multi-line ones as wrapped), buttons, check boxes, radio buttons,
//   tool buttons, group box titles, tab texts, line edits, combo boxes (current text and the
//   item texts against the text field), header sections (honouring word-wrapped headers) and the
//   items of trees, lists and tables in view.
// Mnemonic "&" are removed where the widget shows them as accelerators. Room a parent cuts off
// counts as lost (scrolled content excepted). A text is not reported when its widget elides on
// purpose and shows the whole text as its tooltip: item views, headers and tab bars with an
// elide mode and the whole text as tool tip of the item, section or tab; other widgets with the
// dynamic property "elide" set to a Qt::TextElideMode other than Qt::ElideNone and the whole text
// as toolTip().
// Each line reads: `nome`: <widget> [<class>] "<text>" needs <n> px, has <m> px, where <widget>
// is the objectName, or the nearest named ancestor followed by the class.
QStringList TestiTagliati(QWidget *finestra, const QString &nome);

// Walks the same texts of `finestra` (and its window title, menus, status bar messages and
// every item of its item views) and returns one line per text that belongs to another language
// than `lingua` (0: the active language of `lang`, nullptr: the program's Lang()): a text that is
// one side of a pair of the translation tables whose `lingua` side differs, and that no table
// gives in `lingua` (nor as a single text, which every language shows). Compared without
// mnemonics, case, blanks, trailing ":.!?" and digits (a number stands for any number); "%1".."%9"
// of a table text stand for any text. Texts made of several parts ("Active:8 / Total: 8") are
// also checked part by part, split at "/ ( ) [ ] : ; , | =" and " - ".
// Each line reads: `nome`: <widget> [<class>] "<text>" is <Language> ("<part>", <table>/<key>)
QStringList TestiAltraLingua(QWidget *finestra, const QString &nome, int lingua = 0,
                             const LangDispatcher *lang = nullptr);

// The columns named `colonne` (header texts as shown) of `vista`, at its horizontal scroll
// start: one line per column that is missing, hidden, not whole inside the part of the view its
// window shows, or narrower than its header text (wrapped, where the header wraps) or one of
// its cell texts in view (a cell the view elides with the whole text as its tooltip is whole).
// Each line reads: `nome`: <view> column "<name>" <what>
QStringList ColonneChiave(QAbstractItemView *vista, const QStringList &colonne, const QString &nome);

// The columns of the grids and trees of `finestra`'s window that hold a text or a check box in
// one of their first 200 rows: one line per such column that is not whole inside the part of
// its view the window shows, at the horizontal scroll start. In a modal window also one line
// per such column narrower than its longest text (an elided text counts as cut there).
// `scorrevoli`: views wider than any window on purpose, scrolled by the user (their key columns
// are checked with ColonneChiave).
// Each line reads: `nome`: <view> column "<title>" <what>
QStringList ColonneDaLeggere(QWidget *finestra, const QString &nome, const QList<const QAbstractItemView *> &scorrevoli = {});

}  // namespace corvane::test
