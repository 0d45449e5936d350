#include "platform/fogli/Fogli.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <cmath>

namespace corvane {

QStringList Cartella::Nomi() const {
    QStringList n;
    for (const Foglio &f : fogli) n << f.nome;
    return n;
}

QString TestoNumero(double v) {
    if (!std::isfinite(v)) return QStringLiteral("#NUM!");  // no program stores one; shown as the error it is
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qlonglong>(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

TipoFoglio TipoDaContenuto(const QByteArray &d) {
    if (d.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return TipoFoglio::Xls;
    if (d.startsWith("PK\x03\x04")) {
        // the names of the members are in the local headers and the central directory
        if (d.contains("xl/workbook.xml")) return TipoFoglio::Xlsx;
        if (d.contains("content.xml")) return TipoFoglio::Ods;
        return TipoFoglio::Sconosciuto;
    }
    return TipoFoglio::Csv;
}

bool LeggiCartellaDati(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti,
                       const AttesaFoglio &attesa) {
    out = Cartella();
    if (dati.size() > limiti.byteFile) {
        errore.Imposta(MotivoFoglio::Limite, QStringLiteral("file larger than %1 MiB").arg(limiti.byteFile / (1024 * 1024)));
        return false;
    }
    bool ok = false;
    switch (TipoDaContenuto(dati)) {
    case TipoFoglio::Csv: ok = LeggiCsv(dati, out, errore, limiti); break;
    case TipoFoglio::Xlsx: ok = LeggiXlsx(dati, out, errore, limiti); break;
    case TipoFoglio::Ods: ok = LeggiOds(dati, out, errore, limiti); break;
    case TipoFoglio::Xls: {
        QTemporaryFile tmp;
        if (!tmp.open() || tmp.write(dati) != dati.size() || !tmp.flush()) {
            errore.Imposta(MotivoFoglio::Apertura, tmp.errorString());
            return false;
        }
        ok = LeggiXls(tmp.fileName(), out, errore, limiti, attesa);
        break;
    }
    case TipoFoglio::Sconosciuto: errore = QStringLiteral("not a spreadsheet or CSV file"); break;
    }
    if (!ok) out = Cartella();
    return ok;
}

bool LeggiCartella(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti,
                   const AttesaFoglio &attesa) {
    out = Cartella();
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        errore.Imposta(MotivoFoglio::Apertura, f.errorString());
        return false;
    }
    if (f.size() > limiti.byteFile) {
        errore.Imposta(MotivoFoglio::Limite, QStringLiteral("file larger than %1 MiB").arg(limiti.byteFile / (1024 * 1024)));
        return false;
    }
    const QByteArray dati = f.read(limiti.byteFile + 1);
    if (TipoDaContenuto(dati) == TipoFoglio::Xls) {
        if (dati.size() > limiti.byteFile) {
            errore.Imposta(MotivoFoglio::Limite, QStringLiteral("file larger than %1 MiB").arg(limiti.byteFile / (1024 * 1024)));
            return false;
        }
        const bool ok = LeggiXls(percorso, out, errore, limiti, attesa);
        if (!ok) out = Cartella();
        return ok;
    }
    return LeggiCartellaDati(dati, out, errore, limiti, attesa);
}

}  // namespace corvane
