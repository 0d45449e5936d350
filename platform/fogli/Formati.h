#pragma once
// Number formats shared by the readers: a number shown with a date or time format gives
// the same text in every kind of file ("2024-05-01", "2024-05-01 13:45:30", "13:45:30").
#include <QString>

namespace corvane {

enum class ClasseFormato { Numero, Data, Ora, DataOra };

// Class of a built-in format number (14-22, 45-47 are dates and times).
ClasseFormato ClasseFormatoPredefinito(int id);
// Class of a format code: date and time letters outside quotes, brackets and escapes.
ClasseFormato ClasseCodiceFormato(const QString &codice);
// Text of a date serial (days since 1899-12-30, or since 1904-01-01 in the 1904 system).
QString TestoData(double seriale, bool data1904, ClasseFormato classe);
// A number as its cell text under a format class.
QString TestoValore(double v, bool data1904, ClasseFormato classe);

// The same texts from an ISO date or date and time ("2024-05-01T13:45:30"); a text that
// is none is given back as it is.
QString TestoDataIso(const QString &v, ClasseFormato classe);
// An ISO duration of a day or less ("PT13H45M30S") as a time.
QString TestoOraIso(const QString &v);

// Texts of the error values, as the spreadsheet programs show them.
QString TestoErrore(int codice);

}  // namespace corvane
