// ".ods": the tables of content.xml; booleans, dates and times by their values. Repeated rows and cells are expanded only up to the
// last filled one, so a sheet that repeats empty cells to the end of the grid stays small. A content.xml that the manifest lists
// as encrypted is a file protected with a password.
#include "platform/fogli/Fogli.h"
#include "platform/fogli/Formati.h"
#include "platform/fogli/Zip.h"

#include <QXmlStreamReader>

namespace corvane {

namespace {

int Ripetizioni(const QXmlStreamAttributes &a, const char *nome) {
    bool ok = false;
    const qlonglong n = a.value(QLatin1String(nome)).toLongLong(&ok);
    if (!ok || n < 1) return 1;
    return n > (1 << 24) ? (1 << 24) : static_cast<int>(n);
}

// Text of a cell: its paragraphs joined by line breaks, <text:s> spaces and tabs kept.
QString TestoCella(QXmlStreamReader &x, int limite) {
    QString t;
    int paragrafi = 0;
    int profondita = 0;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++profondita;
            const QStringView n = x.name();
            if (n == QLatin1String("p") && profondita == 1) {
                if (paragrafi++ > 0) t += QLatin1Char('\n');
            } else if (n == QLatin1String("s")) {
                t += QString(qMin(Ripetizioni(x.attributes(), "text:c"), limite + 1), QLatin1Char(' '));
            } else if (n == QLatin1String("tab")) {
                t += QLatin1Char('\t');
            } else if (n == QLatin1String("line-break")) {
                t += QLatin1Char('\n');
            } else if (n == QLatin1String("annotation")) {
                x.skipCurrentElement();
                --profondita;
            }
        } else if (tok == QXmlStreamReader::Characters) {
            if (profondita > 0) t += x.text();
        } else if (tok == QXmlStreamReader::EndElement) {
            if (profondita == 0) break;  // end of the cell
            --profondita;
        }
        if (t.size() > limite) break;
    }
    return t;
}

}  // namespace

bool LeggiOds(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    ArchivioZip z(dati, lim.byteMembro, lim.byteMembri);
    if (!z.Aperto()) {
        errore.Imposta(z.Motivo(), z.Errore());
        return false;
    }
    const QString manifesto = QStringLiteral("META-INF/manifest.xml");
    if (z.Contiene(manifesto)) {
        QXmlStreamReader m;
        if (!z.LeggiXml(manifesto, m, true)) {
            errore.Imposta(z.Motivo(), z.Errore());
            return false;
        }
        // a manifest that does not read holds no cells: content.xml tells then
        bool contenuto = false;
        while (!m.atEnd()) {
            m.readNext();
            if (m.isStartElement() && m.name() == QLatin1String("file-entry")) {
                QString percorso;
                for (const QXmlStreamAttribute &a : m.attributes())
                    if (a.name() == QLatin1String("full-path")) percorso = a.value().toString();
                if (percorso.startsWith(QLatin1Char('/'))) percorso.remove(0, 1);
                contenuto = percorso.compare(QLatin1String("content.xml"), Qt::CaseInsensitive) == 0;
            } else if (m.isEndElement() && m.name() == QLatin1String("file-entry")) {
                contenuto = false;
            } else if (contenuto && m.isStartElement() && m.name() == QLatin1String("encryption-data")) {
                errore.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file"));
                return false;
            }
        }
    }
    QXmlStreamReader x;
    if (!z.LeggiXml(QStringLiteral("content.xml"), x)) {
        errore.Imposta(z.Motivo(), z.Errore());
        return false;
    }
    Foglio *f = nullptr;
    int riga = 0;         // next row index
    int righeVuote = 0;   // empty rows waiting for a filled one
    QStringList corrente;
    int celleVuote = 0;
    int ripetiRiga = 1;
    bool inRiga = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("table") && x.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                out.fogli << Foglio{x.attributes().value(QLatin1String("table:name")).toString(), {}};
                f = &out.fogli.last();
                riga = 0;
                righeVuote = 0;
            } else if (n == QLatin1String("table-row") && f) {
                inRiga = true;
                corrente.clear();
                celleVuote = 0;
                ripetiRiga = Ripetizioni(x.attributes(), "table:number-rows-repeated");
            } else if ((n == QLatin1String("table-cell") || n == QLatin1String("covered-table-cell")) && inRiga) {
                const QXmlStreamAttributes a = x.attributes();
                const int ripeti = Ripetizioni(a, "table:number-columns-repeated");
                const QString tipo = a.value(QLatin1String("office:value-type")).toString();
                QString testo = TestoCella(x, lim.caratteriCella);
                if (tipo == QLatin1String("float") || tipo == QLatin1String("percentage") || tipo == QLatin1String("currency")) {
                    bool ok = false;
                    const double v = a.value(QLatin1String("office:value")).toDouble(&ok);
                    if (ok) testo = TestoNumero(v);
                } else if (tipo == QLatin1String("boolean")) {
                    const QStringView b = a.value(QLatin1String("office:boolean-value"));
                    testo = b == QLatin1String("true") || b == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (tipo == QLatin1String("date") && a.hasAttribute(QLatin1String("office:date-value"))) {
                    testo = TestoDataIso(a.value(QLatin1String("office:date-value")).toString(), ClasseFormato::Numero);
                } else if (tipo == QLatin1String("time") && a.hasAttribute(QLatin1String("office:time-value"))) {
                    testo = TestoOraIso(a.value(QLatin1String("office:time-value")).toString());
                }
                if (testo.size() > lim.caratteriCella) {
                    errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(lim.caratteriCella));
                    out = Cartella();
                    return false;
                }
                if (testo.isEmpty()) {
                    celleVuote += ripeti;
                    if (celleVuote > lim.colonne) celleVuote = lim.colonne + 1;
                } else {
                    if (corrente.size() + celleVuote + ripeti > lim.colonne) {
                        errore.Imposta(MotivoFoglio::Limite, QStringLiteral("more than %1 columns").arg(lim.colonne));
                        out = Cartella();
                        return false;
                    }
                    for (int i = 0; i < celleVuote; ++i) corrente << QString();
                    celleVuote = 0;
                    for (int i = 0; i < ripeti; ++i) corrente << testo;
                }
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("table-row") && inRiga && f) {
            inRiga = false;
            if (corrente.isEmpty()) {
                righeVuote += ripetiRiga;
                if (righeVuote > lim.righe) righeVuote = lim.righe + 1;
            } else {
                if (riga + righeVuote + ripetiRiga > lim.righe) {
                    errore.Imposta(MotivoFoglio::Limite, QStringLiteral("more than %1 rows").arg(lim.righe));
                    out = Cartella();
                    return false;
                }
                for (int i = 0; i < righeVuote; ++i) f->righe << QStringList();
                riga += righeVuote;
                righeVuote = 0;
                for (int i = 0; i < ripetiRiga; ++i) f->righe << corrente;
                riga += ripetiRiga;
            }
        }
    }
    if (x.hasError()) {
        errore = QStringLiteral("damaged content.xml: ") + x.errorString();
        out = Cartella();
        return false;
    }
    if (out.fogli.isEmpty()) {
        errore.Imposta(MotivoFoglio::SenzaFogli, QStringLiteral("the file has no sheet"));
        return false;
    }
    return true;
}

}  // namespace corvane
