#pragma once
// A node of a QTreeWidget held across changes of the tree. Once the node is deleted (the tree
// was rebuilt, a command removed it) it reads back as null, never as a new node that happens
// to live at the freed address.
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

namespace corvane {

class NodoAlbero {
public:
    NodoAlbero() = default;
    NodoAlbero(QTreeWidget *albero, QTreeWidgetItem *nodo) { Imposta(albero, nodo); }

    void Imposta(QTreeWidget *albero, QTreeWidgetItem *nodo) {
        albero_ = albero;
        indice_ = albero && nodo && nodo->treeWidget() == albero ? QPersistentModelIndex(albero->indexFromItem(nodo))
                                                                 : QPersistentModelIndex();
    }
    void Azzera() {
        albero_.clear();
        indice_ = QPersistentModelIndex();
    }
    QTreeWidgetItem *Nodo() const { return albero_ && indice_.isValid() ? albero_->itemFromIndex(indice_) : nullptr; }

private:
    QPointer<QTreeWidget> albero_;
    QPersistentModelIndex indice_;
};

}  // namespace corvane
