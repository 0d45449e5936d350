#pragma once
// TDLG_cambioIP: the new address and subnet mask of a network decoder. It has no handlers:
// the settings dialog fills and reads its fields.
#include "timing/frame/EditIP.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace corvane::timing {

class TDLG_cambioIP : public QDialog {
    Q_OBJECT
public:
    explicit TDLG_cambioIP(QWidget *parent = nullptr);
    ~TDLG_cambioIP() override;

    QLabel *Label1 = nullptr;   // "IP:"
    QLabel *Label2 = nullptr;   // "Subnet:"
    TEditIP *EDI_tcp = nullptr;
    TEditIP *EDI_mask = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

// The program's instance (set while one lives).
extern TDLG_cambioIP *DLG_cambioIP;

}  // namespace corvane::timing
