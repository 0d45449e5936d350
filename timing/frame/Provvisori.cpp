/*
 * Supplies a plain splash and a plain main window that show the program's title. The main window
 * opens the settings dialog and decides when the decoder is made: at construction if the profile
 * has decoders, and again when an accepted dialog has changed the stored decoder settings. Its
 * destructor drops the decoder, which delivers its messages to this window.
 */
#include "timing/frame/Provvisori.h"

#include "platform/Registry.h"
#include "timing/race/DecoderGara.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/race/ImpostaDati.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

namespace corvane::timing {

TfStartAppProvvisorio::TfStartAppProvvisorio(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fStartApp"));
    setFixedSize(426, 335);
    // Centres the splash in the area free of task bars: for 1920 x 1040 at 0,0 the two centres are
    // 959,519 and 212,167, so it moves to 747,352. Without a screen it is not moved.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfStartAppProvvisorio::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 40, 90));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(24);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, CurrentProfile().title);
}

TFormPrincipaleProvvisoria::TFormPrincipaleProvvisoria(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormGara"));
    setWindowTitle(CurrentProfile().title);
    resize(1024, 700);
    ACT_imposta = new QAction(QStringLiteral("&Imposta"), this);
    ACT_close = new QAction(QStringLiteral("&ESCI"), this);
    menuBar()->addAction(ACT_imposta);
    menuBar()->addAction(ACT_close);
    connect(ACT_imposta, &QAction::triggered, this, [this] { ACT_impostaExecute(); });
    connect(ACT_close, &QAction::triggered, this, &QWidget::close);
    setCentralWidget(new QLabel(CurrentProfile().title, this));
    if (CurrentProfile().hasDecoders) CreaDecoder();
}

TFormPrincipaleProvvisoria::~TFormPrincipaleProvvisoria() {
    // the decoder delivers to this window: it stops before the window goes
    DecoderGara().reset();
}

void TFormPrincipaleProvvisoria::CreaDecoder() {
    ++decoderCreati_;
    CreaDecoderGara(this);
}

intptr_t TFormPrincipaleProvvisoria::WndProc(const WinMessage &) { return 0; }

int TFormPrincipaleProvvisoria::ACT_impostaExecute() {
    if (!FORM_imposta) return QDialog::Rejected;
    // Read before exec(), because OK overwrites the stored values; this copy is what they are
    // compared with afterwards. Accepting without a decoder change keeps the running decoder.
    const DecoderPrima prima = DecoderPrima::Leggi(RegKey::Program());
    const int esito = FORM_imposta->exec();
    if (esito == QDialog::Accepted && prima.Cambiata(RegKey::Program())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CreaDecoder();
        QApplication::restoreOverrideCursor();
    }
    return esito;
}

}  // namespace corvane::timing
