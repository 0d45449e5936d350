// ".xlsx": the workbook's sheet list and relations, the shared strings, the styles' number
// formats and each sheet's cells (a formula's stored value; numbers as their shortest text,
// or as a date or time under a date or time format).
#include "platform/fogli/Fogli.h"
#include "platform/fogli/Formati.h"
#include "platform/fogli/Zip.h"

#include <QHash>
#include <QXmlStreamReader>

namespace corvane {

namespace {

// "BC12" -> column 54 and row 11 (from 0); -1 for a part the reference does not hold.
void CellaDa(QStringView ref, int &colonna, qint64 &riga) {
    // The letters are read as a base 26 number whose digits run from 1 to 26, so "BC" gives 2 * 26
    // + 3 = 55, and taking 1 off counts from 0. Lower case is accepted.
    int c = 0, n = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const QChar ch = ref[i].toUpper();
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
        // Stopping at the fifth letter keeps c far within an int: "ZZZZ" is 475254.
        if (++n > 4) break;
    }
    // A reference without letters ("12") or with more than four gives no column, and then no row
    // either. "BC" alone still gives its column.
    colonna = n && n <= 4 ? c - 1 : -1;
    bool ok = false;
    const qint64 r = ref.sliced(i).toLongLong(&ok);
    // The upper bound makes the largest index 2^31 - 1. What follows the letters must be a number
    // as a whole, so "B1x" has a column but no row.
    riga = colonna >= 0 && ok && r >= 1 && r <= (qint64(1) << 31) ? r - 1 : -1;
}

// The member of a relationship's target: relative to "xl/", or absolute in the package.
QString Percorso(const QString &target) {
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml" becomes
    // "xl/styles.xml" and "../a/b.xml" becomes "a/b.xml". The leading slash goes because member
    // names in the archive have none.
    const QString pieno = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    QStringList pezzi;
    for (const QString &p : pieno.split(QLatin1Char('/'))) {
        if (p == QLatin1String("..")) {
            // A ".." above the root of the package is dropped, so the result never climbs out of
            // it.
            if (!pezzi.isEmpty()) pezzi.removeLast();
        } else if (!p.isEmpty() && p != QLatin1String(".")) {
            pezzi << p;
        }
    }
    return pezzi.join(QLatin1Char('/'));
}

// Characters written as "_xHHHH_" (a line break "_x000D_", an underscore "_x005F_").
QString Decodifica(const QString &t) {
    if (!t.contains(QLatin1String("_x"))) return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        // The test i + 6 < size covers all seven characters of the escape before any is read.
        if (t[i] == QLatin1Char('_') && i + 6 < t.size() && t[i + 1] == QLatin1Char('x') && t[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort u = t.sliced(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(u);
                // Together with the loop's ++i this passes all seven characters, so what an escape
                // yields is not decoded again: "_x005F_x000D_" gives "_" and then the plain
                // "x000D_", that is the literal text "_x000D_".
                i += 6;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

// To be called after a reading loop: atEnd() is true at an error as well as at the end of the
// document, so the loop alone cannot tell a whole part from a broken one. It also reports the
// encoding errors that ApriXml raises on the reader while returning true.
bool ErroreXml(const QXmlStreamReader &x, const QString &membro, ErroreFoglio &errore) {
    if (x.hasError()) {
        errore = QStringLiteral("damaged %1: %2").arg(membro, x.errorString());
        return true;
    }
    return false;
}

// Text of an <si> or <is>: every <t> inside, runs included, phonetic runs left out.
QString TestoRicco(QXmlStreamReader &x, int limite) {
    QString t;
    const QStringView fine = x.name();
    // A copy, because the view from name() does not outlast the next readNext().
    const QString nomeFine = fine.toString();
    // Counts the elements open below the starting one. skipCurrentElement() and readElementText()
    // consume the end tag themselves, so both branches take back the increment by hand; otherwise
    // the closing tag would not be met at depth 0 and reading would run on into the following
    // elements.
    int profondita = 0;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++profondita;
            if (x.name() == QLatin1String("rPh")) x.skipCurrentElement(), --profondita;
            else if (x.name() == QLatin1String("t")) {
                t += Decodifica(x.readElementText());
                --profondita;
                // Leaves early with the reader still inside the element. The text is already over
                // the limit, so the cell that shows it is refused later; the callers' loops pass
                // over the rest of the element.
                if (t.size() > limite) return t;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (profondita == 0 && x.name() == nomeFine) break;
            --profondita;
        }
    }
    return t;
}

}  // namespace

// Works in the order the parts depend on each other: relations, sheet list, shared strings,
// styles, then each sheet in workbook order. Sheets are appended to out as they are completed, so
// after a false result it may hold those read before the failure and must not be taken as the
// whole workbook.
bool LeggiXlsx(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    ArchivioZip z(dati, lim.byteMembro, lim.byteMembri);
    if (!z.Aperto()) {
        errore.Imposta(z.Motivo(), z.Errore());
        return false;
    }
    QXmlStreamReader wb, rels;
    // Both parts are required; shared strings and styles may be absent.
    if (!z.LeggiXml(QStringLiteral("xl/workbook.xml"), wb) || !z.LeggiXml(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)) {
        errore.Imposta(z.Motivo(), z.Errore());
        return false;
    }
    struct Relazione {
        QString target, tipo;
    };
    QHash<QString, Relazione> destinazioni;
    // The usual names, kept when no relationship gives others.
    QString membroTesti = QStringLiteral("xl/sharedStrings.xml"), membroStili = QStringLiteral("xl/styles.xml");
    {
        QXmlStreamReader &x = rels;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                const Relazione rel{x.attributes().value(QLatin1String("Target")).toString(),
                                    x.attributes().value(QLatin1String("Type")).toString()};
                // With a repeated Id the last relationship stands. Types are compared by their
                // ending only, so the namespace in front of it may vary.
                destinazioni.insert(x.attributes().value(QLatin1String("Id")).toString(), rel);
                // the parts of the shared strings and styles by their relationships, whatever their names
                if (rel.tipo.endsWith(QLatin1String("/sharedStrings"))) membroTesti = Percorso(rel.target);
                else if (rel.tipo.endsWith(QLatin1String("/styles"))) membroStili = Percorso(rel.target);
            }
        }
        if (ErroreXml(x, QStringLiteral("workbook relations"), errore)) return false;
    }
    struct Rif {
        QString nome, membro;
    };
    QList<Rif> fogli;
    bool data1904 = false;
    {
        QXmlStreamReader &x = wb;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("workbookPr")) {
                const QStringView d = x.attributes().value(QLatin1String("date1904"));
                // Passed on to TestoValore with each number, since a stored date counts its days
                // from a different start under the 1904 system. Without the attribute it stays
                // false.
                data1904 = d == QLatin1String("1") || d == QLatin1String("true");
            }
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                QString id;
                // The relationship id is found by its local name, whatever prefix the file binds
                // to that namespace. "sheetId" is another name and does not match.
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id")) id = a.value().toString();
                if (!destinazioni.contains(id)) {
                    errore = QStringLiteral("damaged workbook: a sheet without its part");
                    return false;
                }
                // worksheets only: chart, dialog and macro sheets hold no cells of a list
                const Relazione rel = destinazioni.value(id);
                if (rel.tipo.endsWith(QLatin1String("/chartsheet")) || rel.tipo.endsWith(QLatin1String("/dialogsheet")) ||
                    rel.tipo.endsWith(QLatin1String("/xlMacrosheet")) || rel.tipo.endsWith(QLatin1String("/xlIntlMacrosheet")))
                    continue;
                fogli << Rif{x.attributes().value(QLatin1String("name")).toString(), Percorso(rel.target)};
            }
        }
        if (ErroreXml(x, QStringLiteral("workbook"), errore)) return false;
    }
    // Also reached when the workbook lists sheets but all of them were passed over above.
    if (fogli.isEmpty()) {
        errore.Imposta(MotivoFoglio::SenzaFogli, QStringLiteral("the workbook has no sheet"));
        return false;
    }
    QStringList condivise;
    // Without this part the list stays empty, which is fine until a cell refers to a shared text;
    // that cell then refuses the file.
    if (z.Contiene(membroTesti)) {
        QXmlStreamReader x;
        if (!z.LeggiXml(membroTesti, x)) {
            errore.Imposta(z.Motivo(), z.Errore());
            return false;
        }
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                // Empty texts are added too: cells refer to a text by its position, and leaving
                // one out would shift all that follow.
                condivise << TestoRicco(x, lim.caratteriCella);
                if (condivise.size() > lim.righe * lim.colonne) {
                    errore.Imposta(MotivoFoglio::Limite, QStringLiteral("too many texts"));
                    return false;
                }
            }
        }
        if (ErroreXml(x, QStringLiteral("shared strings"), errore)) return false;
    }
    // number formats: the class of each cell style, for the numbers shown as dates or times;
    // styles that cannot be read leave every number a number, but a DTD refuses the file
    QList<ClasseFormato> stili;
    QByteArray st;
    // Reading and opening are separate steps here, unlike LeggiXml, whose single false would not
    // tell an unreadable part (tolerated) from a declared DTD (refused).
    if (z.Contiene(membroStili) && z.Leggi(membroStili, st)) {
        QHash<int, ClasseFormato> formati;
        QXmlStreamReader x;
        if (!z.ApriXml(membroStili, st, x)) {
            errore.Imposta(z.Motivo(), z.Errore());
            return false;
        }
        // The styles part has <xf> elements in cellStyleXfs too. Only those in cellXfs are what a
        // cell's "s" counts, so the others must not enter the list.
        bool inXf = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const QXmlStreamAttributes a = x.attributes();
                if (x.name() == QLatin1String("numFmt")) {
                    formati.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                   ClasseCodiceFormato(a.value(QLatin1String("formatCode")).toString()));
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inXf = true;
                } else if (inXf && x.name() == QLatin1String("xf") && stili.size() < 65536) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    // A format defined in the file comes before the predefined one of the same
                    // number. The lookup happens as the <xf> is read, so it relies on the <numFmt>
                    // elements coming first.
                    stili << (formati.contains(id) ? formati.value(id) : ClasseFormatoPredefinito(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inXf = false;
            }
        }
        // Drops a partly read list, so that cells do not turn into dates or stay numbers depending
        // on where the damage lies.
        if (x.hasError()) stili.clear();
    }
    for (const Rif &r : fogli) {
        QXmlStreamReader x;
        // Each sheet's reading counts towards the archive's total, even when two sheets name the
        // same member.
        if (!z.LeggiXml(r.membro, x)) {
            errore.Imposta(z.Motivo(), z.Errore());
            return false;
        }
        Foglio f;
        f.nome = r.nome;
        // Starts before the first row, so that a first <row> without a number becomes row 0.
        qint64 riga = -1;
        qint64 colonna = -1;  // of the previous cell of the row
        bool rigaNumerata = false;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("row")) {
                bool ok = false;
                const int n = x.attributes().value(QLatin1String("r")).toInt(&ok);
                if (ok && n < 1) {
                    errore = QStringLiteral("damaged sheet %1: row number %2").arg(r.nome).arg(n);
                    return false;
                }
                // Rows numbered 3, none, 7 give the indexes 2, 3 and 6. A number that cannot be
                // parsed counts as none.
                riga = ok ? n - 1 : riga + 1;
                rigaNumerata = ok;
                colonna = -1;
            } else if (x.name() == QLatin1String("c")) {
                // A cell met before any <row> goes to the first row.
                if (riga < 0) riga = 0;
                const QXmlStreamAttributes a = x.attributes();
                const QString tipo = a.value(QLatin1String("t")).toString();
                int daRif = -1;
                qint64 rigaRif = -1;
                CellaDa(a.value(QLatin1String("r")), daRif, rigaRif);
                // a cell without a reference is the one after the previous cell of its row
                colonna = daRif >= 0 ? daRif : colonna + 1;
                // in a row without a number, a cell's reference tells its row and the next rows'
                if (!rigaNumerata && rigaRif >= 0) riga = rigaRif;
                // In a numbered row the row's own number wins over the reference: "B7" inside row
                // 5 lands in row index 4, column 1.
                const qint64 rigaCella = riga;
                const int stile = a.value(QLatin1String("s")).toInt();
                // Without "s" the style is 0, the first one. An index outside the list, or an
                // empty list, leaves the cell a plain number.
                const ClasseFormato classe = stile >= 0 && stile < stili.size() ? stili[stile] : ClasseFormato::Numero;
                QString valore, inl;
                bool haInline = false, haValore = false;
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isEndElement() && x.name() == QLatin1String("c")) break;
                    if (!x.isStartElement()) continue;
                    if (x.name() == QLatin1String("v")) {
                        valore = x.readElementText();
                        haValore = true;
                    }
                    else if (x.name() == QLatin1String("is")) {
                        inl = TestoRicco(x, lim.caratteriCella);
                        haInline = true;
                    } else if (x.name() == QLatin1String("f")) x.skipCurrentElement();
                }
                QString testo;
                if (!haValore && !haInline) {
                    // a styled empty cell, whatever its type
                } else if (tipo == QLatin1String("s")) {
                    bool ok = false;
                    const int k = valore.trimmed().toInt(&ok);
                    // Refused rather than shown empty, since the wrong index means the cell's text
                    // is lost. An empty <v> fails here too.
                    if (!ok || k < 0 || k >= condivise.size()) {
                        errore = QStringLiteral("damaged sheet %1: shared text %2 not in the list of %3")
                                     .arg(r.nome, valore.trimmed())
                                     .arg(condivise.size());
                        return false;
                    }
                    testo = condivise[k];
                } else if (tipo == QLatin1String("inlineStr") || haInline) {
                    // An <is> counts even when the type does not say inlineStr.
                    testo = inl;
                } else if (tipo == QLatin1String("str")) {
                    // Escapes are decoded here because valore is the raw text; shared and inline
                    // texts were already decoded in TestoRicco.
                    testo = Decodifica(valore);
                } else if (tipo == QLatin1String("e")) {
                    testo = valore;
                } else if (tipo == QLatin1String("b")) {
                    testo = valore.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (tipo == QLatin1String("d")) {
                    testo = TestoDataIso(valore.trimmed(), classe);
                } else {
                    bool ok = false;
                    const double v = valore.trimmed().toDouble(&ok);
                    // A value that does not parse as a number is kept as written.
                    testo = ok ? TestoValore(v, data1904, classe) : valore;
                }
                if (testo.size() > lim.caratteriCella) {
                    errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(lim.caratteriCella));
                    return false;
                }
                if (testo.isEmpty()) continue;  // empty cells and rows do not count against the limits
                // Must come before the growth below: a reference may name a column up to 475253 or
                // a row up to 2^31 - 1, and one such cell would fill the table with empty entries
                // up to there.
                if (rigaCella >= lim.righe || colonna >= lim.colonne) {
                    errore.Imposta(MotivoFoglio::Limite, rigaCella >= lim.righe ? QStringLiteral("more than %1 rows").arg(lim.righe)
                                                                               : QStringLiteral("more than %1 columns").arg(lim.colonne));
                    return false;
                }
                while (f.righe.size() <= rigaCella) f.righe << QStringList();
                // Taken only after f.righe has grown, as appending can move its rows. For "B3" in
                // an empty sheet, two empty rows are added and then the third, which becomes an
                // empty text followed by the cell's.
                QStringList &rr = f.righe[rigaCella];
                while (rr.size() <= colonna) rr << QString();
                // Cells may come in any order; of two for the same place, the later one that is
                // not empty stands.
                rr[colonna] = testo;
            }
        }
        if (ErroreXml(x, QStringLiteral("sheet ") + r.nome, errore)) return false;
        // Reached only once the part has been read to its end. A sheet without any text is still
        // added, with no rows.
        out.fogli << f;
    }
    return true;
}

}  // namespace corvane
