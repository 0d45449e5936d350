#pragma once
// Heat groups cut on a practice ranking: a group flag per ranked row ("1"/"0"),
// consecutive rows with the same flag forming one group (widget-free rules).
#include <vector>

namespace corvane::manager {

// Dragging from the heading to data row r (from 1): blocks of r rows, the first flagged 1.
// Rows above 20 change nothing (false).
bool TrascinaGruppi(std::vector<int> &flag, int r);
// A click on data row `riga` (from 1) moves it to the other group.
void InvertiGruppo(std::vector<int> &flag, int riga);
// Ctrl+Up: every row but the last takes the flag below it; Ctrl+Down: every row but the
// first takes the flag above it.
void SpostaTagliSu(std::vector<int> &flag);
void SpostaTagliGiu(std::vector<int> &flag);
// Sizes of the groups from the top.
std::vector<int> DimensioniGruppi(const std::vector<int> &flag);

}  // namespace corvane::manager
