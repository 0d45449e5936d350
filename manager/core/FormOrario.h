#pragma once
// TFormOrario: the timetable entry dialog (a schedule, a series of schedules or a move).
#include "platform/DateTime.h"
#include "platform/Lang.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace corvane::manager {

class TFormOrario : public QDialog {
    Q_OBJECT
public:
    explicit TFormOrario(QWidget *parent = nullptr);  // sets FormOrario
    ~TFormOrario() override;

    // Set by the caller before showing, read after OK.
    TDateTime orario = 0;  // 0: the dialog proposes one
    int minuti = 0;
    int turni = 0;
    bool modoSposta = false;
    bool modoSerie = false;

    // The present time (tests replace it).
    std::function<TDateTime()> adesso = [] { return Now(); };
    // The proposal without a start: today, the present time raised to the next 10 minutes.
    static TDateTime Proposta(TDateTime ora);

    void FormShow();
    void BUT_okClick();

    QDateEdit *DTP_data = nullptr;
    QTimeEdit *DTP_ora = nullptr;
    QSpinBox *EDI_minuti = nullptr, *EDI_turni = nullptr;
    QPushButton *BUT_ok = nullptr, *BUT_annulla = nullptr;
    // The picked date in words; bold and red when it is not the day the dialog opened on.
    QLabel *LAB_giorno = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void MostraGiorno();
    LangTable testi_;
    QDate giornoIniziale_;
};

extern TFormOrario *FormOrario;

}  // namespace corvane::manager
