#pragma once
// Base inputs of the ".xls" targets: workbooks made record by record (tests/support/FogliDiProva.h).
#include "tests/support/FogliDiProva.h"

#include <QByteArray>
#include <QList>
#include <limits>

namespace corvane::fuzz {

// A workbook of every kind of cell record, with formats, styles and shared texts.
inline test::LibroXls LibroCompleto(int versione) {
    using test::Le16;
    using test::Le32;
    using test::LibroXls;
    LibroXls l(versione);
    using L = LibroXls;
    l.formati = {{164, "dd/mm/yyyy"}, {165, "[h]:mm:ss"}};
    l.xf = {164, 22, 165};
    if (versione == 8) l.sst = {"Cognome", QStringLiteral("Nicolò")};
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    f.righe = 4;
    f.colonne = 8;
    if (versione == 8) f.celle += l.Sst(0, 0, 0) + l.Sst(0, 1, 1);
    else f.celle += l.Etichetta(0, 0, "Cognome") + l.Etichetta(0, 1, QStringLiteral("Nicolò"));
    f.celle += l.Formula(1, 0, L::ValSpeciale(0)) + l.Stringa("Rossi") + l.Formula(1, 1, L::ValNumero(27.095), 16) +
               l.Formula(1, 2, L::ValSpeciale(1, 1)) + l.Formula(1, 3, L::ValSpeciale(2, 0x07)) + l.Formula(1, 4, L::ValSpeciale(3)) +
               l.Formula(1, 5, L::ValSpeciale(0)) + L::Rec(0x04BC, QByteArray(10, '\0')) + l.Stringa("dopo") +
               l.Numero(2, 0, 45413.5, 17) + l.Numero(2, 1, std::numeric_limits<double>::quiet_NaN()) + l.Rk(2, 2, 27095) +
               L::Rec(0x00BD, Le16(2) + Le16(3) + Le16(15) + Le32(7u << 2 | 2) + Le16(18) + Le32(quint32(-3) << 2 | 3) + Le16(4)) +
               l.BoolErr(3, 0, 1, false) + l.BoolErr(3, 1, 0x2A, true) + l.Etichetta(3, 2, " Touring ") + l.Vuota(3, 7);
    if (versione == 8) f.celle += l.Formula(3, 3, L::ValSpeciale(0)) + l.StringaSpezzata(QStringLiteral("Nicolò"), 3);
    l.Nuovo(QStringLiteral("Altro")).celle = l.Etichetta(0, 0, "niente") + l.Numero(0, 1, 1e300);
    return l;
}

// The containers, and with `flussi` also their bare workbook streams.
inline QList<QByteArray> LibriXls(bool flussi) {
    using test::LibroXls;
    QList<QByteArray> s;
    for (int v : {8, 5}) {
        const LibroXls l = LibroCompleto(v);
        s << l.File();
        if (flussi) s << l.Flusso();
    }
    // dimensions smaller than the cells: freexl opens it without a handle
    LibroXls piccolo = LibroCompleto(8);
    piccolo.fogli[0].righe = piccolo.fogli[0].colonne = 1;
    s << piccolo.File();
    // a stream past the mini stream's size, in sectors of its own
    LibroXls grande;
    LibroXls::Foglio &g = grande.Nuovo(QStringLiteral("Iscritti"));
    g.righe = 300;
    for (int r = 0; r < 300; ++r) g.celle += grande.Rk(r, 0, r) + grande.Vuota(r, 1);
    s << grande.File();
    // an encrypted workbook, one without sheets
    LibroXls cifrato;
    cifrato.filePass = true;
    cifrato.Nuovo(QStringLiteral("Iscritti")).celle = cifrato.Etichetta(0, 0, "x");
    s << cifrato.File() << LibroXls().File();
    return s;
}

}  // namespace corvane::fuzz
