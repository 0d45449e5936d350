/*
 * Asks the user to pick one of the printers that Q_printerAdd returns and leaves its name in
 * stampanteScelta. Esegui is the entry point: Prepara refills the grid from the database, then the
 * dialog runs modally. The OK handler copies the selected name just before accepting, and Esegui
 * empties it on any other outcome, so an empty string tells the caller that nothing was chosen.
 */
#include "manager/printing/StampantiAuto.h"

#include "manager/printing/DMStampe.h"
#include "manager/printing/Modale.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

void InitRisorseStampa();

namespace corvane::manager {

TFormStampantiAuto::TFormStampantiAuto(TDM_stampe &dm, QWidget *parent)
    : QDialog(parent), dm_(dm), testi_(QStringLiteral("TFormStampantiAuto")) {
    // Runs before AddFile, whose path starting with :/ is looked up among the Qt resources.
    InitRisorseStampa();
    testi_.AddFile(QStringLiteral(":/lang/StampantiAuto.lang"));
    setModal(true);
    GRD_stampanti = new QTableWidget(0, 1, this);
    GRD_stampanti->setSelectionBehavior(QAbstractItemView::SelectRows);
    GRD_stampanti->setSelectionMode(QAbstractItemView::SingleSelection);
    GRD_stampanti->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GRD_stampanti->horizontalHeader()->setStretchLastSection(true);
    btnOk = new QPushButton(this);
    btnCanc = new QPushButton(this);
    btnOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCanc);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(GRD_stampanti);
    lay->addLayout(buttons);
    testi_.Bind(this, "windowTitle", QStringLiteral("Caption"));
    testi_.Bind(btnOk, "text", QStringLiteral("btnOk"));
    testi_.Bind(btnCanc, "text", QStringLiteral("btnCanc"));
    // The header labels are not bound like the other texts, so they are set once here and again
    // through OnRetext.
    auto titoli = [this] { GRD_stampanti->setHorizontalHeaderLabels({testi_.Text(QStringLiteral("colNome"))}); };
    titoli();
    testi_.OnRetext(this, titoli);
    // Shared by the OK button and a double click; with an empty grid currentRow is -1 and the name
    // stays empty.
    auto ok = [this] {
        const int r = GRD_stampanti->currentRow();
        stampanteScelta = r >= 0 && GRD_stampanti->item(r, 0) ? GRD_stampanti->item(r, 0)->text() : QString();
        accept();
    };
    connect(btnOk, &QPushButton::clicked, this, ok);
    connect(GRD_stampanti, &QTableWidget::cellDoubleClicked, this, ok);
    connect(btnCanc, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormStampantiAuto::Prepara() {
    stampanteScelta.clear();
    GRD_stampanti->setRowCount(0);
    db::Query &q = dm_.Q_printerAdd;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int r = GRD_stampanti->rowCount();
        GRD_stampanti->insertRow(r);
        GRD_stampanti->setItem(r, 0, new QTableWidgetItem(q.FieldByName(QStringLiteral("nome")).AsString()));
    }
    q.Close();
    // Preselects the first row so that OK, the default button, works at once from the keyboard.
    if (GRD_stampanti->rowCount() > 0) GRD_stampanti->setCurrentCell(0, 0);
}

int TFormStampantiAuto::Esegui() {
    Prepara();
    const int r = EseguiModale(*this);
    if (r != QDialog::Accepted) stampanteScelta.clear();
    return r;
}

}  // namespace corvane::manager
