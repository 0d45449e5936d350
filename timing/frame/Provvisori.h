#pragma once
// Stand-ins used by the start-up until their own forms join it: the splash window and a main
// window titled with the program's title that offers the settings command. The race window
// replaces the main window; the splash window of the small windows replaces the splash.
#include "platform/WinMsg.h"

#include <QMainWindow>
#include <QWidget>

class QAction;

namespace corvane::timing {

class TfStartAppProvvisorio : public QWidget {
    Q_OBJECT
public:
    explicit TfStartAppProvvisorio(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
};

class TFormPrincipaleProvvisoria : public QMainWindow, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormPrincipaleProvvisoria(QWidget *parent = nullptr);
    ~TFormPrincipaleProvvisoria() override;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // Shows the settings dialog; after OK re-creates the decoder front when the decoder type
    // or its port changed. Returns the dialog's result.
    int ACT_impostaExecute();
    int DecoderCreati() const { return decoderCreati_; }

    QAction *ACT_imposta = nullptr;
    QAction *ACT_close = nullptr;

private:
    void CreaDecoder();
    int decoderCreati_ = 0;
};

}  // namespace corvane::timing
