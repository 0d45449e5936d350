#pragma once
// Settings of the meeting, table `imposta`: one row per key (`campo`, compared without
// regard to case, the first row found wins) and its text value (`valore`). The same rules
// hold in every program.
#include "platform/DateTime.h"
#include "platform/db/Session.h"

#include <QString>

namespace corvane {

// The value of the first row whose key matches; `def` when there is none; an empty
// text when the table cannot be read.
QString LeggiImpo(db::Session &session, const QString &campo, const QString &def);
// Replaces the value of the first row of the key, or adds a row. False (and no change)
// when it could not be stored; callers that follow the silent contract ignore it.
bool ScriviImpo(db::Session &session, const QString &campo, const QString &valore);
// The same, throwing db::DbError when it could not be stored (callers that check).
void ScriviImpoOErrore(db::Session &session, const QString &campo, const QString &valore);
// LeggiImpo that throws db::DbError instead of giving an empty text.
QString LeggiImpoOErrore(db::Session &session, const QString &campo, const QString &def);

// Value forms.
// A switch of the race settings: on unless the text is "0".
inline bool ImpoAttivo(const QString &testo) { return testo != QLatin1String("0"); }
// A true value ("1", any non-zero number, "true"); anything else is false.
bool TestoVero(const QString &testo);
// Decimal integer, `def` when the text is not one.
int TestoIntero(const QString &testo, int def);
// Date and time in the fixed formats "dd/mm/yyyy hh:mm:ss" (either part may stand alone).
// False when the text is neither.
bool TestoInDataOra(const QString &testo, TDateTime &valore);
QString DataOraInTesto(TDateTime valore);  // "dd/mm/yyyy hh:mm:ss"
QString OraInTesto(TDateTime valore);      // "hh:mm:ss"

// Keys of the per-kind duration rows and of the minimum lap rows.
QString ChiaveDurata(int finale, int nFinale, const QString &lettera, int cat);
QString ChiaveMinimo(int cat);

}  // namespace corvane
