/*
 * Builds the tabs of the race settings, moves values between the widgets and the record s_impo,
 * and saves them through dati. The constructor builds the widgets, connects their signals, sets
 * the texts and then loads languages and printers; showing the form later fills the fields from
 * s_impo. While carica_ is set, the signals that this filling causes are not taken for edits;
 * outside it a change enables OK and cancel. OK copies the fields to s_impo, has them written and
 * fills the form again, while cancel just fills it again from the record.
 */
#include "manager/core/settings/FormImposta.h"
#include "manager/core/settings/TestoLimitato.h"
#include "manager/core/BottoneComando.h"

#include "manager/core/db/Impostazioni.h"
#include "manager/core/settings/CelleEditor.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/report/ReportOutput.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace corvane::manager {

// Points to the form constructed last. The destructor clears it only if it still points to the
// form being destroyed, so a newer form stays reachable.
TFormImposta *FormImposta = nullptr;

namespace {

// The range also limits what setValue shows: a stored 0 put into a box that starts at 1 appears as
// 1, and the next save takes that 1 from the box.
QSpinBox *Spin(QWidget *parent, const char *nome, int minimo, int massimo) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(nome));
    s->setRange(minimo, massimo);
    return s;
}

// Returns the widget with its own type, so it can be created, named and assigned in one
// expression. The name is more than a label: Ritesta and several Bind calls use it as the key of
// the text, so renaming a widget also changes which text is looked up.
template <class T>
T *Nome(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}

}  // namespace

// Hands out a reference to one static function object, so a caller can replace the source of the
// printer names for the whole program; until then it asks the report module.
std::function<QStringList()> &TFormImposta::StampantiInstallate() {
    static std::function<QStringList()> f = [] { return report::PrinterNames(); };
    return f;
}

TFormImposta::TFormImposta(db::Session *session, QWidget *parent)
    : QWidget(parent), testi(QStringLiteral("TFormImposta")), dati(session) {
    setObjectName(QStringLiteral("FormImposta"));
    testi.AddFile(QStringLiteral(":/lang/FormImposta.lang"));
    // Tipi() reads the race kinds from FormGen, so this has to come before the grids and their
    // headings are built.
    if (!FormGen) formGen_ = std::make_unique<TFormGen>();
    // Collega connects the widgets that Costruisci creates, and Ritesta writes to them, so this
    // order is fixed. FormCreate comes last because it already fills the language box and the
    // printers.
    Costruisci();
    Collega();
    ACT_ok->setEnabled(false);
    BBT_annulla->setEnabled(false);
    BUT_punti->setEnabled(false);
    Ritesta();
    testi.OnRetext(this, [this] { Ritesta(); });
    FormImposta = this;
    FormCreate();
}

TFormImposta::~TFormImposta() {
    // An editor still open commits while the grids go: no call back into this form then.
    for (QTableWidget *g : {STG_tempi, STG_stampanti, STG_tipiPunti, STG_punti})
        if (auto *d = dynamic_cast<CelleEditor *>(g->itemDelegate())) d->Stacca();
    // The child widgets are deleted by the QWidget base after the members of this class are gone.
    // A signal sent during that time would run a lambda on destroyed members, so all connections
    // to this form are cut here, at any depth of nesting.
    for (QObject *o : findChildren<QObject *>()) o->disconnect(this);
    if (FormImposta == this) FormImposta = nullptr;
}

// The position of a kind in this list decides its column in the durations grid and the number in
// its text key. Without FormGen the list is empty and just the three fixed columns get headings.
QStringList TFormImposta::Tipi() const { return FormGen ? FormGen->LST_tempiDiff : QStringList(); }

// ---------------------------------------------------------------- construction

void TFormImposta::Costruisci() {
    auto *layout = new QVBoxLayout(this);
    LAB_banner = Nome(new QLabel(this), "LAB_banner");
    QFont f = LAB_banner->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    LAB_banner->setFont(f);
    layout->addWidget(LAB_banner);
    PGC_imposta = Nome(new QTabWidget(this), "PGC_imposta");
    layout->addWidget(PGC_imposta, 1);
    PAG_1 = CostruisciGeneriche();
    PAG_tempi = CostruisciTempi();
    PAG_stampanti = CostruisciStampanti();
    PAG_classifiche = CostruisciClassifiche();
    PAG_punteggi = CostruisciPunteggi();
    // The tabs start without titles. Ritesta sets them by index from its own list of the five
    // pages, so both lists must keep the same order.
    for (QWidget *p : {PAG_1, PAG_tempi, PAG_stampanti, PAG_classifiche, PAG_punteggi}) PGC_imposta->addTab(p, QString());

    // The command panel: a direct child outside the layout; the frame shows it in "Comandi".
    PAN_comandi = Nome(new QWidget(this), "PAN_comandi");
    auto *pl = LayoutComandi(PAN_comandi);
    ACT_ok = Nome(new QAction(this), "ACT_ok");
    BBT_ok = Nome(new TBottoneComando(ACT_ok, PAN_comandi), "BBT_ok");
    BBT_annulla = Nome(new QPushButton(PAN_comandi), "BBT_annulla");
    CostruisciComandi(pl);
    // The stretch takes the spare height, which keeps OK and cancel at the bottom of the panel,
    // below the other commands.
    pl->addStretch(1);
    pl->addWidget(BBT_ok);
    pl->addWidget(BBT_annulla);
    // Qt shows children together with their parent unless they were hidden explicitly. Without
    // this call the panel would appear on top of the form, as no layout places it.
    PAN_comandi->hide();
}

QWidget *TFormImposta::CostruisciGeneriche() {
    auto *pag = Nome(new QWidget, "PAG_1");
    // The groups scroll when the page is shorter than they need: no box is squeezed.
    auto *fuori = new QVBoxLayout(pag);
    fuori->setContentsMargins(0, 0, 0, 0);
    auto *scorri = new QScrollArea(pag);
    scorri->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the size of the view; without it the groups would keep their
    // preferred size and leave the rest of a wide page empty.
    scorri->setWidgetResizable(true);
    fuori->addWidget(scorri);
    auto *gruppi = new QWidget(scorri);
    auto *g = new QGridLayout(gruppi);
    scorri->setWidget(gruppi);

    // The groups start as children of the page, but adding them to the grid below moves them to
    // the inner widget, which is what makes them scroll.
    GBX_durata = Nome(new QGroupBox(pag), "GBX_durata");
    {
        auto *l = new QHBoxLayout(GBX_durata);
        EDI_durataH = Spin(GBX_durata, "EDI_durataH", 0, 30);
        EDI_durataM = Spin(GBX_durata, "EDI_durataM", 0, 59);
        LAB_durata = Nome(new QLabel(GBX_durata), "LAB_durata");
        l->addWidget(EDI_durataH);
        l->addWidget(new QLabel(QStringLiteral(":"), GBX_durata));
        l->addWidget(EDI_durataM);
        l->addWidget(LAB_durata);
    }
    GBX_durataGiri = Nome(new QGroupBox(pag), "GBX_durataGiri");
    {
        auto *l = new QHBoxLayout(GBX_durataGiri);
        EDI_durataGiri = Spin(GBX_durataGiri, "EDI_durataGiri", 0, 99999);
        l->addWidget(EDI_durataGiri);
    }
    GBX_minimo = Nome(new QGroupBox(pag), "GBX_minimo");
    {
        auto *l = new QHBoxLayout(GBX_minimo);
        TRB_minimo = Nome(new QSlider(Qt::Horizontal, GBX_minimo), "TRB_minimo");
        // The minimum lap is kept as whole seconds within one minute, so 59 is the highest value
        // that survives saving and loading.
        TRB_minimo->setRange(0, 59);
        TRB_minimo->setPageStep(5);
        TRB_minimo->setTickPosition(QSlider::TicksBelow);
        TRB_minimo->setTickInterval(5);
        LAB_minimo = Nome(new QLabel(GBX_minimo), "LAB_minimo");
        l->addWidget(TRB_minimo, 1);
        l->addWidget(LAB_minimo);
    }
    GBX_partenza = Nome(new QGroupBox(pag), "GBX_partenza");
    {
        auto *l = new QHBoxLayout(GBX_partenza);
        RAB_normale = Nome(new QRadioButton(GBX_partenza), "RAB_normale");
        RAB_efra = Nome(new QRadioButton(GBX_partenza), "RAB_efra");
        l->addWidget(RAB_normale);
        l->addWidget(RAB_efra);
    }
    GBX_starto = Nome(new QGroupBox(pag), "GBX_starto");
    {
        auto *l = new QVBoxLayout(GBX_starto);
        RAB_startoNumero = Nome(new QRadioButton(GBX_starto), "RAB_startoNumero");
        RAB_startoPreced = Nome(new QRadioButton(GBX_starto), "RAB_startoPreced");
        RAB_starto2giri = Nome(new QRadioButton(GBX_starto), "RAB_starto2giri");
        RadioButton1 = Nome(new QRadioButton(GBX_starto), "RadioButton1");
        // The tags 0 to 3 follow the order of this list and are what s_impo.startOrder holds.
        // Reordering the buttons here would give stored settings another meaning; a new choice
        // belongs at the end.
        int tag = 0;
        for (QRadioButton *r : {RAB_startoNumero, RAB_startoPreced, RAB_starto2giri, RadioButton1}) {
            r->setProperty("tag", tag++);
            l->addWidget(r);
        }
    }
    LMDGroupBox3 = Nome(new QGroupBox(pag), "LMDGroupBox3");
    {
        auto *l = new QGridLayout(LMDGroupBox3);
        EDI_titolo = Nome(new QLineEdit(LMDGroupBox3), "EDI_titolo");
        LimitaTesto(EDI_titolo, 40);
        EDI_titolo2 = Nome(new QLineEdit(LMDGroupBox3), "EDI_titolo2");
        LimitaTesto(EDI_titolo2, 60);
        auto *t1 = Nome(new QLabel(LMDGroupBox3), "LAB_titolo");
        auto *t2 = Nome(new QLabel(LMDGroupBox3), "LAB_titolo2");
        t1->setBuddy(EDI_titolo);
        t2->setBuddy(EDI_titolo2);
        // These labels are local variables that Ritesta does not touch, so their texts come from
        // this binding alone.
        testi.Bind(t1, "text", QStringLiteral("LAB_titolo"));
        testi.Bind(t2, "text", QStringLiteral("LAB_titolo2"));
        // Each label above its box: the boxes get the group's whole width for long titles.
        l->addWidget(t1, 0, 0);
        l->addWidget(EDI_titolo, 1, 0);
        l->addWidget(t2, 2, 0);
        l->addWidget(EDI_titolo2, 3, 0);
    }
    LMDGroupBox8 = Nome(new QGroupBox(pag), "LMDGroupBox8");
    {
        auto *l = new QVBoxLayout(LMDGroupBox8);
        CHB_primoMeglio = Nome(new QCheckBox(LMDGroupBox8), "CHB_primoMeglio");
        CHB_tempiDiff = Nome(new QCheckBox(LMDGroupBox8), "CHB_tempiDiff");
        l->addWidget(CHB_primoMeglio);
        l->addWidget(CHB_tempiDiff);
    }
    LMDGroupBox1 = Nome(new QGroupBox(pag), "LMDGroupBox1");
    {
        auto *l = new QGridLayout(LMDGroupBox1);
        CHB_classRealt = Nome(new QCheckBox(LMDGroupBox1), "CHB_classRealt");
        CHB_motonautica = Nome(new QCheckBox(LMDGroupBox1), "CHB_motonautica");
        CHB_noPrimo = Nome(new QCheckBox(LMDGroupBox1), "CHB_noPrimo");
        CHB_ordBL = Nome(new QCheckBox(LMDGroupBox1), "CHB_ordBL");
        EDI_bestCLaps = Spin(LMDGroupBox1, "EDI_bestCLaps", 0, 9);
        EDI_buioDecoder = Spin(LMDGroupBox1, "EDI_buioDecoder", 0, 99);
        CBX_lingua = Nome(new QComboBox(LMDGroupBox1), "CBX_lingua");
        auto *lb = Nome(new QLabel(LMDGroupBox1), "LAB_bestCLaps");
        auto *ld = Nome(new QLabel(LMDGroupBox1), "LAB_buioDecoder");
        auto *ls = Nome(new QLabel(LMDGroupBox1), "LAB_buioDecoderSec");
        auto *ll = Nome(new QLabel(LMDGroupBox1), "LAB_lingua");
        lb->setBuddy(EDI_bestCLaps);
        ld->setBuddy(EDI_buioDecoder);
        ll->setBuddy(CBX_lingua);
        for (QLabel *x : {lb, ld, ls, ll}) testi.Bind(x, "text", x->objectName());
        lb->setWordWrap(true);
        l->addWidget(CHB_classRealt, 0, 0, 1, 3);
        l->addWidget(CHB_motonautica, 1, 0, 1, 3);
        l->addWidget(CHB_noPrimo, 2, 0, 1, 3);
        l->addWidget(CHB_ordBL, 3, 0, 1, 3);
        l->addWidget(lb, 4, 0);
        l->addWidget(EDI_bestCLaps, 4, 1);
        l->addWidget(ld, 5, 0);
        l->addWidget(EDI_buioDecoder, 5, 1);
        l->addWidget(ls, 5, 2);
        l->addWidget(ll, 6, 0);
        l->addWidget(CBX_lingua, 6, 1, 1, 2);
    }
    LMDGroupBox4 = Nome(new QGroupBox(pag), "LMDGroupBox4");
    {
        auto *l = new QHBoxLayout(LMDGroupBox4);
        auto *lf = Nome(new QLabel(LMDGroupBox4), "LAB_tFlyingS");
        EDI_tFlyingS = Spin(LMDGroupBox4, "EDI_tFlyingS", 0, 200);
        lf->setBuddy(EDI_tFlyingS);
        testi.Bind(lf, "text", lf->objectName());
        l->addWidget(lf);
        l->addWidget(EDI_tFlyingS);
    }
    LMDGroupBox9 = Nome(new QGroupBox(pag), "LMDGroupBox9");
    {
        auto *l = new QHBoxLayout(LMDGroupBox9);
        EDI_server = Nome(new QLineEdit(LMDGroupBox9), "EDI_server");
        BBT_test = Nome(new QPushButton(LMDGroupBox9), "BBT_test");
        l->addWidget(EDI_server, 1);
        l->addWidget(BBT_test);
    }
    // Two columns, so that the page fits the host at the main window's first size; the titles
    // take the whole width.
    g->addWidget(GBX_durata, 0, 0);
    g->addWidget(GBX_durataGiri, 1, 0);
    g->addWidget(GBX_minimo, 2, 0);
    g->addWidget(GBX_partenza, 3, 0);
    g->addWidget(LMDGroupBox4, 4, 0);
    g->addWidget(LMDGroupBox9, 5, 0);
    // The right column has three groups beside six on the left: this one covers rows 0 and 1,
    // LMDGroupBox1 covers rows 3 to 5, and the titles in row 6 span both columns.
    g->addWidget(GBX_starto, 0, 1, 2, 1);
    g->addWidget(LMDGroupBox8, 2, 1);
    g->addWidget(LMDGroupBox1, 3, 1, 3, 1);
    g->addWidget(LMDGroupBox3, 6, 0, 1, 2);
    // Row 7 holds nothing and takes the spare height, so the groups stay together at the top of a
    // tall page.
    g->setRowStretch(7, 1);
    return pag;
}

QWidget *TFormImposta::CostruisciClassifiche() {
    auto *pag = Nome(new QWidget, "PAG_classifiche");
    auto *g = new QGridLayout(pag);
    EDI_finaleDiretta = Spin(pag, "EDI_finaleDiretta", 0, 10);
    EDI_superpole = Spin(pag, "EDI_superpole", 0, 12);
    EDI_daSuperpole = Spin(pag, "EDI_daSuperpole", 0, 12);
    EDI_concorrenti = Spin(pag, "EDI_concorrenti", 1, 20);
    // The two arrays are read with the same index, so label and spin box must stand at the same
    // position. A further row also needs a higher loop limit and the stretch moved from row 4 to
    // the row after the last.
    const char *etichette[] = {"LAB_finaleDiretta", "LAB_superpole", "LAB_daSuperpole", "LAB_concorrenti"};
    QSpinBox *spin[] = {EDI_finaleDiretta, EDI_superpole, EDI_daSuperpole, EDI_concorrenti};
    for (int i = 0; i < 4; ++i) {
        auto *l = Nome(new QLabel(pag), etichette[i]);
        l->setBuddy(spin[i]);
        testi.Bind(l, "text", l->objectName());
        g->addWidget(l, i, 0);
        g->addWidget(spin[i], i, 1);
    }
    g->setRowStretch(4, 1);
    g->setColumnStretch(2, 1);
    return pag;
}

// ---------------------------------------------------------------- texts and signals

void TFormImposta::Ritesta() {
    setWindowTitle(testi.Text(QStringLiteral("Caption")));
    // Sets a text through the Qt property name, so one helper serves captions, group titles and
    // tool tips. In the loops below the key is the object name, with \".hint\" added for tool
    // tips.
    auto t = [this](QObject *o, const char *prop, const QString &k) { o->setProperty(prop, testi.Text(k)); };
    t(LAB_banner, "text", QStringLiteral("LAB_banner"));
    const QWidget *pagine[] = {PAG_1, PAG_tempi, PAG_stampanti, PAG_classifiche, PAG_punteggi};
    for (int i = 0; i < 5; ++i) PGC_imposta->setTabText(i, testi.Text(pagine[i]->objectName()));
    for (QGroupBox *g : {GBX_minimo, LMDGroupBox1, LMDGroupBox3, GBX_durata, GBX_durataGiri, GBX_partenza, GBX_starto,
                         LMDGroupBox8, LMDGroupBox9, LMDGroupBox4})
        t(g, "title", g->objectName());
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             RAB_normale, RAB_efra, RAB_startoNumero, RAB_startoPreced, RAB_starto2giri, RadioButton1, CHB_primoMeglio,
             CHB_tempiDiff, CHB_classRealt, CHB_motonautica, CHB_noPrimo, CHB_ordBL, BBT_test, BBT_annulla})
        t(b, "text", b->objectName());
    for (QWidget *w : std::initializer_list<QWidget *>{CHB_classRealt, CHB_motonautica, CHB_noPrimo, CHB_ordBL,
                                                       EDI_tFlyingS, EDI_buioDecoder})
        t(w, "toolTip", w->objectName() + QStringLiteral(".hint"));
    ACT_ok->setText(testi.Text(QStringLiteral("ACT_ok")));
    // The text carries a %d for the seconds. It is filled in here as well as in the slider's
    // handler, because a change of language does not move the slider and would otherwise leave the
    // raw placeholder.
    LAB_minimo->setText(testi.Text(QStringLiteral("LAB_minimo")).replace(QStringLiteral("%d"),
                                                                          QString::number(TRB_minimo->value())));
    // Grid headers (step 3 of the showing re-assigns them as well).
    QStringList h{testi.Text(QStringLiteral("Categ")), QString(), testi.Text(QStringLiteral("tMinimo"))};
    // The kinds follow the three fixed columns, so kind 0 is column 3 and takes the text
    // \"LST_tempiDiff.0\". The number is the position in the list, not a part of the item.
    for (int k = 0; k < Tipi().size(); ++k)
        h << (FormGen ? FormGen->Testi().Text(QStringLiteral("LST_tempiDiff.%1").arg(k)) : Tipi()[k].section(';', 0, 0));
    STG_tempi->setHorizontalHeaderLabels(h);
    // The name of the first row is a translated word in a cell, not a heading, so it has to be
    // renewed with the language. The test covers a grid that has no rows or no such cell yet.
    if (STG_tempi->rowCount() > 0 && STG_tempi->item(0, TEMPI_nome))
        STG_tempi->item(0, TEMPI_nome)->setText(testi.Text(QStringLiteral("default")));
    STG_stampanti->setHorizontalHeaderLabels({testi.Text(QStringLiteral("STA_n")), testi.Text(QStringLiteral("STA_stampante")),
                                              testi.Text(QStringLiteral("STA_nome")), testi.Text(QStringLiteral("STA_uso")),
                                              QString()});
    STG_tipiPunti->setHorizontalHeaderLabels(
        {testi.Text(QStringLiteral("TIPI_sel")), testi.Text(QStringLiteral("TIPI_descriz")), QString()});
    STG_tipiPunti->setToolTip(testi.Text(QStringLiteral("STG_tipiPunti.hint")));
    STG_punti->setHorizontalHeaderLabels({testi.Text(QStringLiteral("PUNTI_pos")), testi.Text(QStringLiteral("PUNTI_batt")),
                                          testi.Text(QStringLiteral("PUNTI_fin"))});
    STG_punti->setToolTip(testi.Text(QStringLiteral("STG_punti.hint")));
    for (QAction *a : {ACT_addPunti, ACT_savePunti, ACT_delPunti}) a->setText(testi.Text(a->objectName()));
    BUT_punti->setText(testi.Text(QStringLiteral("BUT_punti")));
    // These two buttons share the texts of the add and delete actions instead of having keys of
    // their own.
    Button2->setText(testi.Text(QStringLiteral("ACT_addPunti")));
    Button3->setText(testi.Text(QStringLiteral("ACT_delPunti")));
}

void TFormImposta::Collega() {
    // The flag is tested when the signal arrives, not when it is connected, so the same connection
    // stays silent during loading and marks an edit afterwards.
    auto cambio = [this] {
        if (!carica_) Modificato();
    };
    // Check boxes and radio buttons (RAB_normaleClick).
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{RAB_normale, RAB_efra, RAB_startoNumero,
                                                                       RAB_startoPreced, RAB_starto2giri, RadioButton1,
                                                                       CHB_primoMeglio, CHB_classRealt, CHB_noPrimo})
        connect(b, &QAbstractButton::toggled, this, cambio);
    // TRB_minimoChange, also the two titles.
    connect(TRB_minimo, &QSlider::valueChanged, this, [this, cambio](int v) {
        // The label follows the slider during loading too; only the marking as modified is held
        // back by carica_.
        LAB_minimo->setText(testi.Text(QStringLiteral("LAB_minimo")).replace(QStringLiteral("%d"), QString::number(v)));
        cambio();
    });
    connect(EDI_titolo, &QLineEdit::textChanged, this, cambio);
    connect(EDI_titolo2, &QLineEdit::textChanged, this, cambio);
    // EDI_tFlyingSChange: flying start, decoder blocking and the spin edits of "Classifiche".
    for (QSpinBox *s : {EDI_tFlyingS, EDI_buioDecoder, EDI_finaleDiretta, EDI_superpole, EDI_daSuperpole, EDI_concorrenti})
        connect(s, &QSpinBox::valueChanged, this, cambio);
    connect(EDI_durataH, &QSpinBox::valueChanged, this, [this] { EDI_durataMChange(); });
    connect(EDI_durataM, &QSpinBox::valueChanged, this, [this] { EDI_durataMChange(); });
    connect(EDI_durataGiri, &QSpinBox::valueChanged, this, [this] { EDI_durataGiriChange(); });
    connect(CHB_tempiDiff, &QCheckBox::toggled, this, [this] { CHB_tempiDiffClick(); });
    connect(CHB_ordBL, &QCheckBox::toggled, this, [this] { CHB_ordBLClick(); });
    connect(EDI_bestCLaps, &QSpinBox::valueChanged, this, [this] { EDI_bestCLapsChange(); });
    connect(CHB_motonautica, &QCheckBox::toggled, this, [this] { CHB_motonauticaClick(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the box does not switch the language.
    connect(CBX_lingua, &QComboBox::activated, this, [this](int i) { CBX_linguaChange(i); });
    connect(EDI_server, &QLineEdit::textChanged, this, [this] { EDI_serverChange(); });
    connect(BBT_test, &QPushButton::clicked, this, [this] { BBT_testClick(); });
    connect(ACT_ok, &QAction::triggered, this, [this] { ACT_okExecute(); });
    connect(BBT_annulla, &QPushButton::clicked, this, [this] { BBT_annullaClick(); });
    // The printers are read again each time their tab is opened. During loading this is skipped,
    // since hiding the durations tab can change the current page; FormShow then loads the printers
    // itself if their page is in front.
    connect(PGC_imposta, &QTabWidget::currentChanged, this, [this](int i) {
        // PAG_stampantiBeforeShowPage
        if (PGC_imposta->widget(i) == PAG_stampanti && !carica_) CaricaStampanti();
    });
}

// ---------------------------------------------------------------- create, show, save

void TFormImposta::FormCreate() {
    carica_ = true;
    try {
        // Language: the stored number when it is one of the listed languages, else 1.
        CBX_lingua->clear();
        CBX_lingua->addItems(Lang().Languages());
        int lingua = DataB ? TestoIntero(DataB->LeggiImpo(QStringLiteral("lingua"), QString()), 1) : Lang().Active();
        // With three languages, a stored 0 or 4 becomes 1. The count of the box is checked too, so
        // that the index set below exists.
        if (lingua < 1 || lingua > Lang().LanguageCount() || lingua > CBX_lingua->count()) lingua = 1;
        Lang().SetActive(lingua);
        // Languages are numbered from 1 and the entries of the box from 0: language 2 is entry 1.
        CBX_lingua->setCurrentIndex(Lang().Active() - 1);
        if (DataB) DataB->LeggiParametriGara();
        CaricaStampanti();
    } catch (const std::exception &) {
    }
    // Reached after an exception as well. If the flag stayed set, no later edit would enable OK or
    // cancel.
    carica_ = false;
}

void TFormImposta::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away edits not yet saved.
    if (!e->spontaneous()) FormShow();
}

// Fills all fields from s_impo; besides the first showing it serves cancel and the end of a save.
// Several setters below trigger handlers that change other fields, so their order matters.
void TFormImposta::FormShow() {
    carica_ = true;
    try {
        TRB_minimo->setValue(SecondiMinimo(s_impo.tempoMinimo));
        int ore = 0, minuti = 0;
        OreMinutiGara(s_impo.tempoGara, ore, minuti);
        EDI_durataH->setValue(ore);
        EDI_durataM->setValue(minuti);
        // Called directly because valueChanged is not sent when a box already holds the value:
        // with a stored 00:00 the label would otherwise stay empty.
        EDI_durataMChange();
        EDI_tFlyingS->setValue(SecondiFlying(s_impo.tempoFlyingS));
        if (s_impo.start == 0) RAB_normale->setChecked(true);
        if (s_impo.start == 1) RAB_efra->setChecked(true);
        EDI_durataGiri->setValue(s_impo.giriGara);
        CHB_primoMeglio->setChecked(s_impo.primoMeglio);
        CHB_tempiDiff->setChecked(s_impo.tempiDiff);
        CHB_classRealt->setChecked(s_impo.classRealt);
        // Must come before CHB_noPrimo: ticking this box ticks that one through its handler. With
        // motonautica true and noPrimoGiro false, this line sets CHB_noPrimo and the next clears
        // it again, as stored.
        CHB_motonautica->setChecked(s_impo.motonautica);
        CHB_noPrimo->setChecked(s_impo.noPrimoGiro);
        // The handler of CHB_tempiDiff does the same, but it does not run when the box already had
        // this state, so the tab is set here in any case.
        PGC_imposta->setTabVisible(PGC_imposta->indexOf(PAG_tempi), s_impo.tempiDiff);
        MettiTesto(EDI_titolo, s_impo.titolo);
        MettiTesto(EDI_titolo2, s_impo.titolo2);
        CBX_lingua->setCurrentIndex(Lang().Active() - 1);
        // The server name lives in the registry and not in s_impo; whether the field can be edited
        // is a separate registry value that counts as false when absent.
        EDI_server->setText(RegKey::Common().ReadString(QStringLiteral("serverDati"), QString()));
        EDI_server->setEnabled(RegKey::Common().ReadBool(QStringLiteral("ABserverDati"), false));
        BBT_test->setEnabled(!EDI_server->text().isEmpty());
        // This box and EDI_bestCLaps exclude each other through their handlers, and the later
        // setter wins: a record with ordinaBL true and ordinaGiriC 3 ends up with 3 in the spin
        // box and this box cleared.
        CHB_ordBL->setChecked(s_impo.ordinaBL);
        EDI_bestCLaps->setValue(s_impo.ordinaGiriC);
        EDI_buioDecoder->setValue(s_impo.hideDecoder);
        EDI_finaleDiretta->setValue(s_impo.xcFinaleDiretta);
        EDI_superpole->setValue(s_impo.xcSuperpole);
        EDI_daSuperpole->setValue(s_impo.xcDaSuperpole);
        EDI_concorrenti->setValue(s_impo.nPilotiGara);
        // A stored value without a matching tag leaves the buttons as they are.
        for (QRadioButton *r : {RAB_startoNumero, RAB_startoPreced, RAB_starto2giri, RadioButton1})
            if (r->property("tag").toInt() == s_impo.startOrder) r->setChecked(true);
        Ritesta();
        CaricaTempi();
        ChiediPuntiModificati();
        CaricaTipiPunti();
        // The row is read after the sets have been loaded, so that the id belongs to the list now
        // on screen.
        CaricaPunti(IdTipo(STG_tipiPunti->currentRow()));
        AbilitaGruppi();
        // Suppressed handlers do not enable the buttons, but earlier edits may have done so; the
        // fields now match the record, so they are switched off.
        ACT_ok->setEnabled(false);
        BBT_annulla->setEnabled(false);
        BUT_punti->setEnabled(false);
        // The handler of the tab change is silent while carica_ is set, so a printers page that is
        // already in front is refreshed here.
        if (PGC_imposta->currentWidget() == PAG_stampanti) CaricaStampanti();
    } catch (const std::exception &e) {
        ShowError(testi.Text(QStringLiteral("errorImpostaz")) + TestoErrore(e));
    }
    carica_ = false;
}

// Different durations per kind take all four groups out of use. Otherwise a lap count takes the
// place of the time: 20 laps disable GBX_durata, 0 laps enable it again. Disabled fields keep
// their values and are still read by ValoriDialogo.
void TFormImposta::AbilitaGruppi() {
    const bool diff = CHB_tempiDiff->isChecked();
    GBX_durata->setEnabled(!diff && EDI_durataGiri->value() == 0);
    GBX_durataGiri->setEnabled(!diff);
    GBX_partenza->setEnabled(!diff);
    GBX_minimo->setEnabled(!diff);
}

// Does not look at carica_ itself; the handlers test it before they call, and a new handler has to
// do the same.
void TFormImposta::Modificato() {
    ACT_ok->setEnabled(true);
    BBT_annulla->setEnabled(true);
}

void TFormImposta::BBT_annullaClick() { FormShow(); }

void TFormImposta::ACT_okExecute() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // ValoriDialogo overwrites the global record before anything is stored, so a copy is needed to
    // go back to if the save throws.
    const TImpo prima = s_impo;
    try {
        // 1, 2.
        ValoriDialogo();
        // 3 to 6, one transaction.
        SalvaValori();
        CaricaStampanti();
    } catch (const std::exception &e) {
        // Nothing was stored: the record goes back to the stored settings.
        s_impo = prima;
        // Override cursors are stacked. The wait cursor is taken off for the message and put back
        // after it, so that the common restore below finds one to remove on both paths.
        QApplication::restoreOverrideCursor();
        ShowError(testi.Text(QStringLiteral("errorSalvatag")) + TestoErrore(e));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    // Also runs after a failed save: the record has been put back by then, so the fields return to
    // the previous settings.
    DopoSalvataggio();
}

void TFormImposta::ValoriDialogo() {
    const QString server = RegKey::Common().ReadString(QStringLiteral("serverDati"), QString());
    // The comparison needs the old registry value, so it has to come before the write below;
    // afterwards the two would be equal and the restart notice would not appear.
    if (EDI_server->text() != server) {
        ShowMessage({DataB ? DataB->Testo(QStringLiteral("riavvia")) : QStringLiteral("riavvia"),
                     DataB ? DataB->Testo(QStringLiteral("attenzione")) : QString(), MsgType::Warning, MsgButtons::Ok,
                     mrOk, this});
    }
    RegKey::Common().WriteString(QStringLiteral("serverDati"), EDI_server->text());
    if (RAB_normale->isChecked()) s_impo.start = 0;
    if (RAB_efra->isChecked()) s_impo.start = 1;
    // Hours from 24 on become days: 26 and 30 give 1 day and 02:30, which OreMinutiGara turns back
    // into 1 * 24 + 2 hours and 30 minutes.
    s_impo.tempoGara = TempoGaraDa(EDI_durataH->value(), EDI_durataM->value());
    s_impo.titolo = EDI_titolo->text();
    s_impo.titolo2 = EDI_titolo2->text();
    s_impo.primoMeglio = CHB_primoMeglio->isChecked();
    s_impo.tempiDiff = CHB_tempiDiff->isChecked();
    s_impo.classRealt = CHB_classRealt->isChecked();
    s_impo.motonautica = CHB_motonautica->isChecked();
    s_impo.noPrimoGiro = CHB_noPrimo->isChecked();
    s_impo.ordinaBL = CHB_ordBL->isChecked();
    s_impo.tempoMinimo = TempoMinimoDa(TRB_minimo->value());
    s_impo.giriGara = EDI_durataGiri->value();
    // Seconds above 59 are carried into minutes: 90 is kept as 00:01:30 and shown again as 1 * 60
    // + 30.
    s_impo.tempoFlyingS = TempoFlyingDa(EDI_tFlyingS->value());
    s_impo.ordinaGiriC = EDI_bestCLaps->value();
    s_impo.hideDecoder = EDI_buioDecoder->value();
    s_impo.xcFinaleDiretta = EDI_finaleDiretta->value();
    s_impo.xcSuperpole = EDI_superpole->value();
    s_impo.xcDaSuperpole = EDI_daSuperpole->value();
    s_impo.nPilotiGara = EDI_concorrenti->value();
    for (QRadioButton *r : {RAB_startoNumero, RAB_startoPreced, RAB_starto2giri, RadioButton1})
        if (r->isChecked()) {
            s_impo.startOrder = r->property("tag").toInt();
            break;
        }
}

void TFormImposta::SalvaValori() {
    // The key parts come from the same Tipi() list as the column headings, which keeps each cell
    // of a row with its kind. Salva throws on failure, and the caller then restores the record.
    dati.Salva(s_impo, Lang().Active(), RigheTempi(), DatiImposta::PartiTipi(Tipi()), RigheStampanti());
}

void TFormImposta::DopoSalvataggio() {
    ACT_ok->setEnabled(false);
    BBT_annulla->setEnabled(false);
    FormShow();
}

// ---------------------------------------------------------------- interplay

void TFormImposta::EDI_durataMChange() {
    // Both numbers are padded to two digits, so 5 hours and 7 minutes read 05:07. This runs during
    // loading too.
    LAB_durata->setText(QStringLiteral("%1:%2")
                            .arg(EDI_durataH->value(), 2, 10, QLatin1Char('0'))
                            .arg(EDI_durataM->value(), 2, 10, QLatin1Char('0')));
    if (!carica_) Modificato();
}

void TFormImposta::EDI_durataGiriChange() {
    GBX_durata->setEnabled(!CHB_tempiDiff->isChecked() && EDI_durataGiri->value() == 0);
    if (!carica_) Modificato();
}

void TFormImposta::CHB_tempiDiffClick() {
    PGC_imposta->setTabVisible(PGC_imposta->indexOf(PAG_tempi), CHB_tempiDiff->isChecked());
    AbilitaGruppi();
    if (!carica_) Modificato();
}

void TFormImposta::CHB_ordBLClick() {
    // Setting 0 calls EDI_bestCLapsChange, which clears this box only for values above 0, so the
    // two handlers do not chase each other.
    if (CHB_ordBL->isChecked()) EDI_bestCLaps->setValue(0);
    if (!carica_) Modificato();
}

void TFormImposta::EDI_bestCLapsChange() {
    if (EDI_bestCLaps->value() > 0) CHB_ordBL->setChecked(false);
    if (!carica_) Modificato();
}

void TFormImposta::CHB_motonauticaClick() {
    // Works in one direction: clearing this box leaves CHB_noPrimo ticked, and the user can still
    // clear that one by hand.
    if (CHB_motonautica->isChecked()) CHB_noPrimo->setChecked(true);
    if (!carica_) Modificato();
}

void TFormImposta::CBX_linguaChange(int indice) {
    if (indice < 0) return;
    // The language switches at once, before any save; SalvaValori later passes the active language
    // on as the one to store.
    Lang().SetActive(indice + 1);
    if (!carica_) Modificato();
}

void TFormImposta::EDI_serverChange() {
    BBT_test->setEnabled(!EDI_server->text().isEmpty());
    if (!carica_) Modificato();
}

void TFormImposta::BBT_testClick() {
    const QString server = EDI_server->text();
    // DataB is needed both for the connection test and for the texts of its result.
    if (server.isEmpty() || !DataB) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Tests the name as typed, which need not be saved yet.
    const bool ok = DataB->DBSessionTest(server);
    QApplication::restoreOverrideCursor();
    if (ok)
        ShowMessage({DataB->Testo(QStringLiteral("DBServerOk")), QString(), MsgType::Information, MsgButtons::Ok, mrOk, this});
    else
        ShowMessage({DataB->Testo(QStringLiteral("DBServerError")) + QLatin1Char(' ') + server, QString(), MsgType::Error,
                     MsgButtons::Ok, mrOk, this});
}

}  // namespace corvane::manager
