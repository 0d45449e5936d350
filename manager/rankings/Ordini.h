#pragma once
// Orders of the ranking work tables as the methods' statements give them. Rows of a
// driver that are equal in every ordered column go by run; drivers that are equal in
// every ordered column go by driver id (TCalcoloClassifica::Numera).
#include "manager/rankings/CalcoloClassifica.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace corvane::manager::ordini {

// Orders of puntiABC, rows grouped by driver; a driver's equal rows go by run.
inline bool OrdABC(const RigaABC &a, const RigaABC &b) {  // nomeid, punti DESC, nGara
    return std::make_tuple(a.nomeid, -a.punti, a.nGara, a.prova) < std::make_tuple(b.nomeid, -b.punti, b.nGara, b.prova);
}
inline bool OrdABCup(const RigaABC &a, const RigaABC &b) {  // nomeid, punti, giri DESC, tempo, nGara
    return std::make_tuple(a.nomeid, a.punti, -a.giri, a.tempo, a.nGara, a.prova) <
           std::make_tuple(b.nomeid, b.punti, -b.giri, b.tempo, b.nGara, b.prova);
}
inline bool Ord2ABC(const RigaABC &a, const RigaABC &b) {  // nomeid, giri DESC, tempo, nGara
    return std::make_tuple(a.nomeid, -a.giri, a.tempo, a.nGara, a.prova) < std::make_tuple(b.nomeid, -b.giri, b.tempo, b.nGara, b.prova);
}

inline std::vector<RigaABC> Ordinate(std::vector<RigaABC> v, bool (*ord)(const RigaABC &, const RigaABC &)) {
    std::stable_sort(v.begin(), v.end(), ord);
    return v;
}

// Values compared as the database orders them: NULL below every value.
inline constexpr int64_t kNullo = -(int64_t(1) << 60);
inline int64_t V(const std::optional<int> &v) { return v ? *v : kNullo; }
inline int64_t V(const std::optional<int64_t> &v) { return v ? *v : kNullo; }
inline std::array<int64_t, 9> Scarti(const RigaPunti &p, int segno) {
    std::array<int64_t, 9> r{};
    for (size_t i = 0; i < 9; ++i) r[i] = segno * V(p.scarto[i]);
    return r;
}

// totale, scarto1..9, giri DESC, tempo, nGara
inline bool OrdPosizOFF(const RigaPunti &a, const RigaPunti &b) {
    return std::make_tuple(V(a.totale), Scarti(a, 1), -V(a.giri), V(a.tempo), a.nGara) <
           std::make_tuple(V(b.totale), Scarti(b, 1), -V(b.giri), V(b.tempo), b.nGara);
}
// totale DESC, scarto1..9 DESC, giri DESC, tempo, nGara
inline bool OrdPosizOFFDn(const RigaPunti &a, const RigaPunti &b) {
    return std::make_tuple(-V(a.totale), Scarti(a, -1), -V(a.giri), V(a.tempo), a.nGara) <
           std::make_tuple(-V(b.totale), Scarti(b, -1), -V(b.giri), V(b.tempo), b.nGara);
}
// totale, scarto1..9, giri DESC, tempo, giriScarto1 DESC, tempoScarto1, nGara
inline bool OrdPosizDown(const RigaPunti &a, const RigaPunti &b) {
    return std::make_tuple(V(a.totale), Scarti(a, 1), -V(a.giri), V(a.tempo), -V(a.giriScarto1), V(a.tempoScarto1), a.nGara) <
           std::make_tuple(V(b.totale), Scarti(b, 1), -V(b.giri), V(b.tempo), -V(b.giriScarto1), V(b.tempoScarto1), b.nGara);
}

// Index of each driver's row.
inline std::map<int, size_t> Indice(const std::vector<RigaPunti> &punti) {
    std::map<int, size_t> m;
    for (size_t i = 0; i < punti.size(); ++i) m.emplace(punti[i].nomeid, i);
    return m;
}


// giri DESC, tempo, nGara
inline bool OrdPosizTempo(const RigaPunti &a, const RigaPunti &b) {
    return std::make_tuple(-V(a.giri), V(a.tempo), a.nGara) < std::make_tuple(-V(b.giri), V(b.tempo), b.nGara);
}

}  // namespace corvane::manager::ordini
