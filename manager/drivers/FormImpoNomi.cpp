/*
 * Edits one driver in a modal window: modo 3 appends a row to TAB_nomi, modo 2 edits the row of
 * idPilota. Each show clears the boxes, reads the lists and lets PreparaRiga put the table in the
 * insert or edit state, without which OK does nothing. What is typed stays in the boxes until OK,
 * when ControlloPilota receives it and calls back ScriviCampi to fill the row. Nation and
 * second-transponder items match the rows of their queries by position, so list and query must be
 * reloaded together. After a lost session SessioneRipristinata reads the lists again around the
 * typed text.
 */
#include "manager/drivers/FormImpoNomi.h"

#include "manager/core/db/DataB.h"
#include "manager/core/settings/TestoLimitato.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/Frequenze.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::manager {

TFormImpoNomi *FormImpoNomi = nullptr;

namespace {

QLineEdit *Box(QWidget *p, int lunghezza) {
    auto *e = new QLineEdit(p);
    LimitaTesto(e, lunghezza);
    // Wide enough for a realistic entry of that length (up to 40 characters), in this font.
    const QFontMetrics fm = e->fontMetrics();
    // The size hint of a QLineEdit is 17 widths of 'x' plus frame and margins, so the subtraction
    // leaves just the latter. A length of 20 then adds 20 average characters, and one of 60 adds
    // 40.
    const int margini = e->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    e->setMinimumWidth(margini + fm.averageCharWidth() * std::min(lunghezza, 40));
    return e;
}

// The box must be editable before lineEdit() is used, as a plain combo box has none. NoInsert
// keeps Enter from adding the typed text to the suggestions.
QComboBox *Suggerimenti(QWidget *p, int lunghezza) {
    auto *c = new QComboBox(p);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    LimitaTesto(c->lineEdit(), lunghezza);
    c->setMinimumContentsLength(std::min(lunghezza, 40));
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// True for keys that type no visible character: arrows have an empty text, Backspace a control
// character. The key rules in eventFilter let these through, and callers may read text().at(0)
// only when this is false.
bool TastoControllo(const QKeyEvent *k) {
    return k->text().isEmpty() || k->text().at(0).category() == QChar::Other_Control;
}

QVariant Testo(const QString &t) { return t; }

// Typed text of the second-transponder box: at most seven digits. A chosen list item keeps its whole text,
// and deleting from its end stays possible.
class ValidatoreTransp2 : public QValidator {
public:
    explicit ValidatoreTransp2(QComboBox *c) : QValidator(c), c_(c) {}
    // With an item "->123 A" in the list, the whole text is accepted and "->123" is intermediate,
    // so the user can delete backwards through it. "->9" starts no item and is refused.
    State validate(QString &s, int &) const override {
        static const QRegularExpression cifre(QStringLiteral("^[0-9]{0,7}$"));
        if (cifre.match(s).hasMatch()) return Acceptable;
        for (int i = 0; i < c_->count(); ++i) {
            const QString voce = c_->itemText(i);
            if (voce == s) return Acceptable;
            if (voce.startsWith(s)) return Intermediate;
        }
        return Invalid;
    }

private:
    QComboBox *c_;
};

// Typed text of the nation box: only what leads to a nation (its name, code or item text, in any
// case) or to the code stored in the row, which the box shows as it is.
class ValidatoreNaz : public QValidator {
public:
    // Both arguments are kept as references, so nations loaded later and the code of the next
    // driver take effect without a new validator.
    ValidatoreNaz(const QList<Nazione> &nazioni, const QString &originale, QObject *p)
        : QValidator(p), nazioni_(nazioni), originale_(originale) {}
    State validate(QString &s, int &) const override {
        // A blank box is intermediate and not invalid, otherwise the last character could not be
        // deleted.
        if (s.trimmed().isEmpty()) return Intermediate;
        if (CercaNazione(nazioni_, s) >= 0) return Acceptable;
        if (!originale_.isEmpty() && originale_.startsWith(s.trimmed(), Qt::CaseInsensitive)) return Acceptable;
        return Invalid;
    }

private:
    const QList<Nazione> &nazioni_;
    const QString &originale_;
};

}  // namespace

TFormImpoNomi::TFormImpoNomi(TDM_nomi &dm, QWidget *parent) : QDialog(parent), testi(QStringLiteral("FormImpoNomi")), dm_(dm) {
    FormImpoNomi = this;
    testi.AddFile(QStringLiteral(":/lang/FormImpoNomi.lang"));
    setObjectName(QStringLiteral("FormImpoNomi"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    // The widgets must exist before FormCreate, which fills the nation box.
    CreaLayout();
    FormCreate();
    // Lists that a lost session left empty are read again when it returns.
    if (DataB) connect(DataB, &TDataB::sessioneRipristinata, this, [this] { SessioneRipristinata(); });
}

TFormImpoNomi::~TFormImpoNomi() {
    // The global is cleared only while it still points here, so that destroying one editor does
    // not hide another created after it.
    if (FormImpoNomi == this) FormImpoNomi = nullptr;
}

void TFormImpoNomi::CreaLayout() {
    testi.Bind(this, "windowTitle", QStringLiteral("caption"));
    EDI_cognome = Box(this, 20);
    EDI_nome = Box(this, 20);
    LAB_invNC = new QLabel(this);
    testi.Bind(LAB_invNC, "text", QStringLiteral("LAB_invNC"));
    testi.Bind(LAB_invNC, "toolTip", QStringLiteral("LAB_invNCHint"));
    LAB_invNC->installEventFilter(this);
    CBX_naz = new QComboBox(this);
    CBX_naz->setIconSize(QSize(24, 24));
    CBX_naz->setEditable(true);  // typed text is looked up in the list
    CBX_naz->setInsertPolicy(QComboBox::NoInsert);
    CBX_naz->setValidator(new ValidatoreNaz(nazioni_, nazOriginale_, CBX_naz));
    IMG_naz = new QLabel(this);
    IMG_naz->setFixedSize(24, 24);
    // The flag of the nation chosen, or of the one the typed text names.
    auto bandiera = [this](int i) {
        db::Query &cq = dm_.Q_countryFlag;
        QPixmap p;
        if (i >= 0 && cq.Active() && i < cq.RecordCount()) {
            cq.MoveTo(i);
            p.loadFromData(cq.FieldByName("flag24").AsBytes(), "PNG");
        }
        if (p.isNull()) IMG_naz->clear();
        else IMG_naz->setPixmap(p);
    };
    connect(CBX_naz, &QComboBox::currentIndexChanged, this, bandiera);
    // textEdited fires for typing alone, which leaves the current index as it was; picks from the
    // list arrive through currentIndexChanged above.
    connect(CBX_naz->lineEdit(), &QLineEdit::textEdited, this,
            [this, bandiera](const QString &t) { bandiera(CercaNazione(nazioni_, t)); });
    // Leaving the box shows the whole item of the nation typed.
    connect(CBX_naz->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString t = CBX_naz->currentText();
        const int i = CBX_naz->currentIndex();
        // After typing, the index still names the item chosen before, so the text has to be
        // compared as well.
        if (i >= 0 && t == CBX_naz->itemText(i)) return;
        const int k = CercaNazione(nazioni_, t);
        if (k >= 0) CBX_naz->setCurrentIndex(k);
    });
    SPE_numGara = new QSpinBox(this);
    SPE_numGara->setRange(0, 99);
    SPE_rank = new QSpinBox(this);
    SPE_rank->setRange(0, 6);
    auto *cifre = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), this);
    EDI_transp = Box(this, 7);
    EDI_transp->setValidator(cifre);
    CBX_transp2 = new QComboBox(this);
    CBX_transp2->setEditable(true);
    CBX_transp2->setInsertPolicy(QComboBox::NoInsert);
    CBX_transp2->setValidator(new ValidatoreTransp2(CBX_transp2));
    CBX_transp2->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The group is exclusive, so just one of the two views is checked, and choosing either reloads
    // the list.
    auto *vista = new QActionGroup(this);
    liberi1 = new QAction(this);
    tutti1 = new QAction(this);
    for (QAction *a : {liberi1, tutti1}) {
        a->setCheckable(true);
        vista->addAction(a);
        CBX_transp2->addAction(a);
        connect(a, &QAction::triggered, this, [this] { liberi1Click(); });
    }
    liberi1->setChecked(true);
    testi.Bind(liberi1, "text", QStringLiteral("liberi1"));
    testi.Bind(tutti1, "text", QStringLiteral("tutti1"));
    connect(CBX_transp2, &QComboBox::currentIndexChanged, this, [this] { CBX_transp2Change(); });
    EDI_freq1 = Box(this, 6);
    EDI_freq2 = Box(this, 6);
    EDI_freq3 = Box(this, 6);
    freq_ = {EDI_freq1, EDI_freq2, EDI_freq3};
    // textEdited is not emitted by setText, so the handler can correct the text without calling
    // itself.
    for (QLineEdit *f : freq_) connect(f, &QLineEdit::textEdited, this, [this, f] { EDI_freq1Change(f, true); });
    CBX_cat = new QComboBox(this);
    CBX_cat->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // filled on show
    EDI_tessera = Box(this, 20);
    EDI_note = Box(this, 60);
    EDI_email = Box(this, 60);
    EDI_telefono1 = Box(this, 20);
    EDI_telefono2 = Box(this, 20);
    EDI_cap = Box(this, 5);
    EDI_citta = Box(this, 30);
    EDI_prov = Box(this, 2);
    EDI_indirizzo = Box(this, 50);
    CBX_macchina = Suggerimenti(this, 20);
    CBX_motore = Suggerimenti(this, 20);
    CBX_gomme = Suggerimenti(this, 20);
    CBX_miscela = Suggerimenti(this, 20);
    CBX_radio = Suggerimenti(this, 20);
    CBX_team = Suggerimenti(this, 40);
    auto *gruppo = new QGroupBox(this);
    testi.Bind(gruppo, "title", QStringLiteral("GRP_altri"));
    auto *ga = new QGridLayout(gruppo);
    for (int i = 0; i < 6; ++i) {
        EDI_altri[i] = Box(gruppo, 7);
        EDI_altri[i]->setValidator(cifre);
        // Three boxes per row, each after its label: i = 4 puts the label in row 1, column 2 and
        // the box in column 3.
        ga->addWidget(new QLabel(QString::number(i + 1), gruppo), i / 3, (i % 3) * 2);
        ga->addWidget(EDI_altri[i], i / 3, (i % 3) * 2 + 1);
    }
    // The boxes in which eventFilter lets only digits be typed. The line edit of the
    // second-transponder box is among them, yet a picked item may still show other characters.
    transp_ = {EDI_transp, CBX_transp2->lineEdit()};
    for (QLineEdit *e : EDI_altri) transp_ << e;

    auto *form = new QGridLayout;
    int riga = 0;
    // Places a label and its box in the current row; `col` counts pairs, so pair 1 takes grid
    // columns 2 and 3. `riga` is captured by reference and moves on between the calls.
    auto coppia = [&](const char *chiave, QWidget *w, int col) {
        auto *l = new QLabel(this);
        testi.Bind(l, "text", QLatin1String(chiave));
        l->setBuddy(w);
        form->addWidget(l, riga, col * 2);
        form->addWidget(w, riga, col * 2 + 1);
    };
    coppia("LAB_cognome", EDI_cognome, 0);
    coppia("LAB_nome", EDI_nome, 1);
    form->addWidget(LAB_invNC, riga, 4);
    ++riga;
    auto *naz = new QHBoxLayout;
    naz->addWidget(CBX_naz, 1);
    naz->addWidget(IMG_naz);
    auto *nazW = new QWidget(this);
    nazW->setLayout(naz);
    naz->setContentsMargins(0, 0, 0, 0);
    coppia("LAB_naz", nazW, 0);
    coppia("LAB_cat", CBX_cat, 1);
    ++riga;
    coppia("LAB_numGara", SPE_numGara, 0);
    coppia("LAB_rank", SPE_rank, 1);
    ++riga;
    coppia("LAB_transp", EDI_transp, 0);
    coppia("LAB_transp2", CBX_transp2, 1);
    ++riga;
    coppia("LAB_freq1", EDI_freq1, 0);
    coppia("LAB_freq2", EDI_freq2, 1);
    ++riga;
    coppia("LAB_freq3", EDI_freq3, 0);
    coppia("LAB_tessera", EDI_tessera, 1);
    ++riga;
    coppia("LAB_macchina", CBX_macchina, 0);
    coppia("LAB_motore", CBX_motore, 1);
    ++riga;
    coppia("LAB_gomme", CBX_gomme, 0);
    coppia("LAB_miscela", CBX_miscela, 1);
    ++riga;
    coppia("LAB_radio", CBX_radio, 0);
    coppia("LAB_team", CBX_team, 1);
    ++riga;
    coppia("LAB_indirizzo", EDI_indirizzo, 0);
    coppia("LAB_citta", EDI_citta, 1);
    ++riga;
    coppia("LAB_cap", EDI_cap, 0);
    coppia("LAB_prov", EDI_prov, 1);
    ++riga;
    coppia("LAB_telefono1", EDI_telefono1, 0);
    coppia("LAB_telefono2", EDI_telefono2, 1);
    ++riga;
    coppia("LAB_email", EDI_email, 0);
    coppia("LAB_note", EDI_note, 1);
    ++riga;
    BBT_ok = new QPushButton(this);
    BBT_cancel = new QPushButton(this);
    testi.Bind(BBT_ok, "text", QStringLiteral("BBT_ok"));
    testi.Bind(BBT_ok, "toolTip", QStringLiteral("BBT_okHint"));
    FollowStandardButtonText(BBT_cancel, mrCancel);  // "Annulla" / "Cancel" as in every dialog
    testi.Bind(BBT_cancel, "toolTip", QStringLiteral("BBT_cancelHint"));
    BBT_ok->setDefault(true);
    connect(BBT_ok, &QPushButton::clicked, this, [this] { BBT_okClick(); });
    connect(BBT_cancel, &QPushButton::clicked, this, [this] { BBT_cancelClick(); });
    auto *bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(BBT_ok);
    bottoni->addWidget(BBT_cancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(gruppo);
    v->addLayout(bottoni);
    // Enter runs OK from every box; the key rules of the frequency and transponder boxes.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
}

void TFormImpoNomi::FormCreate() {
    if (!DataB) return;
    try {
        // The flags are read first, since CaricaNazioni takes its rows from Q_countryFlag and
        // leaves the list empty when that query is not active. SessioneRipristinata tries again if
        // the list is still empty.
        dm_.CaricaBandiere(DataB->IML_nazioni);
        CaricaNazioni();
    } catch (...) {
        DataB->SegnalaErrore(QStringLiteral("Failed to load nations!"));
    }
}

// Item, entry of nazioni_, query row and flag picture share one index, so nothing may be sorted or
// left out here.
void TFormImpoNomi::CaricaNazioni() {
    CBX_naz->clear();
    nazioni_.clear();
    db::Query &q = dm_.Q_countryFlag;
    if (!q.Active()) return;
    for (int r = 0; r < q.RecordCount(); ++r) {
        q.MoveTo(r);
        const QImage img = DataB && r < DataB->IML_nazioni.size() ? DataB->IML_nazioni[r] : QImage();
        const Nazione n{q.FieldByName("country").AsString(), q.FieldByName("iso3").AsString()};
        nazioni_ << n;
        CBX_naz->addItem(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)), n.Testo(), n.iso3);
    }
    q.First();
}

// Turns what the box shows into the code to store. A text that names no nation falls back to the
// stored code, so an unfinished entry does not erase it, while an emptied box does give an empty
// code.
QString TFormImpoNomi::NazioneScelta() const {
    const QString t = CBX_naz->currentText().trimmed();
    const int i = CBX_naz->currentIndex();
    if (i >= 0 && i < nazioni_.size() && t == CBX_naz->itemText(i).trimmed()) return nazioni_[i].iso3;
    if (t.isEmpty()) return QString();
    // The stored code is returned exactly as it was read, without a change of case or spaces: a
    // stored "XYZ" that the list does not know survives the edit.
    if (!nazOriginale_.isEmpty() && t.compare(nazOriginale_.trimmed(), Qt::CaseInsensitive) == 0) return nazOriginale_;
    const int k = CercaNazione(nazioni_, t);
    if (k >= 0) return nazioni_[k].iso3;
    return nazOriginale_;
}

void TFormImpoNomi::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Only a show by the program prepares the window; a restore by the window system would
    // otherwise wipe what was typed.
    if (!e->spontaneous()) FormShow();
}

void TFormImpoNomi::hideEvent(QHideEvent *e) {
    if (!e->spontaneous()) FormHide();
    QDialog::hideEvent(e);
}

// Leaves no category selected, so callers must set or restore the choice afterwards. Each item
// carries the category number as its data, and selections are found again by that number and not
// by position.
void TFormImpoNomi::CaricaCategorie() {
    // categories in running order
    const QSignalBlocker blocca(CBX_cat);
    CBX_cat->clear();
    try {
        dm_.Q_categoria.Open();
        for (int r = 0; r < dm_.Q_categoria.RecordCount(); ++r) {
            dm_.Q_categoria.MoveTo(r);
            CBX_cat->addItem(dm_.Q_categoria.FieldByName("descriz").AsString(), dm_.Q_categoria.FieldByName("num").AsInteger());
        }
    } catch (const db::DbError &) {
        if (DataB) DataB->SegnalaErrore(QStringLiteral("Failed to load categories!"));
    }
    CBX_cat->setCurrentIndex(-1);
}

// The table reaches this state only at the end of a successful PreparaRiga, so false means that
// the row was not prepared or is no longer open for editing.
bool TFormImpoNomi::RigaPronta() const {
    db::Table &t = dm_.TAB_nomi;
    return t.Active() && t.state() == (modo == 3 ? db::DataSet::State::Insert : db::DataSet::State::Edit);
}

// Puts the table in the state that OK requires. It can run twice for one show, from FormShow and
// again after a lost session, so for a new driver it must not touch the typed boxes.
void TFormImpoNomi::PreparaRiga() {
    db::Table &t = dm_.TAB_nomi;
    if (modo == 3) {
        freqIniz = {0, 0, 0, 0};
        try {
            if (t.Active()) t.Refresh(); else t.Open();
            t.Append();
            const int i = CBX_cat->findData(ultimaCat);
            // The last category used is only proposed when none is selected, which keeps a choice
            // the user made before the session came back.
            if (CBX_cat->currentIndex() < 0) CBX_cat->setCurrentIndex(ultimaCat > 0 ? i : -1);
            if (ultimaCat > 0 && i >= 0) t.FieldByName(QStringLiteral("cat")).SetValue(ultimaCat);
        } catch (...) {
        }
    } else if (modo == 2) {
        try {
            if (t.Active()) t.Refresh(); else t.Open();
            t.Locate({QStringLiteral("idx")}, {idPilota});
            const int idx = t.FieldByName(QStringLiteral("idx")).AsInteger();
            CaricaTransp2(idx, t.FieldByName(QStringLiteral("transp2")).AsInteger(), tutti1->isChecked());
            // The lists are loaded before LeggiCampi because loading them empties the edit texts
            // that LeggiCampi then fills.
            CaricaElenchi();
            CaricaAltriTransp(idx);
            // The order is freq, freq1, freq2, freq3; BBT_okClick passes the four values on by
            // position.
            freqIniz = {float(t.FieldByName("freq").AsFloat()), float(t.FieldByName("freq1").AsFloat()),
                        float(t.FieldByName("freq2").AsFloat()), float(t.FieldByName("freq3").AsFloat())};
            LeggiCampi();
            // Edit comes last, so a database error in any earlier step leaves the row unprepared
            // and RigaPronta false.
            t.Edit();
        } catch (const db::DbError &) {
        }
    }
}

void TFormImpoNomi::FormShow() {
    CaricaCategorie();
    // The search also finds the editors inside the combo and spin boxes. The spin boxes are
    // therefore set to 0 just below, which writes their text again.
    for (QLineEdit *e : findChildren<QLineEdit *>()) e->clear();
    SPE_numGara->setValue(0);
    SPE_rank->setValue(0);
    // Without this, NazioneScelta could give a new driver the nation code of the one edited
    // before.
    nazOriginale_.clear();
    // A new driver's lists are loaded here and not in PreparaRiga, so that a second call of
    // PreparaRiga does not wipe what was typed.
    if (modo == 3) {
        if (CBX_naz->count() > 0) CBX_naz->setCurrentIndex(0);
        CBX_transp2->setCurrentIndex(-1);
        CaricaTransp2(-1, 0, tutti1->isChecked());
        CaricaElenchi();
        CaricaAltriTransp(-1);
    }
    PreparaRiga();
    EDI_cognome->setFocus();
    // At least the size its boxes need, whatever size the window was left with; set once the
    // lists are read: a call that waits for a served database runs the events, and with them
    // the window system's word of the size the new window was made at (100x30), before the
    // window is on the screen.
    const QSize serve = sizeHint().expandedTo(minimumSizeHint());
    resize(qMax(width(), serve.width()), std::max({293, height(), serve.height()}));
}

// Reads the lists again while the window is open. Each reload empties its box, so the content is
// saved before and put back after it.
void TFormImpoNomi::SessioneRipristinata() {
    if (!isVisible() || (modo != 2 && modo != 3)) return;
    // The row first, when the lost session kept it from being prepared: a new driver's boxes
    // keep what was typed (they reach the row only at OK); a stored driver's, left empty, are
    // filled from his row.
    if (!RigaPronta()) PreparaRiga();
    const QVariant cat = CBX_cat->currentIndex() >= 0 ? CBX_cat->currentData() : QVariant();
    CaricaCategorie();
    int i = cat.isValid() ? CBX_cat->findData(cat) : -1;
    // When nothing was selected, or the selected number is no longer in the list, the category of
    // the prepared row is used if it is above 0.
    if (i < 0 && RigaPronta()) {
        const int catRiga = dm_.TAB_nomi.FieldByName(QStringLiteral("cat")).AsInteger();
        if (catRiga > 0) i = CBX_cat->findData(catRiga);
    }
    CBX_cat->setCurrentIndex(i);
    struct Suggerito {
        QComboBox *c;
        QString t;
    };
    QList<Suggerito> suggerimenti;
    for (QComboBox *c : {CBX_team, CBX_macchina, CBX_motore, CBX_gomme, CBX_miscela, CBX_radio})
        suggerimenti << Suggerito{c, c->currentText()};
    CaricaElenchi();
    for (const Suggerito &s : suggerimenti) s.c->setEditText(s.t);
    // Must run before CaricaTransp2, while the items still match the rows of the query: it gives
    // the number behind a chosen item and not its display text.
    const QString transp2 = CBX_transp2->currentText().isEmpty() ? QString() : TestoTransp2();
    int idRiga = -1;
    try {
        if (modo == 2 && RigaPronta()) idRiga = dm_.TAB_nomi.FieldByName(QStringLiteral("idx")).AsInteger();
    } catch (...) {
    }
    CaricaTransp2(idRiga, NumeroDaTesto(transp2), tutti1->isChecked());
    // A text that yields no number cannot be found in the list, so it is put back as typed.
    if (NumeroDaTesto(transp2) == 0 && !transp2.isEmpty()) CBX_transp2->setEditText(transp2);
    if (nazioni_.isEmpty() && DataB) {
        // The code is taken before CaricaNazioni clears the box. It is selected again in the new
        // list, or shown as text when the list does not hold it.
        const QString naz = NazioneScelta();
        try {
            dm_.CaricaBandiere(DataB->IML_nazioni);
            CaricaNazioni();
        } catch (...) {
        }
        int k = -1;
        for (int n = 0; n < nazioni_.size() && k < 0; ++n)
            if (nazioni_[n].iso3.compare(naz, Qt::CaseInsensitive) == 0) k = n;
        CBX_naz->setCurrentIndex(k);
        if (k < 0) CBX_naz->setEditText(naz);
    }
}

// Fills the boxes from the current row. The second and the extra transponders are missing here
// because CaricaTransp2 and CaricaAltriTransp load them, and the suggestion texts need
// CaricaElenchi to have run already.
void TFormImpoNomi::LeggiCampi() {
    db::Table &t = dm_.TAB_nomi;
    auto s = [&](const char *c) { return t.FieldByName(QLatin1String(c)).AsString(); };
    MettiTesto(EDI_cognome, s("cognome"));
    MettiTesto(EDI_nome, s("nome"));
    // A code that the list does not hold (an import, another program) is shown as it is and
    // kept unless the user picks or types another nation.
    nazOriginale_ = s("naz");
    int naz = -1;
    for (int i = 0; i < nazioni_.size() && naz < 0; ++i)
        if (nazioni_[i].iso3.compare(nazOriginale_.trimmed(), Qt::CaseInsensitive) == 0) naz = i;
    // The index is set first, since -1 empties the edit text; the unknown code is written after
    // it.
    CBX_naz->setCurrentIndex(naz);
    if (naz < 0) CBX_naz->setEditText(nazOriginale_.trimmed());
    SPE_numGara->setValue(t.FieldByName("numGara").AsInteger());
    SPE_rank->setValue(t.FieldByName("rank").AsInteger());
    // A null transponder gives an empty box, and ScriviCampi turns an empty box back into null.
    MettiTesto(EDI_transp, t.FieldByName("transp").IsNull() ? QString() : s("transp"));
    EDI_freq1->setText(TestoFreqDaRiga(TestoFreqEditor(t.FieldByName("freq1").AsFloat(), separatore), separatore));
    EDI_freq2->setText(TestoFreqDaRiga(TestoFreqEditor(t.FieldByName("freq2").AsFloat(), separatore), separatore));
    EDI_freq3->setText(TestoFreqDaRiga(TestoFreqEditor(t.FieldByName("freq3").AsFloat(), separatore), separatore));
    const int cat = t.FieldByName("cat").AsInteger();
    CBX_cat->setCurrentIndex(CBX_cat->findData(cat));
    MettiTesto(EDI_tessera, s("tessera"));
    MettiTesto(EDI_note, s("note"));
    MettiTesto(EDI_email, s("email"));
    MettiTesto(EDI_telefono1, s("telefono1"));
    MettiTesto(EDI_telefono2, s("telefono2"));
    MettiTesto(EDI_cap, s("cap"));
    MettiTesto(EDI_citta, s("citta"));
    MettiTesto(EDI_prov, s("prov"));
    MettiTesto(EDI_indirizzo, s("indirizzo"));
    MettiTesto(CBX_macchina->lineEdit(), s("macchina"));
    MettiTesto(CBX_motore->lineEdit(), s("motore"));
    MettiTesto(CBX_gomme->lineEdit(), s("gomme"));
    MettiTesto(CBX_miscela->lineEdit(), s("miscela"));
    MettiTesto(CBX_radio->lineEdit(), s("radio"));
    MettiTesto(CBX_team->lineEdit(), s("team"));
}

// Runs as the callback that BBT_okClick gives to ControlloPilota. It does not write the second and
// the extra transponders, which travel in CampiPilota instead.
void TFormImpoNomi::ScriviCampi(db::Table &t) {
    auto f = [&](const char *c, const QVariant &v) { t.FieldByName(QLatin1String(c)).SetValue(v); };
    auto freq = [&](QLineEdit *e) {
        double v = 0;
        // An empty or unreadable frequency is stored as 0.
        return LeggiFreq(e->text(), separatore, v) ? ArrotondaFreq(v) : 0.0;
    };
    f("cognome", Testo(EDI_cognome->text()));
    f("nome", Testo(EDI_nome->text()));
    f("naz", NazioneScelta());
    f("numGara", SPE_numGara->value());
    f("rank", SPE_rank->value());
    f("transp", EDI_transp->text().isEmpty() ? QVariant() : QVariant(NumeroDaTesto(EDI_transp->text())));
    f("freq1", freq(EDI_freq1));
    f("freq2", freq(EDI_freq2));
    f("freq3", freq(EDI_freq3));
    // With no category selected the item data is an invalid QVariant, so no number is written.
    f("cat", CBX_cat->currentData());
    f("tessera", EDI_tessera->text());
    f("note", EDI_note->text());
    f("email", EDI_email->text());
    f("telefono1", EDI_telefono1->text());
    f("telefono2", EDI_telefono2->text());
    f("cap", EDI_cap->text());
    f("citta", EDI_citta->text());
    f("prov", EDI_prov->text());
    f("indirizzo", EDI_indirizzo->text());
    f("macchina", CBX_macchina->currentText());
    f("motore", CBX_motore->currentText());
    f("gomme", CBX_gomme->currentText());
    f("miscela", CBX_miscela->currentText());
    f("radio", CBX_radio->currentText());
    f("team", CBX_team->currentText());
}

// Items show a mark and a description, so the number comes from the query row at the same index.
// The text must still equal the item, because typing does not move the index; if it differs, what
// was typed is returned.
QString TFormImpoNomi::TestoTransp2() const {
    const int i = CBX_transp2->currentIndex();
    if (i >= 0 && queryTransp2_ && queryTransp2_->Active() && i < queryTransp2_->RecordCount() &&
        CBX_transp2->currentText() == CBX_transp2->itemText(i)) {
        queryTransp2_->MoveTo(i);
        return queryTransp2_->FieldByName(QStringLiteral("numero")).AsString();
    }
    return CBX_transp2->currentText();
}

void TFormImpoNomi::BBT_okClick() {
    CBX_cat->hidePopup();  // 1
    db::Table &t = dm_.TAB_nomi;
    // With no row open for insert or edit, as after a session lost during PreparaRiga, OK does
    // nothing and the window stays open.
    if (!t.Active() || (t.state() != db::DataSet::State::Edit && t.state() != db::DataSet::State::Insert)) return;
    CampiPilota d;
    d.nuovo = t.state() == db::DataSet::State::Insert;
    // A new driver has no identifier yet and is passed as 0; a missing category is passed as 0
    // too.
    d.idx = d.nuovo ? 0 : t.FieldByName(QStringLiteral("idx")).AsInteger();
    d.cat = CBX_cat->currentIndex() >= 0 ? CBX_cat->currentData().toInt() : 0;
    d.cognome = EDI_cognome->text();
    d.nome = EDI_nome->text();
    d.numGara = SPE_numGara->value();
    d.transp = EDI_transp->text();
    for (int i = 0; i < 6; ++i) d.altri[i] = EDI_altri[i]->text();
    d.transp2 = TestoTransp2();
    for (int i = 0; i < 4; ++i) d.freqIniz[i] = freqIniz[i];
    auto freq = [&](QLineEdit *e) {
        double v = 0;
        return LeggiFreq(e->text(), separatore, v) ? ArrotondaFreq(v) : 0.0;
    };
    d.freq1 = freq(EDI_freq1);
    d.freq2 = freq(EDI_freq2);
    d.freq3 = freq(EDI_freq3);
    ControlloPilota c(dm_, testi);
    // Only the result Salvato closes the window. With any other, the boxes keep their content and
    // the user can correct it.
    if (c.Esegui(d, ultimaCat, [this](db::Table &tab) { ScriviCampi(tab); }) == EsitoOk::Salvato) accept();
}

void TFormImpoNomi::BBT_cancelClick() {
    try {
        // The pending row is dropped before the window hides. An error here is ignored, so that a
        // lost session cannot keep the window open.
        dm_.TAB_nomi.Cancel();
    } catch (...) {
    }
    reject();
}

void TFormImpoNomi::FormHide() {
    try {
        // Remembers the driver on whom the table rests, whom PreparaRiga looks up when the window
        // next opens in modo 2. After Eof there is no such row, and the former value stays.
        if (dm_.TAB_nomi.Active() && !dm_.TAB_nomi.Eof()) idPilota = dm_.TAB_nomi.FieldByName(QStringLiteral("idx")).AsInteger();
    } catch (...) {
    }
}

void TFormImpoNomi::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape takes the same way as the Cancel button, because the standard handling would
        // close the window without cancelling the row.
        BBT_cancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormImpoNomi::LAB_invNCDblClick() {
    // Both texts are read before either box is written, otherwise the swap would lose one of them.
    const QString cognome = EDI_cognome->text(), nome = EDI_nome->text();
    EDI_cognome->setFocus();
    MettiTesto(EDI_cognome, nome);
    EDI_nome->setFocus();
    MettiTesto(EDI_nome, cognome);
}

// Fills the box with all numbers or with the rows of Q_loadT2, then selects `numero`. Item i must
// remain row i of queryTransp2_, which stays open because TestoTransp2 and CBX_transp2Change read
// the number from it. Signals are blocked while it fills, so the tooltip is set here by hand.
void TFormImpoNomi::CaricaTransp2(int id, int numero, bool vediTutti) {
    const QSignalBlocker blocca(CBX_transp2);
    CBX_transp2->clear();
    CBX_transp2->setToolTip(QString());
    try {
        if (vediTutti) {
            queryTransp2_ = &dm_.Q_loadT2All;
            queryTransp2_->Open();
            for (int r = 0; r < queryTransp2_->RecordCount(); ++r) {
                queryTransp2_->MoveTo(r);
                const QVariant chi = queryTransp2_->FieldByName(QStringLiteral("idNome")).Value();
                const QString d = queryTransp2_->FieldByName(QStringLiteral("descriz")).AsString();
                // The mark tells who holds the number. For driver 7, a row with idNome 7 gets
                // "->", one with 12 gets "*", and one with null or 0 gets a space.
                const QString prefisso = (!chi.isNull() && chi.toInt() == id)  ? QStringLiteral("->")
                                         : (chi.isNull() || chi.toInt() <= 0) ? QStringLiteral(" ")
                                                                              : QStringLiteral("*");
                CBX_transp2->addItem(prefisso + d);
            }
        } else {
            queryTransp2_ = &dm_.Q_loadT2;
            queryTransp2_->SetParam("Pnumero", numero);
            queryTransp2_->Open();
            for (int r = 0; r < queryTransp2_->RecordCount(); ++r) {
                queryTransp2_->MoveTo(r);
                const QString d = queryTransp2_->FieldByName(QStringLiteral("descriz")).AsString();
                CBX_transp2->addItem(queryTransp2_->FieldByName(QStringLiteral("numero")).AsInteger() == numero
                                         ? QStringLiteral("->") + d
                                         : d);
            }
        }
        // Qt selects the first item added to an empty combo box, so the selection is removed
        // before the driver's own number is looked up.
        CBX_transp2->setCurrentIndex(-1);
        CBX_transp2->setEditText(QString());
        if (numero != 0) {
            int trovato = -1;
            for (int r = 0; r < queryTransp2_->RecordCount() && trovato < 0; ++r) {
                queryTransp2_->MoveTo(r);
                if (queryTransp2_->FieldByName(QStringLiteral("numero")).AsInteger() == numero) trovato = r;
            }
            if (trovato >= 0) {
                CBX_transp2->setCurrentIndex(trovato);
                CBX_transp2->setToolTip(QString::number(numero));
            } else {
                // A number missing from the list is still shown, as plain text, so it is kept at
                // OK.
                CBX_transp2->setEditText(QString::number(numero));
            }
        }
    } catch (const db::DbError &) {
    }
}

void TFormImpoNomi::CBX_transp2Change() {
    CBX_transp2->setToolTip(QString());
    const int i = CBX_transp2->currentIndex();
    if (i >= 0 && queryTransp2_ && queryTransp2_->Active() && i < queryTransp2_->RecordCount()) {
        queryTransp2_->MoveTo(i);
        CBX_transp2->setToolTip(queryTransp2_->FieldByName(QStringLiteral("numero")).AsString());
    }
}

// Changes between the two views. The box returns to the number stored in the row, and for a new
// driver, whose row is in the insert state, to empty.
void TFormImpoNomi::liberi1Click() {
    db::Table &t = dm_.TAB_nomi;
    int idx = -1, numero = 0;
    try {
        if (t.Active() && t.state() == db::DataSet::State::Edit) {
            idx = t.FieldByName(QStringLiteral("idx")).AsInteger();
            numero = t.FieldByName(QStringLiteral("transp2")).AsInteger();
        }
    } catch (...) {
    }
    CaricaTransp2(idx, numero, tutti1->isChecked());
}

// Leaves all six boxes with an empty text when it succeeds, so callers fill or restore them
// afterwards. The queries are closed after the try block, hence also when one of them fails.
void TFormImpoNomi::CaricaElenchi() {
    struct E {
        QComboBox *c;
        db::Query *q;
    } elenchi[] = {{CBX_team, &dm_.Q_findTeam},     {CBX_macchina, &dm_.Q_findMacchine}, {CBX_motore, &dm_.Q_findMotori},
                   {CBX_gomme, &dm_.Q_findGomme},   {CBX_miscela, &dm_.Q_findMiscele},   {CBX_radio, &dm_.Q_findRadio}};
    try {
        for (const E &e : elenchi) {
            e.c->clear();
            e.q->Open();
            for (int r = 0; r < e.q->RecordCount(); ++r) {
                e.q->MoveTo(r);
                e.c->addItem(e.q->Data().rows[static_cast<size_t>(r)].value(0).toString());
            }
            e.c->setCurrentIndex(-1);
            e.c->setEditText(QString());
        }
    } catch (const db::DbError &) {
    }
    for (const E &e : elenchi) e.q->Close();
}

void TFormImpoNomi::CaricaAltriTransp(int id) {
    for (QLineEdit *e : EDI_altri) e->clear();
    // A new driver is passed as -1 and just gets empty boxes.
    if (id <= 0) return;
    try {
        dm_.Q_transp.SetParam("Pidx", id);
        dm_.Q_transp.Open();
        for (int r = 0; r < qMin(6, dm_.Q_transp.RecordCount()); ++r) {
            dm_.Q_transp.MoveTo(r);
            EDI_altri[r]->setText(dm_.Q_transp.FieldByName(QStringLiteral("transp")).AsString());
        }
        dm_.Q_transp.Close();
    } catch (const db::DbError &) {
    }
}

void TFormImpoNomi::EDI_freq1Change(QLineEdit *box, bool digitato) {
    if (digitato) {
        const QString t = RegolaTestoFreq(box->text(), separatore);
        if (t != box->text()) box->setText(t);
        box->setCursorPosition(t.size());
    } else {
        box->setText(TestoFreqDaRiga(box->text(), separatore));
    }
}

// Sees the events of the widgets before they do. Returning true swallows the event; this is how
// Enter becomes OK and how unwanted characters are kept out of the frequency and transponder
// boxes.
bool TFormImpoNomi::eventFilter(QObject *o, QEvent *e) {
    if (o == LAB_invNC && e->type() == QEvent::MouseButtonDblClick) {
        LAB_invNCDblClick();
        return true;
    }
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        auto *w = qobject_cast<QWidget *>(o);
        // Enter on the Cancel button must not save, so it goes on to the button.
        if (w == BBT_cancel) return QDialog::eventFilter(o, e);
        // Enter in an open list (a popup window of its own) only picks the item.
        if (w && w->window() != this) return QDialog::eventFilter(o, e);
        BBT_okClick();
        return true;
    }
    auto *box = qobject_cast<QLineEdit *>(o);
    if (box && freq_.contains(box) && !TastoControllo(k)) {
        const QChar c = TastoFreq(k->text().at(0), separatore);
        double v = 0;
        // The new character is tried at the end of the present text, and the key is dropped if the
        // result is not a frequency. In an empty box any first character passes this test.
        if (!box->text().isEmpty() && !LeggiFreq(box->text() + c, separatore, v)) return true;  // refused
        // When TastoFreq replaces the character, the key event no longer fits, so the replacement
        // is inserted by hand. insert() does not emit textEdited, hence the explicit signal that
        // makes EDI_freq1Change run.
        if (c != k->text().at(0)) {
            box->insert(QString(c));
            emit box->textEdited(box->text());
            return true;
        }
    }
    if (box && transp_.contains(box) && !TastoControllo(k) && !k->text().at(0).isDigit()) return true;
    return QDialog::eventFilter(o, e);
}

}  // namespace corvane::manager
