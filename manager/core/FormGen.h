#pragma once
// TFormGen: the vocabulary of race kinds and final levels. A widget-free object created
// once at start-up; its lists are re-texted by the language switch.
#include "platform/Lang.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace corvane::manager {

// Race kinds (batt.finale).
constexpr int kBatteria = 0;
constexpr int kFinale = 1;
constexpr int kLibera = 2;

class TFormGen : public QObject {
    Q_OBJECT
public:
    explicit TFormGen(QObject *parent = nullptr);
    ~TFormGen() override;

    // Names of the final levels -1 to 14: item level + 1.
    QStringList LST_finali;
    // Per-type durations: "name;kind;level;letter", only the name translated.
    QStringList LST_tempiDiff;

    // Item level + 1 of LST_finali; empty outside the list.
    QString NomeFinale(int livello) const;

    LangTable &Testi() { return testi_; }

private:
    void Ritesta();
    LangTable testi_;
};

// The program's instance (set while a TFormGen lives).
extern TFormGen *FormGen;

// Loads the built-in texts of a form of the heats folder (":/lang/<name>.lang").
void CaricaTestiHeats(LangTable &tabella, const QString &nome);

}  // namespace corvane::manager
