/*
 * Builds two translated word lists, the names of final levels and the duration types, and keeps
 * them current. The constructor loads the texts, fills the lists through Ritesta and registers
 * Ritesta to run again on a language switch. The global pointer is set last, when the lists are
 * ready, and a dying instance clears it only if it still points to that instance. NomeFinale reads
 * the list that Ritesta last built.
 */
#include "manager/core/FormGen.h"

#include <QDebug>

namespace corvane::manager {

TFormGen *FormGen = nullptr;

namespace {

// The part after the name of each per-type duration; the same in every language.
const char *const kTipiDurata[24] = {"0;0;",  "2;0;",  "1;1;A", "1;1;B", "1;1;C", "1;1;D", "1;1;E", "1;1;F",
                                     "1;1;G", "1;2;",  "1;3;",  "1;4;",  "1;5;",  "1;6;",  "1;7;",  "1;8;",
                                     "1;9;",  "1;10;", "1;11;", "1;12;", "1;13;", "1;14;", "1;0;",  "1;-1;"};
constexpr int kLivelli = 16;

}  // namespace

void CaricaTestiHeats(LangTable &tabella, const QString &nome) {
    QString errore;
    if (!tabella.AddFile(QStringLiteral(":/lang/%1.lang").arg(nome), &errore)) qWarning() << errore;
}

TFormGen::TFormGen(QObject *parent) : QObject(parent), testi_(QStringLiteral("TFormGen")) {
    setObjectName(QStringLiteral("FormGen"));
    CaricaTestiHeats(testi_, QStringLiteral("FormGen"));
    Ritesta();
    testi_.OnRetext(this, [this] { Ritesta(); });
    FormGen = this;
}

TFormGen::~TFormGen() {
    if (FormGen == this) FormGen = nullptr;
}

void TFormGen::Ritesta() {
    LST_finali.clear();
    for (int i = 0; i < kLivelli; ++i) LST_finali << testi_.Text(QStringLiteral("LST_finali.%1").arg(i));
    LST_tempiDiff.clear();
    for (int i = 0; i < 24; ++i)
        LST_tempiDiff << testi_.Text(QStringLiteral("LST_tempiDiff.%1").arg(i)) + QLatin1Char(';') +
                             QLatin1String(kTipiDurata[i]);
}

// Level -1 is item 0 and level 14 is item 15; levels -2 and 15 give an empty string.
QString TFormGen::NomeFinale(int livello) const {
    const int i = livello + 1;
    if (i < 0 || i >= LST_finali.size()) return QString();
    return LST_finali[i];
}

}  // namespace corvane::manager
