/*
 * Builds one whole race meeting through plain INSERT statements on the session it is given, so
 * that window tests have long texts to lay out. The rows are written in order of dependence:
 * categories, drivers, races, entries, timetable, results with laps, and last the settings. Later
 * rows name earlier ones by literal number (categories 1 and 2, drivers 1 to 8), so the tables
 * must be empty and number from 1. Nothing is cleared first, and a failing statement is not caught
 * here.
 */
#pragma once
// A meeting as a race office would type it, for the tests that look at whole windows.
#include "platform/DateTime.h"
#include "platform/db/Session.h"

#include <QString>

namespace corvane::test {

// Two categories, eight drivers with long names, heats with a timetable, a final, a run with
// laps, and a long meeting title, in language `lingua`.
inline void RiunioneNomiLunghi(db::Session &s, int lingua) {
    // The SQL is read as Latin-1, so its literals must stay plain ASCII; names with other letters
    // travel as parameters through fromUtf8.
    auto ex = [&s](const char *sql, const db::Params &p = db::Params()) { s.Execute(QString::fromLatin1(sql), p); };
    ex("INSERT INTO cat (descriz, ordProg) VALUES ('Touring 1:10 Elettrico', 1)");
    ex("INSERT INTO cat (descriz, ordProg) VALUES ('Off Road 1:8 Scoppio', 2)");
    const char *cognomi[] = {"Lindqvist-Aaltonen", "Castiglioni Brambilla", "Vanderstraeten", "Papadopoulos",
                             "Wojciechowski",     "Fitzgerald-Moreau",    "Santangelo",     "Kowalczyk"};
    const char *nomi[] = {"Mikael", "Giovanbattista", "Maximiliaan", "Konstantinos",
                          "Przemysław", "Alexandrine", "Pierfrancesco", "Bartholomew"};
    // Drivers 1 to 6 go into category 1, drivers 7 and 8 into category 2.
    for (int i = 0; i < 8; ++i)
        ex("INSERT INTO nomi (cognome, nome, cat, pres, freq, transp, team, citta, prov, naz, numGara, rank, numerato, "
           "tag, note, email, telefono1, tessera, macchina, motore, gomme, radio) VALUES (:c, :n, :cat, 1, 99.999, :t, "
           "'Scuderia Modellistica Valtellinese', 'Castelnuovo di Garfagnana', 'LU', 'ITA', :ng, 2, 1, 0, "
           "'Iscrizione confermata dalla segreteria', 'giovanbattista.castiglioni@example.org', '+39 0583 123456', "
           "'FIAMM-2026-004512', 'Associated TC7.2 Factory Team', 'Orion Vortex R10 17.5T', 'Sweep QTA 32 Spec', "
           "'Sanwa M17 MT-44')",
           {{"c", QString::fromUtf8(cognomi[i])}, {"n", QString::fromUtf8(nomi[i])}, {"cat", i < 6 ? 1 : 2},
            {"t", 1234560 + i}, {"ng", i + 1}});
    // Race numbers start again for each value of finale, so a race is identified by num and finale
    // together.
    ex("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) VALUES "
       "(1, 'Touring 1:10 Elettrico', 0, 1, 0, '', 1), (2, 'Touring 1:10 Elettrico', 0, 1, 0, '', 2), "
       "(3, 'Off Road 1:8 Scoppio', 0, 2, 0, '', 3), (1, 'Touring 1:10 Elettrico', 1, 1, 1, 'A', 4), "
       "(1, 'Touring 1:10 Elettrico', 2, 1, 0, '', 5)");
    for (int i = 0; i < 8; ++i) {
        // Three drivers per heat: i = 4 gives heat 2, and i % 3 + 1 gives place 2 in it. Heat 3
        // gets the remaining two.
        const int num = i < 3 ? 1 : i < 6 ? 2 : 3;
        ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, :p, :i)",
           {{"b", num}, {"p", i % 3 + 1}, {"i", i + 1}});
        if (i < 6) {
            ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 1, :p, :i)", {{"p", i + 1}, {"i", i + 1}});
            ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 2, :p, :i)", {{"p", i + 1}, {"i", i + 1}});
        }
    }
    // Times are days plus a fraction: 9.5 / 24 is 09:30, 9.75 / 24 is 09:45.
    const double giorno = 46000;  // a day in the meeting
    ex("INSERT INTO orari (batteria, finale, orario) VALUES (1, 0, :o1), (2, 0, :o2), (3, 0, :o3), (1, 1, :o4)",
       {{"o1", giorno + 9.5 / 24}, {"o2", giorno + 9.75 / 24}, {"o3", giorno + 10.0 / 24}, {"o4", giorno + 15.0 / 24}});
    // Results exist for heat 1, run 1: laps 24, 23 and 22, totals 300000, 301234 and 302468 ms.
    for (int i = 0; i < 3; ++i) {
        ex("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, tMeglio, "
           "nMeglio, corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (1, 1, 0, :s, :i, :g, :p, :t, :g, :t, :m, "
           "3, '', '', :d, 0, :dur, 1)",
           {{"s", i}, {"i", i + 1}, {"g", 24 - i}, {"p", i + 1}, {"t", FromMs(300000 + 1234 * i)},
            {"m", FromMs(12345 + 101 * i)}, {"d", giorno + 9.6 / 24}, {"dur", FromMs(300000)}});
        for (int g = 1; g <= 5; ++g)
            ex("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (1, 1, 0, :g, :i, :t)",
               {{"g", g}, {"i", i + 1}, {"t", FromMs(12345 + 37 * g + 101 * i)}});
    }
    // The language is stored as text, like the other settings.
    ex("INSERT INTO imposta (campo, valore) VALUES ('titolo', :t), ('titolo2', :t2), ('lingua', :l)",
       {{"t", QStringLiteral("Campionato Italiano Touring Elettrico 2026 - Prova di Castelnuovo di Garfagnana")},
        {"t2", QStringLiteral("Organizzazione Scuderia Modellistica Valtellinese")},
        {"l", QString::number(lingua)}});
}

}  // namespace corvane::test
