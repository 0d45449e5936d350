#pragma once
// Pictures of a window for a person to look at: with CORVANE_SCREENSHOTS naming a folder, the
// widget is saved there as "<nome>-<language>.png" in Italian and in English.
#include "platform/Lang.h"

#include <QDir>
#include <QString>
#include <QWidget>

namespace corvane::test {

inline void FotografaInDueLingue(QWidget *w, const QString &nome) {
    const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (cartella.isEmpty()) return;
    QDir().mkpath(cartella);
    for (int lingua : {kItaliano, kEnglish}) {
        Lang().SetActive(lingua);
        w->grab().save(cartella + QStringLiteral("/%1-%2.png").arg(nome).arg(lingua));
    }
    Lang().SetActive(kItaliano);
}

}  // namespace corvane::test
