#pragma once
// Translation table of the race window ("FormGara") and of its helpers.
#include "platform/Lang.h"

namespace corvane::timing {

LangTable &TestiGara();
// Text of a key of the race window's table in the active language.
inline QString TG(const QString &key) { return TestiGara().Text(key); }

}  // namespace corvane::timing
