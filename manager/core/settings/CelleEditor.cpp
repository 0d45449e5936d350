/*
 * Edits grid cells with a line edit limited in length by column and in characters by a pattern,
 * and reports typed changes and the end of an edit through callbacks. createEditor sets the limits
 * and passes typed changes to modifica_; setModelData calls fatto_ after the model has been given
 * the new text. Callbacks left empty are skipped.
 */
#include "manager/core/settings/CelleEditor.h"

#include "manager/core/settings/TestoLimitato.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace corvane::manager {

CelleEditor::CelleEditor(QString caratteri, std::function<int(int)> lunghezza, std::function<void(int, int)> fatto,
                         QObject *parent)
    : QStyledItemDelegate(parent), caratteri_(std::move(caratteri)), lunghezza_(std::move(lunghezza)),
      fatto_(std::move(fatto)) {}

QWidget *CelleEditor::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    const int n = lunghezza_ ? lunghezza_(index.column()) : 0;
    if (n <= 0) return nullptr;
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    LimitaTesto(e, n);
    if (!caratteri_.isEmpty())
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[%1]*").arg(caratteri_)), e));
    // A persistent index follows its cell when rows move and turns invalid when the row is
    // removed, so the lambda does not report a stale position.
    const QPersistentModelIndex cella(index);
    QObject::connect(e, &QLineEdit::textEdited, e, [this, cella] {
        if (modifica_ && cella.isValid()) modifica_(cella.row(), cella.column());
    });
    return e;
}

void CelleEditor::setEditorData(QWidget *editor, const QModelIndex &index) const {
    if (auto *e = qobject_cast<QLineEdit *>(editor)) MettiTesto(e, index.data(Qt::EditRole).toString());
    else QStyledItemDelegate::setEditorData(editor, index);
}

void CelleEditor::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    QStyledItemDelegate::setModelData(editor, model, index);
    if (fatto_) fatto_(index.row(), index.column());
}

}  // namespace corvane::manager
