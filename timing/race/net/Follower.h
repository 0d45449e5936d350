#pragma once
// The race window's hooks for the race-stream client: connecting TNetTime and applying the
// received texts to the race record (StreamReaders), followed by the window's own steps.
//
// A timing program that is neither a second-loop follower nor a display keeps its own race:
// while its race or test run is in progress it ignores "<NUOVA_GARA>", "<STATO_GARA>" and
// "<NUOVO_GIRO>".
#include <functional>

namespace corvane {
class TNetTime;
}

namespace corvane::timing {

class TFormGara;
struct RaceWindowPeers;

// Fills the client and reader hooks of `p`; `form` and `client` are looked up at each call.
void CollegaClientTime(RaceWindowPeers &p, std::function<TFormGara *()> form, std::function<TNetTime *()> client);

}  // namespace corvane::timing
