#include "manager/core/AlberoACapo.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace corvane::manager {

namespace {

class DelegatoACapo : public QStyledItemDelegate {
public:
    DelegatoACapo(QTreeView *albero) : QStyledItemDelegate(albero), albero_(albero) {}

    // The view asks without a width: the node's width in its column is given here.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o = option;
        if (o.rect.width() <= 0 && index.column() == 0) {
            int livello = albero_->rootIsDecorated() ? 1 : 0;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++livello;
            // a rect of no height is no rect: the style would lay the text out on one line
            o.rect = QRect(0, 0, qMax(1, albero_->columnWidth(0) - livello * albero_->indentation()), 1);
        }
        return QStyledItemDelegate::sizeHint(o, index);
    }

private:
    QTreeView *albero_;
};

}  // namespace

void AlberoACapo(QTreeView *albero) {
    albero->setWordWrap(true);
    albero->setTextElideMode(Qt::ElideNone);
    albero->setUniformRowHeights(false);
    albero->setItemDelegate(new DelegatoACapo(albero));
    QObject::connect(albero->header(), &QHeaderView::sectionResized, albero, [albero](int colonna) {
        if (colonna == 0) albero->doItemsLayout();
    });
}

}  // namespace corvane::manager
