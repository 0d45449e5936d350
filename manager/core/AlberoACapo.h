#pragma once
// A tree whose texts wrap at their blanks instead of being cut: each row is as tall as its lines
// at the width its column gives the node now (the column less the node's indentation).
class QTreeView;

namespace corvane::manager {

void AlberoACapo(QTreeView *albero);

}  // namespace corvane::manager
