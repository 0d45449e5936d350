#pragma once
// The nations table `country` (id, iso, iso3, country, flag24, flag48) with the rows built
// into the program: row 0 "no nation", then the countries by name.
#include "platform/db/Session.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvane::manager {

struct RigaCountry {
    int id = 0;
    QString iso, iso3, country;
    QByteArray flag24, flag48;  // PNG; empty when the country has no flag
};

// The built-in rows, in id order.
const QList<RigaCountry> &RigheCountry();

// Creates `country` with the built-in rows when the database has none; an existing table
// is kept as it is. Throws db::DbError.
void CreaCountry(db::Session &s);

}  // namespace corvane::manager
