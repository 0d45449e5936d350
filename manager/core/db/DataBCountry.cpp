/*
 * Creates the table of nations and fills it from a binary resource built into the program.
 * CreaCountry does so only when the table is missing, taking its rows from RigheCountry, which
 * decodes the resource on first use and keeps the list for the life of the process.
 */
#include "manager/core/db/Country.h"

#include "platform/db/Schema.h"

#include <QDataStream>
#include <QFile>

// Q_INIT_RESOURCE has to be expanded outside any namespace, hence this function above the
// namespace block.
static void InitCountryResource() { Q_INIT_RESOURCE(country); }

namespace corvane::manager {

const QList<RigaCountry> &RigheCountry() {
    static const QList<RigaCountry> righe = [] {
        InitCountryResource();
        QList<RigaCountry> l;
        QFile f(QStringLiteral(":/country/country.dat"));
        if (!f.open(QIODevice::ReadOnly)) return l;
        QDataStream ds(&f);
        ds.setVersion(QDataStream::Qt_6_4);
        quint32 n = 0;
        ds >> n;
        for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
            RigaCountry r;
            qint32 id = 0;
            ds >> id >> r.iso >> r.iso3 >> r.country >> r.flag24 >> r.flag48;
            r.id = id;
            // A row is kept only if all its fields were read. With data cut off in row 10, the
            // nine rows before it are returned and the loop ends.
            if (ds.status() == QDataStream::Ok) l << r;
        }
        return l;
    }();
    return righe;
}

void CreaCountry(db::Session &s) {
    if (db::TableExists(s, QStringLiteral("country"))) return;
    db::Transaction tr(s);
    s.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS country (\n"
                             "id INTEGER PRIMARY KEY,\n"
                             "iso CHAR(2),\n"
                             "iso3 CHAR(3),\n"
                             "country CHAR(60),\n"
                             "flag24 BLOB,\n"
                             "flag48 BLOB\n"
                             ")"));
    s.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS country_iso3 ON country (iso3 COLLATE NOCASE)"));
    for (const RigaCountry &r : RigheCountry()) {
        // An absent flag is stored as NULL, not as a blob of zero length.
        auto blob = [](const QByteArray &b) { return b.isEmpty() ? QVariant() : QVariant(b); };
        s.Execute(QStringLiteral("INSERT INTO country (id, iso, iso3, country, flag24, flag48) "
                                 "VALUES (:Pid, :Piso, :Piso3, :Pcountry, :Pflag24, :Pflag48)"),
                  {{QStringLiteral("Pid"), r.id},
                   {QStringLiteral("Piso"), r.iso},
                   {QStringLiteral("Piso3"), r.iso3},
                   {QStringLiteral("Pcountry"), r.country},
                   {QStringLiteral("Pflag24"), blob(r.flag24)},
                   {QStringLiteral("Pflag48"), blob(r.flag48)}});
    }
    tr.Commit();
}

}  // namespace corvane::manager
