// The settings dialog's durations grid and printers grid.
#include "manager/core/settings/CelleEditor.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/Titoli.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace corvane::manager {

namespace {

// Background of the minimum column; kArancio marks the duration cells accepted by GiriInCella, and
// kArgento is the text colour of stored printers that are not installed.
const QColor kVerdeSoldi(192, 220, 192);
const QColor kArancio(255, 182, 108);
const QColor kArgento(192, 192, 192);

}  // namespace

// ---------------------------------------------------------------- durations grid

QWidget *TFormImposta::CostruisciTempi() {
    auto *pag = new QWidget;
    pag->setObjectName(QStringLiteral("PAG_tempi"));
    auto *l = new QVBoxLayout(pag);
    STG_tempi = new QTableWidget(pag);
    STG_tempi->setObjectName(QStringLiteral("STG_tempi"));
    // The grid has three fixed columns followed by one for each entry of Tipi(). With 4 entries
    // there are 7 columns and the durations take indexes 3 to 6. CaricaTempi and RigheTempi count
    // the same way, so the three must stay in step.
    const int tipi = static_cast<int>(Tipi().size());
    STG_tempi->setColumnCount(tipi + 3);
    // The category number travels in the grid without being shown, and RigheTempi reads it back
    // from there.
    STG_tempi->setColumnHidden(TEMPI_cat, true);
    // Titles wrap; the header is as high as the tallest one needs.
    STG_tempi->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    STG_tempi->verticalHeader()->hide();
    for (int c = TEMPI_minimo; c < tipi + 3; ++c) STG_tempi->setColumnWidth(c, 60);
    STG_tempi->setColumnWidth(TEMPI_nome, 140);
    AdattaTitoli(STG_tempi->horizontalHeader());
    STG_tempi->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // The editor gets the permitted characters, a length for each column (4 for the minimum, 6 for
    // a duration, 0 elsewhere) and the handler that tidies the text once an edit ends.
    STG_tempi->setItemDelegate(new CelleEditor(
        QStringLiteral("0-9:."), [](int c) { return c == TEMPI_minimo ? 4 : (c >= TEMPI_primo ? 6 : 0); },
        [this](int r, int c) { STG_tempiEditCellDone(r, c); }, STG_tempi));
    l->addWidget(STG_tempi);
    return pag;
}

void TFormImposta::CaricaTempi() {
    const QList<RigaTempi> righe = dati.CaricaTempi(DatiImposta::PartiTipi(Tipi()), testi.Text(QStringLiteral("default")));
    const int tipi = static_cast<int>(Tipi().size());
    STG_tempi->clearContents();
    STG_tempi->setRowCount(static_cast<int>(righe.size()));
    for (int r = 0; r < righe.size(); ++r) {
        const RigaTempi &t = righe[r];
        STG_tempi->setItem(r, TEMPI_nome, Cella(t.nome, false));
        STG_tempi->setItem(r, TEMPI_cat, Cella(QString::number(t.cat), false));
        STG_tempi->setItem(r, TEMPI_minimo, Cella(t.minimo, true));
        // value(k) gives an empty text when a row holds fewer durations than there are types, so
        // those cells still exist and can be edited.
        for (int k = 0; k < tipi; ++k) STG_tempi->setItem(r, TEMPI_primo + k, Cella(t.durate.value(k), true));
        for (int c = TEMPI_minimo; c < tipi + 3; ++c) ColoraTempi(r, c);
    }
}

// Reverse of CaricaTempi: rebuilds the rows from the cell texts, with the durations in column
// order. A missing cell reads as empty text, and a category that is not a number becomes 0.
QList<RigaTempi> TFormImposta::RigheTempi() const {
    QList<RigaTempi> righe;
    const int tipi = static_cast<int>(Tipi().size());
    auto testo = [this](int r, int c) {
        const QTableWidgetItem *i = STG_tempi->item(r, c);
        return i ? i->text() : QString();
    };
    for (int r = 0; r < STG_tempi->rowCount(); ++r) {
        RigaTempi t;
        t.nome = testo(r, TEMPI_nome);
        t.cat = testo(r, TEMPI_cat).toInt();
        t.minimo = testo(r, TEMPI_minimo);
        for (int k = 0; k < tipi; ++k) t.durate << testo(r, TEMPI_primo + k);
        righe << t;
    }
    return righe;
}

void TFormImposta::STG_tempiEditCellDone(int r, int c) {
    QTableWidgetItem *i = STG_tempi->item(r, c);
    if (!i || c < TEMPI_minimo) return;
    Modificato();
    // The typed text is replaced by the form that CelleTempi returns for it. Colouring comes
    // afterwards because a duration's colour depends on the final text.
    i->setText(c == TEMPI_minimo ? CelleTempi::MinimoDigitato(i->text()) : CelleTempi::DurataDigitata(i->text()));
    ColoraTempi(r, c);
}

// STG_tempiGetCellColor and STG_tempiGridHint.
void TFormImposta::ColoraTempi(int r, int c) {
    QTableWidgetItem *i = STG_tempi->item(r, c);
    if (!i) return;
    // The order of the tests decides the colour: the minimum column wins over the first row, and
    // the first row over the lap test. Row 0 is thus green in column 2 and yellow from column 3
    // on, whatever its text; orange can appear only from row 1 down. Other cells keep an invalid
    // colour.
    QColor colore;
    if (c == TEMPI_minimo)
        colore = kVerdeSoldi;
    else if (r == 0)
        colore = Qt::yellow;
    else if (CelleTempi::GiriInCella(i->text()))
        colore = kArancio;
    // An empty brush removes an earlier background, needed when an edit turns an orange cell back
    // into a plain one.
    i->setBackground(colore.isValid() ? QBrush(colore) : QBrush());
    i->setToolTip(testi.Text(c == TEMPI_minimo ? QStringLiteral("hintMinimo") : QStringLiteral("hintDurata")));
}

// ---------------------------------------------------------------- printers grid

QWidget *TFormImposta::CostruisciStampanti() {
    auto *pag = new QWidget;
    pag->setObjectName(QStringLiteral("PAG_stampanti"));
    auto *l = new QVBoxLayout(pag);
    STG_stampanti = new QTableWidget(pag);
    STG_stampanti->setObjectName(QStringLiteral("STG_stampanti"));
    STG_stampanti->setColumnCount(5);
    STG_stampanti->setColumnHidden(STA_no, true);
    STG_stampanti->verticalHeader()->hide();
    // "Uso" and "n." as wide as their texts, "Nome" its own width; the system's printer name takes
    // the rest and shows its whole text as a tooltip where it is cut
    QHeaderView *h = STG_stampanti->horizontalHeader();
    h->setSectionResizeMode(STA_n, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(STA_stampante, QHeaderView::Stretch);
    h->setSectionResizeMode(STA_uso, QHeaderView::ResizeToContents);
    STG_stampanti->setColumnWidth(STA_nome, 200);
    STG_stampanti->setTextElideMode(Qt::ElideRight);
    STG_stampanti->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // STG_stampantiGetEditorType: "Nome" a text of at most 40 characters; "Uso" a check box.
    STG_stampanti->setItemDelegate(new CelleEditor(
        QString(), [](int c) { return c == STA_nome ? 40 : 0; },
        [this](int, int) {
            if (!carica_) Modificato();  // STG_stampantiEditCellDone
        },
        STG_stampanti));
    // Ticking a box opens no editor, so it is caught here instead of in the delegate's callback.
    // The signal also fires when code fills the cells, hence the test on carica_.
    connect(STG_stampanti, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) {
        if (!carica_ && i->column() == STA_uso) Modificato();  // STG_stampantiCheckBoxClick
    });
    STG_stampanti->installEventFilter(this);
    l->addWidget(STG_stampanti);
    return pag;
}

void TFormImposta::CaricaStampanti() {
    // The earlier value is put back at the end instead of false, so a call made during a wider
    // load does not switch the change flag on too soon.
    const bool eraCarica = carica_;
    carica_ = true;
    // Position of the separator counted from 1, or 0 when there is none. With 4, grid rows 0 to 2
    // can be edited, row 3 is the separator and the rows from 4 on are read-only.
    int sep = 0;
    const QList<RigaStampante> righe = dati.CaricaStampanti(StampantiInstallate()(), testi.Text(QStringLiteral("nonTrovate")), sep);
    // Stored before the rows are filled, because ColoraStampanti reads it to find the bold row.
    separatoreStampanti = sep;
    STG_stampanti->clearContents();
    STG_stampanti->setRowCount(static_cast<int>(righe.size()));
    for (int r = 0; r < righe.size(); ++r) {
        const RigaStampante &s = righe[r];
        // STG_stampantiCanEditCell: the separator and the rows below it are read-only.
        const bool sola = sep > 0 && r + 1 >= sep;
        STG_stampanti->setItem(r, STA_n, Cella(QString::number(r + 1), false));
        QTableWidgetItem *nomeSistema = Cella(s.stampante, false);
        nomeSistema->setToolTip(s.stampante);
        STG_stampanti->setItem(r, STA_stampante, nomeSistema);
        STG_stampanti->setItem(r, STA_nome, Cella(s.nome, !sola));
        auto *uso = Cella(QString(), false);
        // The separator gets no check state and so shows no box. Read-only printers show theirs,
        // but without the user-checkable flag it cannot be toggled.
        if (!s.separatore) {
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (!sola) f |= Qt::ItemIsUserCheckable;
            uso->setFlags(f);
            uso->setCheckState(s.inUso ? Qt::Checked : Qt::Unchecked);
        }
        STG_stampanti->setItem(r, STA_uso, uso);
        // This hidden text carries the "not found" mark: ColoraStampanti reads it just below, and
        // RigheStampanti turns it back into nonTrovata.
        STG_stampanti->setItem(r, STA_no, Cella(s.nonTrovata ? QStringLiteral("no") : QString(), false));
        ColoraStampanti(r);
    }
    if (!righe.isEmpty()) STG_stampanti->setCurrentCell(0, STA_nome);
    carica_ = eraCarica;
}

// Reverse of CaricaStampanti, one entry for each grid row, the separator and rows emptied by
// STG_stampantiCtrlDel included. An emptied row comes back with blank names, not in use and no
// longer marked as not found.
QList<RigaStampante> TFormImposta::RigheStampanti() const {
    QList<RigaStampante> righe;
    auto testo = [this](int r, int c) {
        const QTableWidgetItem *i = STG_stampanti->item(r, c);
        return i ? i->text() : QString();
    };
    for (int r = 0; r < STG_stampanti->rowCount(); ++r) {
        RigaStampante s;
        s.separatore = separatoreStampanti > 0 && r + 1 == separatoreStampanti;
        s.stampante = testo(r, STA_stampante);
        s.nome = testo(r, STA_nome);
        const QTableWidgetItem *uso = STG_stampanti->item(r, STA_uso);
        s.inUso = uso && uso->checkState() == Qt::Checked;
        s.nonTrovata = testo(r, STA_no) == QLatin1String("no");
        righe << s;
    }
    return righe;
}

// STG_stampantiGetCellColor: stored printers that are not installed in silver, the separator bold.
void TFormImposta::ColoraStampanti(int r) {
    const bool no = STG_stampanti->item(r, STA_no) && STG_stampanti->item(r, STA_no)->text() == QLatin1String("no");
    const bool sep = separatoreStampanti > 0 && r + 1 == separatoreStampanti;
    for (int c : {STA_stampante, STA_nome}) {
        QTableWidgetItem *i = STG_stampanti->item(r, c);
        if (!i) continue;
        // Here too a default brush takes the cell back to the grid's normal text colour.
        i->setForeground(no ? QBrush(kArgento) : QBrush());
        QFont f = i->font();
        f.setBold(sep);
        i->setFont(f);
    }
}

void TFormImposta::STG_stampantiCtrlDel() {
    const int r = STG_stampanti->currentRow();
    // Only rows below the separator can be cleared: with the separator at 4, grid row 3 is refused
    // and row 4 is the first accepted. The current row is -1 when nothing is selected.
    if (separatoreStampanti <= 0 || r < 0 || r + 1 <= separatoreStampanti) return;
    const bool eraCarica = carica_;
    // Clearing the cells fires itemChanged; the guard keeps that quiet, and the change is flagged
    // once at the end.
    carica_ = true;
    // The row is emptied but not removed, so the numbers in the first column and
    // separatoreStampanti stay valid.
    for (int c = STA_stampante; c <= STA_no; ++c) {
        QTableWidgetItem *i = STG_stampanti->item(r, c);
        if (!i) continue;
        i->setText(QString());
        // Dropping the check-state data makes the box disappear; setting it to unchecked would
        // leave an empty box on a blank row.
        if (c == STA_uso) i->setData(Qt::CheckStateRole, QVariant());
    }
    carica_ = eraCarica;
    Modificato();
}

}  // namespace corvane::manager
