/*
 * Edits in place the 1/0 flags that cut a ranking into heat groups, and counts the rows of each
 * group, a new one starting wherever the flag changes.
 */
#include "manager/rankings/Gruppi.h"

#include <cstddef>

namespace corvane::manager {

bool TrascinaGruppi(std::vector<int> &flag, int r) {
    if (r < 1 || r > 20) return false;
    for (std::size_t i = 0; i < flag.size(); ++i) flag[i] = (static_cast<int>(i) / r) % 2 == 0 ? 1 : 0;
    return true;
}

void InvertiGruppo(std::vector<int> &flag, int riga) {
    if (riga < 1 || riga > static_cast<int>(flag.size())) return;
    int &f = flag[static_cast<std::size_t>(riga - 1)];
    f = f == 1 ? 0 : 1;
}

void SpostaTagliSu(std::vector<int> &flag) {
    for (std::size_t i = 0; i + 1 < flag.size(); ++i) flag[i] = flag[i + 1];
}

void SpostaTagliGiu(std::vector<int> &flag) {
    // Runs from the bottom so that each row reads its upper neighbour before that one is
    // overwritten; 1,0,0 becomes 1,1,0.
    for (std::size_t i = flag.size(); i-- > 1;) flag[i] = flag[i - 1];
}

std::vector<int> DimensioniGruppi(const std::vector<int> &flag) {
    std::vector<int> v;
    int prima = -1;
    for (const int f : flag) {
        if (f == prima && !v.empty()) {
            ++v.back();
        } else {
            v.push_back(1);
            prima = f;
        }
    }
    return v;
}

}  // namespace corvane::manager
