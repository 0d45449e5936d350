#pragma once
// Start order of a run, shared by the management program (start list of the next run)
// and the timing program (start order and position of the 20 slots of the loaded race).
// Widget-free; both work on a database session.
#include "platform/db/Session.h"

#include <QStringList>
#include <array>
#include <vector>

namespace corvane {

struct StartOrderRequest {
    int batteria = 0;
    int nFinale = 0;   // -1 superpole
    int cat = 0;
    int finale = 0;    // 0 heat, 1 final, 2 practice
    int prova = 0;     // the run about to start
    int startOrder = 0;  // setting "startOrder": 0 entry, 1 previous run, 2 best two laps, 3 all runs
};

// Where the order comes from.
enum class StartOrderSource { Identity, Superpole, Entry, Results, AllResults, BestPairs };
enum class StartOrderProgram { Manager, Time };
StartOrderSource ChooseStartOrderSource(const StartOrderRequest &r, StartOrderProgram program);

// The drivers of a race by place, descending or ascending (Q_contaPilotiD / Q_contaPilotiA);
// parameters :Pbatteria and :Pfinale.
QStringList StartOrderDriversSql(bool descending);

struct RaceDriver {
    int nPilota = 0;   // place 1..20; 0 when the row has none
    int idPilota = 0;
};
std::vector<RaceDriver> ReadRaceDrivers(db::Session &s, int batteria, int finale, bool descending);

// Drivers of earlier runs of the heat, best first (more laps, then the shorter time), each once.
struct StartResult {
    int nomeid = 0;
    int nPilota = 0;  // 0 when the driver has no place in the race now
};
std::vector<StartResult> ReadPreviousResults(db::Session &s, const StartOrderRequest &r, bool allRuns);

// Best two consecutive laps: rewrites `workTable` ("puntiABC" or "puntiTime") with one row
// per lap (lap + next lap, or the lap plus two hours for a driver's last lap) and returns
// the drivers in the order of their best row. `hadLaps` is false when the source run has
// no lap (the order stays the identity then).
std::vector<int> ComputeBestPairOrder(db::Session &s, const StartOrderRequest &r, const QString &workTable, bool &hadLaps);

// Management program: lista[k] = place of the driver who starts k-th, 0 = nobody.
// Failures are not reported: before the list is cleared the identity stays, after it what
// was filled so far.
void OrdinaPartenzaManager(db::Session &s, std::array<int, 20> &lista, const StartOrderRequest &r);

// Timing program: one entry per driver slot of the loaded race.
struct StartSlot {
    int idPilota = 0;     // in: the slot's driver (0 empty)
    int ordPartenza = 0;  // out: start order 1..20
    int posiz = 0;        // out: position, set whenever an order is computed
};
// A failure sets every slot's start order and position to its slot number.
void OrdinaPartenzaTime(db::Session &s, std::array<StartSlot, 20> &posti, const StartOrderRequest &r);

}  // namespace corvane
