#pragma once
// TFormRicFreq: search of the drivers whose frequency lies within 0.01 MHz of a typed one.
#include "platform/Lang.h"
#include "platform/db/DataSet.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace corvane::manager {

class TFormRicFreq : public QWidget {
    Q_OBJECT
public:
    explicit TFormRicFreq(QWidget *parent = nullptr);
    ~TFormRicFreq() override;

    void Collega(db::Session *s) { Query1.SetSession(s); }

    LangTable testi;
    db::Query Query1;
    double freqCercata = 0;
    QChar separatore = QLatin1Char('.');

    QLineEdit *Edit1;
    QRadioButton *RAB_inUso, *RAB_tutte;
    QPushButton *BitBtn2;
    QTableWidget *DBGrid1;

    void FormShow();
    void FormHide();
    void BitBtn2Click();
    void Edit1Change();
    // Colour of a frequency cell: red for the searched value, maroon within the range,
    // invalid otherwise.
    QColor ColoreFreq(double valore) const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // Enter anywhere in the window presses "Cerca", as a dialog's default button.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void Mostra();
};

extern TFormRicFreq *FormRicFreq;

}  // namespace corvane::manager
