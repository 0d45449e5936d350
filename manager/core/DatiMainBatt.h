#pragma once
// TDatiMainBatt: the management program's race record (one run or one race). It travels by
// value in a window message's data; a receiver that changes it changes its own copy.
#include "platform/DateTime.h"

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace corvane::manager {

struct TDatiMainBatt {
    int32_t num = 0;       // race number batt.num (the heat number of the run tables)
    int32_t prova = 0;     // run, from 1; 0 when the record names a race
    int32_t finale = 0;    // race kind: 0 heat, 1 final, 2 free practice
    int32_t cat = 0;       // category batt.cat
    int32_t idPilota = 0;  // a driver nomi.idx
    TDateTime orario = 0;  // scheduled start; 0 without a timetable entry
    int32_t corsa = 0;     // 1 when the run has stored results
    QString descriz;       // the real-time ranking text of an automatic print, else empty

    bool StessaGara(const TDatiMainBatt &o) const { return num == o.num && finale == o.finale; }
};

}  // namespace corvane::manager

Q_DECLARE_METATYPE(corvane::manager::TDatiMainBatt)
