#pragma once
// A whole meeting written straight in SQL into a race database whose tables exist: a club's
// (60 drivers) or a national championship's (1,000 drivers, 1.2 million laps), for the tests
// and benchmarks of work whose cost must not grow with the meeting.
#include "platform/db/Session.h"

namespace corvane::test {

struct Riunione {
    int piloti = 60;
    int prove = 6;           // runs of every race
    int giriPerProva = 40;   // laps of every driver in every run
    int postiPerGara = 20;
    // Races: each driver runs in five of them; every third a heat (finale 0), a final (1) or
    // a practice (2), numbered within its kind; category by race.
    int Gare() const { return piloti * 5 / postiPerGara; }
    int Categorie() const { return piloti >= 300 ? 15 : 3; }
    // Races that also hold second-loop rows (one in ten).
    int GareLoop2() const { return (Gare() + 9) / 10; }
    qint64 Giri() const { return static_cast<qint64>(Gare()) * postiPerGara * prove * giriPerProva; }
    static Riunione Club() { return {}; }
    static Riunione Grande() { return {1000}; }
};

// Writes the meeting in one transaction and brings the planner's statistics up to date, as
// the management program does after bulk work. Race r (from 1) is (num, finale) =
// ((r - 1) / 3 + 1, (r - 1) % 3); place p (1..20) of race r holds driver
// ((r - 1) * 20 + p - 1) % piloti + 1. Throws db::DbError.
void ScriviRiunione(db::Session &s, const Riunione &r);

}  // namespace corvane::test
