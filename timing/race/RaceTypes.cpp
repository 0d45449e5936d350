/*
 * Defines the sound-file patterns and the three program-wide records, each constructed with its
 * defaults on first access.
 */
#include "timing/race/RaceTypes.h"

namespace corvane {

// Entries 10 to 13 contain no %s, so their names are the same in every language.
const char *const kPatternSuoni[kSuoni] = {
    "auto3m_%s.wav",  "auto2m_%s.wav", "auto1m_%s.wav", "auto30s_%s.wav", "auto10s_%s.wav", "starto_%s.wav",
    "%%d_%s.wav",     "stop%%d_%s.wav", "resta%%d_%s.wav", "%%d_%s.wav",   "lap.wav",         "wslow.wav",
    "wcut.wav",       "wloop2.wav",    "pistaAperta_%s.wav", "fineGara_%s.wav",
};

s_gara &Gara() {
    static s_gara g;
    return g;
}

s_impo &Impo() {
    static s_impo i;
    return i;
}

type_audio &Audio() {
    static type_audio a;
    return a;
}

}  // namespace corvane
