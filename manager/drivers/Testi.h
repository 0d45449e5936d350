#pragma once
// Built-in translation tables of the drivers windows: "<Form>.lang" beside each form,
// compiled in as resources under ":/drivers/".
#include "platform/Lang.h"

namespace corvane::manager {

// Adds the texts of ":/drivers/<nome>.lang" to `tabella`.
void CaricaTesti(LangTable &tabella, const QString &nome);

// printf-like filling of "%s" and "%d" in order (texts of the tables use C formats).
QString Formatta(const QString &formato, const QStringList &valori);

}  // namespace corvane::manager
