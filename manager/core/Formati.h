#pragma once
// The management program's formats, fixed so that texts and backup names do not depend on the
// computer: decimal ".", thousands "'", time separator ":", long time "h:mm:ss", short date
// "dd/mm/yyyy", long date of the active language.
#include "platform/DateTime.h"

#include <QChar>
#include <QString>

namespace corvane::manager {

inline constexpr QChar kSeparatoreDecimale = u'.';
inline constexpr QChar kSeparatoreMigliaia = u'\'';
inline constexpr QChar kSeparatoreOra = u':';

QString DataBreve(TDateTime v);  // "dd/mm/yyyy"
QString OraLunga(TDateTime v);   // "h:mm:ss"
QString OraMinuti(TDateTime v);  // "hh:nn" (hours and minutes, two digits each)
// Long date in the active language ("sabato 12 settembre 2026", "Saturday, 12 September 2026").
QString DataLunga(TDateTime v);
// Format "c": short date, blank, long time; the date alone at exact midnight.
QString FormatoC(TDateTime v);
// Number with `decimali` decimals, "." and, with `migliaia`, "'" between thousands.
QString Numero(double v, int decimali, bool migliaia = false);

}  // namespace corvane::manager
