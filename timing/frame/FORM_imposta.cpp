/*
 * Runs the settings dialog: it copies stored settings and run-time records into controls and, on
 * OK, back again. The constructor builds texts and controls once, while each showing reloads the
 * values, so cancelled edits vanish at the next opening. Controls on a page depend on each other
 * through click handlers, which the loading code calls itself because setting a value does not
 * fire them. The two decoder trees hold indices into lists kept beside them, so list and rows are
 * rebuilt together. Network search results arrive later as a message and fill the second tree.
 */
#include "timing/frame/FORM_imposta.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "timing/frame/DLG_cambioIP.h"
#include "timing/race/DecoderGara.h"
#include "timing/race/ImpostaDati.h"
#include "timing/race/RaceTypes.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::timing {

TFORM_imposta *FORM_imposta = nullptr;

namespace {

// Rows of the serial port tree use this role too, there as an index into nodiComm_.
constexpr int kRuoloNodo = Qt::UserRole + 1;    // top-level index in the node list
constexpr int kRuoloFiglio = Qt::UserRole + 2;  // child index, -1 for a decoder node

// An unknown or empty name falls through to white, so a node with just a start colour fades to
// white.
QColor Colore(const QString &nome) {
    if (nome == QLatin1String("clLime")) return QColor(0, 255, 0);
    if (nome == QLatin1String("clGreen")) return QColor(0, 128, 0);
    if (nome == QLatin1String("clYellow")) return QColor(255, 255, 0);
    if (nome == QLatin1String("clRed")) return QColor(255, 0, 0);
    return QColor(Qt::white);
}

// Draws a found-decoders node from its pieces: bold pieces in bold, every text as it stands
// (a tab moves to the next stop), decoder nodes on their two-colour bar with their state image.
class DelegatoTrova : public QStyledItemDelegate {
public:
    // The list is borrowed, not copied: the dialog refills it in place and the next paint reads
    // the new nodes. It must outlive the delegate.
    DelegatoTrova(const QList<NodoTrova> *nodi, QObject *parent) : QStyledItemDelegate(parent), nodi_(nodi) {}

    // Finds the node behind a row from the two stored indices. Both are checked against the
    // present lists, since a row may be painted after its list has changed; a null result makes
    // the caller draw the row in the standard way.
    const NodoTrova *Nodo(const QModelIndex &i) const {
        const int n = i.data(kRuoloNodo).toInt();
        const int f = i.data(kRuoloFiglio).toInt();
        if (n < 0 || n >= nodi_->size()) return nullptr;
        const NodoTrova &top = (*nodi_)[n];
        if (f < 0) return &top;
        return f < top.figli.size() ? &top.figli[f] : nullptr;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &i) const override {
        const NodoTrova *nodo = Nodo(i);
        if (!nodo) return QStyledItemDelegate::paint(p, opt, i);
        p->save();
        QRect r = opt.rect;
        // A coloured node keeps its bar even when selected, so the highlight fill is used for
        // nodes without a colour. The border drawn next is what shows the selection on a coloured
        // bar.
        if (!nodo->colore.isEmpty()) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, Colore(nodo->colore));
            g.setColorAt(1, Colore(nodo->coloreA));
            p->fillRect(r, g);
        } else if (opt.state & QStyle::State_Selected) {
            p->fillRect(r, opt.palette.highlight());
        }
        if (opt.state & QStyle::State_Selected) {
            p->setPen(QPen(opt.palette.highlight().color(), 2));
            // The pen is two pixels wide, so the rectangle is drawn one pixel inside the row to
            // keep the border from spilling onto its neighbours.
            p->drawRect(r.adjusted(1, 1, -1, -1));
        }
        r.adjust(3, 0, -3, 0);
        // A negative image number means no image and the text starts at the left margin. Zero
        // draws a tick on green, any other number a cross on red.
        if (nodo->immagine >= 0) {
            // Centres a 12 pixel square in the row: with a height of 18 it starts (18 - 12) / 2 =
            // 3 pixels below the top.
            const QRect img(r.left(), r.top() + (r.height() - 12) / 2, 12, 12);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(nodo->immagine == 0 ? QColor(0, 160, 0) : QColor(200, 0, 0));
            p->drawEllipse(img);
            p->setPen(QPen(Qt::white, 2));
            if (nodo->immagine == 0) {
                p->drawLine(img.left() + 3, img.center().y(), img.center().x(), img.bottom() - 3);
                p->drawLine(img.center().x(), img.bottom() - 3, img.right() - 2, img.top() + 3);
            } else {
                p->drawLine(img.topLeft() + QPoint(3, 3), img.bottomRight() - QPoint(3, 3));
                p->drawLine(img.topRight() + QPoint(-3, 3), img.bottomLeft() + QPoint(3, -3));
            }
            r.setLeft(img.right() + 5);
        }
        p->setPen(opt.palette.text().color());
        // Tab stops are eight widths of "x" in the row's normal font, so bold pieces share the
        // same stops and columns line up between rows.
        const int passo = QFontMetrics(opt.font).horizontalAdvance(QLatin1Char('x')) * 8;
        int x = r.left();
        for (const ParteTesto &parte : nodo->parti) {
            QFont f = opt.font;
            f.setBold(parte.grassetto);
            p->setFont(f);
            const QFontMetrics fm(f);
            const QStringList pezzi = parte.testo.split(QLatin1Char('\t'));
            for (int k = 0; k < pezzi.size(); ++k) {
                // Moves to the next stop strictly to the right. With stops every 56 pixels, text
                // ending at offset 60 gives 60 / 56 + 1 = 2, so the next piece starts at 112; text
                // ending exactly at 56 also goes on to 112.
                if (k > 0) x = r.left() + ((x - r.left()) / passo + 1) * passo;
                p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                            pezzi[k]);
                // The advance is measured with this piece's own font, because bold text is wider,
                // and x carries over to the next piece so that they join without a gap.
                x += fm.horizontalAdvance(pezzi[k]);
            }
        }
        p->restore();
    }

    // The standard hint knows nothing of the painted image and tab stops. The minimum of 18 pixels
    // leaves room for the 12 pixel image, and that of 320 gives tabbed text some width.
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &i) const override {
        QSize s = QStyledItemDelegate::sizeHint(opt, i);
        s.setHeight(std::max(s.height(), 18));
        s.setWidth(std::max(s.width(), 320));
        return s;
    }

private:
    const QList<NodoTrova> *nodi_;
};

// The driver's symbol behind the nine number positions.
class SimboloPilota : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.setPen(QPen(QColor(30, 60, 120), 2));
        p.setBrush(QColor(170, 200, 240));
        p.drawRoundedRect(r, 18, 18);
        p.setBrush(QColor(30, 60, 120));
        // The four corner blocks scale with the body: a height of 80 gives blocks 28 wide and 20
        // high. The two loops pair each x with each y, and the 3 pixel shift lets the blocks stick
        // out above and below.
        const qreal ruota = r.height() / 4;
        for (qreal x : {r.left() + r.width() * 0.2, r.right() - r.width() * 0.2 - ruota * 1.4})
            for (qreal y : {r.top() - 3, r.bottom() - ruota + 3}) p.drawRoundedRect(QRectF(x, y, ruota * 1.4, ruota), 4, 4);
    }
};

// The object name is also the key under which most check boxes look up their caption in testi_, so
// renaming one here means renaming its entry in CreaTesti.
QCheckBox *Casella(QWidget *parent, const char *nome) {
    auto *c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(nome));
    return c;
}

// A static inside a function is built at its first use, so the creator can be installed before any
// dialog exists and regardless of the start-up order of other globals.
TFORM_imposta::CreaDecoderProprio &Creatore() {
    static TFORM_imposta::CreaDecoderProprio crea;
    return crea;
}

std::function<bool()> &DecoderGaraProgramma() {
    static std::function<bool()> presente;
    return presente;
}

// A position outside the list clears the selection instead of picking a wrong entry. The list
// handlers are connected to `activated`, which reacts to the user alone, so a selection made here
// runs none of them.
void Seleziona(QComboBox *c, int posizione) { c->setCurrentIndex(posizione >= 0 && posizione < c->count() ? posizione : -1); }

}  // namespace

// FormCreate reads the creator once, so it has to be installed before the dialog is constructed; a
// later change does not replace the decoder of an existing dialog.
void TFORM_imposta::ImpostaCreaDecoderProprio(CreaDecoderProprio crea) { Creatore() = std::move(crea); }

// Asked again at each showing of the dialog, unlike the creator above. It stands behind the
// dialog's own decoderGara_ and ahead of the plain test of DecoderGara().
void TFORM_imposta::ImpostaDecoderGaraProgramma(std::function<bool()> presente) {
    DecoderGaraProgramma() = std::move(presente);
}

// The order matters: CreaTesti fills the table whose keys CreaControlli binds, and FormCreate
// works on finished controls. Stored values are not put into the check boxes here but at each
// showing.
TFORM_imposta::TFORM_imposta(QWidget *parent) : QDialog(parent), testi_(QStringLiteral("TFORM_imposta")) {
    setObjectName(QStringLiteral("FORM_imposta"));
    FORM_imposta = this;
    CreaTesti();
    CreaControlli();
    FormCreate();
}

TFORM_imposta::~TFORM_imposta() {
    // FormDestroy: the serial port list, the own decoder front and the race window's front.
    elencoPorte_.clear();
    // This front was created with a pointer to the dialog, so it is released here while the
    // dialog's members still exist.
    decoder_.reset();
    DecoderGara().reset();
    // If another dialog has taken over the global pointer in the meantime, it is left alone.
    if (FORM_imposta == this) FORM_imposta = nullptr;
}

bool TFORM_imposta::ProgrammaDisplay() const { return !CurrentProfile().hasDecoders; }

// Fills the text table: each entry is a key, the Italian text and the English text. Keys are
// mostly object names, with ".Hint" added for tool tips, while the IDS_ keys are messages looked
// up when they are needed. A key must match the one used in CreaControlli letter for letter.
void TFORM_imposta::CreaTesti() {
    LangTable &t = testi_;
    t.Add(QStringLiteral("TFORM_imposta"), QStringLiteral("Impostazione parametri"), QStringLiteral("Setup parameters"));
    t.Add(QStringLiteral("TAB_generale"), QStringLiteral("Generale"), QStringLiteral("General"));
    t.Add(QStringLiteral("TAB_audio"), QStringLiteral("Audio"), QStringLiteral("Audio"));
    t.Add(QStringLiteral("TAB_transponder"), QStringLiteral("Transponder"), QStringLiteral("Transponder"));
    t.Add(QStringLiteral("TAB_loop2"), QStringLiteral("Loop 2"), QStringLiteral("Loop 2"));
    t.Add(QStringLiteral("TAB_video"), QStringLiteral("Video"), QStringLiteral("Video"));
    t.Add(QStringLiteral("BBT_ok"), QStringLiteral("Ok"), QStringLiteral("Ok"));
    t.Add(QStringLiteral("BBT_annulla"), QStringLiteral("&Annulla"), QStringLiteral("&Cancel"));
    t.Add(QStringLiteral("CHB_stop"), QStringLiteral("Finestra di stop"), QStringLiteral("Stop windows"));
    t.Add(QStringLiteral("CHB_autoStart"), QStringLiteral("Start automatico con timer"),
          QStringLiteral("Automatic start with timer"));
    t.Add(QStringLiteral("CHB_countdownStart"), QStringLiteral("Countdown per Start automatico"),
          QStringLiteral("Countdown for automatic start"));
    t.Add(QStringLiteral("CHB_suoni"), QStringLiteral("Abilitati"), QStringLiteral("Enabled"));
    t.Add(QStringLiteral("CHB_sndResta"), QStringLiteral("Tempo restante"), QStringLiteral("Remaining time"));
    t.Add(QStringLiteral("CHB_sndStartO"), QStringLiteral("Ordine di partenza"), QStringLiteral("Starting order"));
    t.Add(QStringLiteral("CHB_sndLap"), QStringLiteral("Passaggio piloti"), QStringLiteral("Passing drivers"));
    t.Add(QStringLiteral("RAB_sndlapSTD"), QStringLiteral("Standard"), QStringLiteral("Standard"));
    t.Add(QStringLiteral("RAB_sndlapDIFF"), QStringLiteral("Differenziato"), QStringLiteral("Differentiated"));
    t.Add(QStringLiteral("LAB_chiamata"), QStringLiteral("Tempo chiamata (ms)"), QStringLiteral("Call time (ms)"));
    t.Add(QStringLiteral("CHB_sndTimerCD"), QStringLiteral("Timer Countdown"), QStringLiteral("Timer Countdown"));
    t.Add(QStringLiteral("CHB_snd10secCD"), QStringLiteral("da 10 sec fino a 1"), QStringLiteral("From 10 sec to 1"));
    t.Add(QStringLiteral("CHB_sndPistaAperta"), QStringLiteral("Pista aperta"), QStringLiteral("Track open"));
    t.Add(QStringLiteral("CHB_sndFineGara"), QStringLiteral("Fine gara"), QStringLiteral("Race over"));
    t.Add(QStringLiteral("CHB_sndStop"), QStringLiteral("Stop pilota"), QStringLiteral("Stop driver"));
    t.Add(QStringLiteral("GBX_npos"), QStringLiteral("Posizione N. pilota su immagine"),
          QStringLiteral("pos. n. on driver image"));
    t.Add(QStringLiteral("CHB_segnaleTransp"), QStringLiteral("Grafica segnali transponder"),
          QStringLiteral("Transponder signal graphic"));
    t.Add(QStringLiteral("CHB_flagNaz"), QStringLiteral("Grafica bandiere nazioni"),
          QStringLiteral("Graphic flags nations"));
    t.Add(QStringLiteral("CHB_startNetL2"), QStringLiteral("Start automatico da rete"),
          QStringLiteral("Automatic start from network"));
    t.Add(QStringLiteral("CHB_autoTestTimer"), QStringLiteral("Verifica automatica con timer"),
          QStringLiteral("Automatic test with timer"));
    t.Add(QStringLiteral("CHB_video"), QStringLiteral("Abilita Reg. Video"), QStringLiteral("Enable Video Rec"));
    t.Add(QStringLiteral("CHB_noSalvaDB"), QStringLiteral("NO DB Autosave"), QStringLiteral("NO DB Autosave"));
    t.Add(QStringLiteral("LAB_audioPiloti"), QStringLiteral("Dispositivo audio piloti"),
          QStringLiteral("Audio device drivers"));
    t.Add(QStringLiteral("LAB_audioInterno"), QStringLiteral("Dispositivo audio segnalazioni"),
          QStringLiteral("Audio device signaling"));
    t.Add(QStringLiteral("LAB_ipTime"), QStringLiteral("Indirizzo IP Time"), QStringLiteral("Time IP address"));
    t.Add(QStringLiteral("LAB_archivi"), QStringLiteral("Percorso Archivi"), QStringLiteral("Percorso Archivi"));
    t.Add(QStringLiteral("CHB_loop2"), QStringLiteral("Funzionamento 2° Loop"), QStringLiteral("2nd loop operation"));
    t.Add(QStringLiteral("Label12"), QStringLiteral("Modello Decoder"), QStringLiteral("Decoder type:"));
    t.Add(QStringLiteral("LAB_comm"), QStringLiteral("Porte disponibili:"), QStringLiteral("Available ports:"));
    t.Add(QStringLiteral("LAB_trova"), QStringLiteral("Decoder disponibili:"), QStringLiteral("Available Decoder:"));
    t.Add(QStringLiteral("ACT_usa"), QStringLiteral("Seleziona Decoder"), QStringLiteral("Select Decoder"));
    t.Add(QStringLiteral("ACT_cambiaIP"), QStringLiteral("Cambia indirizzo Decoder"),
          QStringLiteral("Change Address Decoder"));
    t.Add(QStringLiteral("BUT_trova"), QStringLiteral("Cerca"), QStringLiteral("Find"));
    t.Add(QStringLiteral("BUT_trova.Hint"), QStringLiteral("Esegue una ricerca automatica dei decoder collegati in rete"),
          QStringLiteral("Runs an automated search of networked decoders"));
    t.Add(QStringLiteral("EDI_ipTime.Hint"), QStringLiteral("DoppioClick per ricerca automatica"),
          QStringLiteral("DoubleClick for automatic search"));
    t.Add(QStringLiteral("EDI_archivi.Hint"), QStringLiteral("DoppioClick per ricerca automatica"),
          QStringLiteral("DoubleClick for automatic search"));
    t.Add(QStringLiteral("CHB_noSalvaDB.Hint"),
          QStringLiteral("Disabilita il salvataggio automatico del database sul secondo loop"),
          QStringLiteral("Disable automatic database save on second loop"));
    t.Add(QStringLiteral("CHB_video.Hint"), QStringLiteral("Abilita la registrazione live del video associato alla gara"),
          QStringLiteral("Enables live video recording associated with the race"));
    t.Add(QStringLiteral("CHB_sndStartO.Hint"),
          QStringLiteral("Chiama l'ordine di partenza con il timer di countdown a 30 secondi dal via"),
          QStringLiteral("Call the starting order with the countdown timer 30 seconds from the start"));
    t.Add(QStringLiteral("EDI_chiamata.Hint"),
          QStringLiteral("Intervallo di chiamata concorrenti dopo lo start (0 disabilitato)\nSolo per partenza EFRA"),
          QStringLiteral("Drivers call interval after start (0 disabled)\nOnly for EFRA starting"));
    // One entry serves both test buttons, so this key matches neither object name.
    t.Add(QStringLiteral("SpeedButton.Hint"), QStringLiteral("Test audio"), QStringLiteral("Test audio"));
    // The %d has to stay in both languages: CaricaPorte hands the raw text to CostruisciPorte
    // together with the chosen port number.
    t.Add(QStringLiteral("IDS_1"), QStringLiteral("?? Com%d non presente!"), QStringLiteral("?? Com%d not present!"));
    t.Add(QStringLiteral("IDS_2"), QStringLiteral("Riavviare il programma per attivare le modifiche!"),
          QStringLiteral("Restart the program to activate changes!"));
    t.Add(QStringLiteral("IDS_3"), QStringLiteral("Nessun collegamento Corvane trovato!"),
          QStringLiteral("No Corvane link found!"));
    t.Add(QStringLiteral("IDS_4"), QStringLiteral("Nessun collegamento Database di Corvane trovato!"),
          QStringLiteral("No Corvane Database Links Found!"));
    t.Add(QStringLiteral("IDS_5"),
          QStringLiteral("Attenzione!\nIl decoder è impostato per l'indirizzo automatico!\nPer assegnare un IP statico "
                         "cambiare l'impostazione sul display del decoder togliendo l'automatico.\n"),
          QStringLiteral("Warning!\nThe decoder is set for automatic address!\nTo assign a static IP, change the "
                         "setting on the decoder display by removing the automatic."));
    t.Add(QStringLiteral("IDS_6"),
          QStringLiteral("Attenzione!\nIl cambio dei parametri comporta il riavvio del Decoder.\nContinuare?\n"),
          QStringLiteral("Warning!\nChanging the parameters involves rebooting the Decoder.\nContinue?\n"));
}

// Creates the five pages and connects their signals. Each page is laid out in its own block so
// that short local names can be reused. Texts are bound to table keys rather than set, which lets
// them follow a change of language.
void TFORM_imposta::CreaControlli() {
    LangTable &t = testi_;
    t.Bind(this, "windowTitle", QStringLiteral("TFORM_imposta"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    PGC_impostazioni = new QTabWidget(this);
    TAB_generale = new QWidget;
    TAB_audio = new QWidget;
    TAB_transponder = new QWidget;
    TAB_loop2 = new QWidget;
    TAB_video = new QWidget;
    PGC_impostazioni->addTab(TAB_generale, QString());
    PGC_impostazioni->addTab(TAB_audio, QString());
    PGC_impostazioni->addTab(TAB_transponder, QString());
    PGC_impostazioni->addTab(TAB_loop2, QString());
    PGC_impostazioni->addTab(TAB_video, QString());
    // A tab's title belongs to the tab widget and not to the page, so it cannot be bound like a
    // caption. The keys must stay in the order of the addTab calls above, because the loop matches
    // them by index.
    t.OnRetext(this, [this] {
        const char *chiavi[] = {"TAB_generale", "TAB_audio", "TAB_transponder", "TAB_loop2", "TAB_video"};
        for (int i = 0; i < 5; ++i) PGC_impostazioni->setTabText(i, testi_.Text(QLatin1String(chiavi[i])));
    });

    // General
    {
        CHB_stop = Casella(TAB_generale, "CHB_stop");
        CHB_autoStart = Casella(TAB_generale, "CHB_autoStart");
        CHB_countdownStart = Casella(TAB_generale, "CHB_countdownStart");
        CHB_segnaleTransp = Casella(TAB_generale, "CHB_segnaleTransp");
        CHB_autoTestTimer = Casella(TAB_generale, "CHB_autoTestTimer");
        CHB_flagNaz = Casella(TAB_generale, "CHB_flagNaz");
        GBX_npos = new QGroupBox(TAB_generale);
        GBX_npos->setObjectName(QStringLiteral("GBX_npos"));
        gruppoNpos_ = new QButtonGroup(this);
        auto *simbolo = new SimboloPilota(GBX_npos);
        (new QVBoxLayout(GBX_npos))->addWidget(simbolo);
        auto *griglia = new QGridLayout(simbolo);
        griglia->setContentsMargins(14, 10, 14, 10);
        for (int i = 0; i < 9; ++i) {
            R[static_cast<size_t>(i)] = new QRadioButton(simbolo);
            R[static_cast<size_t>(i)]->setObjectName(QStringLiteral("R%1").arg(i + 1));
            // Button numbers run from 1 to 9 in reading order, as posNum does. For i = 5 the
            // button is R6, placed in row 5 / 3 = 1 and column 5 % 3 = 2.
            gruppoNpos_->addButton(R[static_cast<size_t>(i)], i + 1);
            griglia->addWidget(R[static_cast<size_t>(i)], i / 3, i % 3, Qt::AlignCenter);
        }
        GBX_npos->setMinimumSize(150, 110);
        CBX_lingua = new QComboBox(TAB_generale);
        CBX_lingua->setObjectName(QStringLiteral("CBX_lingua"));
        // Just the display program chooses its language here; with decoders the language comes
        // from the race database.
        CBX_lingua->setVisible(!CurrentProfile().hasDecoders);
        connect(CBX_lingua, qOverload<int>(&QComboBox::activated), this, [this] { CBX_linguaChange(); });
        auto *l = new QGridLayout(TAB_generale);
        // The position in this array is the row on the page, and the loop's limit of 6 has to
        // follow its length.
        QCheckBox *caselle[] = {CHB_stop, CHB_autoStart, CHB_countdownStart, CHB_segnaleTransp, CHB_autoTestTimer,
                                CHB_flagNaz};
        for (int i = 0; i < 6; ++i) {
            l->addWidget(caselle[i], i, 0);
            t.Bind(caselle[i], "text", caselle[i]->objectName());
        }
        l->addWidget(GBX_npos, 0, 1, 5, 1);
        l->addWidget(CBX_lingua, 6, 0);
        l->setRowStretch(7, 1);
        t.Bind(GBX_npos, "title", QStringLiteral("GBX_npos"));
    }

    // Audio
    {
        CHB_suoni = Casella(TAB_audio, "CHB_suoni");
        CHB_sndResta = Casella(TAB_audio, "CHB_sndResta");
        CHB_sndStartO = Casella(TAB_audio, "CHB_sndStartO");
        CHB_sndLap = Casella(TAB_audio, "CHB_sndLap");
        CHB_sndTimerCD = Casella(TAB_audio, "CHB_sndTimerCD");
        CHB_snd10secCD = Casella(TAB_audio, "CHB_snd10secCD");
        CHB_sndPistaAperta = Casella(TAB_audio, "CHB_sndPistaAperta");
        CHB_sndFineGara = Casella(TAB_audio, "CHB_sndFineGara");
        CHB_sndStop = Casella(TAB_audio, "CHB_sndStop");
        RAB_sndlapSTD = new QRadioButton(TAB_audio);
        RAB_sndlapSTD->setObjectName(QStringLiteral("RAB_sndlapSTD"));
        RAB_sndlapDIFF = new QRadioButton(TAB_audio);
        RAB_sndlapDIFF->setObjectName(QStringLiteral("RAB_sndlapDIFF"));
        // A group of their own keeps these two exclusive without touching other radio buttons of
        // the page.
        auto *gruppoLap = new QButtonGroup(this);
        gruppoLap->addButton(RAB_sndlapSTD);
        gruppoLap->addButton(RAB_sndlapDIFF);
        LAB_chiamata = new QLabel(TAB_audio);
        EDI_chiamata = new QSpinBox(TAB_audio);
        EDI_chiamata->setObjectName(QStringLiteral("EDI_chiamata"));
        // Zero is a valid value and switches the calls off, as the tool tip tells the user.
        EDI_chiamata->setRange(0, 4000);
        LAB_audioPiloti = new QLabel(TAB_audio);
        LAB_audioInterno = new QLabel(TAB_audio);
        CBX_audioPiloti = new QComboBox(TAB_audio);
        CBX_audioPiloti->setObjectName(QStringLiteral("CBX_audioPiloti"));
        CBX_audioInterno = new QComboBox(TAB_audio);
        CBX_audioInterno->setObjectName(QStringLiteral("CBX_audioInterno"));
        SpeedButton1 = new QToolButton(TAB_audio);
        SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
        SpeedButton2 = new QToolButton(TAB_audio);
        SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
        // Both buttons share one handler, which receives the pressed button to know which device
        // list to test.
        for (QToolButton *b : {SpeedButton1, SpeedButton2}) {
            b->setText(QStringLiteral("\u266A"));
            t.Bind(b, "toolTip", QStringLiteral("SpeedButton.Hint"));
            connect(b, &QToolButton::clicked, this, [this, b] { SpeedButton1Click(b); });
        }
        // `clicked` comes from the user and not from setChecked, so loading the settings does not
        // start these handlers. FormShow therefore calls them itself after it has set the boxes.
        connect(CHB_suoni, &QCheckBox::clicked, this, [this] { CHB_suoniClick(); });
        connect(CHB_sndLap, &QCheckBox::clicked, this, [this] { CHB_sndLapClick(); });
        connect(CHB_sndTimerCD, &QCheckBox::clicked, this, [this] { CHB_sndTimerCDClick(); });

        auto *l = new QGridLayout(TAB_audio);
        l->addWidget(CHB_suoni, 0, 0);
        l->addWidget(CHB_sndResta, 1, 0);
        l->addWidget(CHB_sndStartO, 2, 0);
        l->addWidget(CHB_sndLap, 3, 0);
        auto *lap = new QHBoxLayout;
        lap->addSpacing(20);
        lap->addWidget(RAB_sndlapSTD);
        lap->addWidget(RAB_sndlapDIFF);
        l->addLayout(lap, 4, 0);
        l->addWidget(CHB_sndTimerCD, 0, 1);
        l->addWidget(CHB_snd10secCD, 1, 1);
        l->addWidget(CHB_sndPistaAperta, 2, 1);
        l->addWidget(CHB_sndFineGara, 3, 1);
        l->addWidget(CHB_sndStop, 4, 1);
        auto *chiamata = new QHBoxLayout;
        chiamata->addWidget(LAB_chiamata);
        chiamata->addWidget(EDI_chiamata);
        l->addLayout(chiamata, 5, 0, 1, 2);
        auto *dispositivi = new QGridLayout;
        dispositivi->addWidget(LAB_audioPiloti, 0, 0);
        dispositivi->addWidget(CBX_audioPiloti, 0, 1);
        dispositivi->addWidget(SpeedButton1, 0, 2);
        dispositivi->addWidget(LAB_audioInterno, 1, 0);
        dispositivi->addWidget(CBX_audioInterno, 1, 1);
        dispositivi->addWidget(SpeedButton2, 1, 2);
        dispositivi->setColumnStretch(1, 1);
        l->addLayout(dispositivi, 6, 0, 1, 2);
        l->setRowStretch(7, 1);
        for (QWidget *w : std::initializer_list<QWidget *>{CHB_suoni, CHB_sndResta, CHB_sndStartO, CHB_sndLap,
                                                          CHB_sndTimerCD, CHB_snd10secCD, CHB_sndPistaAperta,
                                                          CHB_sndFineGara, CHB_sndStop, RAB_sndlapSTD, RAB_sndlapDIFF})
            t.Bind(w, "text", w->objectName());
        t.Bind(LAB_chiamata, "text", QStringLiteral("LAB_chiamata"));
        t.Bind(LAB_audioPiloti, "text", QStringLiteral("LAB_audioPiloti"));
        t.Bind(LAB_audioInterno, "text", QStringLiteral("LAB_audioInterno"));
        t.Bind(CHB_sndStartO, "toolTip", QStringLiteral("CHB_sndStartO.Hint"));
        t.Bind(EDI_chiamata, "toolTip", QStringLiteral("EDI_chiamata.Hint"));
    }

    // Transponder
    {
        Label12 = new QLabel(TAB_transponder);
        CBX_transponder = new QComboBox(TAB_transponder);
        CBX_transponder->setObjectName(QStringLiteral("CBX_transponder"));
        RAB_com = new QRadioButton(QStringLiteral("Com"), TAB_transponder);
        RAB_com->setObjectName(QStringLiteral("RAB_com"));
        RAB_usb = new QRadioButton(QStringLiteral("USB"), TAB_transponder);
        RAB_usb->setObjectName(QStringLiteral("RAB_usb"));
        RAB_tcp = new QRadioButton(QStringLiteral("TCP"), TAB_transponder);
        RAB_tcp->setObjectName(QStringLiteral("RAB_tcp"));
        // Com, USB and TCP exclude each other. Which of them are offered depends on the decoder
        // type, and the pressed one decides which fields below are visible.
        gruppoPorta_ = new QButtonGroup(this);
        gruppoPorta_->addButton(RAB_com);
        gruppoPorta_->addButton(RAB_usb);
        gruppoPorta_->addButton(RAB_tcp);
        EDI_tcp = new TEditIP(TAB_transponder);
        EDI_tcp->setObjectName(QStringLiteral("EDI_tcp"));
        LAB_comm = new QLabel(TAB_transponder);
        LAB_trova = new QLabel(TAB_transponder);
        TRV_comm = new QTreeWidget(TAB_transponder);
        TRV_comm->setObjectName(QStringLiteral("TRV_comm"));
        TRV_comm->setHeaderHidden(true);
        TRV_comm->setRootIsDecorated(false);
        TRV_trova = new QTreeWidget(TAB_transponder);
        TRV_trova->setObjectName(QStringLiteral("TRV_trova"));
        TRV_trova->setHeaderHidden(true);
        // The delegate paints from nodiTrova_ itself, so that list must not be replaced by another
        // object. The tree is the delegate's parent and deletes it.
        TRV_trova->setItemDelegate(new DelegatoTrova(&nodiTrova_, TRV_trova));
        TRV_trova->setContextMenuPolicy(Qt::CustomContextMenu);
        POP_comandi = new QMenu(this);
        ACT_usa = new QAction(this);
        ACT_cambiaIP = new QAction(this);
        POP_comandi->addAction(ACT_usa);
        POP_comandi->addAction(ACT_cambiaIP);
        BUT_trova = new QPushButton(TAB_transponder);
        BUT_trova->setObjectName(QStringLiteral("BUT_trova"));

        for (QRadioButton *b : {RAB_com, RAB_usb, RAB_tcp})
            connect(b, &QRadioButton::clicked, this, [this, b] { RAB_comClick(b); });
        connect(CBX_transponder, qOverload<int>(&QComboBox::activated), this, [this] { CBX_transponderChange(); });
        // A mouse press makes the row current before it selects it; the choice follows either
        // change, once the current row is also the selected one.
        connect(TRV_comm, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem *nodo) { TRV_commChange(nodo); });
        connect(TRV_comm, &QTreeWidget::itemSelectionChanged, this, [this] { TRV_commChange(TRV_comm->currentItem()); });
        connect(TRV_trova, &QTreeWidget::itemDoubleClicked, this, [this] { TRV_trovaDblClick(); });
        // The menu entries are brought up to date for the current row before the menu appears. The
        // position arrives in viewport coordinates, so it is mapped through the viewport and not
        // through the tree.
        connect(TRV_trova, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            POP_comandiPopup();
            POP_comandi->popup(TRV_trova->viewport()->mapToGlobal(pos));
        });
        connect(ACT_usa, &QAction::triggered, this, [this] { ACT_usaExecute(); });
        connect(ACT_cambiaIP, &QAction::triggered, this, [this] { ACT_cambiaIPExecute(); });
        connect(BUT_trova, &QPushButton::clicked, this, [this] { BUT_trovaClick(); });

        auto *l = new QGridLayout(TAB_transponder);
        l->addWidget(Label12, 0, 0);
        l->addWidget(CBX_transponder, 0, 1, 1, 2);
        auto *porte = new QHBoxLayout;
        porte->addWidget(RAB_com);
        porte->addWidget(RAB_usb);
        porte->addWidget(RAB_tcp);
        porte->addStretch();
        porte->addWidget(EDI_tcp);
        l->addLayout(porte, 1, 0, 1, 3);
        l->addWidget(LAB_comm, 2, 0, 1, 2);
        l->addWidget(LAB_trova, 2, 0, 1, 2);
        l->addWidget(BUT_trova, 2, 2);
        l->addWidget(TRV_comm, 3, 0, 1, 3);  // both trees take the same place; one is visible
        l->addWidget(TRV_trova, 3, 0, 1, 3);
        l->setRowStretch(3, 1);
        t.Bind(Label12, "text", QStringLiteral("Label12"));
        t.Bind(LAB_comm, "text", QStringLiteral("LAB_comm"));
        t.Bind(LAB_trova, "text", QStringLiteral("LAB_trova"));
        t.Bind(ACT_usa, "text", QStringLiteral("ACT_usa"));
        t.Bind(ACT_cambiaIP, "text", QStringLiteral("ACT_cambiaIP"));
        t.Bind(BUT_trova, "text", QStringLiteral("BUT_trova"));
        t.Bind(BUT_trova, "toolTip", QStringLiteral("BUT_trova.Hint"));
        // The page starts with the Com button alone. FormShow then shows the port kinds of the
        // stored type, and RAB_comClick the fields of the chosen kind.
        for (QWidget *w : std::initializer_list<QWidget *>{EDI_tcp, TRV_comm, LAB_comm, BUT_trova, LAB_trova, TRV_trova,
                                                          RAB_usb, RAB_tcp})
            w->hide();
    }

    // Loop 2
    {
        CHB_loop2 = Casella(TAB_loop2, "CHB_loop2");
        CHB_startNetL2 = Casella(TAB_loop2, "CHB_startNetL2");
        CHB_noSalvaDB = Casella(TAB_loop2, "CHB_noSalvaDB");
        LAB_archivi = new QLabel(TAB_loop2);
        LAB_ipTime = new QLabel(TAB_loop2);
        EDI_archivi = new QLineEdit(TAB_loop2);
        EDI_archivi->setObjectName(QStringLiteral("EDI_archivi"));
        EDI_ipTime = new QLineEdit(TAB_loop2);
        EDI_ipTime->setObjectName(QStringLiteral("EDI_ipTime"));
        // A line edit has no double-click signal, so the dialog watches both fields through its
        // event filter to start the search.
        EDI_archivi->installEventFilter(this);
        EDI_ipTime->installEventFilter(this);
        connect(CHB_loop2, &QCheckBox::clicked, this, [this] { CHB_loop2Click(); });
        auto *l = new QGridLayout(TAB_loop2);
        l->addWidget(CHB_loop2, 0, 0, 1, 2);
        l->addWidget(CHB_startNetL2, 1, 0, 1, 2);
        l->addWidget(CHB_noSalvaDB, 2, 0, 1, 2);
        l->addWidget(LAB_archivi, 3, 0);
        l->addWidget(EDI_archivi, 3, 1);
        l->addWidget(LAB_ipTime, 4, 0);
        l->addWidget(EDI_ipTime, 4, 1);
        l->setRowStretch(5, 1);
        for (QWidget *w : std::initializer_list<QWidget *>{CHB_loop2, CHB_startNetL2, CHB_noSalvaDB})
            t.Bind(w, "text", w->objectName());
        t.Bind(LAB_archivi, "text", QStringLiteral("LAB_archivi"));
        t.Bind(LAB_ipTime, "text", QStringLiteral("LAB_ipTime"));
        t.Bind(EDI_archivi, "toolTip", QStringLiteral("EDI_archivi.Hint"));
        t.Bind(EDI_ipTime, "toolTip", QStringLiteral("EDI_ipTime.Hint"));
        t.Bind(CHB_noSalvaDB, "toolTip", QStringLiteral("CHB_noSalvaDB.Hint"));
    }

    // Video
    {
        CHB_video = Casella(TAB_video, "CHB_video");
        auto *l = new QVBoxLayout(TAB_video);
        l->addWidget(CHB_video);
        CreaPaginaVideo(l);
        l->addStretch();
        t.Bind(CHB_video, "text", QStringLiteral("CHB_video"));
        t.Bind(CHB_video, "toolTip", QStringLiteral("CHB_video.Hint"));
    }

    BBT_ok = new QPushButton(this);
    BBT_ok->setObjectName(QStringLiteral("BBT_ok"));
    BBT_ok->setDefault(true);
    BBT_annulla = new QPushButton(this);
    BBT_annulla->setObjectName(QStringLiteral("BBT_annulla"));
    t.Bind(BBT_ok, "text", QStringLiteral("BBT_ok"));
    t.Bind(BBT_annulla, "text", QStringLiteral("BBT_annulla"));
    // The settings are stored before the dialog closes, so a caller returning from exec with an
    // accepted result already finds the new values.
    connect(BBT_ok, &QPushButton::clicked, this, [this] {
        BBT_okClick();
        accept();
    });
    connect(BBT_annulla, &QPushButton::clicked, this, &QDialog::reject);

    auto *pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(BBT_ok);
    pulsanti->addWidget(BBT_annulla);
    auto *tutto = new QVBoxLayout(this);
    tutto->addWidget(PGC_impostazioni);
    tutto->addLayout(pulsanti);
    // The size is fixed, so switching pages or hiding port fields does not make the window jump.
    setFixedSize(QSize(560, 420));
}

void TFORM_imposta::FormCreate() {
    // The serial port list exists with the form; the first page
    PGC_impostazioni->setCurrentWidget(TAB_generale);
    // the display program has no decoder, no second loop and no video; a hidden page is also
    // disabled, or Ctrl+Tab would still open it
    if (ProgrammaDisplay())
        for (QWidget *pagina : {TAB_transponder, TAB_loop2, TAB_video}) {
            // The page is looked up by widget, so this stays right if tabs are added or moved.
            PGC_impostazioni->setTabVisible(PGC_impostazioni->indexOf(pagina), false);
            PGC_impostazioni->setTabEnabled(PGC_impostazioni->indexOf(pagina), false);
        }
    // The stored settings into the run-time records
    LeggiImpostazioni(RegKey::Program(), Impo(), Audio());
    // The language of the race database; the display program keeps its own
    CBX_lingua->clear();
    CBX_lingua->addItems(Lang().Languages());
    // Languages are numbered from 1. The display program reads its own number from the registry,
    // the other one from the database; without a database the text is empty and the default 1
    // applies.
    const int n = ProgrammaDisplay()
                      ? RegKey::Program().ReadInteger(QStringLiteral("language"), 1)
                      : StrToInt(DataB ? DataB->LeggiImpo(QStringLiteral("lingua"), QString()) : QString(), 1);
    // A number outside the list is ignored and the active language stays. The list itself counts
    // from 0, so language 2 is selected at position 1.
    if (n >= 1 && n <= Lang().LanguageCount()) Lang().SetActive(n);
    Seleziona(CBX_lingua, Lang().Active() - 1);
    if (DataB) DataB->ImpostaSuoni();
    // The decoder list and the own search-only decoder front
    CBX_transponder->clear();
    // The box keeps the order of VLE_decoder(), and other methods use a position in the box as an
    // index into that table. Sorting or filtering the box would make them read the wrong type.
    for (const TipoDecoder &d : VLE_decoder()) CBX_transponder->addItem(QLatin1String(d.nome));
    CBX_transponder->setEnabled(true);
    if (CurrentProfile().hasDecoders) {
        const CredenzialiVendor c = CredenzialiVendor::Leggi(RegKey::Program());
        try {
            // An installed creator takes the place of the standard front. If either throws, the
            // dialog still opens, and decoder_ stays null; the methods that use it test for that.
            if (Creatore())
                decoder_ = Creatore()(this);
            else
                decoder_ = std::make_unique<TDecoder>(this, QString(), -1, 4, 0, QString(), c.utente, c.password);
        } catch (...) {
            decoder_.reset();  // no network decoder search on this computer
        }
    }
}

void TFORM_imposta::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Reloading then would throw away what the user has changed, so just showings by the
    // program load the values.
    if (!e->spontaneous()) FormShow();
}

// Returning true consumes the double click, so the field does not also select the word under the
// mouse. Any other event goes on to the base class.
bool TFORM_imposta::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == EDI_ipTime) {
            EDI_ipTimeDblClick();
            return true;
        }
        if (o == EDI_archivi) {
            EDI_archiviDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Loads the whole dialog at each showing. The order counts: lists are filled before entries are
// selected, boxes set before the handlers that depend on them, and the stored port known before
// the port tree is built.
void TFORM_imposta::FormShow() {
    const RegKey reg = RegKey::Program();
    const s_impo &impo = Impo();
    // Clear both trees and search for network decoders (the display program has none)
    if (!ProgrammaDisplay()) {
        TRV_comm->clear();
        nodiComm_.clear();
        // Clears the found decoders and starts a new search. This does not fill the tree; the rows
        // appear when the WM_DECODER message brings the list.
        BUT_trovaClick();
    }
    GBX_npos->setVisible(!ProgrammaDisplay());
    // Audio devices
    CaricaAudio();
    // Check boxes from the run-time settings
    CHB_stop->setChecked(impo.wndStop);
    CHB_autoStart->setChecked(impo.autoStart);
    CHB_countdownStart->setChecked(impo.countdownStart);
    CHB_suoni->setChecked(impo.suoni);
    CHB_sndResta->setChecked(impo.sndResta);
    CHB_sndStartO->setChecked(impo.sndStartO);
    CHB_sndTimerCD->setChecked(impo.sndTimerCD);
    CHB_snd10secCD->setChecked(impo.snd10secCD);
    CHB_sndPistaAperta->setChecked(impo.sndPistaAperta);
    CHB_sndFineGara->setChecked(impo.sndFineGara);
    CHB_sndStop->setChecked(impo.sndStop);
    CHB_segnaleTransp->setChecked(impo.segnaleTransp);
    CHB_flagNaz->setChecked(impo.flagNaz);
    CHB_startNetL2->setChecked(impo.startNetL2);
    CHB_autoTestTimer->setChecked(impo.autoTestTimer);
    CHB_video->setChecked(impo.video);
    CHB_noSalvaDB->setChecked(impo.noSalvaDB);
    // One setting feeds three controls: 0 is off, 1 the standard sound and 2 the differentiated
    // one. With 0 neither radio button is touched, and CHB_sndLapClick picks the standard one once
    // the box is switched on.
    CHB_sndLap->setChecked(impo.sndLap > 0);
    if (impo.sndLap == 1) RAB_sndlapSTD->setChecked(true);
    if (impo.sndLap == 2) RAB_sndlapDIFF->setChecked(true);
    EDI_chiamata->setValue(impo.sndCallStart);
    CHB_autoStart->setEnabled(!ProgrammaDisplay());
    CHB_countdownStart->setEnabled(!ProgrammaDisplay());
    // The stored second-loop choice
    CHB_loop2->setChecked(reg.ReadBool(QStringLiteral("loop2"), false));
    // The second-loop addresses
    EDI_archivi->setText(reg.ReadString(QStringLiteral("DBPathL2"), QString()));
    // Remembered as loaded, so that BBT_okClick can tell whether the path was edited and a restart
    // is needed.
    percorsoArchivi_ = EDI_archivi->text();
    try {
        EDI_ipTime->setText(reg.ReadString(QStringLiteral("addrTime"), QString()));
    } catch (...) {
    }
    // Device lists and language
    Seleziona(CBX_audioPiloti, Audio().didPiloti);
    // The list starts with a blank entry, so a device number sits one place further down: -1
    // selects the blank at 0 and device 0 the entry at 1. The drivers' list above has no blank and
    // uses the number as it is.
    Seleziona(CBX_audioInterno, Audio().didInterno + 1);
    Seleziona(CBX_lingua, Lang().Active() - 1);
    // Dependent controls
    CHB_suoniClick();
    CHB_loop2Click();
    // Decoder type, number position, port kind and serial port
    Seleziona(CBX_transponder, -1);
    // The stored value is a type number and not a position, so the table is searched for it. If no
    // entry matches, the box stays without a selection, and the port code below takes -1 as the
    // type.
    for (int i = 0; i < CBX_transponder->count(); ++i)
        if (VLE_decoder()[static_cast<size_t>(i)].tipo == impo.tipoTransponder) Seleziona(CBX_transponder, i);
    // An exclusive group does not let its checked button be switched off. It is made non-exclusive
    // while all nine are cleared, so that a posNum outside 1 to 9 really leaves none checked.
    gruppoNpos_->setExclusive(false);
    for (QRadioButton *r : R) r->setChecked(false);
    if (impo.posNum >= 1 && impo.posNum <= 9) R[static_cast<size_t>(impo.posNum - 1)]->setChecked(true);
    gruppoNpos_->setExclusive(true);

    SceltaPorta scelta;
    try {
        // The first source that is set answers: the dialog's own function, then the program-wide
        // one, and last whether a race decoder front exists. The answer feeds into how
        // LeggiSceltaPorta reads the stored port.
        const bool decoderGara = decoderGara_           ? decoderGara_()
                                 : DecoderGaraProgramma() ? DecoderGaraProgramma()()
                                                          : DecoderGara() != nullptr;
        scelta = LeggiSceltaPorta(reg, decoderGara, portaScelta_);
    } catch (...) {
        // Drops anything half read. The default choice is used from here on, and the flag makes
        // sure the address field is reset too.
        scelta = SceltaPorta{};
        scelta.conIndirizzo = true;  // an empty address field
    }
    portaScelta_ = scelta.portaScelta;
    // Without this flag the field keeps its present text, for example an address from an earlier
    // showing.
    if (scelta.conIndirizzo) EDI_tcp->ImpostaIndirizzo(scelta.indirizzo);
    // First the port kinds that fit the type are shown, then one of them is selected. A box
    // without a selection counts as -1, which offers Com alone.
    MostraTipiPorta(CBX_transponder->currentIndex() >= 0 ? impo.tipoTransponder : -1);
    SelezionaPorta(scelta.tipoPorta);
    // Selecting the port kind has just shown its fields again, so for type 0, which offers no
    // port, they are hidden after that step and not before.
    if (CBX_transponder->currentIndex() >= 0 && impo.tipoTransponder == 0) NascondiCampiPorta();
    if (!ProgrammaDisplay()) {
        // The port tree marks the port in portaScelta_, so it is loaded once that value has been
        // set above.
        CaricaPorte();
        CaricaVideo();
    }
}

// Copies the controls into the run-time records first and writes the registry from those records,
// so both hold the same values. The restart notice comes after the writing, and the settings are
// stored whatever the user does with it.
void TFORM_imposta::BBT_okClick() {
    s_impo &impo = Impo();
    type_audio &audio = Audio();
    const RegKey reg = RegKey::Program();
    // Controls into the run-time settings
    impo.wndStop = CHB_stop->isChecked();
    impo.autoStart = CHB_autoStart->isChecked();
    impo.countdownStart = CHB_countdownStart->isChecked();
    impo.suoni = CHB_suoni->isChecked();
    impo.sndResta = CHB_sndResta->isChecked();
    impo.sndStartO = CHB_sndStartO->isChecked();
    impo.sndTimerCD = CHB_sndTimerCD->isChecked();
    impo.snd10secCD = CHB_snd10secCD->isChecked();
    impo.sndPistaAperta = CHB_sndPistaAperta->isChecked();
    impo.sndFineGara = CHB_sndFineGara->isChecked();
    impo.sndStop = CHB_sndStop->isChecked();
    impo.segnaleTransp = CHB_segnaleTransp->isChecked();
    impo.flagNaz = CHB_flagNaz->isChecked();
    impo.startNetL2 = CHB_startNetL2->isChecked();
    impo.autoTestTimer = CHB_autoTestTimer->isChecked();
    impo.video = CHB_video->isChecked();
    impo.noSalvaDB = CHB_noSalvaDB->isChecked();
    impo.tipoTransponder = TipoDaNome(CBX_transponder->currentText());
    impo.sndCallStart = EDI_chiamata->value();
    // a device list without a selection (fewer devices than stored) keeps the stored device
    if (CBX_audioPiloti->currentIndex() >= 0) audio.didPiloti = CBX_audioPiloti->currentIndex();
    // Undoes the shift made on loading: the blank at position 0 is stored as -1, and position 1 as
    // device 0.
    if (CBX_audioInterno->currentIndex() >= 0) audio.didInterno = CBX_audioInterno->currentIndex() - 1;
    // Stores 0 with the box off, whatever the radio buttons show. With it on, standard gives 1,
    // and anything else 2.
    impo.sndLap = !CHB_sndLap->isChecked() ? 0 : RAB_sndlapSTD->isChecked() ? 1 : 2;
    // If no position is checked, the loop ends without a change and the stored posNum remains.
    for (int i = 0; i < 9; ++i)
        if (R[static_cast<size_t>(i)]->isChecked()) {
            impo.posNum = i + 1;
            break;
        }
    // Every value, in order
    ValoriPorta porta;
    // The port kind and number come from the members kept up to date by RAB_comClick and
    // TRV_commChange, not from the widgets. The address field is passed along whatever the kind.
    porta.port1 = TestoPort1(tipoPorta_, portaScelta_, EDI_tcp->text());
    porta.tipoTransponder = impo.tipoTransponder;
    porta.tipoPorta = tipoPorta_;
    ValoriLoop2 loop2;
    loop2.addrTime = EDI_ipTime->text();
    loop2.DBPathL2 = EDI_archivi->text();
    loop2.loop2 = CHB_loop2->isChecked();
    ScriviImpostazioni(reg, impo, audio, porta, loop2);
    // Second-loop changes take effect at the next start
    const bool inLoop2 = DataB && DataB->Loop2();
    if (CHB_loop2->isChecked() != inLoop2 || EDI_archivi->text() != percorsoArchivi_) {
        MessageRequest r;
        r.text = testi_.Text(QStringLiteral("IDS_2"));
        r.type = MsgType::Warning;
        r.parent = this;
        ShowMessage(r);
    }
    // The video values
    ScriviVideo();
}

// --- Audio page ---

void TFORM_imposta::CHB_suoniClick() {
    const bool on = CHB_suoni->isChecked();
    // Switches the whole page first; the two calls below then narrow it down. In the other order,
    // this loop would enable controls again that should stay off.
    for (QWidget *w : std::initializer_list<QWidget *>{CHB_sndResta, CHB_sndStartO, CHB_sndLap, RAB_sndlapSTD,
                                                      RAB_sndlapDIFF, LAB_chiamata, EDI_chiamata, CHB_sndTimerCD,
                                                      CHB_snd10secCD, CHB_sndPistaAperta, CHB_sndFineGara, CHB_sndStop,
                                                      LAB_audioPiloti, CBX_audioPiloti, SpeedButton1, LAB_audioInterno,
                                                      CBX_audioInterno, SpeedButton2})
        w->setEnabled(on);
    CHB_sndLapClick();
    CHB_sndTimerCDClick();
}

// The two sound kinds can be chosen just when both the lap sound and sounds in general are on.
// They keep their check marks while disabled, so switching back on restores the earlier choice.
void TFORM_imposta::CHB_sndLapClick() {
    if (CHB_sndLap->isChecked() && CHB_suoni->isChecked()) {
        RAB_sndlapSTD->setEnabled(CHB_sndLap->isChecked());
        RAB_sndlapDIFF->setEnabled(CHB_sndLap->isChecked());
        // On the first use neither kind is checked, so the standard one is taken; otherwise
        // BBT_okClick would store 2.
        if (!RAB_sndlapSTD->isChecked() && !RAB_sndlapDIFF->isChecked()) RAB_sndlapSTD->setChecked(true);
    } else {
        RAB_sndlapSTD->setEnabled(false);
        RAB_sndlapDIFF->setEnabled(false);
    }
}

// Tests whether the countdown box is enabled as well as checked, so it gives the right result just
// after CHB_suoniClick has set that state.
void TFORM_imposta::CHB_sndTimerCDClick() {
    // the last-seconds count follows the countdown sounds, and stays off with sounds off
    CHB_snd10secCD->setEnabled(CHB_sndTimerCD->isChecked() && CHB_sndTimerCD->isEnabled());
}

// Clearing the lists drops their selections, so the caller has to select the stored devices
// afterwards. The blank entry in the second list stands for no device number and shifts the others
// by one.
void TFORM_imposta::CaricaAudio() {
    const QStringList dispositivi = AudioOutputDevices();
    CBX_audioPiloti->clear();
    CBX_audioPiloti->addItems(dispositivi);
    CBX_audioInterno->clear();
    CBX_audioInterno->addItem(QString());
    CBX_audioInterno->addItems(dispositivi);
}

void TFORM_imposta::SpeedButton1Click(QObject *sender) {
    // The test player is created at the first press and kept as a member, because the sound must
    // go on after this method has returned.
    if (!playerTest_) playerTest_ = std::make_unique<AudioPlayer>(QStringLiteral("test"));
    // The database's program folder is preferred when it is known; otherwise the running program's
    // own folder is used.
    const QString cartella = DataB && !DataB->dirProgramma.isEmpty() ? DataB->dirProgramma : ProgramDir();
    // If the sound file cannot be opened, the button does nothing and shows no message.
    if (!playerTest_->Open(IncludeTrailingSlash(cartella) + QStringLiteral("lap.wav"))) return;
    const int posizione =
        sender == SpeedButton1 ? CBX_audioPiloti->currentIndex() : CBX_audioInterno->currentIndex() - 1;
    // Covers a list without a selection and also the blank entry of the second list, which gives 0
    // - 1 = -1.
    if (posizione < 0) return;
    playerTest_->SetDevice(posizione);
    playerTest_->Play();
}

// --- Loop 2 page ---

void TFORM_imposta::CHB_loop2Click() {
    const bool on = CHB_loop2->isChecked();
    EDI_archivi->setEnabled(on);
    EDI_ipTime->setEnabled(on);
    CHB_startNetL2->setEnabled(on);
}

void TFORM_imposta::EDI_ipTimeDblClick() {
    TimeTrovato trovato;
    // The search runs inside this call and holds up the window, so the wait cursor is shown until
    // it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A search function set on this dialog goes before the program-wide one. If neither is set,
    // the empty function counts as a search that found nothing, and the warning follows.
    const CercaTime &cerca = cercaTime_ ? cercaTime_ : CercaTimeProgramma();
    const bool ok = cerca && cerca(trovato);
    QApplication::restoreOverrideCursor();
    if (ok && !trovato.ip.isEmpty()) {
        EDI_ipTime->setText(trovato.ip);
        return;
    }
    MessageRequest r;
    r.text = testi_.Text(QStringLiteral("IDS_3"));
    r.type = MsgType::Warning;
    r.parent = this;
    ShowMessage(r);
}

void TFORM_imposta::EDI_archiviDblClick() {
    TimeTrovato trovato;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CercaTime &cerca = cercaTime_ ? cercaTime_ : CercaTimeProgramma();
    const bool ok = cerca && cerca(trovato);
    QApplication::restoreOverrideCursor();
    const QString a = ok ? trovato.ip : QString();
    // Three outcomes: with a non-zero dbs, the path in dbsa is taken; with a dbs of 0, the found
    // address itself; a non-zero dbs with an empty dbsa ends in the warning, as does a failed
    // search. The field keeps its text in that last case.
    if (!a.isEmpty() && !trovato.dbsa.isEmpty() && trovato.dbs != 0) {
        EDI_archivi->setText(trovato.dbsa);
    } else if (!a.isEmpty() && trovato.dbs == 0) {
        EDI_archivi->setText(a);
    } else {
        MessageRequest r;
        r.text = testi_.Text(QStringLiteral("IDS_4"));
        r.type = MsgType::Warning;
        r.parent = this;
        ShowMessage(r);
    }
}

// --- Transponder page ---

void TFORM_imposta::NascondiCampiPorta() {
    for (QWidget *w : std::initializer_list<QWidget *>{EDI_tcp, TRV_comm, LAB_comm, BUT_trova, LAB_trova, TRV_trova})
        w->hide();
}

// Com is offered for every type but 0, USB just for type 3 and TCP just for type 4. A type of -1,
// meaning no selection, therefore leaves Com.
void TFORM_imposta::MostraTipiPorta(int tipo) {
    RAB_com->setVisible(tipo != 0);
    RAB_usb->setVisible(tipo == 3);
    RAB_tcp->setVisible(tipo == 4);
}

// An unknown port kind falls back to Com. The handler is called directly, since setChecked does
// not fire `clicked` and the fields and tipoPorta_ would otherwise keep their earlier state.
void TFORM_imposta::SelezionaPorta(int tipoPorta) {
    QRadioButton *b = tipoPorta == kPortaUsb ? RAB_usb : tipoPorta == kPortaTcp ? RAB_tcp : RAB_com;
    b->setChecked(true);
    RAB_comClick(b);
}

// Each change of type goes back to Com, because the port kind chosen before may not exist for the
// new type. Then the extra kind is offered, or everything is hidden for type 0. Nothing is stored
// until OK.
void TFORM_imposta::CBX_transponderChange() {
    RAB_com->show();
    RAB_usb->hide();
    RAB_tcp->hide();
    RAB_com->setChecked(true);
    RAB_comClick(RAB_com);
    const int posizione = CBX_transponder->currentIndex();
    const int tipo = posizione >= 0 ? VLE_decoder()[static_cast<size_t>(posizione)].tipo : -1;
    if (tipo == 3) RAB_usb->show();
    if (tipo == 4) RAB_tcp->show();
    if (tipo == 0) {
        RAB_com->hide();
        NascondiCampiPorta();
    }
}

// Sets the port kind that BBT_okClick will store and shows the fields for it. Everything is hidden
// first, so fields of the earlier kind cannot remain; USB has no field of its own.
void TFORM_imposta::RAB_comClick(QObject *sender) {
    NascondiCampiPorta();
    if (sender == RAB_com) {
        tipoPorta_ = kPortaCom;
        TRV_comm->show();
        LAB_comm->show();
    } else if (sender == RAB_usb) {
        tipoPorta_ = kPortaUsb;
    } else if (sender == RAB_tcp) {
        tipoPorta_ = kPortaTcp;
        EDI_tcp->show();
        TRV_trova->show();
        LAB_trova->show();
        BUT_trova->show();
    }
}

void TFORM_imposta::CaricaPorte() {
    // Rebuilding the tree changes its current row, and TRV_commChange would take that for a choice
    // by the user: it would switch to Com, even where TCP is stored. The flag keeps it quiet until
    // the tree is complete.
    caricamento_ = true;
    elencoPorte_.clear();
    ElencaPorteCom(elencoPorte_);
    OrdinaPorte(elencoPorte_);
    const AlberoPorte albero = CostruisciPorte(elencoPorte_, portaScelta_, testi_.Text(QStringLiteral("IDS_1")));
    TRV_comm->clear();
    // The list must be in place before the rows are made, since each row stores its index in it.
    nodiComm_ = albero.nodi;
    for (int i = 0; i < nodiComm_.size(); ++i) {
        auto *nodo = new QTreeWidgetItem(TRV_comm, {nodiComm_[i].nome});
        nodo->setData(0, kRuoloNodo, i);
    }
    // A negative index means that there is no row to mark, and the tree stays without a choice.
    if (albero.scelto >= 0) TRV_comm->setCurrentItem(TRV_comm->topLevelItem(albero.scelto));
    caricamento_ = false;
}

void TFORM_imposta::TRV_commChange(QTreeWidgetItem *nodo) {
    // Either of the two signals may arrive before the row is both current and selected. The call
    // that comes too early is dropped here, and the later one does the work.
    if (!nodo || caricamento_ || !nodo->isSelected()) return;
    const int i = nodo->data(0, kRuoloNodo).toInt();
    if (i < 0 || i >= nodiComm_.size()) return;
    // Picking a serial port also chooses the Com kind, so the port number and tipoPorta_ agree
    // when they are stored.
    RAB_com->setChecked(true);
    RAB_comClick(RAB_com);
    portaScelta_ = nodiComm_[i].numero;
}

void TFORM_imposta::CBX_linguaChange() {
    // the display program's language, effective at its next start
    if (!ProgrammaDisplay() || CBX_lingua->currentIndex() < 0) return;
    // Written at once and not on OK, so Cancel does not take it back. The position is raised by
    // one because FormCreate reads numbers from 1: position 0 is stored as 1.
    RegKey::Program().WriteInteger(QStringLiteral("language"), CBX_lingua->currentIndex() + 1);
}

void TFORM_imposta::BUT_trovaClick() {
    if (ProgrammaDisplay()) return;
    // Rows go before the nodes they point into, so no row is left with an index into an emptied
    // list.
    TRV_trova->clear();
    nodiTrova_.clear();
    // Without a decoder front the tree is cleared and simply stays empty. Otherwise the answer
    // comes through WndProc and MsgDecoder.
    if (decoder_) decoder_->CercaDecoder();
}

// Entry point for the decoder front's messages. Any other message is ignored, and the result is 0
// in each case.
intptr_t TFORM_imposta::WndProc(const WinMessage &m) {
    if (m.msg == WM_DECODER) MsgDecoder(m);
    return 0;
}

// Rebuilds the found-decoders tree from a list message. The message carries the whole list, so the
// old rows and nodes are replaced and not added to.
void TFORM_imposta::MsgDecoder(const WinMessage &m) {
    if (m.wParam != kDecLista) return;
    IndirizziAdattatori adattatori;
    // If the local adapters cannot be read, a partly filled result is dropped and the list is
    // built with none.
    if (!IndirizziLocali(adattatori)) adattatori = {};
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // and such a message is then treated as an empty list.
    const QStringList *lista = std::any_cast<QStringList>(&m.data);
    const QStringList righe = lista ? *lista : QStringList();
    // Painting is held back while rows and nodes are exchanged, which avoids flicker and drawing a
    // half-built tree.
    TRV_trova->setUpdatesEnabled(false);
    TRV_trova->clear();
    nodiTrova_.clear();
    try {
        // An exception here does not stop the display: whatever nodiTrova_ holds at that point
        // still gets its rows.
        CostruisciTrova(righe, adattatori, EDI_tcp->text(), nodiTrova_);
    } catch (...) {
    }
    RiempiTrova();
    TRV_trova->setUpdatesEnabled(true);
    TRV_trova->expandAll();
}

void TFORM_imposta::RiempiTrova() {
    for (int n = 0; n < nodiTrova_.size(); ++n) {
        const NodoTrova &nodo = nodiTrova_[n];
        auto *item = new QTreeWidgetItem(TRV_trova, {nodo.TestoPiano()});
        // Parent and child rows both carry the top-level index; the second role tells them apart.
        // The second child of the third decoder has 2 and 1, the decoder row itself 2 and -1. The
        // delegate and NodoSelezionato rely on this.
        item->setData(0, kRuoloNodo, n);
        item->setData(0, kRuoloFiglio, -1);
        for (int f = 0; f < nodo.figli.size(); ++f) {
            auto *figlio = new QTreeWidgetItem(item, {nodo.figli[f].TestoPiano()});
            figlio->setData(0, kRuoloNodo, n);
            figlio->setData(0, kRuoloFiglio, f);
        }
    }
}

// Climbs from the current row to its decoder row, so a command works on any detail line too. Gives
// -1 with no current row or when the index no longer fits the list, and callers test for that
// before using it.
int TFORM_imposta::NodoSelezionato() const {
    QTreeWidgetItem *item = TRV_trova->currentItem();
    if (!item) return -1;
    while (item->parent()) item = item->parent();
    const int n = item->data(0, kRuoloNodo).toInt();
    return n >= 0 && n < nodiTrova_.size() ? n : -1;
}

void TFORM_imposta::ACT_usaExecute() {
    const int n = NodoSelezionato();
    if (n < 0) return;
    const TDatiTrova &d = nodiTrova_[n].dati;
    // Puts the address into the field and no more; it is stored with the other values on OK. An
    // unreachable decoder is refused here as well as in the menu.
    if (!d.irraggiungibile) EDI_tcp->ImpostaIndirizzo(d.indirizzo);
}

void TFORM_imposta::POP_comandiPopup() {
    const int n = NodoSelezionato();
    // With no decoder under the selection the entry keeps its earlier state; this does no harm to
    // the field, because ACT_usaExecute makes the same test.
    if (n < 0) return;
    ACT_usa->setEnabled(!nodiTrova_[n].dati.irraggiungibile);
}

void TFORM_imposta::ACT_cambiaIPExecute() {
    const int n = NodoSelezionato();
    if (n < 0) return;
    // Taken as a copy, unlike in ACT_usaExecute: the dialogs below run their own event loop, and a
    // list message arriving meanwhile rebuilds nodiTrova_, which would leave a reference dangling.
    const TDatiTrova d = nodiTrova_[n].dati;
    // A decoder set to automatic addressing gets an explanation and no change, before the user is
    // asked for any value.
    if (d.automatico) {
        MessageRequest r;
        r.text = testi_.Text(QStringLiteral("IDS_5"));
        r.type = MsgType::Warning;
        r.parent = this;
        ShowMessage(r);
        return;
    }
    // An existing program-wide dialog is used if there is one. Otherwise a temporary one is made,
    // and `proprio` deletes it on each way out of this method.
    std::unique_ptr<TDLG_cambioIP> proprio;
    TDLG_cambioIP *dlg = DLG_cambioIP;
    if (!dlg) {
        proprio = std::make_unique<TDLG_cambioIP>(this);
        dlg = proprio.get();
    }
    dlg->EDI_tcp->ImpostaIndirizzo(d.indirizzo);
    dlg->EDI_mask->ImpostaIndirizzo(d.maschera);
    // The fields are read further down, after the dialog has closed, so it has to stay alive until
    // the values are converted.
    if (dlg->exec() != QDialog::Accepted) return;
    MessageRequest domanda;
    domanda.text = testi_.Text(QStringLiteral("IDS_6"));
    domanda.type = MsgType::Warning;
    domanda.buttons = MsgButtons::YesNo;
    domanda.defaultButton = mrYes;
    domanda.parent = this;
    // The second question has Yes as its default button; any other answer leaves the decoder and
    // the list as they are.
    if (ShowMessage(domanda) != mrYes) return;
    const auto mac = CodaMAC(d.mac);
    const auto ip = OttettiInversi(dlg->EDI_tcp->text());
    const auto maschera = OttettiInversi(dlg->EDI_mask->text());
    // All three values must convert before anything is sent, so a change never goes out with just
    // a part of them. The list stays as it was in that case.
    if (!mac || !ip || !maschera) return;
    if (decoder_) decoder_->CambiaIndirizzo(*mac, *ip, *maschera);
    // The decoder's row would still show the old address, so the list is emptied; a new search
    // fills it again.
    TRV_trova->clear();
    nodiTrova_.clear();
}

}  // namespace corvane::timing
