#pragma once
// The management program's helper functions: its build of the item parser, the process
// check and the enabling of a group of controls. Race-time texts, number texts and address
// splitting are the shared ones of manager/core/db/Helper.h.
#include "manager/core/db/Helper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QGroupBox;

namespace corvane {

// True when a running process has the executable file name `nomeFile` (compared without
// regard to letter case). A name with a path never matches; no process list means false.
bool ProcessoAttivo(const QByteArray &nomeFile);
bool ProcessoAttivo(const QString &nomeFile);

// Enables or disables the group box, then each control placed directly in it; controls
// nested deeper keep their own state.
void AbilitaGruppo(QGroupBox *gruppo, bool abilitato);

namespace manager {

// The management program's item parser: no escape byte, no whole-quoted value, only ","
// separates, and an item with an empty value list gets one empty value.
inline bool EstraiTag(QByteArray &testo, QString &nome, QStringList &valori) {
    return corvane::EstraiTag(testo, nome, valori, TagSyntax::Manager);
}
inline bool EstraiTag(QString &testo, QString &nome, QStringList &valori) {
    return corvane::EstraiTag(testo, nome, valori, TagSyntax::Manager);
}

}  // namespace manager
}  // namespace corvane
