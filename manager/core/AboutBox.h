#pragma once
// TAboutBox: the management program's about box with the version and build texts.
#include <QDialog>

class QLabel;
class QPushButton;

namespace corvane::manager {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);  // sets AboutBox
    ~TAboutBox() override;
    // Sets LAB_version and LAB_build; called each time the box is shown.
    void FormShow();
    QLabel *ProgramIcon = nullptr, *LAB_version = nullptr, *LAB_build = nullptr, *Comments = nullptr;
    QPushButton *OKButton = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
};

extern TAboutBox *AboutBox;

}  // namespace corvane::manager
