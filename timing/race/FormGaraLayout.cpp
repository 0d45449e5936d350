// TFormGara: controls, rows, timers, the layout that fits the window, column-title
// clicks and the rich hints of a row.
#include "timing/race/FormGara.h"
#include "timing/race/FormStop.h"
#include "timing/race/RaceTexts.h"

#include "platform/ElidedLabel.h"
#include "platform/Paths.h"
#include "platform/PosizioneFinestra.h"
#include "platform/Registry.h"
#include "manager/core/db/Helper.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace corvane::timing {

namespace {

// FormResize scales the design columns by the row width over this value, so the tables below hold
// proportions, not pixels. At a row width of 1702 every left edge and width doubles: the name
// column goes from 86 and 170 to 172 and 340.
constexpr int kLarghezzaDesign = 851;
// The least height of a row in pixels. FormResize divides the table area by it to cap the rows on
// screen, so a low window shows fewer rows instead of unreadable ones.
constexpr int kAltezzaMinima = 28;
constexpr int kSpazioPannello = 51;     // the rows are as wide as the table less this
constexpr int kLarghezzaPannello = 44;  // the side panel imgPnlPerc

// design columns: left and width at the design width
enum Col { cN, cNum, cNaz, cNome, cNaz2, cGiri, cTot, cGiro, cBest, cDist, cImgBest, cFill, cAlarm, cG1, cG2, cFine };
// Both tables are indexed by Col and must keep its order; cFine is their length. Each column ends
// two units before the next begins, for instance 86 + 170 = 256 and then 258, and the last ends at
// 848, inside the 851 of the design. A new column needs its enum entry, a value at the same place
// in both tables and a placement in FormResize.
const int kLeft[cFine] = {0, 26, 58, 86, 258, 294, 336, 442, 524, 606, 692, 710, 782, 798, 824};
const int kWidth[cFine] = {24, 30, 26, 170, 34, 40, 104, 80, 80, 84, 16, 70, 14, 24, 24};

QColor Grigio(int v) { return QColor(v, v, v); }

// Tries sizes from 40 pixels down and returns the first whose line height is below altezzaMax and
// whose sample text fits larghezzaMax. A width of zero or less lifts the width test, which the
// driver's name uses. The answer is 6 even when that size does not fit either, so the caller gets
// a usable size for tiny cells. The sample is measured in the application's default font.
int FontPer(const QString &campione, int altezzaMax, int larghezzaMax, bool grassetto = false) {
    for (int px = 40; px >= 6; --px) {
        QFont f;
        f.setPixelSize(px);
        f.setBold(grassetto);
        const QFontMetrics fm(f);
        if (fm.height() < altezzaMax && (larghezzaMax <= 0 || fm.horizontalAdvance(campione) <= larghezzaMax)) return px;
    }
    return 6;
}

// FormResize calls this for nearly every cell of every row on each pass. Leaving early when size
// and weight already match spares the style and geometry work that setFont sets off.
void ImpostaFont(QWidget *w, int px, bool grassetto) {
    QFont f = w->font();
    if (f.pixelSize() == px && f.bold() == grassetto) return;
    f.setPixelSize(px);
    f.setBold(grassetto);
    w->setFont(f);
}

}  // namespace

// ---------------------------------------------------------------- painted widgets

TFillBar::TFillBar(QWidget *parent) : QWidget(parent), da(0, 255, 0), a(0, 128, 0), testoColore(Qt::white) {}

// Compares all six values first, so a caller may repeat the same state on every tick without
// causing a repaint. A new field that affects the painting must join this comparison, or a change
// in it alone would not show.
void TFillBar::Imposta(int m, int p, const QColor &d, const QColor &aa, const QString &t, const QColor &tc) {
    if (m == massimo && p == posizione && d == da && aa == a && t == testo && tc == testoColore) return;
    massimo = m;
    posizione = p;
    da = d;
    a = aa;
    testo = t;
    testoColore = tc;
    update();
}

void TFillBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 20, 20));
    if (massimo > 0 && posizione > 0) {
        // The product is taken in 64 bits because a width times a large position can exceed an
        // int. A position past the maximum is cut to a full bar. With width 200, maximum 60000 and
        // position 15000 the filled part is 50 pixels.
        const int w = static_cast<int>(static_cast<int64_t>(width()) * std::min(posizione, massimo) / massimo);
        // The gradient spans the whole widget and not the filled part, so a given x keeps its
        // colour while the bar grows, and the end colour appears as the bar nears full.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, da);
        g.setColorAt(1, a);
        p.fillRect(QRect(0, 0, w, height()), g);
    }
    // The text is drawn last and centred on the whole widget, over filled and empty parts alike,
    // and it shows even when the maximum or the position is zero.
    if (!testo.isEmpty()) {
        p.setPen(testoColore);
        p.drawText(rect(), Qt::AlignCenter, testo);
    }
}

TVBar::TVBar(QWidget *parent) : QWidget(parent) {}

void TVBar::Imposta(int m, int p) {
    if (m == massimo && p == posizione) return;
    massimo = m;
    posizione = p;
    update();
}

void TVBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 20, 20));
    // A maximum of zero or less counts as 1, which keeps the divisions below defined. With the
    // position clamped to the same range the bar stays inside the widget and the percentage
    // between 0 and 100.
    const int m = std::max(1, massimo);
    const int v = std::clamp(posizione, 0, m);
    const int h = static_cast<int>(static_cast<int64_t>(height()) * v / m);
    // Starts at the bottom edge and ends at the top, matching the direction of the fill: low
    // levels stay dark green and the bright end shows when the bar is high.
    QLinearGradient g(0, height(), 0, 0);
    g.setColorAt(0, QColor(0, 128, 0));
    g.setColorAt(1, QColor(0, 255, 0));
    p.fillRect(QRect(0, height() - h, width(), h), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    // A third of the width, kept between 6 and 12 pixels, so that the percentage fits across a
    // narrow bar. In the side panel the bar is 44 - 6 = 38 wide, which gives 12.
    f.setPixelSize(std::clamp(width() / 3, 6, 12));
    p.setFont(f);
    p.drawText(rect().adjusted(0, 2, 0, -2), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1%").arg(v * 100 / m));
}

TGauge::TGauge(QWidget *parent) : QWidget(parent), colore(0, 128, 0) {}

// The range is not among the arguments: minimo and massimo are fields that LAB_tit10Click writes
// directly. This call carries the value, colour, text and the full flag, and repaints when one of
// these differs.
void TGauge::Imposta(int v, const QColor &c, const QString &t, bool pn) {
    if (v == valore && c == colore && t == testo && pn == pieno) return;
    valore = v;
    colore = c;
    testo = t;
    pieno = pn;
    update();
}

void TGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    // The value is measured from minimo, so ranges that start below zero work. With -10 to 100 the
    // range is 110, and a value of 45 gives 55, half the height. The floor of 1 guards the
    // division, and pieno fills the gauge whatever the value.
    const int range = std::max(1, massimo - minimo);
    const int v = pieno ? range : std::clamp(valore - minimo, 0, range);
    const int h = height() * v / range;
    p.fillRect(QRect(0, height() - h, width(), h), colore);
    if (!testo.isEmpty()) {
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(std::max(6, std::min(height() / 3, width() / 3)));
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, testo);
    }
}

// An empty callback is skipped, and the base class gets the event after the callback has run. The
// window's eventFilter is installed on the application and sees the press earlier; where it
// returns true, as for the right button on IMG_audio, this handler is not reached.
void TClickLabel::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        if (onRightClick) onRightClick();
    } else if (e->button() == Qt::LeftButton) {
        if (onClick) onClick();
    }
    QLabel::mousePressEvent(e);
}

// Qt delivers the first press of a double click as an ordinary press, so a label with both
// callbacks runs onClick before onDblClick. The second press arrives here and not in
// mousePressEvent, so onClick does not run twice.
void TClickLabel::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && onDblClick) onDblClick();
    QLabel::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- controls

void TFormGara::CreaControlli() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *radice = new QVBoxLayout(this);
    radice->setContentsMargins(4, 2, 4, 2);
    radice->setSpacing(2);

    // commands
    auto *barra = new QToolBar(this);
    // Every state painted: a disabled command greys, a hovered or pressed one stays readable.
    barra->setStyleSheet(QStringLiteral(
        "QToolBar { background: #202020; }"
        "QPushButton, QToolButton { color: white; background: #303030; border: 1px solid #505050;"
        " border-radius: 3px; padding: 3px 10px; }"
        "QPushButton:hover, QToolButton:hover { background: #4A4A4A; border-color: #A0A0A0; }"
        "QPushButton:pressed, QToolButton:pressed { background: #707070; }"
        "QPushButton:focus { border-color: #C0C0C0; }"
        "QPushButton:disabled, QToolButton:disabled { color: #6A6A6A; background: #262626; border-color: #363636; }"));
    // Creates the action, stores it in the member passed by reference and binds its text to the
    // key in TestiGara. It places the action nowhere: those also passed to comando get a button in
    // the bar, the others have to be added to a menu or to the window.
    auto azione = [&](QAction *&a, const QString &chiave, const QString &nome) {
        a = new QAction(TG(chiave), this);
        a->setObjectName(nome);
        TestiGara().Bind(a, "text", chiave);
        return a;
    };
    // A command is a push button that follows its action: its caption's "&" letter is
    // underlined and Alt + the letter runs it.
    auto comando = [&](QAction *a) {
        auto *b = new QPushButton(a->text(), barra);
        // Drops the four characters of the "ACT_" prefix, so ACT_log gives BUT_log. An action
        // passed to comando therefore needs a name with a prefix of that length.
        b->setObjectName(QStringLiteral("BUT_") + a->objectName().mid(4));
        // A click must not move the keyboard focus to the button, where the space bar would press
        // it again during a race.
        b->setFocusPolicy(Qt::NoFocus);
        // addWidget returns the action that stands for the button in the tool bar. Visibility has
        // to be set on that action: the bar manages the widget through it, and hiding the button
        // directly would not hold.
        QAction *posto = barra->addWidget(b);
        auto segui = [a, b, posto] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
            posto->setVisible(a->isVisible());
        };
        // The changed signal reports later changes only, so the button takes its first text,
        // enabled state and visibility from this direct call.
        segui();
        connect(a, &QAction::changed, b, segui);
        connect(b, &QPushButton::clicked, a, [a] {
            if (a->isEnabled()) a->trigger();
        });
    };
    comando(azione(ACT_batteria, QStringLiteral("batteria"), QStringLiteral("ACT_batteria")));
    comando(azione(ACT_imposta, QStringLiteral("imposta"), QStringLiteral("ACT_imposta")));
    comando(azione(ACT_stampa, QStringLiteral("stampa"), QStringLiteral("ACT_stampa")));
    comando(azione(ACT_log, QStringLiteral("log"), QStringLiteral("ACT_log")));
    comando(azione(ACT_verifica, QStringLiteral("verifica"), QStringLiteral("ACT_verifica")));
    comando(azione(ACT_video, QStringLiteral("video"), QStringLiteral("ACT_video")));
    azione(ACT_correzioni, QStringLiteral("correzioni"), QStringLiteral("ACT_correzioni"));
    azione(ACT_recuperoGiri, QStringLiteral("recupero"), QStringLiteral("ACT_recuperoGiri"));
    azione(ACT_ripetiGara, QStringLiteral("ripeti"), QStringLiteral("ACT_ripetiGara"));
    azione(ACT_classRT, QStringLiteral("classRT"), QStringLiteral("ACT_classRT"));
    azione(ACT_connect, QStringLiteral("connetti"), QStringLiteral("ACT_connect"));
    ACT_connect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // ACT_connect has no button in the bar and sits in a pop-up menu that belongs to no menu bar,
    // which does not make its shortcut active. Adding the action to the window itself is what lets
    // Ctrl+N run it.
    addAction(ACT_connect);
    auto *info = new QAction(QStringLiteral("About"), this);
    info->setObjectName(QStringLiteral("About1"));
    connect(info, &QAction::triggered, this, [this] { About1Click(); });
    // the tools pop-up, at the mouse
    POP_tools = new QMenu(this);
    POP_tools->setObjectName(QStringLiteral("POP_tools"));
    POP_tools->addAction(ACT_recuperoGiri);
    POP_tools->addAction(ACT_ripetiGara);
    POP_tools->addAction(ACT_classRT);
    POP_tools->addAction(info);
    // The enabled states are worked out at the moment the menu opens, so nothing has to refresh
    // them while the race changes. POP_comandi holds the same actions and makes the same call.
    connect(POP_tools, &QMenu::aboutToShow, this, [this] { POP_toolsPopup(); });
    BUT_util = new QPushButton(QStringLiteral("..."), barra);
    BUT_util->setObjectName(QStringLiteral("BUT_util"));
    BUT_util->setFocusPolicy(Qt::NoFocus);
    connect(BUT_util, &QPushButton::clicked, this, [this] { BUT_utilClick(); });
    barra->addWidget(BUT_util);
    pulsPista = new QPushButton(TG(QStringLiteral("pista")), this);
    pulsPista->setObjectName(QStringLiteral("pulsPista"));
    pulsPista->setFocusPolicy(Qt::NoFocus);
    TestiGara().Bind(pulsPista, "text", QStringLiteral("pista"));
    barra->addWidget(pulsPista);
    comando(azione(ACT_close, QStringLiteral("esci"), QStringLiteral("ACT_close")));
    // every command of the window in one pop-up, under its button at the head of the bar
    POP_comandi = new QMenu(this);
    POP_comandi->setObjectName(QStringLiteral("POP_comandi"));
    for (QAction *a : {ACT_batteria, ACT_imposta, ACT_stampa, ACT_log, ACT_verifica, ACT_video})
        POP_comandi->addAction(a);
    POP_comandi->addSeparator();
    POP_comandi->addAction(ACT_connect);
    POP_comandi->addAction(ACT_recuperoGiri);
    POP_comandi->addAction(ACT_ripetiGara);
    POP_comandi->addAction(ACT_classRT);
    POP_comandi->addAction(info);
    POP_comandi->addSeparator();
    POP_comandi->addAction(ACT_close);
    connect(POP_comandi, &QMenu::aboutToShow, this, [this] { POP_toolsPopup(); });
    BUT_comandi = new QPushButton(TG(QStringLiteral("comandi")), barra);
    BUT_comandi->setObjectName(QStringLiteral("BUT_comandi"));
    BUT_comandi->setFocusPolicy(Qt::NoFocus);
    TestiGara().Bind(BUT_comandi, "text", QStringLiteral("comandi"));
    connect(BUT_comandi, &QPushButton::clicked, this, [this] { BUT_comandiClick(); });
    // Inserts before the first entry, which puts the button at the head although it is created
    // last. Were the bar empty, value(0) would give null and the button would simply be appended.
    barra->insertWidget(barra->actions().value(0), BUT_comandi);
    radice->addWidget(barra);

    connect(ACT_batteria, &QAction::triggered, this, [this] { ACT_batteriaExecute(); });
    connect(ACT_imposta, &QAction::triggered, this, [this] { ACT_impostaExecute(); });
    connect(ACT_stampa, &QAction::triggered, this, [this] { ACT_stampaExecute(); });
    connect(ACT_log, &QAction::triggered, this, [this] {
        // The peers_ entries that open other windows are optional; one that is not set makes its
        // command do nothing. The video and track commands follow the same rule.
        if (peers_.MostraLog) peers_.MostraLog();
    });
    connect(ACT_verifica, &QAction::triggered, this, [this] { ACT_verificaExecute(); });
    connect(ACT_video, &QAction::triggered, this, [this] {
        if (peers_.MostraVideo) peers_.MostraVideo();
    });
    connect(ACT_ripetiGara, &QAction::triggered, this, [this] { ACT_ripetiGaraExecute(); });
    connect(ACT_recuperoGiri, &QAction::triggered, this, [this] { ACT_recuperoGiriExecute(); });
    azione(ACT_addLap, QStringLiteral("correzioni"), QStringLiteral("ACT_addLap"));
    connect(ACT_addLap, &QAction::triggered, this, [this] { ACT_addLapExecute(); });
    POP_nomi = new QMenu(this);
    POP_nomi->setObjectName(QStringLiteral("POP_nomi"));
    POP_nomi->addAction(ACT_addLap);
    connect(POP_nomi, &QMenu::aboutToShow, this, [this] { POP_nomiPopup(); });
    connect(ACT_connect, &QAction::triggered, this, [this] { ACT_connectExecute(); });
    connect(ACT_close, &QAction::triggered, this, [this] { close(); });
    connect(pulsPista, &QPushButton::clicked, this, [this] {
        if (peers_.MostraPista) peers_.MostraPista();
    });
    connect(ACT_classRT, &QAction::triggered, this, [this] {
        // Opening the ranking needs a window at least 1080 wide, while closing it is allowed at
        // any width. isHidden reads the list's own flag, so the answer does not depend on whether
        // the window itself is on screen. POP_toolsPopup repeats this condition to grey the
        // command, so change both together.
        if (width() >= 1080 || !LSV_classifica->isHidden()) {
            const bool mostra = LSV_classifica->isHidden();
            LSV_classifica->setVisible(mostra);
            ACT_classRT->setText(TG(mostra ? QStringLiteral("classRTno") : QStringLiteral("classRT")));
            // The ranking takes 220 pixels from the table, so the least window width rises with
            // it, from 1020 to 1080, and falls back when it closes. LarghezzaMinima lowers either
            // value on a screen too narrow for it.
            setMinimumWidth(LarghezzaMinima(mostra ? 1080 : 1020));
            // Clearing the flag makes the FormResize call below count the rows afresh. The call is
            // explicit because showing the list changes the table's width without necessarily
            // resizing the window.
            layoutFatto = false;
            FormResize();
        }
    });

    // header: times, light, parameters, start and stop
    auto *testa = new QHBoxLayout;
    auto grande = [this](int px, const QColor &c) {
        auto *l = new QLabel(this);
        QFont f = l->font();
        f.setPixelSize(px);
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
        return l;
    };
    LAB_trascorso = grande(34, colori::giallo);
    LAB_trascorso->setObjectName(QStringLiteral("LAB_trascorso"));
    LAB_resta = grande(34, colori::giallo);
    LAB_resta->setObjectName(QStringLiteral("LAB_resta"));
    LAB_trascorso->setProperty("colore", colori::giallo);
    LAB_resta->setProperty("colore", colori::giallo);
    // Both clocks as wide as the widest text they show, at the right edge: a text that loses its
    // "-" or turns into "LAST LAP" moves neither the clocks nor the blocks beside them.
    {
        // Measured from the label's own font, so this block must stay after grande has set the
        // size and weight. A new text for either clock has to join the list below, or it could
        // widen the clock and push its neighbours.
        const QFontMetrics fm(LAB_resta->font());
        int larga = 0;
        for (const char *t : {"-00:00:00", "-+9:00:00", "LAST LAP", "END RACE", "Lp 00/00"})
            larga = std::max(larga, fm.horizontalAdvance(QString::fromLatin1(t)));
        for (QLabel *l : {LAB_trascorso, LAB_resta}) {
            l->setMinimumWidth(larga + 2 * l->margin() + 2);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    for (auto &s : IMG_semaforo) {
        s = new QLabel(this);
        s->setFixedSize(28, 28);
    }
    auto *tempi = new QVBoxLayout;
    tempi->addWidget(LAB_trascorso);
    tempi->addWidget(LAB_resta);
    testa->addWidget(IMG_semaforo[0]);
    testa->addLayout(tempi);
    testa->addWidget(IMG_semaforo[1]);

    auto *param = new QGridLayout;
    param->setHorizontalSpacing(8);
    LAB_minimo = grande(16, colori::lime);
    LAB_durata = grande(16, colori::lime);
    LAB_partenza = grande(16, colori::lime);
    LAB_batteria = grande(16, colori::bianco);
    LAB_batteria->setObjectName(QStringLiteral("LAB_batteria"));
    LAB_batteria->setWordWrap(true);  // a long heat name takes a second line, as high as the clocks
    LAB_prova = grande(18, colori::bianco);
    LAB_orario = grande(14, colori::bianco);
    LAB_oraDiff = grande(14, colori::verde);
    LAB_bloccoDecoder = grande(14, colori::rosso);
    LAB_giriSalvati = grande(12, colori::bianco);
    param->addWidget(LAB_batteria, 0, 0, 1, 4);
    param->addWidget(LAB_prova, 0, 4);
    param->addWidget(LAB_minimo, 1, 0);
    param->addWidget(LAB_durata, 1, 1);
    param->addWidget(LAB_partenza, 1, 2);
    param->addWidget(LAB_bloccoDecoder, 1, 3);
    param->addWidget(LAB_orario, 2, 0);
    param->addWidget(LAB_oraDiff, 2, 1);
    param->addWidget(LAB_giriSalvati, 2, 2);
    param->setColumnStretch(3, 1);
    testa->addLayout(param, 3);
    // The error lines beside the parameters, as high as the header, where they take no row of
    // the table: a column of their own while shown, wrapped, wide enough for the fixed
    // warnings on one line each; a refused row's line with the database's reason wraps.
    LAB_errore = new QLabel(this);
    LAB_errore->setObjectName(QStringLiteral("LAB_errore"));
    LAB_errore->setTextFormat(Qt::RichText);
    LAB_errore->setWordWrap(true);
    LAB_errore->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LAB_errore->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    LAB_errore->hide();
    LAB_errore->installEventFilter(this);
    testa->addWidget(LAB_errore, 1);
    auto cliccabile = [this](const QString &nome, const QString &testo, const QString &stile) {
        auto *l = new TClickLabel(this);
        l->setObjectName(nome);
        l->setText(testo);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(stile);
        l->setMinimumSize(64, 40);
        return l;
    };
    // START consists of two labels, a live one and a grey one. The callbacks are attached to
    // IMG_start and not to IMG_startOff, so a press on the grey one starts nothing.
    IMG_start = cliccabile(QStringLiteral("IMG_start"), QStringLiteral("START"),
                           QStringLiteral("background:#008000; color:white; font-weight:bold; border-radius:8px;"));
    IMG_startOff = cliccabile(QStringLiteral("IMG_startOff"), QStringLiteral("START"),
                              QStringLiteral("background:#404040; color:#808080; font-weight:bold; border-radius:8px;"));
    IMG_stop = cliccabile(QStringLiteral("IMG_stop"), QStringLiteral("STOP"),
                          QStringLiteral("background:#C00000; color:white; font-weight:bold; border-radius:8px;"));
    IMG_stopTest = cliccabile(QStringLiteral("IMG_stopTest"), QStringLiteral("END TEST"),
                              QStringLiteral("background:#C08000; color:white; font-weight:bold; border-radius:8px;"));
    IMG_start->setCursor(Qt::PointingHandCursor);
    IMG_start->onClick = [this] { IMG_startClick(); };
    IMG_start->onRightClick = [this] { IMG_startRightClick(); };
    IMG_stop->onClick = [this] { IMG_stopClick(true); };
    IMG_stopTest->onClick = [this] { IMG_stopTestClick(true); };
    BTN_pausa = new QPushButton(TG(QStringLiteral("pausa")), this);
    BTN_pausa->setCheckable(true);
    BTN_pausa->hide();
    // clicked is sent for a user's press and passes the new checked state; a setChecked from code
    // does not send it, so the program can set the button without running the handler again.
    connect(BTN_pausa, &QPushButton::clicked, this, [this](bool on) { BTN_pausaClick(on); });
    PFL_timDown = new TFillBar(this);
    PFL_timDown->setObjectName(QStringLiteral("PFL_timDown"));
    PFL_timDown->setMinimumSize(70, 36);
    APB_countdown = new TFillBar(this);
    APB_countdown->setFixedHeight(8);
    APB_countdown->hide();
    PRB_gara = new TFillBar(this);
    PRB_gara->setFixedHeight(8);
    PRB_gara->hide();
    auto *comandi = new QVBoxLayout;
    auto *riga1 = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(IMG_start), static_cast<QWidget *>(IMG_startOff),
                       static_cast<QWidget *>(IMG_stop), static_cast<QWidget *>(IMG_stopTest),
                       static_cast<QWidget *>(BTN_pausa), static_cast<QWidget *>(PFL_timDown)})
        riga1->addWidget(w);
    comandi->addLayout(riga1);
    comandi->addWidget(APB_countdown);
    comandi->addWidget(PRB_gara);
    testa->addLayout(comandi);

    auto *stato = new QVBoxLayout;
    IMG_auto = cliccabile(QStringLiteral("IMG_auto"), QStringLiteral("MAN"), QStringLiteral("color:#00FF00;"));
    IMG_auto->onClick = [this] { IMG_autoClick(); };
    IMG_audio = cliccabile(QStringLiteral("IMG_audio"), QStringLiteral("\u266B"), QStringLiteral("color:#00FFFF;"));
    IMG_audio->onDblClick = [this] { DLG_audio(QCursor::pos()); };
    IMG_rete = cliccabile(QStringLiteral("IMG_rete"), QStringLiteral("NET"), QStringLiteral("color:#00FF00;"));
    IMG_reteOff = cliccabile(QStringLiteral("IMG_reteOff"), QStringLiteral("NET"), QStringLiteral("color:#808080;"));
    IMG_reteOff->hide();
    LAB_rete = grande(12, colori::bianco);
    IMG_loop2 = grande(12, colori::acqua);
    IMG_loop2->setText(QStringLiteral("L2"));
    IMG_loop2->hide();
    IMG_master = grande(12, colori::acqua);
    IMG_master->setText(QStringLiteral("MASTER"));
    IMG_master->hide();
    IMG_chTransp = grande(12, colori::giallo);
    IMG_chTransp->setText(QStringLiteral("TR*"));
    IMG_chTransp->setToolTip(TG(QStringLiteral("chTransp")));
    IMG_chTransp->hide();
    IMG_loop2Warn = grande(12, colori::rosso);
    IMG_loop2Warn->setText(QStringLiteral("L2!"));
    IMG_loop2Warn->hide();
    AbLED1 = new QLabel(this);
    AbLED1->setFixedSize(12, 12);
    AbLED1->setObjectName(QStringLiteral("AbLED1"));
    AbLED1->setStyleSheet(QStringLiteral("background:#404040; border-radius:6px;"));
    AbLED1->setCursor(Qt::PointingHandCursor);  // a double click asks for the address to connect to
    // the status lamps in three short rows, so that the header stays low
    auto *lampade = new QGridLayout;
    lampade->setSpacing(2);
    // Each point is column, then row: x goes to the grid's column and y to its row. IMG_rete and
    // IMG_reteOff share the cell at column 0, row 1, so one of them has to be hidden whenever the
    // other is shown. The grey one starts hidden.
    const std::pair<QWidget *, QPoint> posti[] = {
        {IMG_auto, {0, 0}},     {IMG_audio, {1, 0}},  {AbLED1, {2, 0}},     {IMG_rete, {0, 1}},
        {IMG_reteOff, {0, 1}},  {LAB_rete, {1, 1}},   {IMG_loop2, {2, 1}},  {IMG_master, {0, 2}},
        {IMG_chTransp, {1, 2}}, {IMG_loop2Warn, {2, 2}}};
    for (const auto &[w, p] : posti) {
        w->setMinimumHeight(0);
        lampade->addWidget(w, p.y(), p.x(), Qt::AlignCenter);
    }
    // cliccabile gives its labels a minimum of 64 by 40, right for START and STOP but large enough
    // to make the lamp grid raise the whole header. The four lamps built with it drop that minimum
    // here.
    for (TClickLabel *l : {IMG_auto, IMG_audio, IMG_rete, IMG_reteOff}) l->setMinimumSize(0, 0);
    stato->addLayout(lampade);
    stato->addStretch();
    testa->addLayout(stato);
    LAB_titolo = grande(12, colori::acqua);
    LAB_titolo->setObjectName(QStringLiteral("LAB_titolo"));
    LAB_titolo->setAlignment(Qt::AlignCenter);
    LAB_titolo->setWordWrap(true);  // a long meeting title takes a second line, not the room of the header
    LAB_titolo->setMinimumWidth(150);
    testa->addWidget(LAB_titolo, 2);
    radice->addLayout(testa);

    // titles and table
    auto *corpo = new QHBoxLayout;
    auto *tavola = new QVBoxLayout;
    auto *titoli = new QWidget(this);
    titoli->setObjectName(QStringLiteral("ScrollBox3"));
    titoli->setFixedHeight(22);
    titoli->setAutoFillBackground(true);
    QPalette tp = titoli->palette();
    tp.setColor(QPalette::Window, Grigio(200));
    titoli->setPalette(tp);
    static const char *const testiTitoli[10] = {"N.", "Pos.", "Pilota", "Giri", "T. Totale", "T. Giro", "Best Lap",
                                                "Distacco", "Info", "Transp."};
    for (int i = 0; i < 10; ++i) {
        auto *t = new TClickLabel(titoli);
        // Object names count from 1 and the array from 0, so LAB_tit[5] is named LAB_tit6 and runs
        // LAB_tit6Click. The titles have no layout; FormResize places them over their columns.
        t->setObjectName(QStringLiteral("LAB_tit%1").arg(i + 1));
        t->setText(QString::fromLatin1(testiTitoli[i]));
        t->setAlignment(Qt::AlignCenter);
        QPalette p = t->palette();
        p.setColor(QPalette::WindowText, colori::nero);
        t->setPalette(p);
        LAB_tit[i] = t;
    }
    TestiGara().Bind(LAB_tit[2], "text", QStringLiteral("tit3"));
    TestiGara().Bind(LAB_tit[3], "text", QStringLiteral("tit4"));
    TestiGara().Bind(LAB_tit[4], "text", QStringLiteral("tit5"));
    TestiGara().Bind(LAB_tit[8], "text", QStringLiteral("tit9"));
    TestiGara().Bind(LAB_tit[9], "text", QStringLiteral("tit10"));
    // The first two titles share one handler because a click swaps what the two columns show,
    // whichever of them is pressed.
    LAB_tit[0]->onClick = [this] { LAB_tit1Click(); };
    LAB_tit[1]->onClick = [this] { LAB_tit1Click(); };
    LAB_tit[5]->onClick = [this] { LAB_tit6Click(); };
    LAB_tit[7]->onClick = [this] { LAB_tit8Click(); };
    LAB_tit[9]->onClick = [this] { LAB_tit10Click(); };
    tavola->addWidget(titoli);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The table's size is set by FormResize, not by the scroll area: it holds all kSlotPiloti rows
    // and may be taller than the viewport. The bars are switched off below, and eventFilter
    // scrolls with the wheel.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands its ownership to the scroll area. The
    // row widgets are created as its children, so CreaControlli has to run before CreaRighe.
    tabella = new QWidget;
    tabella->setAutoFillBackground(true);
    QPalette tb = tabella->palette();
    tb.setColor(QPalette::Window, QColor(0, 0, 0));
    tabella->setPalette(tb);
    ScrollBox1->setWidget(tabella);
    ScrollBox1->viewport()->installEventFilter(this);
    ScrollBox1->installEventFilter(this);
    tavola->addWidget(ScrollBox1, 1);
    // the side panel at the right edge of the table with the race's progress as a vertical bar
    imgPnlPerc = new QFrame(this);
    imgPnlPerc->setObjectName(QStringLiteral("imgPnlPerc"));
    imgPnlPerc->setAutoFillBackground(true);
    QPalette pp = imgPnlPerc->palette();
    pp.setColor(QPalette::Window, Grigio(48));
    imgPnlPerc->setPalette(pp);
    // The panel belongs to no layout. ScrollBox1Resize lays it over the right edge of the scroll
    // area, and the bar moves with it as its child.
    AbVBar1 = new TVBar(imgPnlPerc);
    AbVBar1->setObjectName(QStringLiteral("AbVBar1"));
    corpo->addLayout(tavola, 1);
    LSV_classifica = new QTreeWidget(this);
    LSV_classifica->setObjectName(QStringLiteral("LSV_classifica"));
    LSV_classifica->setColumnCount(3);
    LSV_classifica->setHeaderLabels({QStringLiteral("Pos"), TG(QStringLiteral("tit3")), QString()});
    // The column title belongs to a header item and not to a widget or action with a "text"
    // property, so a callback sets it again where the other texts are bound directly.
    TestiGara().OnRetext(LSV_classifica, [this] { LSV_classifica->headerItem()->setText(1, TG(QStringLiteral("tit3"))); });
    LSV_classifica->setRootIsDecorated(false);
    LSV_classifica->setFixedWidth(220);
    LSV_classifica->hide();
    corpo->addWidget(LSV_classifica);
    radice->addLayout(corpo, 1);

    BUT_void = new QPushButton(this);
    BUT_void->setFixedSize(0, 0);
    BUT_void->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    // sees every control's events; a control that installs it as well sees each event twice
    qApp->installEventFilter(this);
}

void TFormGara::CreaRighe() {
    // FormResize reads these rectangles and each row's widgets, so the rows must exist before a
    // resize gets past its check of ScrollBox1. The top and height stay zero, since they depend on
    // the row and are computed there.
    for (int c = 0; c < cFine; ++c) design_[c] = QRect(kLeft[c], 0, kWidth[c], 0);
    for (int r = 0; r < kSlotPiloti; ++r) {
        Riga &w = righe[r];
        // Names and the tag count rows from 1, the array from 0. A row is a place on screen and
        // not a driver: the hints find the driver through the "slot" property of the label.
        const int n = r + 1;
        w.shape = new QFrame(tabella);
        w.shape->setAutoFillBackground(true);
        QPalette sp = w.shape->palette();
        sp.setColor(QPalette::Window, r % 2 ? QColor(16, 16, 40) : QColor(0, 0, 24));
        w.shape->setPalette(sp);
        w.shape->setProperty("tag", n);
        auto label = [&](const QString &nome, Qt::Alignment al, bool elide = false) {
            auto *l = elide ? new ElidedLabel(tabella) : new QLabel(tabella);
            l->setObjectName(nome);
            l->setAlignment(al | Qt::AlignVCenter);
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Qt::white);
            l->setPalette(p);
            l->installEventFilter(this);
            return l;
        };
        w.LAB_n = label(QStringLiteral("LAB_n%1").arg(n), Qt::AlignCenter);
        w.LAB_n->setText(QString::number(n));
        {
            QPalette p = w.LAB_n->palette();
            p.setColor(QPalette::WindowText, Grigio(160));
            w.LAB_n->setPalette(p);
        }
        w.imgBest = label(QStringLiteral("imgBest%1").arg(n), Qt::AlignCenter);
        w.imgBest->hide();
        w.fill = new TFillBar(tabella);
        w.fill->setObjectName(QStringLiteral("LMDFill%1").arg(n));
        w.conto = label(QStringLiteral("LMDSimpleLabel%1").arg(n), Qt::AlignCenter);
        w.conto->hide();
        w.ImgAlarm = label(QStringLiteral("ImgAlarm%1").arg(n), Qt::AlignCenter);
        w.ImgAlarm->setText(QStringLiteral("!"));
        {
            QPalette p = w.ImgAlarm->palette();
            p.setColor(QPalette::WindowText, colori::rosso);
            w.ImgAlarm->setPalette(p);
        }
        w.ImgAlarm->hide();
        w.ImgNaz = label(QStringLiteral("ImgNaz%1").arg(n), Qt::AlignCenter);
        static const Qt::Alignment al[8] = {Qt::AlignCenter, Qt::AlignLeft,  Qt::AlignCenter, Qt::AlignRight,
                                            Qt::AlignRight,  Qt::AlignRight, Qt::AlignRight,  Qt::AlignLeft};
        // The first seven cells are named with the row and then the cell, both from 1: the
        // driver's name in row 12 is l122. HintRiga looks at the last digit to tell the cells
        // apart, so a renumbering here would attach hints to the wrong column.
        for (int c = 0; c < 8; ++c)
            w.l[c] = label(c == 7 ? QStringLiteral("l%12a").arg(n) : QStringLiteral("l%1%2").arg(n).arg(c + 1), al[c],
                           c == 1);  // a long name ends in "…"; its hint holds the whole of it
        // the driver's name: its pop-up offers the lap correction
        w.l[1]->setProperty("nome", true);
        w.l[1]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w.l[1], &QWidget::customContextMenuRequested, this, [this, l = w.l[1]](const QPoint &p) {
            // One menu serves all the rows, so the label is noted before the menu opens:
            // aboutToShow runs POP_nomiPopup during popup(), and the command chosen later has no
            // other trace of the row. The label is captured by value because w is a reference
            // local to this loop pass.
            etichettaCliccata = l;
            POP_nomi->popup(l->mapToGlobal(p));
        });
        w.g1 = new TGauge(tabella);
        w.g1->setObjectName(QStringLiteral("ElGauge%1").arg(n));
        w.g2 = new TGauge(tabella);
        w.g2->setObjectName(QStringLiteral("ElGauge2%1").arg(n));
        w.g1->hide();
        w.g2->hide();
        for (QWidget *x : {static_cast<QWidget *>(w.g1), static_cast<QWidget *>(w.g2)}) x->installEventFilter(this);
        CancellaBandiera(r);
    }
}

void TFormGara::CreaTimer() {
    // Creates a repeating timer in the member passed by reference and connects its handler. The
    // last argument starts it at once, as for TIM_suoni and TIM_stato; the others stay stopped
    // until something starts them.
    auto timer = [this](QTimer *&t, const char *nome, int ms, void (TFormGara::*h)(), bool on) {
        t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(nome));
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, h);
        if (on) t->start();
    };
    timer(TIM_vis, "TIM_vis", 100, &TFormGara::TIM_visTimer, false);
    timer(TIM_suoni, "TIM_suoni", 100, &TFormGara::TIM_suoniTimer, true);
    timer(TIM_stato, "TIM_stato", 250, &TFormGara::TIM_statoTimer, true);
    timer(TIM_down, "TIM_down", 1000, &TFormGara::TIM_downTimer, false);
    timer(TIM_countdown, "TIM_countdown", 100, &TFormGara::TIM_countdownTimer, false);
    timer(TIM_playDown, "TIM_playDown", 1000, &TFormGara::TIM_playDownTimer, false);
    timer(TIM_autoStart, "TIM_autoStart", 300, &TFormGara::TIM_autoStartTimer, false);
    timer(TIM_callStarting, "TIM_callStarting", 1500, &TFormGara::TIM_callStartingTimer, false);
    timer(TIM_backup, "TIM_backup", 1000, &TFormGara::TIM_backupTimer, false);
    PFL_timDown->installEventFilter(this);
    IMG_audio->installEventFilter(this);
}

// ---------------------------------------------------------------- layout

void TFormGara::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    FormResize();
}

// Cuts a wanted minimum to the width the screen leaves inside the window's frame, since a larger
// minimum would keep the window from fitting. With 1024 available and a frame of 8 on each side,
// 1080 becomes 1008. If the available area is unknown, the wanted width is returned unchanged.
int TFormGara::LarghezzaMinima(int voluta) const {
    const QRect area = AreaDisponibile(this);
    if (area.isEmpty()) return voluta;
    const QMargins c = Cornice(this);
    return std::max(0, std::min(voluta, area.width() - c.left() - c.right()));
}

void TFormGara::ScrollBox1Resize() {
    // The scroll area has its event filter before the panel is created, so an early event may
    // arrive while imgPnlPerc is still null.
    if (!ScrollBox1 || !imgPnlPerc) return;
    const QRect t = ScrollBox1->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. A scroll area at x 4
    // with width 900 ends at pixel 903; the panel starts at 860 and ends at 903 too. The rows stop
    // 51 pixels short of the edge, which leaves 7 between them and the panel.
    imgPnlPerc->setGeometry(t.right() + 1 - kLarghezzaPannello, t.top(), kLarghezzaPannello, t.height());
    AbVBar1->setGeometry(3, 14, std::max(1, kLarghezzaPannello - 6), std::max(1, t.height() - 28));
    // The panel and the scroll area are siblings that overlap, so the panel has to be on top to be
    // seen.
    imgPnlPerc->raise();
}

void TFormGara::POP_toolsPopup() {
    const s_gara &g = core_.Gara();
    // Lap recovery is offered for a loaded heat that is neither running, finished nor under test,
    // and only with transponder type 4.
    ACT_recuperoGiri->setEnabled(g.battCaricata && !g.fineGara && !g.inCorso && !g.inTest &&
                                 core_.Impo().tipoTransponder == 4);
    ACT_classRT->setEnabled(width() >= 1080 || !LSV_classifica->isHidden());
}

void TFormGara::BUT_utilClick() { POP_tools->popup(QCursor::pos()); }

void TFormGara::BUT_comandiClick() { POP_comandi->popup(BUT_comandi->mapToGlobal(QPoint(0, BUT_comandi->height() + 4))); }

// Settles the number of rows, derives their height from the area and then places every cell and
// title. righeVisibili is the count to aim for; righeMostrate_ is what fits now. Three flags steer
// the count: layoutFatto keeps it, mantieniRighe keeps it for one pass, and primoLayout uses the
// value already present, as no geometry exists yet to count from.
void TFormGara::FormResize() {
    if (!ScrollBox1) return;
    // With Ctrl held the rows keep their old height while the window changes size. The cleared
    // flag makes the next pass without Ctrl count how many of those rows fit, which is how a user
    // gets more or fewer rows instead of taller or lower ones. The first layout ignores the key,
    // since the rows have no geometry yet.
    if ((QApplication::keyboardModifiers() & Qt::ControlModifier) && !primoLayout) {
        layoutFatto = false;
        return;
    }
    // Applies pending layout changes now. Without it the viewport could still report its size from
    // before a widget was shown or hidden, and the rows would be fitted to the wrong area.
    if (auto *l = layout()) l->activate();
    const int altezza = std::max(1, ScrollBox1->viewport()->height());
    const int larghezzaTabella = std::max(200, ScrollBox1->viewport()->width());
    // the rows leave the side panel's room at the right edge
    const int larghezza = std::max(150, larghezzaTabella - kSpazioPannello);
    if (!layoutFatto && !mantieniRighe && !primoLayout) {
        // from row 20 upward, the first row whose bottom lies above the bottom of the area
        int n = 0;
        for (int r = kSlotPiloti; r >= 1; --r) {
            const QRect g = righe[r - 1].shape->geometry();
            // Uses the geometry left by the previous pass against the new height. The comparison
            // is strict, yet a row that fits exactly counts, because each background is one pixel
            // lower than its row: at height 30 the bottom of row 20 is 599, below an area of 600.
            if (g.y() + g.height() < altezza) {
                n = r;
                break;
            }
        }
        righeVisibili = std::max(1, n);  // not even one row fits: one row all the same
    }
    // the rows shown: never more than fit at the least height, so that the last one stays on
    // screen (the count itself is kept for a larger window)
    righeMostrate_ = std::clamp(std::min(righeVisibili, altezza / kAltezzaMinima), 1, kSlotPiloti);
    layoutFatto = true;
    mantieniRighe = false;
    primoLayout = false;
    // With 20 rows wanted and an area of 600, 600 / 28 allows 21, so 20 are shown at 30 pixels
    // each. With an area of 400 only 14 fit, at 28 each. An area lower than 28 still gives one row
    // of 28, which is then cut off.
    const int h = std::max(kAltezzaMinima, altezza / righeMostrate_);
    ScrollBox1->verticalScrollBar()->setValue(0);
    // Stores the wanted count and not the one shown, so a window that was small for a while does
    // not lower the number used in a larger one.
    RegKey::Program().WriteInteger(QStringLiteral("rsRighe"), righeVisibili);
    tabella->resize(larghezzaTabella, h * kSlotPiloti);

    // Multiplies before dividing, since the ratio alone would be lost in integer arithmetic. At a
    // row width of 949 the name column starts at 86 * 949 / 851 = 95 and is 189 wide. W keeps at
    // least one pixel.
    auto X = [&](int c) { return design_[c].left() * larghezza / kLarghezzaDesign; };
    auto W = [&](int c) { return std::max(1, design_[c].width() * larghezza / kLarghezzaDesign); };
    // The sizes are computed once and shared by all rows, so the cells of a column match. Each
    // sample stands for the longest text expected in its column; a longer one would not shrink the
    // font.
    const int fNum = FontPer(QStringLiteral("20"), h - 10, W(cN), true);
    const int fNome = FontPer(QStringLiteral("Pilota AA"), h - 8, 0, true);
    const int fPos = FontPer(QStringLiteral("20"), h - 4, W(cNum), true);
    const int fGiri = FontPer(QStringLiteral("20"), h - 4, W(cGiri), true);
    const int fTot = FontPer(QStringLiteral("00:00:00.000"), h - 4, W(cTot), true);
    // Lap, best lap and gap share one size, taken from the narrowest of the three columns, so that
    // their times can be compared at a glance.
    const int fGiro = FontPer(QStringLiteral("00:00.000"), h - 4, std::min({W(cGiro), W(cBest), W(cDist)}), true);
    const int fInfo = FontPer(QStringLiteral("Start"), h - 6, W(cFill), true);
    const int fNaz = std::max(6, fNome * 2 / 3);
    for (int r = 0; r < kSlotPiloti; ++r) {
        Riga &w = righe[r];
        const int top = r * h;
        // Centres a cell of height hh in its row and takes its left edge and width from the scaled
        // column. It relies on top, so it is defined anew for each row.
        auto metti = [&](QWidget *x, int c, int hh) { x->setGeometry(X(c), top + (h - hh) / 2, W(c), hh); };
        w.shape->setGeometry(0, top, larghezza, h - 1);
        metti(w.LAB_n, cN, h - 2);
        ImpostaFont(w.LAB_n, fNum, true);
        metti(w.l[0], cNum, h - 2);
        ImpostaFont(w.l[0], fPos, true);
        metti(w.ImgNaz, cNaz, std::min(24, h - 2));
        metti(w.l[1], cNome, h - 2);
        ImpostaFont(w.l[1], fNome, true);
        metti(w.l[7], cNaz2, h - 2);
        ImpostaFont(w.l[7], fNaz, false);
        metti(w.l[2], cGiri, h - 2);
        ImpostaFont(w.l[2], fGiri, true);
        metti(w.l[3], cTot, h - 2);
        ImpostaFont(w.l[3], fTot, true);
        metti(w.l[4], cGiro, h - 2);
        metti(w.l[5], cBest, h - 2);
        metti(w.l[6], cDist, h - 2);
        for (int c : {4, 5, 6}) ImpostaFont(w.l[c], fGiro, true);
        // the best-lap picture sits left of the lap gauge, the small label under it
        w.imgBest->setGeometry(X(cImgBest), top + 1, W(cImgBest), (h - 2) / 2);
        w.conto->setGeometry(X(cImgBest), top + h / 2, W(cImgBest), (h - 2) / 2);
        ImpostaFont(w.imgBest, std::max(6, (h - 2) / 2 - 2), false);
        ImpostaFont(w.conto, std::max(6, (h - 2) / 2 - 2), true);
        metti(w.fill, cFill, h - 6);
        ImpostaFont(w.fill, fInfo, true);
        metti(w.ImgAlarm, cAlarm, h - 2);
        metti(w.g1, cG1, h - 4);
        metti(w.g2, cG2, h - 4);
        // The background covers the full row and is a sibling of the cells, not their parent, so
        // it has to stay beneath them.
        for (QWidget *x : {static_cast<QWidget *>(w.shape)}) x->lower();
    }
    // column titles over their columns
    const int tit[10][2] = {{cN, cN},     {cNum, cNum}, {cNaz, cNaz2}, {cGiri, cGiri}, {cTot, cTot},
                            {cGiro, cGiro}, {cBest, cBest}, {cDist, cDist}, {cImgBest, cAlarm}, {cG1, cG2}};
    // a title wider than its column (the header's "Start" over the narrow first columns) grows
    // about the column's middle, so that every text it may show reads whole
    QStringList possibili[10];
    possibili[0] = possibili[1] = {QStringLiteral("N."), QStringLiteral("Pos."), QStringLiteral("Start")};
    possibili[5] = {TG(QStringLiteral("lastCol")), TG(QStringLiteral("start"))};
    possibili[7] = {TG(QStringLiteral("distacco")), TG(QStringLiteral("relativo")), TG(QStringLiteral("previsione"))};
    for (int i = 0; i < 10; ++i) {
        int x0 = X(tit[i][0]);
        const int x1 = X(tit[i][1]) + W(tit[i][1]);
        int w = x1 - x0;
        const QFontMetrics fm(LAB_tit[i]->font());
        int serve = 0;
        for (const QString &t : possibili[i] + QStringList{LAB_tit[i]->text()})
            serve = std::max(serve, fm.horizontalAdvance(t) + 2 * LAB_tit[i]->margin() + 4);
        // A column 24 wide with a text that needs 40 moves its title 8 pixels to the left. At the
        // left edge x0 stops at 0, so the first title can grow to the right only. The text shown
        // now is measured as well, which covers titles with no list of alternatives.
        if (serve > w) {
            x0 = std::max(0, x0 - (serve - w + 1) / 2);
            w = serve;
        }
        // The columns are measured inside the scroll area, while the title is a child of the title
        // strip. Adding the one's x and subtracting the other's turns the position into the
        // strip's own coordinates.
        LAB_tit[i]->setGeometry(x0 + ScrollBox1->x() - LAB_tit[i]->parentWidget()->x(), 1, w, 20);
    }
}

// Swaps row order between car number and position, and the two titles with it. It does nothing in
// a test or before any time has elapsed. The row flags are cleared before the redraw because a row
// may now belong to another driver, and the lap cells follow only while the heat runs.
void TFormGara::LAB_tit1Click() {
    const s_gara &g = core_.Gara();
    if (g.inTest || g.trascorso == 0) return;
    modi.ordineNumeri = !modi.ordineNumeri;
    LAB_tit[0]->setText(modi.ordineNumeri ? QStringLiteral("N.") : QStringLiteral("Pos."));
    LAB_tit[1]->setText(modi.ordineNumeri ? QStringLiteral("Pos.") : QStringLiteral("N."));
    for (int r = 0; r < kSlotPiloti; ++r) CancellaBandiera(r);
    MostraPosizioni(false);
    if (g.inCorso) MostraGiri();
}

// Switches the lap column between the last lap and the start time. The start view is offered when
// the start type is not 0 or when noPrimoGiro is set; otherwise a click leaves the column on the
// last lap.
void TFormGara::LAB_tit6Click() {
    const s_gara &g = core_.Gara();
    if (modi.colonnaGiro == 0 && (g.tipoStart != 0 || core_.Impo().noPrimoGiro))
        modi.colonnaGiro = 1;
    else
        modi.colonnaGiro = 0;
    LAB_tit[5]->setText(TG(modi.colonnaGiro == 1 ? QStringLiteral("start") : QStringLiteral("lastCol")));
    MostraPosizioni(false);
}

// Cycles 0, 1, 2 and back to 0. The order of the keys must match the values of modoDistacco, and
// FormResize lists the same three texts to reserve the title's width.
void TFormGara::LAB_tit8Click() {
    modi.modoDistacco = (modi.modoDistacco + 1) % 3;
    static const char *const chiavi[3] = {"distacco", "relativo", "previsione"};
    LAB_tit[7]->setText(TG(QString::fromLatin1(chiavi[modi.modoDistacco])));
    if (core_.Gara().inCorso) MostraPosizioni(false);
}

// The two modes use different scales: 0 to 400 for both gauges, or 0 to 12 for the first and -10
// to 100 for the second. The ranges are written into all rows before MostraGiri, so that values of
// the new mode are not drawn on the old scale.
void TFormGara::LAB_tit10Click() {
    modi.modoSegnale = modi.modoSegnale == 0 ? 1 : 0;
    for (Riga &r : righe) {
        if (modi.modoSegnale == 0) {
            r.g1->minimo = r.g2->minimo = 0;
            r.g1->massimo = r.g2->massimo = 400;
        } else {
            r.g1->minimo = 0;
            r.g1->massimo = 12;
            r.g2->minimo = -10;
            r.g2->massimo = 100;
        }
    }
    MostraGiri();
}

// Works from the control's object name and its "slot" property, because rows change drivers as the
// order changes. A missing or out-of-range slot, an unused driver or an unrelated control gives an
// empty text, which tells eventFilter to leave the tooltip to the default handling.
QString TFormGara::HintRiga(const QObject *controllo) const {
    if (!controllo) return QString();
    const QString nome = controllo->objectName();
    const bool allarme = nome.startsWith(QLatin1String("ImgAlarm"));
    if (!nome.startsWith(QLatin1Char('l')) && !allarme) return QString();
    bool ok = false;
    const int slot = controllo->property("slot").toInt(&ok);
    if (!ok || slot < 0 || slot >= kSlotPiloti) return QString();
    const s_piloti &p = core_.Gara().piloti[slot];
    if (!p.Usato()) return QString();
    // The name and nation are passed to arg together, so both places are filled in one step and a
    // percent sign inside a name is not taken for a place marker.
    QString titolo = QStringLiteral("%1) %2 %3").arg(p.nomeid).arg(p.nome,
                                                                   p.naz.isEmpty() ? QString() : QStringLiteral(" [") + p.naz + QLatin1Char(']'));
    QStringList righeHint;
    if (allarme) {
        if (p.bitStato) titolo += QStringLiteral(" Low Battery!");
        if (p.corrGiri != 0 || p.giriCorretti) titolo += QLatin1Char(' ') + TG(QStringLiteral("IDS_269"));
        return titolo;
    }
    // name label: lN2; last-lap label: lN5
    if (nome.endsWith(QLatin1Char('2')) && !nome.endsWith(QLatin1String("2a"))) {
        if (p.bitStato) righeHint << QStringLiteral("LOW Battery!");
        // freq is a float, so the special value 99.999 is recognised within a small tolerance
        // rather than by equality. Zero means that no frequency is given; any other value prints
        // with three decimals.
        if (std::fabs(p.freq - 99.999f) < 0.001f)
            righeHint << QStringLiteral("Freq: DIGIT");
        else if (p.freq == 0)
            righeHint << QStringLiteral("NO Freq!");
        else
            righeHint << QStringLiteral("Freq: ") + QString::number(p.freq, 'f', 3);
        const int tipo = const_cast<RaceCore &>(core_).Impo().tipoTransponder;
        // Lists the transponders that are not zero, one per line. FiguraHint tests the same types
        // to leave out the picture when such lines exist, so the two conditions have to stay
        // alike.
        if (tipo == 3 || tipo == 4 || tipo == 6 || tipo == 8)
            for (int32_t t : p.transp)
                if (t != 0) righeHint << QStringLiteral(" <%1>").arg(t);
        return titolo + QLatin1Char('\n') + righeHint.join(QLatin1Char('\n'));
    }
    if (nome.endsWith(QLatin1Char('5'))) {
        // tempiGiro holds lap k at index k - 1, so a count below 1 or above its capacity would
        // read outside the array. In those cases the hint is the title alone.
        if (p.giri < 1 || p.giri > kMaxTempiGiro) return titolo;
        // Newest lap first, ten at most: after 23 laps it lists 23 down to 14, after 4 laps 4 down
        // to 1.
        for (int k = p.giri; k >= 1 && k > p.giri - 10; --k)
            righeHint << QString::asprintf("n.%-3d in ", k) + FormattaTempoMs(false, p.tempiGiro[k - 1]);
        return titolo + QLatin1Char('\n') + righeHint.join(QLatin1Char('\n'));
    }
    return QString();
}

// Gives the driver's picture for the name label and an empty image for everything else. An empty
// result is normal, and HintConFigura then returns the plain text. The picture is indexed by the
// driver's slot, not by the row.
QImage TFormGara::FiguraHint(const QObject *controllo) const {
    if (!controllo) return {};
    const QString nome = controllo->objectName();
    if (!nome.startsWith(QLatin1Char('l')) || !nome.endsWith(QLatin1Char('2'))) return {};
    bool ok = false;
    const int slot = controllo->property("slot").toInt(&ok);
    if (!ok || slot < 0 || slot >= kSlotPiloti || !core_.Gara().piloti[slot].Usato()) return {};
    const int tipo = const_cast<RaceCore &>(core_).Impo().tipoTransponder;
    if (tipo == 3 || tipo == 4 || tipo == 6 || tipo == 8)
        for (int32_t t : core_.Gara().piloti[slot].transp)
            if (t != 0) return {};  // the transponder lines take its place
    return TfImage::Instance().off[static_cast<size_t>(slot)];
}

QString TFormGara::HintConFigura(const QString &testo, const QImage &figura) {
    if (figura.isNull()) return testo;
    // the picture as a file of the private folder, which a rich-text hint draws by its path
    const QByteArray chiave = QByteArray::number(QCoreApplication::applicationPid()) + '_' + QByteArray::number(figura.cacheKey());
    const QString file = IncludeTrailingSlash(PrivateTempDir()) + QStringLiteral("hint_") +
                         QString::fromLatin1(QCryptographicHash::hash(chiave, QCryptographicHash::Md5).toHex()) +
                         QStringLiteral(".png");
    // If the picture cannot be written, the hint still appears as text.
    if (!QFileInfo::exists(file) && !figura.save(file, "PNG")) return testo;
    // The text is escaped before its line ends become break tags; the other order would print the
    // tags. Escaping also keeps transponder lines such as <123> from being read as markup, and the
    // pre style keeps the padding of the lap numbers.
    return QStringLiteral("<p style=\"white-space:pre\">") +
           testo.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p><img src=\"") +
           file.toHtmlEscaped() + QStringLiteral("\">");
}

// ---------------------------------------------------------------- input

void TFormGara::DLG_audio(const QPoint &dove) {
    QMenu m;
    m.addAction(TG(QStringLiteral("IDS_10")), this, [this] { AudioDialog(0); });
    m.addAction(TG(QStringLiteral("IDS_11")), this, [this] { AudioDialog(1); });
    m.addAction(TG(QStringLiteral("IDS_12")), this, [this] { AudioDialog(2); });
    // exec waits until the menu closes, so the menu can live on the stack and the chosen dialog
    // opens before this returns.
    m.exec(dove);
}

namespace {
// Shared by keyPressEvent and eventFilter, so a key means the same whether the window or one of
// its controls has the focus. The platform name goes along because native scan codes and virtual
// keys differ between platforms.
int TastoDi(const QKeyEvent *k) {
    return RaceControl::TastoFisico(QGuiApplication::platformName(), k->nativeScanCode(), k->nativeVirtualKey(), k->key(),
                                    k->modifiers() & Qt::KeypadModifier);
}
}  // namespace

// Handles keys sent to the window itself. Those aimed at its controls are tried in eventFilter,
// and a key that FormKeyDown refuses goes on to the base class.
void TFormGara::keyPressEvent(QKeyEvent *e) {
    if (FormKeyDown(TastoDi(e), e->modifiers())) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Installed on the application, so it receives events for objects of other windows too; each
// branch must first check that the object is its own. Returning true stops the event before the
// target sees it, and leaving the switch passes it on.
bool TFormGara::eventFilter(QObject *o, QEvent *e) {
    switch (e->type()) {
    case QEvent::KeyPress: {
        // the window previews the keys of its controls
        auto *w = qobject_cast<QWidget *>(o);
        // The window is excluded because its own keys reach keyPressEvent, which would run
        // FormKeyDown a second time. The window() test leaves the keys of dialogs and other
        // top-level windows alone.
        if (w && w != this && w->window() == this) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (FormKeyDown(TastoDi(k), k->modifiers())) return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        // Asked for whatever object wants a tooltip. An empty answer lets normal tooltips through,
        // such as the one set on IMG_chTransp.
        const QString h = HintRiga(o);
        if (!h.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), HintConFigura(h, FiguraHint(o)),
                               qobject_cast<QWidget *>(o));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (o == PFL_timDown) {
            PFL_timDownDblClick(QApplication::keyboardModifiers() & Qt::ControlModifier);
            return true;
        }
        if (o == LAB_errore) {
            MostraErrore(QString(), QString(), 0);
            return true;
        }
        if (o == AbLED1 && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            ACT_connectExecute();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (o == PFL_timDown && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            PFL_timDownClick();
            return true;
        }
        if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            // These three are plain labels with no click callback of their own. The press is not
            // consumed, so it continues to the label afterwards.
            if (o == LAB_durata) LAB_durataClick();
            if (o == LAB_minimo) LAB_minimoClick();
            if (o == LAB_partenza) LAB_partenzaClick();
        }
        if (auto *l = qobject_cast<QLabel *>(o); l && l->property("nome").toBool()) l12MouseDown(l);
        if (o == IMG_audio && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
            DLG_audio(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (o == PFL_timDown && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
            PFL_timDownMouseUp();
            return true;
        }
        break;
    case QEvent::MouseMove:
        // A mouse move over the window makes the next FormResize count the rows again. Resizes
        // that follow with no move in between keep that count and stretch or shrink the rows
        // instead.
        if (auto *w = qobject_cast<QWidget *>(o); w && w->window() == this) layoutFatto = false;
        break;
    case QEvent::Wheel:
        if (o == ScrollBox1->viewport()) {
            auto *wh = static_cast<QWheelEvent *>(e);
            auto *sb = ScrollBox1->verticalScrollBar();
            // The scroll bars are hidden but still hold the position. One wheel event moves a
            // single step, whatever the size of its delta.
            sb->setValue(sb->value() + (wh->angleDelta().y() < 0 ? 1 : -1) * sb->singleStep());
            return true;
        }
        break;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        // the last ranking fills the rows the list has room for
        if (o == LSV_classifica && e->type() != QEvent::Move) MostraClassifica();
        // The side panel is outside the layouts, so it has to follow the scroll area on show,
        // resize and move alike.
        if (o == ScrollBox1) ScrollBox1Resize();
        // the header took or gave back room (a heat name on two lines, the status line): the
        // rows follow the table area's new height
        if (o == ScrollBox1->viewport() && e->type() == QEvent::Resize && layoutFatto &&
            static_cast<QResizeEvent *>(e)->size().height() != static_cast<QResizeEvent *>(e)->oldSize().height())
            FormResize();
        break;
    default: break;
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::timing
