/*
 * Runs the dialog in which a start time, a number of minutes and a number of turns are entered for
 * the timetable commands. The caller fills the public values and the two mode flags and then calls
 * exec; showEvent passes them to the fields through FormShow. OK copies the fields back before
 * closing, while Cancel leaves the values as the caller set them. The same dialog object can be
 * shown again and again, so the mode flags must be set before each showing.
 */
#include "manager/core/FormOrario.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>

namespace corvane::manager {

TFormOrario *FormOrario = nullptr;

namespace {
// Tab leaves the picker for the next field, as in every other box; the sections are reached
// with the arrow keys and by typing.
template <class Base>
class Picker : public Base {
public:
    using Base::Base;

protected:
    // Naming QWidget here skips the version of the date and time editors, which would step through
    // the sections first.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};
}  // namespace

TFormOrario::TFormOrario(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), testi_(QStringLiteral("FormOrario")) {
    // The pointer follows the latest dialog built; the destructor resets it only if it still
    // points to the one being destroyed.
    FormOrario = this;
    setObjectName(QStringLiteral("FormOrario"));
    testi_.AddFile(QStringLiteral(":/lang/FormOrario.lang"));
    testi_.Bind(this, "windowTitle", QStringLiteral("Caption"));
    auto *g = new QGridLayout(this);
    auto etichetta = [&](const char *chiave, QWidget *campo, int riga) {
        auto *l = new QLabel(this);
        testi_.Bind(l, "text", QLatin1String(chiave));
        l->setBuddy(campo);
        g->addWidget(l, riga, 0);
        g->addWidget(campo, riga, 1);
    };
    DTP_data = new Picker<QDateEdit>(this);
    DTP_data->setObjectName(QStringLiteral("DTP_data"));
    DTP_data->setCalendarPopup(true);
    DTP_data->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTP_ora = new Picker<QTimeEdit>(this);
    DTP_ora->setObjectName(QStringLiteral("DTP_ora"));
    DTP_ora->setDisplayFormat(QStringLiteral("HH:mm"));
    EDI_minuti = new QSpinBox(this);
    EDI_minuti->setObjectName(QStringLiteral("EDI_minuti"));
    // The widest range, needed for moves in both directions. FormShow raises the minimum to 0 in
    // the other modes.
    EDI_minuti->setRange(-720, 720);
    EDI_turni = new QSpinBox(this);
    EDI_turni->setObjectName(QStringLiteral("EDI_turni"));
    EDI_turni->setRange(0, 9);
    // The picked day in words, marked when it is not the day the dialog opened on.
    LAB_giorno = new QLabel(this);
    LAB_giorno->setObjectName(QStringLiteral("LAB_giorno"));
    connect(DTP_data, &QDateEdit::dateChanged, this, [this] { MostraGiorno(); });
    // The day in words is composed in code and not bound to a text key, so a change of language
    // must write it again.
    testi_.OnRetext(this, [this] { MostraGiorno(); });
    etichetta("LAB_data", DTP_data, 0);
    g->addWidget(LAB_giorno, 1, 1);
    etichetta("LAB_ora", DTP_ora, 2);
    etichetta("LAB_minuti", EDI_minuti, 3);
    etichetta("LAB_turni", EDI_turni, 4);
    auto *h = new QHBoxLayout;
    BUT_ok = new QPushButton(this);
    BUT_ok->setObjectName(QStringLiteral("BUT_ok"));
    BUT_ok->setDefault(true);
    testi_.Bind(BUT_ok, "text", QStringLiteral("BUT_ok"));
    BUT_annulla = new QPushButton(this);
    BUT_annulla->setObjectName(QStringLiteral("BUT_annulla"));
    testi_.Bind(BUT_annulla, "text", QStringLiteral("BUT_annulla"));
    h->addStretch(1);
    h->addWidget(BUT_ok);
    h->addWidget(BUT_annulla);
    g->addLayout(h, 5, 0, 1, 2);
    connect(BUT_ok, &QPushButton::clicked, this, [this] { BUT_okClick(); });
    connect(BUT_annulla, &QPushButton::clicked, this, &QDialog::reject);
    // Room for the longest day in words of either language (a Wednesday of September).
    int largo = 0;
    for (const QLocale &loc : {QLocale(QLocale::Italian), QLocale(QLocale::English)})
        for (int giorno = 24; giorno <= 30; ++giorno) {
            QFont f = font();
            f.setBold(true);
            largo = std::max(largo, QFontMetrics(f).horizontalAdvance(loc.toString(QDate(2026, 9, giorno), QLocale::LongFormat)));
        }
    LAB_giorno->setMinimumWidth(largo + 4);
    setFixedSize(sizeHint());
}

TFormOrario::~TFormOrario() {
    if (FormOrario == this) FormOrario = nullptr;
}

TDateTime TFormOrario::Proposta(TDateTime ora) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(ora, giorni, h, m, s, ms);
    // Rounds down to ten and adds ten, so a full ten also moves on: 14:37 gives 14:40, 14:40 gives
    // 14:50, and 23:55 gives 00:00.
    m = m / 10 * 10 + 10;
    if (m == 60) {
        m = 0;
        h = (h + 1) % 24;  // the date stays today
    }
    return static_cast<double>(giorni) + EncodeTime(h, m, 0, 0);
}

void TFormOrario::showEvent(QShowEvent *e) {
    FormShow();
    QDialog::showEvent(e);
    // Moved after the base class has handled the event, as QDialog may place the window itself
    // there.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
}

void TFormOrario::FormShow() {
    TDateTime v = 0;
    try {
        v = orario != 0 ? orario : Proposta(adesso());
    } catch (...) {
        v = Now();
    }
    const QDateTime dt = ToQDateTime(v);
    // Set before the date, because setDate can call MostraGiorno through dateChanged and that
    // compares with this day. The direct call afterwards covers a date equal to the one already
    // shown, for which no signal comes.
    giornoIniziale_ = dt.date();
    DTP_data->setDate(dt.date());
    MostraGiorno();
    DTP_ora->setTime(QTime(dt.time().hour(), dt.time().minute()));
    // Must precede setValue: with the minimum still at 0, a negative move would be cut to 0.
    EDI_minuti->setMinimum(modoSposta ? -720 : 0);
    if (modoSposta) {
        EDI_minuti->setEnabled(true);
        EDI_minuti->setValue(minuti);
        EDI_turni->setEnabled(false);
        DTP_data->setEnabled(false);
        DTP_ora->setEnabled(false);
    } else if (modoSerie) {
        EDI_minuti->setEnabled(true);
        EDI_minuti->setValue(minuti);
        EDI_turni->setEnabled(true);
        EDI_turni->setValue(turni);
        DTP_data->setEnabled(true);
        DTP_ora->setEnabled(true);
    } else {
        // Minutes and turns aren't loaded in this mode, yet OK still copies what the fields show,
        // so after a single schedule the caller should use orario alone.
        EDI_minuti->setEnabled(false);
        EDI_turni->setEnabled(false);
        DTP_data->setEnabled(true);
        DTP_ora->setEnabled(true);
    }
}

void TFormOrario::MostraGiorno() {
    const QDate d = DTP_data->date();
    const QLocale loc(Lang().Active() == kEnglish ? QLocale::English : QLocale::Italian);
    // Before the first showing there is no starting day, and nothing is marked.
    const bool altro = giornoIniziale_.isValid() && d != giornoIniziale_;
    LAB_giorno->setText(loc.toString(d, QLocale::LongFormat));
    QFont f = font();
    f.setBold(altro);
    LAB_giorno->setFont(f);
    QPalette p = palette();
    if (altro) p.setColor(QPalette::WindowText, QColor(192, 0, 0));
    LAB_giorno->setPalette(p);
}

void TFormOrario::BUT_okClick() {
    const TDateTime giorno = std::floor(FromQDateTime(QDateTime(DTP_data->date(), QTime(0, 0))));
    const QTime t = DTP_ora->time();
    // Whole day plus time of day, with the seconds at zero. The three values are stored before
    // accept() because the caller reads them as soon as exec returns.
    orario = giorno + EncodeTime(t.hour(), t.minute(), 0, 0);
    minuti = EDI_minuti->value();
    turni = EDI_turni->value();
    accept();
}

}  // namespace corvane::manager
