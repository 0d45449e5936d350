/*
 * Runs the print window: its options, the automatic printers list, the nine reports and the
 * editing of their templates. The constructor ties the reports to the queries of the printing
 * module, then builds the controls, reads the saved settings into them and installs missing
 * templates. A print goes through EseguiReport, which loads the template, prepares it from the
 * current datasets and variables, and sends it to a PDF, the preview or a printer. The designer's
 * trial takes the same road with its unsaved text in testoProva, or uses default variables when
 * there is no print to repeat. ErroreStampa turns the exception being handled into a message.
 */
#include "manager/printing/FormStampe.h"

#include "manager/core/db/DataB.h"
#include "manager/printing/Modale.h"
#include "manager/printing/SceltaStampante.h"
#include "manager/printing/StampantiAuto.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportOutput.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope. The flag makes repeated calls do nothing.
void InitRisorseStampa() {
    static bool fatto = false;
    if (!fatto) {
        Q_INIT_RESOURCE(printing);
        fatto = true;
    }
}

namespace corvane::manager {

TFormStampe *FormStampe = nullptr;

namespace {

// Boxes kept in the program's key between runs.
const char *const kBoxSalvati[] = {"CHB_autoEnabled", "CHB_autoSomma", "CHB_autoTempi", "CHB_freq", "CHB_noFreq",
                                   "CHB_sommaTempi", "CHB_sortNaz", "CHB_tempi", "CHB_xNote"};

// These names must match the ones given to CollegaReport: InstallaTemplates copies by this list,
// while ImpostaLayout builds the paths from the reports' own names.
const char *const kTemplates[] = {"Rgara.fr3",     "RClassFin.fr3",    "RClassBat.fr3",   "RBatterie.fr3", "RFrequenze.fr3",
                                  "RTimetable.fr3", "RConcorrenti.fr3", "RLotteria.fr3", "RTranspEQ.fr3"};

// The automatic printers list: a dropped item moves by the window's rule.
class ListaStampanti : public QTreeWidget {
public:
    ListaStampanti(TFormStampe *owner) : QTreeWidget(owner), owner_(owner) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::InternalMove);
    }

protected:
    void dropEvent(QDropEvent *e) override {
        // The current row is the one being dragged, and it is -1 when no item is current.
        const int da = currentIndex().row();
        const QModelIndex su = indexAt(e->position().toPoint());
        // The base handler is not called, and reporting IgnoreAction keeps Qt from removing the
        // dragged row as it does after a move. The order thus changes through SpostaStampante
        // alone, which gets -1 for a drop on the empty area.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        if (da >= 0) owner_->SpostaStampante(da, su.isValid() ? su.row() : -1);
    }

private:
    TFormStampe *owner_;
};

}  // namespace

// The datasets keep pointers to the queries of dm, and both modules are held by reference, so dm
// and dataB must outlive the window.
TFormStampe::TFormStampe(TDataB &dataB, TDM_stampe &dm, QWidget *parent)
    : QWidget(parent), dataB_(dataB), dm_(dm), testi_(QStringLiteral("FormStampe")), dsGara_(&dm.Q_gara),
      dsGara2_(&dm.Q_gara2), dsGiri_(&dm.Q_giri), dsBatt_(&dm.Q_batt), dsClassRighe_(&dm.Q_class),
      dsClassProvaRighe_(&dm.Q_classProva), dsBattRighe_(&dm.Q_battStampa), dsPilotiRighe_(&dm.Q_pb1), dsOrari_(&dm.Q_orari),
      dsTransp_(&dm.Q_transp), dsPilotiRighe2_(&dm.Q_piloti), dsFreqRighe_(&dm.Q_freq),
      dsTranspEQ_(&dm.Q_transpEQ), dsOrariTTRighe_(&dm.Q_orariTT), dsLotteria_(&dm.Q_lotteria) {
    FormStampe = this;
    // Has to come before AddFile, which reads the texts from the compiled-in resources.
    InitRisorseStampa();
    testi_.AddFile(QStringLiteral(":/lang/FormStampe.lang"));
    setObjectName(QStringLiteral("FormStampe"));
    testi_.Bind(this, "windowTitle", QStringLiteral("Caption"));

    CollegaReport(FRX_gara, QStringLiteral("Rgara.fr3"));
    // Text variables are quoted texts, numbers plain expressions.
    const QString vuoto = report::QuoteText(QString()), zero = QStringLiteral("0"), no = report::QuoteText(zero);
    // These lists serve twice: the designer shows their names, and AnteprimaDesigner uses the
    // values for variables the report does not have yet. A variable added to a print needs its
    // entry here as well, or a trial before the first print lacks it.
    FRX_gara.variabili = {{QStringLiteral("descriz"), vuoto}, {QStringLiteral("Loop2"), no},     {QStringLiteral("Somma"), no},
                          {QStringLiteral("flGiriCons"), no}, {QStringLiteral("FastNome"), vuoto}, {QStringLiteral("FastTempo"), vuoto}};
    FRX_batterie.variabili = {{QStringLiteral("descriz"), vuoto}, {QStringLiteral("hFreq"), no}};
    FRX_classBat.variabili = {{QStringLiteral("tipoClassBat"), zero}, {QStringLiteral("soloProva"), zero}};
    FRX_classFin.variabili = {{QStringLiteral("tipoClassFin"), zero}};
    FRX_piloti.variabili = {{QStringLiteral("note"), zero}, {QStringLiteral("estesa"), zero}, {QStringLiteral("hFreq"), zero},
                            {QStringLiteral("loop2"), zero}, {QStringLiteral("totale"), zero}};
    FRX_frequenze.variabili = {{QStringLiteral("hFreq"), no}};
    FRX_timetable.variabili = {{QStringLiteral("durata"), zero}};
    CollegaReport(FRX_classFin, QStringLiteral("RClassFin.fr3"));
    CollegaReport(FRX_classBat, QStringLiteral("RClassBat.fr3"));
    CollegaReport(FRX_batterie, QStringLiteral("RBatterie.fr3"));
    CollegaReport(FRX_frequenze, QStringLiteral("RFrequenze.fr3"));
    CollegaReport(FRX_timetable, QStringLiteral("RTimetable.fr3"));
    CollegaReport(FRX_piloti, QStringLiteral("RConcorrenti.fr3"));
    CollegaReport(FRX_lotteria, QStringLiteral("RLotteria.fr3"));
    CollegaReport(FRX_transpEQ, QStringLiteral("RTranspEQ.fr3"));
    // the race result binds "gara" to the loop it prints; until then the first loop's
    FRX_gara.report.SetDataSet(QStringLiteral("gara"), &dsGara_);
    FRX_gara.report.SetDataSet(QStringLiteral("giri"), &dsGiri_);
    PreparaUgiri();
    FRX_gara.report.SetDataSet(QStringLiteral("Ugiri"), &dsUgiri_);
    PreparaClassifiche();
    PreparaBatterie();
    PreparaConcorrenti();
    PreparaListe();
    // the designer lists the fields of the rows behind the datasets of rows
    dsClass_.fields = [this] { return dsClassRighe_.FieldNames(); };
    dsClassProva_.fields = [this] { return dsClassProvaRighe_.FieldNames(); };
    dsClassDett_.fields = [] { return QStringList{QStringLiteral("dettaglio")}; };
    dsBatteria_.fields = [this] { return dsBattRighe_.FieldNames(); };
    dsPilotiBatt_.fields = [this] { return dsPilotiRighe_.FieldNames(); };
    dsPiloti_.fields = [this] { return dsPilotiRighe2_.FieldNames(); };
    dsFreq_.fields = [this] { return dsFreqRighe_.FieldNames(); };
    dsOrariTT_.fields = [this] { return dsOrariTTRighe_.FieldNames(); };

    // The controls must exist before the settings are read, because LeggiImpostazioni looks the
    // boxes up by object name.
    CreaControlli();
    CreaAlbero();
    LeggiImpostazioni();
    InstallaTemplates(dataB_.percorsoDocumenti());

    sceltaStampante = new TformSceltaStampante(dm_, this);
    stampantiAuto = new TFormStampantiAuto(dm_, this);
}

// Saving works here because Qt deletes the child widgets after this body, so the boxes can still
// be read. The settings are reached through dataB_, which must still be alive.
TFormStampe::~TFormStampe() {
    SalvaImpostazioni();
    // A window created later may have taken over the pointer, and then it has to stay.
    if (FormStampe == this) FormStampe = nullptr;
}

// Sets what the nine reports share: the file name, the handler for common values and the functions
// a template may call. The lambdas capture this, which is valid as long as the reports are members
// of the window.
void TFormStampe::CollegaReport(TReportObj &rep, const QString &file) {
    rep.nomeFile = file;
    rep.report.SetValueHandler([this](const QString &n, QVariant &v) { return FRX_classGetValue(n, v); });
    rep.report.RegisterFunction(QStringLiteral("FormattaTempoMs"), [](const QVariantList &a) {
        // A wrong number of arguments becomes a report error that names the function and the
        // expected count, instead of a read past the end of the list.
        if (a.size() != 2) throw report::ReportError(report::ReportText("argomenti").arg(QStringLiteral("FormattaTempoMs")).arg(2));
        return QVariant(FormattaTempoMs(report::ToBool(a[0]), report::ToNumber(a[1])));
    });
    // a time in whole milliseconds, for comparing race times exactly
    rep.report.RegisterFunction(QStringLiteral("Millisecondi"), [](const QVariantList &a) {
        if (a.size() != 1) throw report::ReportError(report::ReportText("argomenti").arg(QStringLiteral("Millisecondi")).arg(1));
        return QVariant(static_cast<qlonglong>(ToMs(report::ToNumber(a[0]))));
    });
    // day and month names in the meeting's language
    rep.report.RegisterFunction(QStringLiteral("FormatDateTime"), [this](const QVariantList &a) {
        if (a.size() != 2) throw report::ReportError(report::ReportText("argomenti").arg(QStringLiteral("FormatDateTime")).arg(2));
        // A value that is not a number, such as an empty field, prints as nothing. A number
        // outside the time range is an error, raised before the conversion.
        if (!report::IsNumber(a[1])) return QVariant(QString());
        const double quando = report::ToNumber(a[1]);
        if (!IsTimeValue(quando)) throw report::ReportError(report::ReportText("fuoriIntervallo").arg(QStringLiteral("FormatDateTime")));
        // The language is read at each call, so a change shows in the next prepared report;
        // anything but English gives Italian names.
        const QLocale lingua(dataB_.Lingua() == kEnglish ? QLocale::English : QLocale::Italian);
        return QVariant(lingua.toString(ToQDateTime(quando), report::ToText(a[0])));
    });
}

void TFormStampe::CreaControlli() {
    // One name serves as object name, text key and, for the boxes in kBoxSalvati, settings key.
    // Renaming a box therefore also loses its text and its stored value unless those follow.
    auto box = [this](QCheckBox *&b, const char *nome) {
        b = new QCheckBox(this);
        b->setObjectName(QLatin1String(nome));
        testi_.Bind(b, "text", QLatin1String(nome));
    };
    GRB_auto = new QGroupBox(this);
    testi_.Bind(GRB_auto, "title", QStringLiteral("GRB_auto"));
    box(CHB_autoEnabled, "CHB_autoEnabled");
    box(CHB_autoTempi, "CHB_autoTempi");
    box(CHB_autoSomma, "CHB_autoSomma");
    LST_stampanti = new ListaStampanti(this);
    LST_stampanti->setObjectName(QStringLiteral("LST_stampanti"));
    LST_stampanti->setColumnCount(2);
    LST_stampanti->setRootIsDecorated(false);
    LST_stampanti->setSelectionMode(QAbstractItemView::SingleSelection);
    LST_stampanti->setContextMenuPolicy(Qt::CustomContextMenu);
    LST_stampanti->installEventFilter(this);
    // The header has no single text property to bind, so the labels are set once here and again
    // through OnRetext when the texts change.
    auto titoli = [this] {
        LST_stampanti->setHeaderLabels({testi_.Text(QStringLiteral("colStampanti")), testi_.Text(QStringLiteral("colCopie"))});
    };
    titoli();
    testi_.OnRetext(LST_stampanti, titoli);
    PopupMenu1 = new QMenu(this);
    Aggiungi1 = PopupMenu1->addAction(QString());
    TMI_rimuovi = PopupMenu1->addAction(QString());
    TMI_copie = PopupMenu1->addAction(QString());
    testi_.Bind(Aggiungi1, "text", QStringLiteral("Aggiungi1"));
    testi_.Bind(TMI_rimuovi, "text", QStringLiteral("TMI_rimuovi"));
    testi_.Bind(TMI_copie, "text", QStringLiteral("TMI_copie"));
    connect(Aggiungi1, &QAction::triggered, this, &TFormStampe::Aggiungi1Click);
    connect(TMI_rimuovi, &QAction::triggered, this, &TFormStampe::TMI_rimuoviClick);
    connect(TMI_copie, &QAction::triggered, this, &TFormStampe::TMI_copieClick);
    // PopupMenu1Popup runs first so that the menu can be adjusted before it shows. For an item
    // view the position is relative to the viewport, hence the mapping from there.
    connect(LST_stampanti, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenu1Popup();
        PopupMenu1->popup(LST_stampanti->viewport()->mapToGlobal(p));
    });
    connect(CHB_autoTempi, &QCheckBox::toggled, this, [this] { CHB_autoTempiClick(); });
    auto *autoLay = new QVBoxLayout(GRB_auto);
    autoLay->addWidget(CHB_autoEnabled);
    autoLay->addWidget(CHB_autoTempi);
    autoLay->addWidget(CHB_autoSomma);
    autoLay->addWidget(LST_stampanti);

    box(CHB_sorted, "CHB_sorted");
    box(CHB_sorted2, "CHB_sorted2");
    box(CHB_sorted3, "CHB_sorted3");
    box(CHB_sortNaz, "CHB_sortNaz");
    box(CHB_xNote, "CHB_xNote");
    box(CHB_freq, "CHB_freq");
    box(CHB_noFreq, "CHB_noFreq");
    box(CHB_estesa, "CHB_estesa");
    box(CHB_tempi, "CHB_tempi");
    box(CHB_sommaTempi, "CHB_sommaTempi");
    box(CHB_giriCons, "CHB_giriCons");
    // These three are not in kBoxSalvati, so they start ticked in a new window whatever was chosen
    // before.
    CHB_sorted->setChecked(true);
    CHB_sorted2->setChecked(true);
    CHB_sorted3->setChecked(true);
    // The two dependent boxes are usable only while CHB_tempi is both ticked and enabled. This
    // runs on a toggle, so code that just enables or disables CHB_tempi has to update them itself.
    connect(CHB_tempi, &QCheckBox::toggled, this, [this](bool on) {
        CHB_sommaTempi->setEnabled(on && CHB_tempi->isEnabled());
        CHB_giriCons->setEnabled(on && CHB_tempi->isEnabled());
    });
    // CHB_estesa and CHB_xNote exclude each other, though both may be off. Unticking the other box
    // calls its handler with false, which does nothing, so the two cannot call each other
    // endlessly.
    connect(CHB_estesa, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CHB_xNote->setChecked(false);
    });
    connect(CHB_xNote, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CHB_estesa->setChecked(false);
    });
    // A toggle of one saved box writes the whole set at once; caricando_ holds this back while the
    // settings are being read.
    for (const char *n : kBoxSalvati) {
        QCheckBox *b = findChild<QCheckBox *>(QLatin1String(n));
        if (b) connect(b, &QCheckBox::toggled, this, [this] { SalvaImpostazioni(); });
    }

    auto *opzioni = new QVBoxLayout;
    for (QCheckBox *b : {CHB_sorted, CHB_sorted2, CHB_sorted3, CHB_sortNaz, CHB_xNote, CHB_freq, CHB_noFreq, CHB_estesa,
                         CHB_tempi, CHB_sommaTempi, CHB_giriCons})
        opzioni->addWidget(b);
    // The options above the automatic print box, so that the print tree beside them is wide enough
    // for its entries at the main window's first size.
    auto *destra = new QVBoxLayout;
    destra->addLayout(opzioni);
    destra->addWidget(GRB_auto, 1);
    auto *lay = new QHBoxLayout(this);
    lay->addLayout(destra);

    // A tag above 0 opens the template editor for that report and must agree with ReportDiTag. Tag
    // 0 leaves the action unconnected, for one with a handler of its own.
    auto azione = [this](QAction *&a, const char *nome, int tag) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        testi_.Bind(a, "text", QLatin1String(nome));
        if (tag > 0) connect(a, &QAction::triggered, this, [this, tag] { Action_ReportEditExecute(tag); });
    };
    azione(Action_Gara, "Action_Gara", 1);
    azione(Action_classFinale, "Action_classFinale", 2);
    azione(Action_classBatt, "Action_classBatt", 3);
    azione(Action_Batterie, "Action_Batterie", 4);
    azione(Action_Frequenze, "Action_Frequenze", 5);
    azione(Action_Timetable, "Action_Timetable", 6);
    azione(Action_Concorrenti, "Action_Concorrenti", 7);
    azione(ACT_lotteria, "ACT_lotteria", 8);
    azione(ACT_transpEQ, "ACT_transpEQ", 9);
    azione(Action_autoPDFpath, "Action_autoPDFpath", 0);
    testi_.Bind(Action_autoPDFpath, "toolTip", QStringLiteral("Action_autoPDFpathHint"));
    connect(Action_autoPDFpath, &QAction::triggered, this, &TFormStampe::Action_autoPDFpathExecute);
    azione(ACT_logo, "ACT_logo", 0);
    connect(ACT_logo, &QAction::triggered, this, &TFormStampe::ACT_logoExecute);
}

// Template editors first, then the PDF folder and the logo. The actions stay owned by the window,
// so the caller must not delete them.
QList<QAction *> TFormStampe::AzioniPersonalizza() const {
    return {Action_Gara,   Action_classFinale, Action_classBatt, Action_Batterie, Action_Frequenze, Action_Timetable,
            Action_Concorrenti, ACT_lotteria,    ACT_transpEQ,     Action_autoPDFpath, ACT_logo};
}

void TFormStampe::LeggiImpostazioni() {
    // Without this flag the first box to change would trigger a save, writing the boxes not yet
    // read, and an empty logo, over their stored values.
    caricando_ = true;
    const RegKey k = dataB_.REG_all();
    for (const char *n : kBoxSalvati) {
        QCheckBox *b = findChild<QCheckBox *>(QLatin1String(n));
        // A value that was never stored leaves the box in the state CreaControlli gave it.
        if (b && k.ValueExists(QLatin1String(n))) b->setChecked(k.ReadBool(QLatin1String(n)));
    }
    logo = k.ReadString(QStringLiteral("logo"));
    caricando_ = false;
    // Called directly because toggled does not fire when the stored state equals the current one.
    CHB_autoTempiClick();
    // Without a stored path the PDF files go to pdf/ under the documents folder. The slash is
    // added again below, since a stored path may lack it, and a missing folder is created.
    percorsoPDF_ = k.ReadString(QStringLiteral("percorsoPDF"), IncludeTrailingSlash(dataB_.percorsoDocumenti()) + QStringLiteral("pdf/"));
    percorsoPDF_ = IncludeTrailingSlash(percorsoPDF_);
    if (!QDir(percorsoPDF_).exists()) ForceDirectories(percorsoPDF_);
}

// Writes the boxes and the logo path; the PDF folder is read with them but not stored here.
void TFormStampe::SalvaImpostazioni() {
    if (caricando_) return;
    const RegKey k = dataB_.REG_all();
    for (const char *n : kBoxSalvati) {
        QCheckBox *b = findChild<QCheckBox *>(QLatin1String(n));
        if (b) k.WriteBool(QLatin1String(n), b->isChecked());
    }
    k.WriteString(QStringLiteral("logo"), logo);
}

void TFormStampe::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    try {
        // The printers and the tree are reloaded at each show. A database error in the printer
        // list is reported and the tree is still loaded.
        CaricaStampanti();
    } catch (const db::DbError &e) {
        // The plain message appears when there is no database module or when SegnalaSessionePersa
        // returns false.
        if (!DataB || !DataB->SegnalaSessionePersa(e)) ShowError(e.message());
    }
    CHB_autoTempiClick();
    CaricaAlbero();
    // The first node comes up chosen, filled and open, as choosing it does.
    if (QTreeWidgetItem *primo = TRV_dati->topLevelItem(0)) {
        TRV_dati->setCurrentItem(primo);
        // Choosing the node may already have filled it; the check avoids loading its children
        // twice.
        if (primo->childCount() == 0) CaricaNodi(primo, false);
    }
    TRV_dati->setFocus();
}

// ---------------------------------------------------------------- templates and runs

void TFormStampe::InstallaTemplates(const QString &cartella) {
    // Repeated here so that the copy does not depend on the constructor having registered the
    // resources.
    InitRisorseStampa();
    if (cartella.isEmpty()) return;
    ForceDirectories(cartella);
    for (const char *t : kTemplates) {
        const QString src = QStringLiteral(":/templates/") + QLatin1String(t);
        const QString dst = IncludeTrailingSlash(cartella) + QLatin1String(t);
        // An existing file is left alone, which keeps a template the user has edited; deleting it
        // brings back the built-in one at the next installation.
        if (QFile::exists(src) && !QFile::exists(dst)) {
            // Files copied out of Qt resources are read-only, so write permission is added to let
            // the edited template be saved.
            if (QFile::copy(src, dst)) QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
    }
}

void TFormStampe::ImpostaLayout() {
    // Paths are rebuilt before a print or an edit, so a change of the documents folder is
    // followed.
    const QString dir = IncludeTrailingSlash(dataB_.percorsoDocumenti());
    for (TReportObj *r : {&FRX_gara, &FRX_classFin, &FRX_classBat, &FRX_batterie, &FRX_frequenze, &FRX_timetable, &FRX_piloti,
                          &FRX_lotteria, &FRX_transpEQ})
        r->percorso = dir + r->nomeFile;
}

// The caller must have set the variables and datasets before this, since Prepare reads them. Apart
// from a PDF request, a text in testoProva forces the preview, so a designer trial does not go
// straight to the printer.
void TFormStampe::EseguiReport(TReportObj &rep, const TPrintOptions &o) {
    ImpostaLayout();
    // The file is needed only without a trial text. When it is missing the user gets a message and
    // the method returns normally, with no exception for the caller to see.
    if (rep.testoProva.isEmpty() && !QFileInfo(rep.percorso).isFile()) {
        ShowError(Testo(QStringLiteral("noLayout")));
        return;
    }
    // The print's variables live apart from the template's: loading keeps them.
    if (rep.testoProva.isEmpty()) rep.report.LoadFromFile(rep.percorso);
    else rep.report.LoadFromText(rep.testoProva, rep.percorso);
    rep.report.name = o.nomeReport;
    const report::PreparedReport pronto = rep.report.Prepare();
    const report::PdfInfo info{QStringLiteral("Corvane race results"), QStringLiteral("Corvane"), QStringLiteral("PDF export"),
                               QStringLiteral("Corvane")};
    if (o.pdf) {
        report::ExportPdf(pronto, o.filePDF, info);
    } else if (o.anteprima || !rep.testoProva.isEmpty()) {
        report::PreviewOptions po;
        po.job = {o.stampante, o.copie, o.pagine, o.nomeReport};
        // a PDF name of the options dialog; without one the preview asks, in the documents folder
        if (!QFileInfo(o.filePDF).completeBaseName().isEmpty()) po.quickPdf = o.filePDF;
        po.folder = dataB_.percorsoDocumenti();
        po.pdfInfo = info;
        // the preview is modal: the print's datasets stay as they are while it is open
        po.prepare = [&rep](const report::PageSetup &s) { return rep.report.Prepare(&s); };
        report::PreviewReport(pronto, this, po);
    } else {
        report::PrintReport(pronto, {o.stampante, o.copie, o.pagine, o.nomeReport});
    }
}

void TFormStampe::ErroreStampa(int codice, const QString &contesto) {
    QString motivo;
    try {
        // Rethrows the exception being handled to sort it by type, so this method may be called
        // only from inside a catch block; elsewhere the bare throw ends the program.
        throw;
    } catch (const report::FileNotWritten &e) {
        // An unwritable file and a damaged template have messages of their own and return at once,
        // without the internal error report.
        ShowError(e.message());
        return;
    } catch (const report::TemplateError &e) {
        ShowError(Testo(QStringLiteral("layoutDanneggiato"))
                      .arg(QDir::toNativeSeparators(QFileInfo(e.source()).absoluteFilePath()), e.reason()));
        return;
    } catch (const report::PrinterMissing &e) {
        // An empty name means there is no printer at all; otherwise the message names the one not
        // found. Either text goes along with the internal error as its reason.
        motivo = e.printer().isEmpty() ? Testo(QStringLiteral("noStampante"))
                                       : Testo(QStringLiteral("stampanteAssente")).arg(e.printer());
    } catch (...) {
    }
    if (motivo.isEmpty())
        dataB_.ErroreInterno(codice, contesto);
    else
        dataB_.ErroreInterno(codice, contesto, motivo);
}

// Changes the text in place: "Finale A/B 1.2" with "_" and spazi becomes "Finale_A_B_1_2". Dots
// are replaced too, so a file extension has to be added afterwards.
void TFormStampe::PulisciNome(QString &testo, const QString &sostituto, bool spazi) {
    if (spazi) testo.replace(QLatin1Char(' '), sostituto);
    static const char kCaratteri[] = "\\/.:?*><\";,'-$#@!";
    for (const char *c = kCaratteri; *c; ++c) testo.replace(QLatin1Char(*c), sostituto);
}

// Answers for the values common to the reports. Names are compared in lower case, so a new one
// must be written that way here and also be added to the list in Action_ReportEditExecute. An
// unknown name returns false and leaves valore untouched; a logo whose file is gone gives an empty
// text.
bool TFormStampe::FRX_classGetValue(const QString &nome, QVariant &valore) {
    const QString n = nome.toLower();
    if (n == QLatin1String("versione")) valore = versione;
    else if (n == QLatin1String("titolo1")) valore = s_impo.titolo;
    else if (n == QLatin1String("titolo2")) valore = s_impo.titolo2;
    else if (n == QLatin1String("categoria")) valore = categoria;
    else if (n == QLatin1String("cliente")) valore = dataB_.REG_all().ReadString(QStringLiteral("cliente"));
    else if (n == QLatin1String("language")) valore = dataB_.Lingua();
    else if (n == QLatin1String("logo")) valore = !logo.isEmpty() && QFileInfo(logo).isFile() ? logo : QString();
    else if (n == QLatin1String("nprova")) valore = nprova;
    else return false;
    return true;
}

TFormStampe::TReportObj *TFormStampe::ReportDiTag(int tag) {
    switch (tag) {
    case 1: return &FRX_gara;
    case 2: return &FRX_classFin;
    case 3: return &FRX_classBat;
    case 4: return &FRX_batterie;
    case 5: return &FRX_frequenze;
    case 6: return &FRX_timetable;
    case 7: return &FRX_piloti;
    case 8: return &FRX_lotteria;
    case 9: return &FRX_transpEQ;
    default: return nullptr;
    }
}

void TFormStampe::Action_ReportEditExecute(int tag) {
    try {
        // The designer opens the template by its path, so the paths must be set first.
        ImpostaLayout();
        TReportObj *rep = ReportDiTag(tag);
        if (!rep) return;
        // Collects what the designer can offer: the fields of the bound datasets, the report's own
        // variables and the names FRX_classGetValue answers.
        report::DesignerData dati;
        for (const QString &n : rep->report.DataSetNames())
            dati.datasets.push_back({n, rep->report.DataSet(n)->FieldNames()});
        for (const auto &v : rep->variabili) dati.variables << v.first;
        for (const char *v : {"titolo1", "titolo2", "categoria", "cliente", "versione", "language", "logo", "nprova"})
            dati.variables << QLatin1String(v);
        report::ReportDesigner d(
            rep->percorso, [this, rep](const QString &xml, const QString &path) { AnteprimaDesigner(*rep, xml, path); }, dati, this);
        // The dialog is modal, so the local designer and its callback stay valid until it closes.
        EseguiModale(d);
    } catch (...) {
        dataB_.ErroreInterno(602, QStringLiteral("Failed to open report editor!"));
    }
}

void TFormStampe::AnteprimaDesigner(TReportObj &rep, const QString &xml, const QString &path) {
    // Clears the trial text on each way out, exceptions included. Left in place, it would replace
    // the template file in the next ordinary print.
    struct Ripristina {
        TReportObj &r;
        ~Ripristina() { r.testoProva.clear(); }
    } ripristina{rep};
    rep.testoProva = xml;
    // When a repeat function is set, the trial runs that print again as a preview of one copy,
    // with its real data. The function is copied first because the print assigns rep.rifai anew,
    // which would destroy the one being executed.
    if (rep.rifai) {
        // the print sets its own again while it runs
        const auto rifai = rep.rifai;
        TPrintOptions o;
        o.anteprima = true;
        o.copie = 1;
        rifai(o);
        return;
    }
    // Before any print of this template nothing of another print shows: the variables the
    // print sets take their defaults, the category is none, and the status line says so.
    struct Categoria {
        QString &c;
        const QString prima;
        ~Categoria() { c = prima; }
    } categoriaPrima{categoria, categoria};
    // The guard above has already copied the category and puts it back when the method ends, even
    // by an exception.
    categoria.clear();
    // Values the report already has are kept and just the missing ones get their default. They
    // stay set afterwards, so a second trial finds them defined.
    for (const auto &[nome, valore] : rep.variabili) {
        bool definita = false;
        for (const auto &v : rep.report.Variables()) definita = definita || v.first == nome;
        if (!definita) rep.report.SetVariable(nome, valore);
    }
    rep.report.LoadFromText(xml, path);
    rep.report.name = rep.nomeFile;
    report::PreviewOptions po;
    po.note = Testo(QStringLiteral("nessunaStampa"));
    po.folder = dataB_.percorsoDocumenti();
    report::PreviewReport(rep.report.Prepare(), this, po);
}

void TFormStampe::ACT_logoExecute() {
    FileRequest r;
    r.kind = FileChoice::Open;
    r.caption = Testo(QStringLiteral("ACT_logo"));
    // The dialog starts beside the current logo, or in the documents folder when there is none.
    r.directory = logo.isEmpty() ? dataB_.percorsoDocumenti() : QFileInfo(logo).absolutePath();
    r.filter = Testo(QStringLiteral("logoFilter"));
    r.parent = this;
    const QString f = ChooseFile(r);
    // Cancelling the choice leads to the question whether to do without a logo. Yes clears the
    // path; No, the default, keeps the old one. Only the path is stored, so the picture must stay
    // where it is.
    if (!f.isEmpty()) logo = f;
    else if (ShowMessage({Testo(QStringLiteral("noLogo")), QString(), MsgType::Question, MsgButtons::YesNo, mrNo, this}) == mrYes)
        logo.clear();
    SalvaImpostazioni();
}

}  // namespace corvane::manager
