#pragma once
// Radio frequency values and texts of the drivers windows. Frequencies are MHz; 0 is
// none; 99.999 (within 0.001) is a radio without a fixed frequency ("DIGIT").
// Text functions take the decimal separator, so they serve any locale.
#include <QChar>
#include <QString>

namespace corvane::manager {

constexpr double kFreqDigit = 99.999;
constexpr double kTolleranzaFreq = 0.001;
// Half width of the search by frequency; bounds are widened by kMargineRicerca so that
// a bound value is found whatever the rounding of the doubles.
constexpr double kIntervalloRicerca = 0.01;
constexpr double kMargineRicerca = 0.0001;

// Two frequencies within 0.001.
bool FreqUguali(double a, double b);
// Strictly less than 0.001 apart.
bool FreqVicine(double a, double b);
bool FreqDigit(double f);

// Grid text: "DIGIT", empty for exactly 0, else three decimals ("27.100").
QString TestoFreqElenco(double f, QChar separatore = QLatin1Char('.'));
// Editor text of a stored value: empty for 0 or less, else three decimals.
QString TestoFreqEditor(double f, QChar separatore = QLatin1Char('.'));
// Editor text of a text read from the row: a blank or no number gives "", 0 gives "".
QString TestoFreqDaRiga(const QString &testo, QChar separatore = QLatin1Char('.'));

// The rule applied after each key typed into a frequency box: when more than three
// characters follow the separator (or, without one, the text is longer than three),
// the separator goes and is put back before the last three characters.
// "4067" -> "4.067", "4.0675" -> "40.675", "40.6" stays.
QString RegolaTestoFreq(const QString &testo, QChar separatore);

// "." and "," typed become the separator.
QChar TastoFreq(QChar tasto, QChar separatore);

// Text to number with the given separator; false when it is no number.
bool LeggiFreq(const QString &testo, QChar separatore, double &valore);

// Three decimals kept, for storing (27.0949993 -> 27.095).
double ArrotondaFreq(double f);

}  // namespace corvane::manager
