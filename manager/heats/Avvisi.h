#pragma once
// Questions, messages and the hourglass cursor of the heats modules.
#include "platform/Dialogs.h"
#include "platform/db/Session.h"

#include <QCursor>
#include <QGuiApplication>
#include <exception>

namespace corvane::manager {

// A Yes/No question; true on Yes.
inline bool Chiedi(const QString &testo, MsgType tipo = MsgType::Question, bool siPredefinito = true, QWidget *w = nullptr) {
    return ShowMessage({testo, QString(), tipo, MsgButtons::YesNo, siPredefinito ? mrYes : mrNo, w}) == mrYes;
}
// A message with an OK button.
inline void Avviso(const QString &testo, MsgType tipo, QWidget *w = nullptr) {
    ShowMessage({testo, QString(), tipo, MsgButtons::Ok, mrOk, w});
}
// The message of a failure being reported.
inline QString MessaggioErrore(const std::exception &e) {
    if (auto *d = dynamic_cast<const db::DbError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}
// The hourglass cursor for the life of a scope.
class Clessidra {
public:
    Clessidra() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QGuiApplication::restoreOverrideCursor(); }
    Clessidra(const Clessidra &) = delete;
    Clessidra &operator=(const Clessidra &) = delete;
};

}  // namespace corvane::manager
