#pragma once
// The nations of the driver editor's list (the rows of `country` in order) and the lookup of a
// typed text in all their columns.
#include <QList>
#include <QString>

namespace corvane::manager {

struct Nazione {
    QString country;  // name
    QString iso3;     // code stored in nomi.naz
    // The text of the list's item.
    QString Testo() const { return QStringLiteral("%1  %2").arg(country, iso3); }
};

// Index of the nation that `testo` names, without regard to case: its code, its name or its
// item text whole first, else the first nation whose name, code or item text begins with it;
// -1 when none does (and for an empty text).
int CercaNazione(const QList<Nazione> &nazioni, const QString &testo);

}  // namespace corvane::manager
