// The "Video" page of the settings dialog: the video window's grabber is the page's state;
// every change goes to it at once, OK stores it, closing the dialog applies the stored values
// again (which undoes what was not stored).
#include "platform/SecretStore.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/race/video/FORM_video.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::timing {

namespace {

video::TVideoGrabber *Grabber() { return FORM_video ? FORM_video->VideoGrabber : nullptr; }

}  // namespace

// The signals are connected last, so nothing done to the controls above reaches the change
// handlers. The lists and fields have the group box as parent, so disabling it disables them
// together.
void TFORM_imposta::CreaPaginaVideo(QVBoxLayout *pagina) {
    SPB_video = new QToolButton(TAB_video);
    SPB_video->setObjectName(QStringLiteral("SPB_video"));
    // a caption of one text, the same in every language
    testi_.Add(QStringLiteral("SPB_video"), QStringLiteral("Show &Video"));
    SPB_video->setText(testi_.Text(QStringLiteral("SPB_video")));
    SPB_video->setCheckable(true);
    GroupBox1 = new QGroupBox(QStringLiteral(" Source "), TAB_video);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *g = new QGridLayout(GroupBox1);
    const auto etichetta = [this](const char *nome, const char *testo) {
        auto *l = new QLabel(QLatin1String(testo), GroupBox1);
        l->setObjectName(QLatin1String(nome));
        return l;
    };
    const auto lista = [this](const char *nome) {
        auto *c = new QComboBox(GroupBox1);
        c->setObjectName(QLatin1String(nome));
        return c;
    };
    const auto campo = [this](const char *nome) {
        auto *e = new QLineEdit(GroupBox1);
        e->setObjectName(QLatin1String(nome));
        return e;
    };
    Label2 = etichetta("Label2", "Video &Source");
    Label3 = etichetta("Label3", "Video &Device");
    Label8 = etichetta("Label8", "Video Si&ze");
    Label7 = etichetta("Label7", "Video &Input");
    Label4 = etichetta("Label4", "IP &Address");
    Label5 = etichetta("Label5", "&User");
    Label6 = etichetta("Label6", "Pass&word");
    CBX_Vsource = lista("CBX_Vsource");
    CBX_Vdevice = lista("CBX_Vdevice");
    CBX_Vsize = lista("CBX_Vsize");
    CBX_Vinputs = lista("CBX_Vinputs");
    CBX_AVstandard = lista("CBX_AVstandard");
    EDI_Vaddress = campo("EDI_Vaddress");
    EDI_Vuser = campo("EDI_Vuser");
    EDI_Vpassw = campo("EDI_Vpassw");
    EDI_Vpassw->setEchoMode(QLineEdit::Password);
    // A buddy lets the letter after & in a label move the focus to its field. The letters S, D, Z,
    // I, A, U and W here and V on the button all differ; a new label needs a free one.
    Label2->setBuddy(CBX_Vsource);
    Label3->setBuddy(CBX_Vdevice);
    Label8->setBuddy(CBX_Vsize);
    Label7->setBuddy(CBX_Vinputs);
    Label4->setBuddy(EDI_Vaddress);
    Label5->setBuddy(EDI_Vuser);
    Label6->setBuddy(EDI_Vpassw);
    g->addWidget(Label2, 0, 0);
    g->addWidget(CBX_Vsource, 0, 1, 1, 2);
    g->addWidget(Label3, 1, 0);
    g->addWidget(CBX_Vdevice, 1, 1, 1, 2);
    g->addWidget(Label8, 2, 0);
    g->addWidget(CBX_Vsize, 2, 1, 1, 2);
    g->addWidget(Label7, 3, 0);
    g->addWidget(CBX_Vinputs, 3, 1);
    g->addWidget(CBX_AVstandard, 3, 2);
    g->addWidget(Label4, 4, 0);
    g->addWidget(EDI_Vaddress, 4, 1, 1, 2);
    g->addWidget(Label5, 5, 0);
    g->addWidget(EDI_Vuser, 5, 1, 1, 2);
    g->addWidget(Label6, 6, 0);
    g->addWidget(EDI_Vpassw, 6, 1, 1, 2);
    pagina->addWidget(SPB_video);
    pagina->addWidget(GroupBox1);

    connect(CBX_Vsource, &QComboBox::currentIndexChanged, this, [this] { CBX_VsourceChange(); });
    connect(CBX_Vdevice, &QComboBox::currentIndexChanged, this, [this] { CBX_VdeviceChange(); });
    connect(CBX_Vsize, &QComboBox::currentIndexChanged, this, [this] { CBX_VsizeChange(); });
    connect(CBX_Vinputs, &QComboBox::currentIndexChanged, this, [this] { CBX_VinputsChange(); });
    connect(CBX_AVstandard, &QComboBox::currentIndexChanged, this, [this] { CBX_AVstandardChange(); });
    for (QLineEdit *e : {EDI_Vaddress, EDI_Vuser, EDI_Vpassw})
        connect(e, &QLineEdit::textChanged, this, [this] { EDI_VaddressChange(); });
    connect(SPB_video, &QToolButton::toggled, this, [this] { SPB_videoClick(); });
}

// Refilling a list emits currentIndexChanged on the way: clear() drops the selection to -1, and
// the first item added selects 0 before the wanted position is set. Callers raise caricaVideo_
// first, or a position of 2 held by the grabber would be overwritten by those steps. An empty list
// stays at -1.
void TFORM_imposta::CaricaCombo(QComboBox *lista, const QStringList &righe, int posizione) {
    lista->clear();
    lista->addItems(righe);
    if (lista->count() > 0) lista->setCurrentIndex(posizione);
}

void TFORM_imposta::CaricaVideo() {
    video::TVideoGrabber *g = Grabber();
    if (!g) return;
    // The former value is put back at the end rather than false, so a load running inside another
    // one does not lift the outer guard.
    const bool prima = caricaVideo_;
    caricaVideo_ = true;
    CaricaCombo(CBX_Vsource, g->VideoSources(), g->VideoSource());
    CaricaCombo(CBX_Vdevice, g->VideoDevices(), g->VideoDevice());
    CaricaCombo(CBX_Vsize, g->VideoSizes(), g->VideoSize());
    CaricaCombo(CBX_Vinputs, g->VideoInputs(), g->VideoInput());
    const RegKey reg = RegKey::Program();
    // The address comes from the grabber, but user and password from the registry. Each setText
    // that changes a field fires textChanged; without the guard the first would send the new
    // address with the old user and password.
    EDI_Vaddress->setText(g->IPCameraURL());
    EDI_Vuser->setText(reg.ReadString(QStringLiteral("video5")));
    EDI_Vpassw->setText(ReadSecret(reg, QStringLiteral("video6")));
    caricaVideo_ = prima;
}

// Runs after a source change and from the video window's device callback. It refills the lists
// that depend on the source and device, and leaves the entries of the source and device lists
// alone.
void TFORM_imposta::AggiornaVideo() {
    video::TVideoGrabber *g = Grabber();
    // The callback can arrive through FORM_imposta while the video controls are not built yet.
    if (!g || !CBX_Vsize) return;
    const bool prima = caricaVideo_;
    caricaVideo_ = true;
    CaricaCombo(CBX_Vsize, g->VideoSizes(), g->VideoSize());
    CaricaCombo(CBX_Vinputs, g->VideoInputs(), g->VideoInput());
    CaricaCombo(CBX_AVstandard, g->AnalogVideoStandards(), g->AnalogVideoStandard());
    caricaVideo_ = prima;
    // With the IP source the address, user and password are usable and the device lists are not;
    // with another source it is the reverse. Inputs and standards also need a device that has
    // them: with HaIngressi() false the input list stays disabled even when ip is false.
    const bool ip = g->VideoSource() == video::TVideoGrabber::kSorgenteIP;
    for (QWidget *w : std::initializer_list<QWidget *>{EDI_Vaddress, EDI_Vuser, EDI_Vpassw, Label4, Label5, Label6})
        w->setEnabled(ip);
    CBX_Vdevice->setEnabled(!ip);
    CBX_Vsize->setEnabled(!ip);
    CBX_Vinputs->setEnabled(!ip && g->HaIngressi());
    CBX_AVstandard->setEnabled(!ip && g->HaStandard());
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, Label8, Label7}) w->setEnabled(!ip);
}

void TFORM_imposta::CBX_VsourceChange() {
    video::TVideoGrabber *g = Grabber();
    if (caricaVideo_ || !g) return;
    // The picture is closed before the source beneath it changes.
    FORM_video->Chiudi();
    const int p = CBX_Vsource->currentIndex();
    // Positions 1 to 4 pass unchanged; the rest, such as 0 or the -1 of no selection, becomes
    // source 0.
    g->SetVideoSource(p >= 1 && p <= 4 ? p : 0);
    AggiornaVideo();
}

void TFORM_imposta::CBX_VdeviceChange() {
    if (!caricaVideo_ && Grabber()) Grabber()->SetVideoDevice(CBX_Vdevice->currentIndex());
}

void TFORM_imposta::CBX_VsizeChange() {
    if (!caricaVideo_ && Grabber()) Grabber()->SetVideoSize(CBX_Vsize->currentIndex());
}

void TFORM_imposta::CBX_VinputsChange() {
    if (!caricaVideo_ && Grabber()) Grabber()->SetVideoInput(CBX_Vinputs->currentIndex());
}

void TFORM_imposta::CBX_AVstandardChange() {
    if (!caricaVideo_ && Grabber()) Grabber()->SetAnalogVideoStandard(CBX_AVstandard->currentIndex());
}

// Shared by the three text fields and run at each typed character. It sends all three values
// whichever one changed, since user and password go to the grabber together.
void TFORM_imposta::EDI_VaddressChange() {
    video::TVideoGrabber *g = Grabber();
    if (caricaVideo_ || !g) return;
    g->SetIPCameraURL(EDI_Vaddress->text());
    g->SetAuthentication(EDI_Vuser->text(), EDI_Vpassw->text());
}

void TFORM_imposta::SPB_videoClick() {
    // the source cannot change while its picture is shown
    GroupBox1->setEnabled(!SPB_video->isChecked());
    if (!FORM_video) return;
    if (SPB_video->isChecked())
        FORM_video->MostraVideo();
    else
        FORM_video->Chiudi();
}

void TFORM_imposta::ScriviVideo() {
    video::TVideoGrabber *g = Grabber();
    if (!g) return;
    try {
        const RegKey reg = RegKey::Program();
        // The source is taken from the grabber, which CBX_VsourceChange feeds with a limited
        // value; the other values come from the controls. A list with no selection stores -1.
        reg.WriteInteger(QStringLiteral("video1"), g->VideoSource());
        reg.WriteInteger(QStringLiteral("video2"), CBX_Vdevice->currentIndex());
        reg.WriteInteger(QStringLiteral("video3"), CBX_Vsize->currentIndex());
        reg.WriteInteger(QStringLiteral("video7"), CBX_Vinputs->currentIndex());
        reg.WriteInteger(QStringLiteral("video8"), CBX_AVstandard->currentIndex());
        reg.WriteString(QStringLiteral("video4"), EDI_Vaddress->text());
        reg.WriteString(QStringLiteral("video5"), EDI_Vuser->text());
        WriteSecret(reg, QStringLiteral("video6"), EDI_Vpassw->text());  // never in clear
    } catch (...) {
        // the values already written stay
    }
}

void TFORM_imposta::FormHide() {
    if (!SPB_video) return;
    // With the signal blocked, unchecking the button does not run SPB_videoClick, so the video
    // window is not closed from here. The group box, which that handler would have enabled again,
    // is enabled below by hand.
    const QSignalBlocker b(SPB_video);
    SPB_video->setChecked(false);
    GroupBox1->setEnabled(true);
}

void TFORM_imposta::FormClose() {
    if (FORM_video) FORM_video->ImpostaVideo();
}

void TFORM_imposta::hideEvent(QHideEvent *e) {
    QDialog::hideEvent(e);
    // A spontaneous hide comes from the window system, for instance on minimising; the dialog is
    // still in use then, so the button keeps its state.
    if (!e->spontaneous()) FormHide();
}

void TFORM_imposta::done(int r) {
    // The base call hides the dialog, so FormHide has run before FormClose has the stored values
    // applied. Both are over before exec() returns to its caller.
    QDialog::done(r);
    FormClose();
}

}  // namespace corvane::timing
