/*
 * Draws and places the timing program's small windows, and paints their pictures with QPainter at
 * run time. The stop list does the most work: an event filter on the whole application tells it
 * when a dialog appears, moves or goes, and a deferred call to Scansa then picks a free place on
 * the screen. Three members carry that state between events: a flag for being aside, the list's
 * own place and the place it stepped to. The splash picture is drawn by one static function that
 * the about box reuses at a smaller size. Car pictures and button textures are built once, on
 * first request, and then shared.
 */
#include "timing/race/FormStop.h"

#include "platform/MenuDiSistema.h"
#include "platform/PosizioneFinestra.h"
#include "platform/Registry.h"
#include "timing/race/DataB.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane::timing {

namespace {

constexpr int kMargine = 16, kCornice = 8, kTitolo = 32;  // room around the stop list and its frame

// A plain car drawn in a colour of its slot on magenta, which is made transparent.
QImage Auto(int w, int h, int n, bool buggy) {
    // Width and height are in pixels and n is the car number, written in the middle. The format
    // needs an alpha channel because the background is cut out at the end.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Hues lie 18 degrees apart, so numbers 1 to 20 each get their own: 5 gives 90, 19 gives 342.
    // Number 20 would give 360, which is outside the 0 to 359 range of QColor, and the modulo
    // brings it back to 0.
    const QColor c = QColor::fromHsv((n * 360 / 20) % 360, 220, 230);
    p.setPen(Qt::black);
    p.setBrush(c);
    if (buggy) {
        p.drawRoundedRect(QRectF(8, h * 0.25, w - 16, h * 0.45), 6, 6);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(2, h * 0.55, 16, 16));
        p.drawEllipse(QRectF(w - 18, h * 0.55, 16, 16));
        p.drawEllipse(QRectF(2, 2, 14, 12));
        p.drawEllipse(QRectF(w - 16, 2, 14, 12));
    } else {
        p.drawRoundedRect(QRectF(4, h * 0.2, w - 8, h * 0.55), 8, 8);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(8, h * 0.6, 11, 10));
        p.drawEllipse(QRectF(w - 19, h * 0.6, 11, 10));
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(h / 3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QString::number(n));
    // Painting must be finished before the pixels are changed directly through scanLine below.
    p.end();
    // magenta background drawn transparent
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // The mask drops the alpha byte, so only the colour is compared with magenta. Writing 0
        // clears the alpha as well and makes the pixel fully transparent.
        for (int x = 0; x < w; ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
    }
    return img;
}

// Vertical gradient from a at the top to b at the bottom. The fill covers the whole image, so the
// uninitialised pixels of a new QImage never show.
QImage Texture(const QColor &a, const QColor &b) {
    QImage img(64, 32, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    return img;
}

}  // namespace

// ---------------------------------------------------------------- TFormStop

TFormStop::TFormStop(QWidget *parent) : QWidget(parent, Qt::Tool) {
    SoloMenuDiSistema(this, Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("FormStop"));
    setWindowTitle(QStringLiteral("Stop"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    MEM_stop = new QPlainTextEdit(this);
    MEM_stop->setObjectName(QStringLiteral("MEM_stop"));
    MEM_stop->setReadOnly(true);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(15);
    f.setBold(true);
    MEM_stop->setFont(f);
    MEM_stop->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FF0000; color: #FFFFFF; }"));
    // a line is never wrapped; a scroll bar only past the 20 lines of a race
    MEM_stop->setLineWrapMode(QPlainTextEdit::NoWrap);
    MEM_stop->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MEM_stop->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(MEM_stop);
    // The measured size is only a lower bound together with 137 x 367: each dimension takes the
    // larger value, so a font with wide or tall metrics enlarges the window and a small one
    // doesn't shrink it.
    resize(DimensioneRighe().expandedTo(QSize(137, 367)));
    // Installed on the application, the filter sees events of widgets this window knows nothing
    // about, which is how dialogs opened elsewhere are noticed. Qt drops the filter by itself when
    // this object is destroyed.
    qApp->installEventFilter(this);
}

// Adds up everything that lies between the text and the edge of the memo, so that neither scroll
// bar is needed for 20 full lines. A new decoration around the text, such as padding in the style
// sheet, has to be counted here too.
QSize TFormStop::DimensioneRighe() const {
    const QFontMetrics fm(MEM_stop->font());
    // The document margin is a real number; rounding it up keeps the last pixel column and row
    // visible.
    const int margine = static_cast<int>(std::ceil(MEM_stop->document()->documentMargin()));
    const int cornice = MEM_stop->frameWidth();
    const QMargins m = MEM_stop->contentsMargins();
    // The sample is the widest line expected, with two digits on both sides: " 20 -stop- 20", 13
    // characters. If the format of the lines changes, this string must change with it. The cursor
    // width counts because the memo reserves room for it after the text.
    const int larghezza = fm.horizontalAdvance(QString::asprintf(" %2d -stop- %-2d", 20, 20)) + 2 * margine +
                          2 * cornice + m.left() + m.right() + MEM_stop->cursorWidth() + 2;
    const int altezza = 20 * fm.lineSpacing() + 2 * margine + 2 * cornice + m.top() + m.bottom() + 2;
    return QSize(larghezza, altezza);
}

// Splitting an empty string would give one empty line, so an empty memo is handled apart; the size
// of the result is then the number of stop lines.
QStringList TFormStop::Righe() const {
    const QString t = MEM_stop->toPlainText();
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

// Each showing starts with an empty list, so lines added while the window is hidden are lost. The
// remembered position is read only at the first showing; later ones reuse the place the window
// already has.
void TFormStop::showEvent(QShowEvent *e) {
    MEM_stop->clear();
    if (!posizioneLetta_) {
        posizioneLetta_ = true;
        if (!LeggiPosizione(this, RegKey::Sub(CurrentProfile().key + QStringLiteral("/FormStop"))))
            move(PosizioneIniziale());
        // a place kept from a larger screen is brought back onto this one
        const QMargins c(kCornice, kTitolo, kCornice, kCornice);
        // pos() is the corner of the window frame, while the rectangle to fit is the client area
        // with its frame margins given apart. The offset is therefore added before the call and
        // taken off again after it, which leaves a position that fits move().
        const QRect g = GeometriaNellArea(QRect(pos() + QPoint(c.left(), c.top()), size()), AreaDisponibile(this), c);
        move(g.topLeft() - QPoint(c.left(), c.top()));
    }
    QWidget::showEvent(e);
    // Deferred to the event loop so that the window is already on screen, with its frame, when the
    // free places are measured. It covers the case of a dialog that was up before the list
    // appeared.
    QTimer::singleShot(0, this, [this] { Scansa(); });
}

// The result is a frame position for move(). With an area ending at 1920 x 1080 and a list of 137
// x 367, x is 1920 - 137 - 16 - 16 = 1751 and y is 1080 - 367 - 32 - 8 - 16 = 657.
QPoint TFormStop::PosizioneIniziale() const {
    // Against the lower right corner of the race window, clear of its commands, clocks and
    // first columns; room left for the window frame.
    const QWidget *w = parentWidget() ? parentWidget()->window() : nullptr;
    // A missing or hidden parent gives no usable rectangle, so the screen's free area stands in
    // for it; without a screen either, the window stays where it is.
    QRect area = w && w->isVisible() ? w->geometry() : QRect();
    const QScreen *sc = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect schermo = sc ? sc->availableGeometry() : QRect();
    if (area.isEmpty()) area = schermo;
    if (area.isEmpty()) return pos();
    QPoint p(area.right() + 1 - width() - 2 * kCornice - kMargine,
             area.bottom() + 1 - height() - kTitolo - kCornice - kMargine);
    // Only the left and top edges are enforced: in a parent smaller than the list the subtraction
    // could place the title bar off the screen, where the operator couldn't grab it.
    if (!schermo.isEmpty()) {
        p.setX(std::max(p.x(), schermo.left()));
        p.setY(std::max(p.y(), schermo.top()));
    }
    return p;
}

void TFormStop::hideEvent(QHideEvent *e) {
    // its own place is kept, not the one it stepped aside to
    if (spostata_) {
        spostata_ = false;
        move(posizionePropria_);
    }
    // Written under the same key that showEvent reads, at each hiding, so the place survives a
    // restart of the program.
    ScriviPosizione(this, RegKey::Sub(CurrentProfile().key + QStringLiteral("/FormStop")));
    QWidget::hideEvent(e);
}

void TFormStop::moveEvent(QMoveEvent *e) {
    // moved by the operator while aside: that is its own place now
    if (spostata_ && isVisible() && pos() != destinazione_) spostata_ = false;
    QWidget::moveEvent(e);
}

namespace {

// A window of the program that asks the operator something: a dialog or a modal window.
bool Dialogo(const QWidget *w) {
    return w && w->isWindow() && (qobject_cast<const QDialog *>(w) || w->isModal());
}

}  // namespace

// Only watches: the event goes on to its receiver whatever happens here. A dialog being dragged
// sends many move events, and scansaInAttesa_ folds those that arrive before the timer fires into
// a single Scansa.
bool TFormStop::eventFilter(QObject *o, QEvent *e) {
    const QEvent::Type t = e->type();
    if ((t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize) && o != this &&
        o->isWidgetType() && Dialogo(static_cast<QWidget *>(o)) && !scansaInAttesa_) {
        // after the dialog took its place
        scansaInAttesa_ = true;
        // Passing this as context cancels the call if the list is destroyed first. The flag is
        // cleared before Scansa, so that a dialog event raised during it can schedule a new pass.
        QTimer::singleShot(0, this, [this] {
            scansaInAttesa_ = false;
            Scansa();
        });
    }
    return QWidget::eventFilter(o, e);
}

// Works out the best place afresh on each call, measuring from the list's own place and not from
// where it stands now. So it doesn't drift away step by step as a dialog moves, and calling it
// again with nothing changed moves nothing.
void TFormStop::Scansa() {
    if (!isVisible()) return;
    QList<QRect> dialoghi, pulsanti;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !Dialogo(w)) continue;
        dialoghi << w->frameGeometry();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible()) pulsanti << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    }
    // While aside, pos() is only a temporary place, and the own one is in posizionePropria_.
    const QPoint propria = spostata_ ? posizionePropria_ : pos();
    if (dialoghi.isEmpty()) {
        if (spostata_) {
            spostata_ = false;
            move(posizionePropria_);
        }
        return;
    }
    const QRect cornice = frameGeometry();
    // Candidates below are corners of the frame, since it is the whole frame that must not cover a
    // dialog. This offset turns one into a value for move(), whatever the window system reports
    // for the two.
    const QPoint scarto = cornice.topLeft() - pos();  // frame's corner against pos()
    const QSize dim = cornice.size();
    auto libera = [](const QRect &r, const QList<QRect> &da) {
        return std::none_of(da.begin(), da.end(), [&r](const QRect &d) { return d.intersects(r); });
    };
    const QRect area = AreaDisponibile(this);
    auto nellArea = [&area, &dim](QPoint p) {
        if (area.isEmpty()) return p;
        // std::clamp requires that the upper bound isn't below the lower one. The inner max
        // ensures it when the list is larger than the area, and the list then rests against the
        // left or top edge.
        p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - dim.width())));
        p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - dim.height())));
        return p;
    };
    // places beside each dialog, and the corners of the screen; the nearest to its own place
    // clear of every dialog, else of every button
    const QPoint qui = propria + scarto;
    // The own place is the first candidate, at distance 0, so it wins whenever it is free.
    QList<QPoint> posti{qui};
    for (const QRect &d : dialoghi) {
        // Each candidate touches the dialog and changes one coordinate only. For a dialog spanning
        // x 500 to 899 and a frame 153 wide, the list goes to x 347 on the left or 900 on the
        // right, at its own height.
        posti << QPoint(d.left() - dim.width(), qui.y()) << QPoint(d.right() + 1, qui.y())
              << QPoint(qui.x(), d.top() - dim.height()) << QPoint(qui.x(), d.bottom() + 1);
    }
    if (!area.isEmpty())
        posti << area.topLeft() << QPoint(area.right() + 1 - dim.width(), area.top())
              << QPoint(area.left(), area.bottom() + 1 - dim.height())
              << QPoint(area.right() + 1 - dim.width(), area.bottom() + 1 - dim.height());
    auto distanza = [&qui](const QPoint &p) { return (p - qui).manhattanLength(); };
    std::optional<QPoint> meglio;
    // The second pass runs only if no place is clear of the dialogs, for instance with one that
    // fills the screen; the list may then cover part of a dialog but none of its visible buttons.
    for (const QList<QRect> *evita : {&dialoghi, &pulsanti}) {
        for (const QPoint &p0 : posti) {
            // The candidate is brought inside the area before the test, because that shift can
            // push it back over the dialog it was meant to avoid.
            const QPoint p = nellArea(p0);
            if (!libera(QRect(p, dim), *evita)) continue;
            if (!meglio || distanza(p) < distanza(*meglio)) meglio = p;
        }
        if (meglio) break;
    }
    // With no free place at all the list stays put. Leaving when it is already in the right place
    // avoids a needless move and its events.
    if (!meglio || *meglio - scarto == pos()) return;
    // Stored only on the first step aside; a second step taken while already aside would otherwise
    // overwrite the own place with a temporary one.
    if (!spostata_) posizionePropria_ = pos();
    // Destination and flag are set before move(), because moveEvent compares the new position with
    // destinazione_ to tell this step from one made by the operator.
    destinazione_ = *meglio - scarto;
    spostata_ = *meglio != qui;
    move(destinazione_);
}

// ---------------------------------------------------------------- TfStartApp

QString TfStartApp::NomeProgramma() {
    // "CorvaneTime" -> "CorvaneTIME", "CorvaneManager" -> "CorvaneMANAGER"
    const QString nome = CurrentProfile().processName;
    const QString base = QStringLiteral("Corvane");
    if (nome.startsWith(base)) return base + nome.mid(base.size()).toUpper();
    return nome;
}

// Drawn anew at each call, with the size fixed at 426 x 335. The splash uses the same picture for
// its mask and for painting, so the two outlines agree.
QImage TfStartApp::Immagine() {
    constexpr int kMargineNome = 24;
    QImage img(426, 335, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 426, 335);
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(150, 20, 20));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 426, 335), 40, 40);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // the name at 44 px, smaller where it would not fit between the rounded corners
    const QString nome = NomeProgramma();
    const QRect riga(kMargineNome, 90, 426 - 2 * kMargineNome, 60);
    // Tries one pixel less each time until the name fits in the 378 pixels between the margins. If
    // it is too wide even at 12, the loop ends and 12 is used.
    for (int px = 44; px >= 12; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).boundingRect(nome).width() <= riga.width()) break;
    }
    p.setFont(f);
    p.drawText(riga, Qt::AlignCenter, nome);
    f.setPixelSize(16);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 160, 426, 30), Qt::AlignCenter,
               CurrentProfile().key == QStringLiteral("Manager") ? QStringLiteral("Transponder race management")
                                                                 : QStringLiteral("Transponder race timing"));
    return img;
}

TfStartApp::TfStartApp() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // close() also deletes the object, so a splash has to be created with new and not kept on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(426, 335);
    const QImage img = Immagine();
    // Pixels outside the rounded rectangle have no alpha and are cut from the window itself, so
    // clicks there don't land on the splash.
    setMask(QBitmap::fromImage(img.createAlphaMask()));
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void TfStartApp::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawImage(0, 0, Immagine());
}

// ---------------------------------------------------------------- TAboutBox

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto *h = new QHBoxLayout(this);
    auto *pic = new QLabel(this);
    pic->setPixmap(QPixmap::fromImage(TfStartApp::Immagine().scaled(160, 126, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    h->addWidget(pic);
    auto *v = new QVBoxLayout;
    PAN_titolo = new QLabel(TfStartApp::NomeProgramma(), this);
    QFont f = PAN_titolo->font();
    f.setPointSize(18);
    f.setBold(true);
    PAN_titolo->setFont(f);
    v->addWidget(PAN_titolo);
    LAB_versione = new QLabel(this);
    LAB_db = new QLabel(this);
    IMG_noServer = new QLabel(QStringLiteral("No server!"), this);
    IMG_noServer->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    IMG_rete = new QLabel(QStringLiteral("Network enabled"), this);
    IMG_wireless = new QLabel(QStringLiteral("Wireless"), this);
    IMG_wireless->hide();
    for (QWidget *w : {static_cast<QWidget *>(LAB_versione), static_cast<QWidget *>(LAB_db),
                       static_cast<QWidget *>(IMG_noServer), static_cast<QWidget *>(IMG_rete),
                       static_cast<QWidget *>(IMG_wireless)})
        v->addWidget(w);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(ok);
    h->addLayout(v);
}

// Gathers the values at each showing, so a change of database or connection since the last one is
// seen. Without a DataB the flags stay false: the version comes from the application, the database
// text is empty and the server warning shows.
void TAboutBox::FormShow() {
    QString ver, db;
    bool remota = false, server = false, loop2 = false;
    if (DataB) {
        // Version and build are joined with a dot, "4.2" and "17" giving "4.2.17"; with no version
        // the build stands alone.
        ver = DataB->versione.isEmpty() ? DataB->build : DataB->versione + QLatin1Char('.') + DataB->build;
        remota = DataB->SessioneRemota();
        server = DataB->ServerLocale();
        loop2 = DataB->Loop2();
        // A remote session shows the host name, or the address when there is no name; a local one
        // shows the database folder.
        if (remota)
            db = !DataB->remoto.host.isEmpty() ? DataB->remoto.host : DataB->remoto.address;
        else
            db = DataB->dirDatabase;
    }
    if (ver.isEmpty()) ver = QApplication::applicationVersion();
    LAB_versione->setText(QStringLiteral("Ver.: ") + ver);
    LAB_db->setText(QStringLiteral("DB: ") + db);
    LAB_db->setToolTip(db);
    const bool display = DataB && DataB->ProgrammaDisplay();
    LAB_db->setVisible(!display);
    // The warning is for a program that should have its own server and lacks it: it stays hidden
    // for the display program, for a remote session and for the second loop.
    IMG_noServer->setVisible(!display && !server && !remota && !loop2);
    IMG_rete->setVisible(true);
    IMG_wireless->setVisible(false);
}

void TAboutBox::showEvent(QShowEvent *e) {
    FormShow();
    QDialog::showEvent(e);
}

// ---------------------------------------------------------------- pictures

const TfImage &TfImage::Instance() {
    // Built at the first call and kept until the program ends, so the references handed out stay
    // valid. The pictures are QImage and cost nothing in a run that never asks for them.
    static TfImage i;
    return i;
}

TfImage::TfImage() {
    // Arrays count from 0 and cars from 1: off[0] and pista[0] carry the number 1, off[19] and
    // pista[19] the number 20.
    for (int i = 0; i < 20; ++i) {
        off[i] = Auto(75, 44, i + 1, true);
        pista[i] = Auto(63, 28, i + 1, false);
    }
}

const TDataClip &TDataClip::Instance() {
    static TDataClip d;
    return d;
}

TDataClip::TDataClip() {
    // Textures are picked by position, so the order is part of the interface: grey-blue, red,
    // green, blue, yellow, each from light at the top to dark at the bottom.
    LMDBitmapList1[0] = Texture(QColor(60, 70, 90), QColor(20, 25, 35));
    LMDBitmapList1[1] = Texture(QColor(230, 120, 120), QColor(150, 30, 30));
    LMDBitmapList1[2] = Texture(QColor(120, 220, 120), QColor(30, 130, 30));
    LMDBitmapList1[3] = Texture(QColor(120, 160, 230), QColor(30, 60, 150));
    LMDBitmapList1[4] = Texture(QColor(230, 220, 120), QColor(150, 130, 30));
}

}  // namespace corvane::timing
