// The grid model of the drivers list: column texts, pictures, check boxes and colours.
#include "manager/core/db/DataB.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/FormNomi.h"
#include "manager/drivers/Frequenze.h"

#include <QBrush>
#include <QColor>
#include <QPixmap>

namespace corvane::manager {

namespace {
// Windows colours are BGR: 0xF0FBFF is #FFFBF0.
const QColor kCrema(0xFF, 0xFB, 0xF0);
}  // namespace

// Both references are kept, not copied, so the data module and the text table must outlive the
// model.
ModelloNomi::ModelloNomi(TDM_nomi &dm, const LangTable &testi, QObject *parent)
    : QAbstractTableModel(parent), dm_(dm), testi_(testi) {}

// The position in this list is the grid's column number, and the same spelling serves as field
// name in Valore and as suffix of the header key. Moving an entry moves its column, and renaming
// one breaks both lookups as well as the comparisons in data().
const QStringList &ModelloNomi::Campi() {
    static const QStringList c{"idx",      "numGara", "rankC",     "pres",      "cognome", "nome",   "freq1", "freq2",
                               "freq3",    "descriz", "transp",    "transp2",   "naz",     "tessera", "note", "team",
                               "macchina", "motore",  "gomme",     "miscela",   "radio",   "indirizzo", "cap", "citta",
                               "prov",     "telefono1", "telefono2", "email",   "pagato",  "unisci", "dividi"};
    return c;
}

int ModelloNomi::rowCount(const QModelIndex &p) const {
    // A valid parent is a cell, and cells of a table have no children. A closed query counts as no
    // rows, so views ask for no cells while Q_nomi is shut.
    return p.isValid() || !dm_.Q_nomi.Active() ? 0 : dm_.Q_nomi.RecordCount();
}

int ModelloNomi::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : static_cast<int>(Campi().size()); }

// The model does not watch Q_nomi, so this has to be called after its rows change. The reset makes
// attached views drop their indexes and selection and read the rows again.
void ModelloNomi::Ricarica() {
    beginResetModel();
    endResetModel();
}

// Reads the row by position straight from the loaded data, without moving the query's current
// record. An unknown field or a row out of range gives an empty QVariant, which callers then see
// as 0, false or empty text.
QVariant ModelloNomi::Valore(int riga, const QString &campo) const {
    const int c = dm_.Q_nomi.FieldIndex(campo);
    if (c < 0 || riga < 0 || riga >= dm_.Q_nomi.RecordCount()) return QVariant();
    return dm_.Q_nomi.Data().rows[static_cast<size_t>(riga)].value(c);
}

int ModelloNomi::Idx(int riga) const { return Valore(riga, QStringLiteral("idx")).toInt(); }

int ModelloNomi::RigaDi(int idx) const {
    const int c = dm_.Q_nomi.FieldIndex(QStringLiteral("idx"));
    if (c < 0) return -1;
    const auto &rows = dm_.Q_nomi.Data().rows;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].value(c).toInt() == idx) return static_cast<int>(r);
    return -1;
}

QString ModelloNomi::GridColGetText(int riga, const QString &campo) const {
    // Names are compared in lower case here, so "numGara" matches "numgara"; a new literal in this
    // method must be all lower case.
    const QString f = campo.toLower();
    const QVariant v = Valore(riga, campo);
    if (f == QLatin1String("freq1") || f == QLatin1String("freq2") || f == QLatin1String("freq3"))
        return TestoFreqElenco(v.toDouble(), separatore);
    if (f == QLatin1String("transp")) {
        const int n = v.toInt();
        // Tested before the zero check, so a driver with further transponders keeps the plus sign
        // even when the main number is 0: the cell shows "+0", not a blank.
        if (dm_.HaAltriTransp(Idx(riga))) return QStringLiteral("+") + QString::number(n);
        return n <= 0 ? QString() : QString::number(n);
    }
    if (f == QLatin1String("transp2")) {
        const int n = v.toInt();
        // The description takes precedence; a number that has none is shown as it is, and 0 or
        // less as a blank.
        if (dm_.EsisteTransp2(n)) return dm_.DescrizTransp2(n);
        return n <= 0 ? QString() : QString::number(n);
    }
    if (f == QLatin1String("unisci") || f == QLatin1String("dividi") || f == QLatin1String("numgara")) {
        const int n = v.toInt();
        return n <= 0 ? QString() : QString::number(n);
    }
    // data() draws these columns as a check box or a picture, so their raw value must not appear
    // as text beside it.
    if (f == QLatin1String("pres") || f == QLatin1String("pagato") || f == QLatin1String("rankc")) return QString();
    return v.toString();
}

QVariant ModelloNomi::data(const QModelIndex &i, int role) const {
    if (!i.isValid()) return QVariant();
    // The comparisons below are case-sensitive and follow the spelling of Campi(), unlike those in
    // GridColGetText.
    const QString &campo = Campi()[i.column()];
    switch (role) {
    case Qt::DisplayRole: return GridColGetText(i.row(), campo);
    case Qt::CheckStateRole:
        if (campo == QLatin1String("pres") || campo == QLatin1String("pagato"))
            return Valore(i.row(), campo).toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DecorationRole:
        if (campo == QLatin1String("rankC")) {  // no picture for 0 or a grade outside 0..6
            const int r = Valore(i.row(), QStringLiteral("rank")).toInt();
            if (DataB && r > 0 && r < DataB->IML_rank.size()) return QPixmap::fromImage(DataB->IML_rank[r]);
        } else if (campo == QLatin1String("naz")) {  // GridCalcImageIndex
            // The flag is looked up only while the country query is open. An index outside the
            // image list or an empty image leaves the cell without a picture.
            if (DataB && dm_.Q_countryFlag.Active()) {
                const int k = dm_.IndiceBandiera(Valore(i.row(), campo).toString());
                if (k >= 0 && k < DataB->IML_nazioni.size() && !DataB->IML_nazioni[k].isNull())
                    return QPixmap::fromImage(DataB->IML_nazioni[k]);
            }
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (campo == QLatin1String("idx") || campo == QLatin1String("numGara") || campo == QLatin1String("descriz") ||
            campo == QLatin1String("unisci") || campo == QLatin1String("dividi"))
            return int(Qt::AlignCenter);
        if (campo == QLatin1String("naz") || campo.startsWith(QLatin1String("freq"))) return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:  // GridPaintColumnCell
        // Reads the presence of the row whatever column is asked for, so the tint covers the whole
        // line of a present driver.
        if (Valore(i.row(), QStringLiteral("pres")).toBool()) return QBrush(kCrema);
        return QVariant();
    case Qt::ForegroundRole:
        if (campo == QLatin1String("pres")) return QBrush(Qt::red);
        return QVariant();
    default: return QVariant();
    }
}

QVariant ModelloNomi::headerData(int s, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || s < 0 || s >= Campi().size()) return QVariant();
    // Column 1, for example, takes the text stored under "col_numGara".
    return testi_.Text(QStringLiteral("col_") + Campi()[s]);
}

}  // namespace corvane::manager
