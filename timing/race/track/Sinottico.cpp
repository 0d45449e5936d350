/*
 * Shows a track picture with its path, boxes and helmets, and serves both as track designer and as
 * live race view, chosen by the live flag. Loading runs from the library row to the picture and
 * then to the points, because the points are scaled to the picture's current pixel size. In the
 * designer the first helmet doubles as a cursor: it is dragged over the picture, and its centre
 * becomes a path point or a box. Starting a tracing tool reloads the stored points, and ending it
 * offers to save and then reloads again. In the live view, panel rows are filled by race position
 * while helmets and number labels are moved by slot.
 */
#include "timing/race/track/Sinottico.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "timing/race/FormStop.h"
#include "timing/race/track/NewPista.h"
#include "timing/race/track/ToolBox.h"
#include "timing/race/track/ToolPercorso.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>


namespace corvane::timing {

QPointer<TfSinottico> fSinottico;

namespace {

// One dot of the path: a 5 x 5 circle.
class Pallino : public QWidget {
public:
    explicit Pallino(QWidget *parent) : QWidget(parent) {
        // Lets mouse events pass through the dot, so that a dot lying over the cursor helmet does
        // not block its dragging.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(5, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0, 0, 0));
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(QRectF(0.5, 0.5, 4, 4));
    }
};

// Hourglass cursor for the length of a scope.
struct Clessidra {
    // Override cursors are stacked, so the constructor's push must be matched by exactly one pop;
    // the destructor does it on every way out of the scope.
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
};

// Builds a panel label of type L, so the driver column can use ElidedLabel with the same look. The
// background colour shows only because autoFillBackground is on.
template <class L = QLabel>
L *Etichetta(QWidget *parent, const QColor &sfondo, const QColor &testo, bool grassetto, Qt::Alignment al) {
    auto *l = new L(parent);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, sfondo);
    pal.setColor(QPalette::WindowText, testo);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(grassetto);
    f.setPixelSize(11);
    l->setFont(f);
    l->setAlignment(al | Qt::AlignVCenter);
    return l;
}

}  // namespace

void TImgPista::ImpostaImmagine(const QImage &img) {
    immagine_ = img;
    update();
}

void TImgPista::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The picture is stretched to the whole widget without keeping its proportions, which is why
    // points are scaled separately in x and y.
    if (!immagine_.isNull()) p.drawImage(rect(), immagine_);
}

// CreaComponenti must run before ImpostaTesti, which binds texts to the buttons and menu entries
// created there. posNum_ is a function, so the setting is read again at each placement.
TfSinottico::TfSinottico(ServiziPista servizi, QWidget *parent)
    : QWidget(parent), servizi_(std::move(servizi)), lang_(QStringLiteral("TfSinottico")), gara_(&Gara()) {
    lang_.AddFile(QStringLiteral(":/lang/Sinottico.lang"));
    posNum_ = [] { return Impo().posNum; };
    posPercorso.fill(-1);
    dati.idPista = -1;
    CreaComponenti();
    ImpostaTesti();
    if (servizi_.sessione) dati.ImpostaSessione(servizi_.sessione());
}

// The global pointer is cleared only when it refers to this form, so destroying a second instance
// leaves it alone.
TfSinottico::~TfSinottico() {
    if (fSinottico == this) fSinottico = nullptr;
}

// Links the form and its helper windows in both directions. A null argument leaves the window set
// earlier in place, so the windows can be supplied in separate calls.
void TfSinottico::ImpostaFinestre(TfToolPercorso *percorso, TfToolBox *box, TfNewPista *nuova, TfLoadPista *carica) {
    if (percorso) {
        toolPercorso_ = percorso;
        percorso->Collega(this);
    }
    if (box) {
        toolBox_ = box;
        box->Collega(this);
    }
    if (nuova) {
        newPista_ = nuova;
        nuova->Collega(this);
    }
    if (carica) {
        loadPista_ = carica;
        carica->Collega(this);
    }
}

TfToolPercorso *TfSinottico::ToolPercorso() const { return toolPercorso_; }
TfToolBox *TfSinottico::ToolBox() const { return toolBox_; }
TfNewPista *TfSinottico::NewPista() const { return newPista_; }
TfLoadPista *TfSinottico::LoadPista() const { return loadPista_; }

// Creates the whole widget tree once; later code only moves, shows or hides these widgets.
// Creation order matters for the children of imgPista, since a later sibling is drawn above an
// earlier one.
void TfSinottico::CreaComponenti() {
    setMinimumSize(640, 255);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *barra = new QWidget(this);
    auto *lb = new QHBoxLayout(barra);
    lb->setContentsMargins(2, 2, 2, 2);
    auto pulsante = [&](const char *nome, QStyle::StandardPixmap icona, bool alterna) {
        auto *b = new QToolButton(barra);
        b->setObjectName(QString::fromLatin1(nome));
        b->setIcon(style()->standardIcon(icona));
        b->setCheckable(alterna);
        b->setAutoRaise(true);
        lb->addWidget(b);
        return b;
    };
    spdLoad = pulsante("spdLoad", QStyle::SP_DialogOpenButton, false);
    spdNew = pulsante("spdNew", QStyle::SP_FileIcon, false);
    spdEdit = pulsante("spdEdit", QStyle::SP_FileDialogDetailedView, false);
    spdDel = pulsante("spdDel", QStyle::SP_TrashIcon, false);
    spdPercorso = pulsante("spdPercorso", QStyle::SP_ArrowRight, true);
    spdBox = pulsante("spdBox", QStyle::SP_DialogApplyButton, true);
    lb->addStretch(1);
    spdExit = pulsante("spdExit", QStyle::SP_DialogCloseButton, false);
    // In the management program the form has no exit button of its own; there hideEvent does the
    // closing work when the page is left.
    spdExit->setVisible(!servizi_.gestione);
    lay->addWidget(barra);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(105);
    Panel1->setAutoFillBackground(true);
    QPalette pp = Panel1->palette();
    pp.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(pp);
    const QColor grigio(0x80, 0x80, 0x80);
    for (int i = 0; i < kBoxPista; ++i) {
        const size_t k = static_cast<size_t>(i);
        lblNum[k] = Etichetta(Panel1, Qt::yellow, Qt::black, true, Qt::AlignHCenter);
        lblNum[k]->setText(QString::number(i + 1));
        lblNum[k]->setObjectName(QStringLiteral("lblNum%1").arg(i + 1));
        lblPiloti[k] = Etichetta<ElidedLabel>(Panel1, grigio, Qt::white, true, Qt::AlignLeft);
        lblPiloti[k]->setObjectName(QStringLiteral("lblDriver%1").arg(i + 1));
        lblGiri[k] = Etichetta(Panel1, grigio, Qt::white, true, Qt::AlignHCenter);
        lblGiri[k]->setObjectName(QStringLiteral("lblLap%1").arg(i + 1));
        lblDistacchi[k] = Etichetta(Panel1, grigio, Qt::white, false, Qt::AlignHCenter);
        lblDistacchi[k]->setObjectName(QStringLiteral("lblDist%1").arg(i + 1));
    }
    lay->addWidget(Panel1);

    imgPista = new TImgPista(this);
    imgPista->setObjectName(QStringLiteral("imgPista"));
    imgPista->setAutoFillBackground(true);
    imgPista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lay->addWidget(imgPista, 1);

    // All kMaxPuntiPista dots exist from the start, so MostraPercorso can index them by point
    // number without creating any.
    for (auto &p : pallini) {
        p = new Pallino(imgPista);
        p->move(4, 4);
        p->hide();
    }
    for (auto &q : quadrati) {
        q = new QWidget(imgPista);
        q->setAttribute(Qt::WA_TransparentForMouseEvents);
        q->setAutoFillBackground(true);
        QPalette qp = q->palette();
        qp.setColor(QPalette::Window, QColor(0, 255, 0));
        q->setPalette(qp);
        q->setGeometry(4, 4, 5, 5);
        q->hide();
    }
    for (int i = 0; i < kBoxPista; ++i) {
        const size_t k = static_cast<size_t>(i);
        auto *c = new QLabel(imgPista);
        c->setObjectName(QStringLiteral("IMG_pos%1").arg(i + 1));
        c->setAttribute(Qt::WA_TranslucentBackground);
        c->resize(75, 44);
        c->hide();
        // Routes the helmet's mouse events to eventFilter, where dragging and the right click are
        // handled while a tracing tool is on.
        c->installEventFilter(this);
        caschi[k] = c;
    }
    for (int i = 0; i < kBoxPista; ++i) {  // above every helmet
        const size_t k = static_cast<size_t>(i);
        auto *n = new QLabel(QString::number(i + 1), imgPista);
        n->setObjectName(QStringLiteral("num%1").arg(i + 1));
        n->setAutoFillBackground(true);
        QPalette np = n->palette();
        np.setColor(QPalette::Window, Qt::black);
        np.setColor(QPalette::WindowText, Qt::yellow);
        n->setPalette(np);
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        f.setPixelSize(10);
        n->setFont(f);
        n->setAlignment(Qt::AlignCenter);
        n->resize(16, 14);
        n->hide();
        numeri[k] = n;
    }

    popupPiloti = new QMenu(this);
    for (int i = 0; i < kBoxPista; ++i) {
        // The entries start without text; ImpostaTesti fills them in, and again at each language
        // change. The captured i is the box slot, 0 to 19.
        QAction *a = popupPiloti->addAction(QString());
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { Pilota11Click(i); });
    }

    Timer1 = new QTimer(this);
    // Each tick of the path playback moves the cursor by one point, so a path of 50 points takes
    // about 10 seconds.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    connect(spdLoad, &QToolButton::clicked, this, [this] { spdLoadClick(); });
    connect(spdNew, &QToolButton::clicked, this, [this] { spdNewClick(); });
    connect(spdEdit, &QToolButton::clicked, this, [this] { spdEditClick(); });
    connect(spdDel, &QToolButton::clicked, this, [this] { spdDelClick(); });
    connect(spdPercorso, &QToolButton::clicked, this, [this] { spdPercorsoClick(); });
    connect(spdBox, &QToolButton::clicked, this, [this] { spdBoxClick(); });
    connect(spdExit, &QToolButton::clicked, this, [this] { spdExitClick(); });
    setWindowTitle(T(QStringLiteral("track")).trimmed());
}

void TfSinottico::ImpostaTesti() {
    const std::pair<QToolButton *, const char *> pulsanti[] = {
        {spdLoad, "spdLoad"}, {spdNew, "spdNew"},         {spdEdit, "spdEdit"}, {spdDel, "spdDel"},
        {spdPercorso, "spdPercorso"}, {spdBox, "spdBox"}, {spdExit, "spdExit"}};
    for (const auto &[b, k] : pulsanti) lang_.Bind(b, "toolTip", QString::fromLatin1(k));
    lang_.Bind(spdExit, "text", QStringLiteral("spdExit"));
    // Covers the texts that depend on a number or on the live flag; it runs once here and is
    // registered to run again on a retext. Entries 1 to 9 use a different string from entries 10
    // to 20.
    const auto testi = [this] {
        const QList<QAction *> voci = popupPiloti->actions();
        for (int i = 0; i < voci.size(); ++i)
            voci[i]->setText(i < 9 ? T(QStringLiteral("pilota")).arg(i + 1) : T(QStringLiteral("pilotaN")).arg(i + 1));
        if (!live) IMG_pos1()->setToolTip(T(QStringLiteral("hint1")));
    };
    testi();
    lang_.OnRetext(this, testi);
}

// --- initialising and loading ------------------------------------------------------------

void TfSinottico::Inizializza() {
    // Prepares the form for the mode in live, which must be set beforehand because the visible
    // buttons and the cursor hint depend on it.
    dati.percorsoModificato = false;
    dati.boxModificato = false;
    if (servizi_.sessione) dati.ImpostaSessione(servizi_.sessione());
    Panel1->setEnabled(live);
    for (QToolButton *b : {spdLoad, spdNew, spdEdit, spdDel, spdPercorso, spdBox}) b->setVisible(!live);
    IMG_pos1()->setToolTip(live ? QString() : T(QStringLiteral("hint1")));
    bool ok = false;
    const QString cur = servizi_.LeggiImpo ? servizi_.LeggiImpo(QStringLiteral("curPista"), QString()) : QString();
    // A missing or non-numeric setting gives -1, which matches no stored choice, so ScegliPista
    // falls back to the first track.
    const int id = cur.trimmed().toInt(&ok);
    dati.idPista = ok ? id : -1;
    const TfImage &img = TfImage::Instance();
    for (int i = 0; i < kBoxPista; ++i) {
        const QImage &auto_ = img.off[static_cast<size_t>(i)];
        caschi[static_cast<size_t>(i)]->setPixmap(QPixmap::fromImage(auto_));
        // Without a helmet picture the label keeps 75 x 44, so centring still works with a usable
        // size.
        caschi[static_cast<size_t>(i)]->resize(auto_.size().isEmpty() ? QSize(75, 44) : auto_.size());
    }
    dati.ApriElenco();
    CaricaPista();
}

// Shows the current track. The order counts: choosing the row may change idPista, the stored
// bounds may resize the window, and only then is the picture size right for scaling the points.
// The tool windows are refreshed last, from the reloaded data.
void TfSinottico::CaricaPista() {
    const QString nome = dati.ScegliPista();
    if (dati.Elenco().empty()) {
        setWindowTitle(T(QStringLiteral("track")));
    } else {
        LeggiPosizioneForm();
        setWindowTitle(T(QStringLiteral("track")) + nome);
    }
    MostraImmagine();
    // Applies a pending layout at once; otherwise imgPista could still report its old size and the
    // points would be scaled to it.
    if (layout()) layout()->activate();
    dati.RicaricaPunti(imgPista->width(), imgPista->height());
    if (toolPercorso_) toolPercorso_->MostraLista();
    if (toolBox_) toolBox_->MostraTesti();
}

// With no stored bytes, or bytes that cannot be decoded, a null image is set, so the previous
// track's picture does not remain.
void TfSinottico::MostraImmagine() {
    QImage img;
    const QByteArray bmp = dati.ImmagineCorrente();
    if (!bmp.isEmpty()) img.loadFromData(bmp);
    imgPista->ImpostaImmagine(img);
}

void TfSinottico::CaricaPercorso() {
    dati.CaricaPercorso(imgPista->width(), imgPista->height());
    if (toolPercorso_) toolPercorso_->MostraLista();
}

void TfSinottico::CaricaBox() {
    dati.CaricaBox(imgPista->width(), imgPista->height());
    if (toolBox_) toolBox_->MostraTesti();
}

void TfSinottico::LeggiPosizioneForm() {
    const auto r = dati.LeggiPosizioneForm();
    // Stored bounds are applied only to a top-level window; embedded in a host, the form's
    // geometry belongs to the host's layout.
    if (r && isWindow()) setGeometry(*r);
}

void TfSinottico::SalvaPosizioneForm() { dati.SalvaPosizioneForm(geometry()); }

// Closing first forces the rows to be read again after the new/edit dialog has changed them.
// CaricaPista then looks up idPista in the fresh list.
void TfSinottico::RicaricaElenco() {
    dati.ChiudiElenco();
    dati.ApriElenco();
    CaricaPista();
}

// --- dots, squares and the cursor picture --------------------------------------------------

void TfSinottico::MostraPercorso() {
    const int n = dati.NumeroPunti();
    for (int i = 0; i < kMaxPuntiPista; ++i) {
        QWidget *d = pallini[static_cast<size_t>(i)];
        if (i < n) {
            // The dot's top-left corner, not its centre, goes on the point. Raising puts it above
            // the helmets, and dots beyond the list length are hidden because a longer path may
            // have been shown before.
            d->move(dati.punti[static_cast<size_t>(i)]);
            d->show();
            d->raise();
        } else {
            d->hide();
        }
    }
}

void TfSinottico::NascondiPercorso() {
    for (QWidget *d : pallini) d->hide();
    // The first helmet goes too, since during tracing it serves only as the cursor.
    IMG_pos1()->hide();
}

void TfSinottico::MostraBox() {
    for (int i = 0; i < kBoxPista; ++i) {
        QWidget *q = quadrati[static_cast<size_t>(i)];
        // A box with either coordinate at 0 or below counts as unset, so its square is hidden
        // instead of being drawn in the corner.
        if (dati.BoxImpostato(i)) {
            q->move(dati.box[static_cast<size_t>(i)]);
            q->show();
            q->raise();
        } else {
            q->hide();
        }
    }
}

void TfSinottico::NascondiBox() {
    for (QWidget *q : quadrati) q->hide();
    IMG_pos1()->hide();
}

// Exact inverse of CentraCursore, as both halve the size with the same truncation. For a 75 x 44
// helmet, centring on (100, 80) moves it to (63, 58), and the centre read back is (100, 80).
QPoint TfSinottico::CentroCursore() const {
    const QLabel *c = IMG_pos1();
    return QPoint(c->x() + c->width() / 2, c->y() + c->height() / 2);
}

void TfSinottico::CentraCursore(const QPoint &p) {
    QLabel *c = IMG_pos1();
    c->move(p.x() - c->width() / 2, p.y() - c->height() / 2);
}

// Adds the cursor's centre to the end of the path. When the path is full, the user is warned and
// neither list nor dots change; otherwise the new last line is selected in the tool window.
void TfSinottico::AppendiPunto() {
    if (!dati.AppendiPunto(CentroCursore())) {
        ShowWarning(T(QStringLiteral("maxpunti")));
        return;
    }
    if (toolPercorso_) toolPercorso_->MostraLista(dati.NumeroPunti() - 1);
    MostraPercorso();
}

// Stores the cursor's centre as the box of the slot picked in the popup menu; choosing a slot
// again replaces its earlier position.
void TfSinottico::ImpostaBox(int slot) {
    if (slot < 0 || slot >= kBoxPista) return;
    dati.ImpostaBox(slot, CentroCursore());
    if (toolBox_) toolBox_->MostraTesti();
    MostraBox();
}

bool TfSinottico::Tracciando() const { return spdPercorso->isChecked() || spdBox->isChecked(); }

// Handles helmet events only while a tracing tool is on; everything else takes the normal route.
// Returning true consumes the event, so the label does not process it as well.
bool TfSinottico::eventFilter(QObject *o, QEvent *e) {
    auto *c = qobject_cast<QLabel *>(o);
    if (!c || std::find(caschi.begin(), caschi.end(), c) == caschi.end()) return QWidget::eventFilter(o, e);
    if (!Tracciando()) return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        immagine_ = c->pos();
        // Global coordinates are needed because the helmet moves under the mouse, which would
        // shift local ones. Pressed at (500, 300) with the helmet at (63, 58), a move to (510,
        // 295) puts it at (73, 53).
        cursore_ = m->globalPosition().toPoint();
        trascina_ = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (trascina_) c->move(immagine_ + (m->globalPosition().toPoint() - cursore_));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        trascina_ = false;
        // The right button acts on release, at the position the drag has reached. The box tool
        // asks for the slot through the menu, and only on the cursor helmet; the path tool appends
        // a point directly.
        if (m->button() == Qt::RightButton) {
            if (spdBox->isChecked() && c == IMG_pos1())
                popupPiloti->popup(m->globalPosition().toPoint());
            else if (spdPercorso->isChecked())
                AppendiPunto();
        }
        return true;
    }
    // Swallowed so that the right click has no second effect besides the one on release.
    case QEvent::ContextMenu:
        return true;
    default:
        return QWidget::eventFilter(o, e);
    }
}

// --- designer commands -------------------------------------------------------------------

void TfSinottico::spdNewClick() {
    if (!newPista_) return;
    // Saved before the dialog because an accepted dialog reloads the track and applies its stored
    // bounds; without this a moved window would jump back.
    SalvaPosizioneForm();
    newPista_->modifica = false;
    if (newPista_->exec() == QDialog::Accepted) RicaricaElenco();
}

void TfSinottico::spdEditClick() {
    if (!newPista_) return;
    // Editing needs an open library and a chosen track, since the dialog works on the current one.
    if (dati.ElencoAperto() && !dati.Elenco().empty() && dati.idPista >= 0) {
        SalvaPosizioneForm();
        newPista_->modifica = true;
        if (newPista_->exec() == QDialog::Accepted) RicaricaElenco();
    } else {
        ShowWarning(T(QStringLiteral("notrack")));
    }
}

void TfSinottico::spdLoadClick() {
    if (!loadPista_) return;
    if (dati.ElencoAperto() && !dati.Elenco().empty()) {
        SalvaPosizioneForm();
        loadPista_->Carica();
        loadPista_->exec();
        // The library row selected after the dialog becomes the current track, whatever exec
        // returned. The list is then closed, so that CaricaPista opens it anew.
        if (const RigaPista *r = dati.RigaCorrente()) dati.idPista = r->idx;
        dati.ChiudiElenco();
        CaricaPista();
    } else {
        ShowWarning(T(QStringLiteral("notrack")));
    }
}

void TfSinottico::spdDelClick() {
    if (dati.idPista < 0 || !dati.ElencoAperto() || dati.Elenco().empty()) return;
    QString nome;
    // The name is looked up by idPista and not taken from the current row, so the question names
    // the track that the deletion targets.
    for (const RigaPista &r : dati.Elenco())
        if (r.idx == dati.idPista) nome = r.nome.trimmed();
    if (!AskYesNo(T(QStringLiteral("deltrack2")) + QStringLiteral("\n") + nome + QStringLiteral(" ?"), QString(), false))
        return;
    const auto esito = dati.EliminaPista();
    if (!esito.pista) ShowError(T(QStringLiteral("deltrack")));
    if (!esito.box) ShowError(T(QStringLiteral("delbox")));
    if (!esito.percorso) ShowError(T(QStringLiteral("delpoints")));
    // Runs after failures too. If the row is gone, the first remaining track becomes current; if
    // it was kept, the same track is shown again.
    CaricaPista();
}

void TfSinottico::spdExitClick() { close(); }

// Locks the toolbar during tracing. The tool's own button stays enabled because pressing it again
// is how tracing ends, and locking the others keeps both tools from being on together.
void TfSinottico::AbilitaDesigner(bool on, QToolButton *tranne) {
    for (QToolButton *b : {spdLoad, spdNew, spdDel, spdEdit, spdPercorso, spdBox, spdExit})
        if (b != tranne) b->setEnabled(on);
}

// Starts or ends path tracing according to the button's state, which must already be set on entry.
// FormClose calls it directly after setChecked, which does not emit clicked.
void TfSinottico::spdPercorsoClick() {
    if (spdPercorso->isChecked()) {
        if (!dati.PistaValida()) {
            spdPercorso->setChecked(false);
            return;
        }
        dati.percorsoModificato = false;
        AbilitaDesigner(false, spdPercorso);
        if (toolPercorso_) toolPercorso_->show();
        {
            Clessidra c;
            // Reopens the query so that tracing starts from the stored rows, scaled to the present
            // picture size.
            dati.ApriPercorso();
            CaricaPercorso();
            MostraPercorso();
        }
        // The cursor starts on the first point of the path, or near the top-left corner when there
        // is none.
        if (dati.NumeroPunti() > 0)
            CentraCursore(dati.punti[0]);
        else
            IMG_pos1()->move(4, 4);
        IMG_pos1()->show();
        IMG_pos1()->raise();
        return;
    }
    AbilitaDesigner(true, spdPercorso);
    // Playback must end here, or its ticks would go on moving the cursor after the tool is closed.
    Timer1->stop();
    if (toolPercorso_) toolPercorso_->hide();
    NascondiPercorso();
    if (dati.percorsoModificato && dati.idPista >= 0) {
        if (AskYesNo(T(QStringLiteral("modtrack")))) {
            Clessidra c;
            QString errore;
            // The picture size goes with the points, as the scale by which they are converted when
            // shown at another size.
            if (!dati.SalvaPercorso(imgPista->width(), imgPista->height(), &errore))
                ShowError(T(QStringLiteral("DBaccess")) + QStringLiteral("\n") + errore);
        }
    }
    // Reloads whatever the answer was, so declined edits disappear and the path shown matches the
    // stored one.
    dati.ApriPercorso();
    CaricaPercorso();
    dati.percorsoModificato = false;
}

// Box counterpart of spdPercorsoClick, with the same state rule: checked means start, unchecked
// means finish, ask and reload.
void TfSinottico::spdBoxClick() {
    if (spdBox->isChecked()) {
        if (!dati.PistaValida()) {
            spdBox->setChecked(false);
            return;
        }
        dati.boxModificato = false;
        AbilitaDesigner(false, spdBox);
        if (toolBox_) toolBox_->show();
        {
            Clessidra c;
            dati.ApriBox();
            CaricaBox();
            MostraBox();
        }
        // The cursor starts on the first box if that is set, whatever the other boxes hold.
        if (dati.BoxImpostato(0))
            CentraCursore(dati.box[0]);
        else
            IMG_pos1()->move(4, 4);
        IMG_pos1()->show();
        IMG_pos1()->raise();
        return;
    }
    AbilitaDesigner(true, spdBox);
    if (toolBox_) toolBox_->hide();
    NascondiBox();
    if (dati.boxModificato && dati.idPista >= 0) {
        if (AskYesNo(T(QStringLiteral("posbox")))) {
            Clessidra c;
            QString errore;
            if (!dati.SalvaBox(imgPista->width(), imgPista->height(), &errore))
                ShowError(T(QStringLiteral("DBaccess")) + QStringLiteral("\n") + errore);
        }
    }
    dati.ApriBox();
    CaricaBox();
    dati.boxModificato = false;
}

// One playback step. With 3 points, three ticks show points 0, 1 and 2, and the third also stops
// the timer and releases the play button. An empty path stops on the first tick.
void TfSinottico::Timer1Timer() {
    if (dati.passoSimula < dati.NumeroPunti()) {
        CentraCursore(dati.punti[static_cast<size_t>(dati.passoSimula)]);
        ++dati.passoSimula;
    }
    if (dati.passoSimula >= dati.NumeroPunti()) {
        Timer1->stop();
        if (toolPercorso_) toolPercorso_->spdPlay->setChecked(false);
    }
}

void TfSinottico::Pilota11Click(int tag) { ImpostaBox(tag); }

// --- closing, showing, resizing ------------------------------------------------------------

bool TfSinottico::FormCloseQuery() {
    // Refuses to close while a tool is on, so that the user ends the tracing first and gets the
    // question about saving.
    if (spdPercorso->isChecked()) {
        ShowWarning(T(QStringLiteral("editpoints")));
        return false;
    }
    if (spdBox->isChecked()) {
        ShowWarning(T(QStringLiteral("editbox")));
        return false;
    }
    return true;
}

// The bounds are saved first because that needs the library open on the current track, and the
// list is closed only after any tracing has ended. closeEvent refuses while a tool is on, so the
// tracing branches serve the call from hideEvent, which does not ask.
void TfSinottico::FormClose() {
    SalvaPosizioneForm();
    if (servizi_.gestione && servizi_.ScriviImpo)
        servizi_.ScriviImpo(QStringLiteral("curPista"), QString::number(dati.idPista));
    if (spdPercorso->isChecked()) {
        spdPercorso->setChecked(false);
        spdPercorsoClick();
    }
    if (spdBox->isChecked()) {
        spdBox->setChecked(false);
        spdBoxClick();
    }
    dati.ChiudiElenco();
    if (toolPercorso_) toolPercorso_->hide();
}

void TfSinottico::closeEvent(QCloseEvent *e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

// Points are held in display pixels, so a new picture size means converting them again from the
// open queries before dots or squares are moved.
void TfSinottico::FormResize() {
    CaricaPercorso();
    CaricaBox();
    if (spdPercorso->isChecked()) MostraPercorso();
    if (spdBox->isChecked()) MostraBox();
    LayoutPannello();
}

void TfSinottico::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Gives imgPista its new size before FormResize reads it.
    if (layout()) layout()->activate();
    FormResize();
}

void TfSinottico::FormShow() {
    // The designer is loaded by Inizializza; only the live view reloads at each showing, because
    // FormHide closed its queries.
    if (!live) return;
    dati.ApriElenco();
    CaricaPista();
}

void TfSinottico::FormHide() { dati.ChiudiQuery(); }

void TfSinottico::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and must not trigger a reload. hideEvent skips them likewise, so minimising keeps the
    // queries open.
    if (!e->spontaneous()) FormShow();
}

void TfSinottico::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    if (e->spontaneous()) return;
    // In the management program's form host leaving the page closes the designer.
    if (servizi_.gestione && !isWindow() && dati.ElencoAperto()) FormClose();
    FormHide();
}

void TfSinottico::LayoutPannello() {
    const auto colonne = timing::LayoutPannello(width());
    for (int i = 0; i < kBoxPista; ++i) {
        // Seven rows per column, so the 20 positions split into 7, 7 and 6. Index 13 falls in
        // column 1, row 6, at y = 87, and ends at 100 within the panel's 105 pixels.
        const auto &c = colonne[static_cast<size_t>(i / 7)];
        const int y = 3 + (i % 7) * 14;
        const size_t k = static_cast<size_t>(i);
        lblNum[k]->setGeometry(c.xNumero, y, c.xPilota - c.xNumero - 2, 13);
        lblPiloti[k]->setGeometry(c.xPilota, y, c.wPilota, 13);
        lblGiri[k]->setGeometry(c.xGiri, y, c.wGiri, 13);
        lblDistacchi[k]->setGeometry(c.xDistacco, y, c.wDistacco, 13);
    }
}

// --- live view ---------------------------------------------------------------------------

void TfSinottico::AzzeraPiloti() {
    for (int i = 0; i < kBoxPista; ++i) {
        const size_t k = static_cast<size_t>(i);
        lblPiloti[k]->SetTextAndTip(QString());
        lblGiri[k]->clear();
        lblDistacchi[k]->clear();
        caschi[k]->setToolTip(QString());
    }
    // Forgets the path points of the previous race, so they do not count when helmets on the same
    // point are fanned out.
    posPercorso.fill(-1);
}

// Refreshes one panel row. The labels are indexed by position but helmets and numbers by slot: if
// slot 4 is in the lead, row 0 changes together with helmet 4. With forza it also works on a
// hidden form, sets the tooltips and puts the helmet at its box.
void TfSinottico::AggiornaPilota(int posizione, bool forza) {
    if (posizione < 0 || posizione >= kBoxPista) return;
    if (!isVisible() && !forza) return;
    const RigaPannello r = TestiRiga(*gara_, posizione);
    const size_t k = static_cast<size_t>(posizione);
    if (r.pilota) {
        lblPiloti[k]->SetTextAndTip(r.testoPilota);
        lblGiri[k]->setText(r.testoGiri);
        lblDistacchi[k]->setText(r.testoDistacco);
        if (forza) {
            const QString &nome = gara_->piloti[static_cast<size_t>(r.slot)].nome;
            caschi[static_cast<size_t>(r.slot)]->setToolTip(nome);
            numeri[static_cast<size_t>(r.slot)]->setToolTip(nome);
            PosizionaPilota(r.slot, 0, true);
        }
        return;
    }
    lblPiloti[k]->SetTextAndTip(QString());
    lblGiri[k]->clear();
    lblDistacchi[k]->clear();
    // The position belongs to a slot without a driver, so that slot's helmet and number are
    // hidden. With slot -1 nobody holds the position and only the row is cleared.
    if (r.slot >= 0) {
        caschi[static_cast<size_t>(r.slot)]->setToolTip(QString());
        caschi[static_cast<size_t>(r.slot)]->hide();
        numeri[static_cast<size_t>(r.slot)]->hide();
    }
}

void TfSinottico::MuoviSeDiverso(QWidget *w, const QPoint &p) {
    if (w->pos() != p) w->move(p);
}

void TfSinottico::PosizionaPilota(int slot, int msGiro, bool box) {
    if (dati.nPunti < 1 || slot < 0 || slot >= kBoxPista) return;
    // On a hidden form, drivers with laps are skipped, as their place would be out of date by the
    // next showing. Those without a lap stand at their box and are placed anyway.
    if (!isVisible() && gara_->piloti[static_cast<size_t>(slot)].giri >= 1) return;
    QLabel *casco = caschi[static_cast<size_t>(slot)];
    QLabel *numero = numeri[static_cast<size_t>(slot)];
    casco->show();
    numero->show();
    // The first helmet and first number give the size for all slots, so the anchors are worked out
    // alike for every driver.
    const QSize dimCasco = IMG_pos1()->size();
    const QSize dimNumero = numeri[0]->size();
    const auto p = PosizioneCasco(dati, posPercorso, *gara_, slot, msGiro, box, Clock().TickMs(), dimCasco);
    if (!p) return;
    MuoviSeDiverso(casco, *p);
    MuoviSeDiverso(numero, PosizioneNumero(*p, dimCasco, dimNumero, posNum_ ? posNum_() : 1));
}

}  // namespace corvane::timing
