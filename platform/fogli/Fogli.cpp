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

namespace {

// A bare BIFF record stream, told by its first record: a BOF of Excel 2, 3 or 4 (its own
// record number, 4 or 6 bytes, a version below 0x100) or of a later Excel (8 or 16 bytes,
// version 0x0500 or 0x0600), of a worksheet, chart, macro sheet or workbook. The Excel that
// wrote it (2, 3, 4; 5 or 8 for a later one) and the technical reason of its refusal, or 0
// for other bytes.
int FlussoBiffNudo(const QByteArray &d, QString *motivo = nullptr) {
    if (d.size() < 8) return 0;
    auto u16 = [&](int o) { return quint16(quint8(d[o]) | (quint8(d[o + 1]) << 8)); };
    const quint16 id = u16(0), n = u16(2), vers = u16(4), tipo = u16(6);
    if (tipo != 0x0005 && tipo != 0x0010 && tipo != 0x0020 && tipo != 0x0040 && tipo != 0x0100) return 0;
    if (tipo == 0x0005 && id != 0x0809) return 0;  // workbook globals since Excel 5
    if (d.size() < 4 + n) return 0;
    const QString cosa = tipo == 0x0020 ? QStringLiteral("chart") : tipo == 0x0040 ? QStringLiteral("macro sheet")
                         : tipo == 0x0010 ? QStringLiteral("worksheet") : QStringLiteral("workbook");
    int excel = 0;
    switch (id) {
    case 0x0009:
    case 0x0209:
    case 0x0409: {
        if (n != (id == 0x0009 ? 4 : 6) || vers >= 0x0100) return 0;
        excel = 2 + id / 0x0200;
        if (motivo) *motivo = QStringLiteral("Excel %1 %2 (BIFF%1), not read").arg(excel).arg(cosa);
        return excel;
    }
    case 0x0809:
        if ((n != 8 && n != 16) || (vers != 0x0500 && vers != 0x0600)) return 0;
        excel = vers == 0x0600 ? 8 : 5;
        if (motivo) *motivo = QStringLiteral("Excel %1 without its container (BIFF%2), not read").arg(cosa).arg(excel);
        return excel;
    default: return 0;
    }
}

// True, with the refusal in `errore`, for a bare record stream.
bool RifiutaBiffNudo(const QByteArray &dati, ErroreFoglio &errore) {
    QString motivo;
    const int excel = FlussoBiffNudo(dati, &motivo);
    if (excel == 0) return false;
    errore.Imposta(MotivoFoglio::Versione, motivo);
    errore.excel = excel;
    return true;
}

}  // namespace

TipoFoglio TipoDaContenuto(const QByteArray &d) {
    if (d.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return TipoFoglio::Xls;
    if (FlussoBiffNudo(d) != 0) return TipoFoglio::Xls;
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
        if (RifiutaBiffNudo(dati, errore)) return false;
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
        if (RifiutaBiffNudo(dati, errore)) return false;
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
