/*
 * Shows messages, questions, text input and file choices, either through installed handlers or
 * with Qt dialogs. Messages pass through ShowMessage, which puts them off or answers them by
 * default while a database call waits, then picks the handler or the interactive box. Handlers and
 * title are shared between threads under g_lock, which is held only to copy or replace them.
 * Without a handler, Qt dialogs open only in the GUI thread; elsewhere a message goes to stderr
 * and input or file requests end as if cancelled.
 */
#include "platform/Dialogs.h"

#include "platform/MenuDiSistema.h"
#include "platform/StartSequence.h"
#include "platform/db/WaitGate.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {
QMutex g_lock;
MessageHandler g_handler;
QString g_title;  // under g_lock

QMessageBox::StandardButton ToQt(MsgResult r) {
    switch (r) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrAbort: return QMessageBox::Abort;
    case mrRetry: return QMessageBox::Retry;
    case mrIgnore: return QMessageBox::Ignore;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    // A result without a button of its own gives NoButton, which StandardButtonText turns into an
    // empty text.
    default: return QMessageBox::NoButton;
    }
}

MsgResult FromQt(int b) {
    switch (b) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    default: return mrCancel;
    }
}

// A text taller than the screen can show keeps its first and last lines in the box and the
// lines between in a read-only list that scrolls, so that the box and its buttons fit.
void TestoScorrevole(QMessageBox &box, const QString &testo, QWidget *parent) {
    // Measures against the screen the box belongs to: the parent's, else the main window's, else
    // the primary one.
    const QWidget *vicina = parent ? parent : StartSequence::ProgramMainWindow();
    const QScreen *schermo = vicina && vicina->screen() ? vicina->screen() : QGuiApplication::primaryScreen();
    // These are inner parts of QMessageBox, the label found by Qt's object name for it. If one is
    // missing, the box is left as it was.
    auto *etichetta = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *bottoni = box.findChild<QDialogButtonBox *>();
    auto *griglia = qobject_cast<QGridLayout *>(box.layout());
    if (!schermo || !etichetta || !bottoni || !griglia) return;
    const QRect area = schermo->availableGeometry();
    const QFontMetrics fm(etichetta->font());
    const int larghezza = std::min(area.width() / 2, 500);  // where the box starts to wrap its text
    const int altezza = fm.boundingRect(QRect(0, 0, larghezza, 0), Qt::TextWordWrap | Qt::TextExpandTabs, testo).height();
    // Twelve lines are kept for everything but the text. With a line spacing of 16 and 1040 pixels
    // available, text taller than 848 pixels is moved to the list.
    if (altezza + 12 * fm.lineSpacing() <= area.height()) return;  // the rest: icon, buttons, margins, frame

    QStringList righe = testo.split(QLatin1Char('\n'));
    QString testa, coda;
    // With fewer than three lines there is no middle part, so the whole text goes into the list
    // and the label above stays empty.
    if (righe.size() >= 3) {
        testa = righe.takeFirst();
        coda = righe.takeLast();
    }
    // Checked before the first change to the box, so leaving here cannot produce a half-rebuilt
    // layout.
    if (griglia->indexOf(etichetta) < 0 || griglia->indexOf(bottoni) < 0) return;
    int riga = 0, colonna = 0, righeSpan = 0, colonneSpan = 0;
    griglia->getItemPosition(griglia->indexOf(etichetta), &riga, &colonna, &righeSpan, &colonneSpan);
    int rigaBottoni = 0, c = 0, rs = 0, cs = 0;
    griglia->getItemPosition(griglia->indexOf(bottoni), &rigaBottoni, &c, &rs, &cs);

    box.setText(testa);
    auto *elenco = new QPlainTextEdit(&box);
    elenco->setObjectName(QStringLiteral("elencoMessaggio"));
    elenco->setReadOnly(true);
    elenco->setPlainText(righe.join(QLatin1Char('\n')));
    int larga = 0;
    for (const QString &r : righe) larga = std::max(larga, fm.horizontalAdvance(r));
    const int bordo = 2 * elenco->frameWidth() + 2 * static_cast<int>(elenco->document()->documentMargin()) + 4;
    // As wide as the longest line needs, but not beyond the wrapping width; longer lines wrap
    // inside the list.
    elenco->setMinimumWidth(std::min(larga + bordo + elenco->verticalScrollBar()->sizeHint().width(), larghezza));
    // One text line of height per entry, up to half the available screen height; the rest is
    // reached by scrolling.
    elenco->setFixedHeight(std::min(static_cast<int>(righe.size()) * fm.lineSpacing() + bordo, area.height() / 2));
    // The list takes over the buttons' row, the closing line goes below it and the buttons return
    // in a new last row. removeWidget only takes them out of the layout; they stay children of the
    // box.
    griglia->removeWidget(bottoni);
    griglia->addWidget(elenco, rigaBottoni, colonna, 1, colonneSpan);
    if (!coda.isEmpty()) {
        auto *ultima = new QLabel(coda, &box);
        ultima->setWordWrap(true);
        ultima->setTextInteractionFlags(etichetta->textInteractionFlags());
        griglia->addWidget(ultima, rigaBottoni + 1, colonna, 1, colonneSpan);
    }
    griglia->addWidget(bottoni, griglia->rowCount(), 0, 1, griglia->columnCount());
}

MsgResult Interactive(const MessageRequest &r) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Widgets may be used only in the GUI thread. Elsewhere, or in a program without a
    // QApplication, the text is printed and the caller gets the default answer without waiting.
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
        return r.defaultButton;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case MsgButtons::Ok: buttons = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MsgButtons::RetryNo: buttons = QMessageBox::Retry | QMessageBox::No; break;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.type) {
    case MsgType::Information: icon = QMessageBox::Information; break;
    case MsgType::Warning: icon = QMessageBox::Warning; break;
    case MsgType::Error: icon = QMessageBox::Critical; break;
    case MsgType::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox box(icon, r.caption.isEmpty() ? ApplicationTitle() : r.caption, r.text, buttons, r.parent);
    box.setDefaultButton(ToQt(r.defaultButton));
    // Has to follow the construction with text and buttons, since it measures the one and moves
    // the other.
    TestoScorrevole(box, r.text, r.parent);
    DialogoConMenuDiSistema(&box);
    return FromQt(box.exec());
}
}  // namespace

QString ApplicationTitle() {
    QMutexLocker lock(&g_lock);
    return g_title;
}

void SetApplicationTitle(const QString &title) {
    QMutexLocker lock(&g_lock);
    g_title = title;
}

void SetMessageHandler(MessageHandler handler) {
    QMutexLocker lock(&g_lock);
    g_handler = std::move(handler);
}

MsgResult ShowMessage(const MessageRequest &request) {
    if (db::CallWaiting() && QCoreApplication::instance()) {
        // No box inside the loop of a database call that waits: the call returns first. A box
        // that only tells is shown then; a question gets its default answer, as a box closed
        // at once would.
        if (request.buttons == MsgButtons::Ok) {
            // The parent may be destroyed before the wait ends. The QPointer then turns null and
            // the box opens without a parent.
            QPointer<QWidget> parent(request.parent);
            db::RunAfterWait(QCoreApplication::instance(), [request, parent] {
                MessageRequest r = request;
                r.parent = parent.data();
                // Goes through the whole function again, so the handler is chosen at that time and
                // a new wait postpones the box once more.
                ShowMessage(r);
            });
        }
        return request.defaultButton;
    }
    MessageHandler h;
    {
        QMutexLocker lock(&g_lock);
        // Copied and called after the lock is released. A handler that asks for ApplicationTitle
        // would otherwise block for good, because g_lock is not recursive.
        h = g_handler;
    }
    return h ? h(request) : Interactive(request);
}

void ShowInfo(const QString &text, const QString &caption) {
    ShowMessage({text, caption, MsgType::Information, MsgButtons::Ok, mrOk});
}

void ShowWarning(const QString &text, const QString &caption) {
    ShowMessage({text, caption, MsgType::Warning, MsgButtons::Ok, mrOk});
}

void ShowError(const QString &text, const QString &caption) {
    ShowMessage({text, caption, MsgType::Error, MsgButtons::Ok, mrOk});
}

bool AskYesNo(const QString &text, const QString &caption, bool defaultYes) {
    // Any result but mrYes counts as no. Where no box can be shown, defaultYes alone decides, so
    // it should be the answer that does no harm unattended.
    return ShowMessage({text, caption, MsgType::Question, MsgButtons::YesNo, defaultYes ? mrYes : mrNo}) == mrYes;
}

namespace {
InputHandler g_input;
FileHandler g_file;

// "Description|*.a;*.b|Other|*.c" -> "Description (*.a *.b);;Other (*.c)"; a Qt filter as it is.
QString FiltroQt(const QString &filtro) {
    if (!filtro.contains(QLatin1Char('|'))) return filtro;
    const QStringList parti = filtro.split(QLatin1Char('|'));
    QStringList filtri;
    // Takes descriptions and patterns in pairs; a last description without a pattern is dropped,
    // so "A|*.a|B" gives "A (*.a)".
    for (int i = 0; i + 1 < parti.size(); i += 2)
        filtri << parti[i] + QStringLiteral(" (") + QString(parti[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                      QLatin1Char(')');
    return filtri.join(QStringLiteral(";;"));
}

bool GuiThread() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

void SetInputHandler(InputHandler handler) {
    QMutexLocker lock(&g_lock);
    g_input = std::move(handler);
}

// Returns true only when the input was accepted, and leaves value untouched otherwise. A handler
// works on a copy, so what it wrote before refusing is lost.
bool InputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent) {
    InputHandler h;
    {
        QMutexLocker lock(&g_lock);
        h = g_input;
    }
    const InputRequest r{caption, prompt, value, parent};
    if (h) {
        QString typed = value;
        if (!h(r, typed)) return false;
        value = typed;
        return true;
    }
    // Tested only when no handler is set, so a handler can answer from any thread.
    if (!GuiThread()) return false;
    QInputDialog box(parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    DialogoConMenuDiSistema(&box);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

// Tells an accepted empty text, returned as an empty string, from a cancelled input, returned as
// nullopt.
std::optional<QString> ShowInput(const InputRequest &request) {
    QString v = request.value;
    if (!InputQuery(request.caption, request.prompt, v, request.parent)) return std::nullopt;
    return v;
}

void SetFileHandler(FileHandler handler) {
    QMutexLocker lock(&g_lock);
    g_file = std::move(handler);
}

// An empty result means that nothing was chosen or that no dialog could be opened. The filter is
// not used when choosing a directory.
QString ChooseFile(const FileRequest &r) {
    FileHandler h;
    {
        QMutexLocker lock(&g_lock);
        h = g_file;
    }
    if (h) return h(r);
    if (!GuiThread()) return QString();
    const QString filtro = FiltroQt(r.filter);
    switch (r.kind) {
    case FileChoice::Open: return QFileDialog::getOpenFileName(r.parent, r.caption, r.directory, filtro);
    case FileChoice::Save: return QFileDialog::getSaveFileName(r.parent, r.caption, r.directory, filtro);
    case FileChoice::Directory: return QFileDialog::getExistingDirectory(r.parent, r.caption, r.directory);
    }
    return QString();
}

QString StandardButtonText(MsgResult which) {
    const auto qt = static_cast<QDialogButtonBox::StandardButton>(ToQt(which));
    if (qt == QDialogButtonBox::NoButton) return QString();
    // A temporary button box, never shown, supplies the text Qt gives this button in the current
    // language. It is a widget, so the call belongs in the GUI thread.
    const QDialogButtonBox box(qt);
    const QAbstractButton *b = box.button(qt);
    return b ? b->text() : QString();
}

namespace {
// Re-texts its button at every language change (sent to every widget when Qt's translation
// is replaced).
class TestoStandard : public QObject {
public:
    // The button is also the parent, so this object is deleted with it and button_ needs no check.
    TestoStandard(QAbstractButton *button, MsgResult which) : QObject(button), button_(button), which_(which) {
        button->installEventFilter(this);
        button->setText(StandardButtonText(which));
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == button_ && e->type() == QEvent::LanguageChange) button_->setText(StandardButtonText(which_));
        // The event is only observed: returning false lets the button handle the language change
        // as well.
        return false;
    }

private:
    QAbstractButton *button_;
    MsgResult which_;
};
}  // namespace

void FollowStandardButtonText(QAbstractButton *button, MsgResult which) {
    // Nothing keeps the pointer because the button owns the new object; a null button is ignored.
    if (button) new TestoStandard(button, which);
}

}  // namespace corvane
