/*
 * Builds a small modal form with two address fields and the OK and Cancel buttons. The buttons do
 * no more than end the dialog with a result; the code that opens it fills the fields first and
 * reads them after acceptance.
 */
#include "timing/frame/DLG_cambioIP.h"

#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane::timing {

TDLG_cambioIP *DLG_cambioIP = nullptr;

TDLG_cambioIP::TDLG_cambioIP(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DLG_cambioIP"));
    setWindowTitle(QStringLiteral("Change Decoder Parameters"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("IP:"), this);
    Label2 = new QLabel(QStringLiteral("Subnet:"), this);
    EDI_tcp = new TEditIP(this);
    EDI_tcp->setObjectName(QStringLiteral("EDI_tcp"));
    EDI_mask = new TEditIP(this);
    EDI_mask->setObjectName(QStringLiteral("EDI_mask"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    // the dialog's caption stays as it is; its buttons read as every dialog's
    FollowStandardButtonText(OKBtn, mrOk);
    FollowStandardButtonText(CancelBtn, mrCancel);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *griglia = new QGridLayout;
    griglia->addWidget(Label1, 0, 0);
    griglia->addWidget(EDI_tcp, 0, 1);
    griglia->addWidget(Label2, 1, 0);
    griglia->addWidget(EDI_mask, 1, 1);
    auto *pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(OKBtn);
    pulsanti->addWidget(CancelBtn);
    auto *tutto = new QVBoxLayout(this);
    tutto->addLayout(griglia);
    tutto->addLayout(pulsanti);
    // Measured once the layout is complete: the width is at least 260 pixels, while the 0 leaves
    // the height to the layout.
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

TDLG_cambioIP::~TDLG_cambioIP() {
    // A temporary dialog must not clear the pointer to another instance, so it is reset just when
    // it points here.
    if (DLG_cambioIP == this) DLG_cambioIP = nullptr;
}

}  // namespace corvane::timing
