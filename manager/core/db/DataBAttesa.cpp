/*
 * Blocks mouse, keyboard and touch input while a database call waits, and shows a window from
 * which the wait can be given up. The factory builds an AttesaDB, whose constructor puts an event
 * filter on the whole application, so input stops even before Show is called. Show keeps the
 * abandon callback and builds the window; the destructor removes the filter, then the window.
 */
#include "manager/core/db/DataBAttesa.h"

#include "platform/db/WaitGate.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace corvane::manager {

namespace {

// Close counts as input, so a window cannot be closed under the waiting call. Paint and timer
// events are not listed and go through.
bool InputEvent(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close: return true;
    default: return false;
    }
}

class AttesaDB : public QObject, public db::WaitNotice {
public:
    explicit AttesaDB(std::function<QString(const QString &)> testo) : testo_(std::move(testo)) {
        qApp->installEventFilter(this);
    }
    ~AttesaDB() override {
        qApp->removeEventFilter(this);
        delete finestra_.data();
    }

    void Show(const QString &server, std::function<void()> abandon) override {
        abbandona_ = std::move(abandon);
        auto *f = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        f->setObjectName(QStringLiteral("FormAttesaDB"));
        f->setWindowTitle(QStringLiteral("Corvane"));
        f->setWindowModality(Qt::ApplicationModal);
        auto *lab = new QLabel(testo_(QStringLiteral("DBAttesa")).arg(server), f);
        lab->setObjectName(QStringLiteral("LAB_attesa"));
        auto *bbt = new QPushButton(testo_(QStringLiteral("DBAbbandona")), f);
        bbt->setObjectName(QStringLiteral("BBT_abbandona"));
        bbt->setDefault(true);
        QObject::connect(bbt, &QPushButton::clicked, f, [this] { Abbandona(); });
        auto *h = new QHBoxLayout;
        h->addStretch();
        h->addWidget(bbt);
        auto *v = new QVBoxLayout(f);
        v->addWidget(lab);
        v->addLayout(h);
        // A QPointer turns null if the dialog is destroyed elsewhere, so the filter and the
        // destructor never use a dead window.
        finestra_ = f;
        db::RunsDuringWaits(f);
        f->show();
        bbt->setFocus();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (!InputEvent(e->type())) return false;
        // Only the notice takes input; Esc there abandons.
        if (finestra_) {
            // The window system hands the notice's input to its window first.
            QObject *da = o->isWindowType() && o == finestra_->windowHandle() ? finestra_.data() : o;
            for (QObject *p = da; p; p = p->parent())
                if (p == finestra_.data()) {
                    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                        Abbandona();
                        return true;
                    }
                    // Input for the notice or its children goes through, except Close: the window
                    // leaves with this object, not by the user closing it.
                    return e->type() == QEvent::Close;
                }
        }
        // Reached for other windows, and for everything while no notice is shown yet: the event is
        // swallowed.
        return true;
    }

private:
    void Abbandona() {
        if (abbandona_) abbandona_();
    }

    std::function<QString(const QString &)> testo_;
    std::function<void()> abbandona_;
    QPointer<QDialog> finestra_;
};

}  // namespace

db::WaitNoticeFactory FabbricaAttesaDB(std::function<QString(const QString &chiave)> testo) {
    return [testo = std::move(testo)]() -> std::unique_ptr<db::WaitNotice> {
        // Widgets need a QApplication; in a program without one the factory gives no notice.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<AttesaDB>(testo);
    };
}

}  // namespace corvane::manager
