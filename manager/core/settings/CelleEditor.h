#pragma once
// Cell editor of the settings dialog's grids: a line edit that takes only the given
// characters, typed up to a length per column (a longer value is kept until edited), and a call
// when an edit has ended.
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>
#include <functional>

namespace corvane::manager {

// A grid cell with its text, editable or not.
inline QTableWidgetItem *Cella(const QString &testo, bool modificabile) {
    auto *i = new QTableWidgetItem(testo);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (modificabile) f |= Qt::ItemIsEditable;
    i->setFlags(f);
    return i;
}

class CelleEditor : public QStyledItemDelegate {
public:
    // `caratteri`: the characters accepted (a regular expression class body, "0-9:.");
    // `lunghezza`: maximum length by column, 0 = no editor.
    CelleEditor(QString caratteri, std::function<int(int colonna)> lunghezza, std::function<void(int r, int c)> fatto,
                QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // No more calls (the owner is going).
    void Stacca() {
        fatto_ = nullptr;
        modifica_ = nullptr;
    }
    // Called at every change of the text being typed in a cell.
    void SuModifica(std::function<void(int r, int c)> modifica) { modifica_ = std::move(modifica); }
    // The cell's text whole, also when it is longer than the column's length.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QString caratteri_;
    std::function<int(int)> lunghezza_;
    std::function<void(int, int)> fatto_;
    std::function<void(int, int)> modifica_;
};

}  // namespace corvane::manager
