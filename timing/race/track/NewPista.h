#pragma once
// The track dialogs of the track view: new/edit track and the track choice.
#include "platform/Lang.h"

#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>

namespace corvane::timing {

class TfSinottico;

class TfNewPista : public QDialog {
public:
    // `gestione`: the management program's build ("&Esci" as second button).
    explicit TfNewPista(bool gestione, QWidget *parent = nullptr);
    // The track view whose track it creates or edits (set by the track view).
    void Collega(TfSinottico *s) { sinottico_ = s; }

    bool modifica = false;

    static const QString &FiltroImmagini();

    void FormShow();
    void ScegliImmagine();
    void CaricaImmagine(const QString &file);
    // OK: the checks, then the store; false when a check stopped it.
    bool BBT_okClick();

    QGroupBox *GBX_nome = nullptr, *GBX_immagine = nullptr;
    QLineEdit *EDI_nome = nullptr;
    QLabel *IMG_pista = nullptr;
    QPushButton *BUT_scegli = nullptr, *BBT_ok = nullptr, *BBT_annulla = nullptr;
    QImage immagine;

protected:
    void showEvent(QShowEvent *e) override;

private:
    TfSinottico *sinottico_ = nullptr;
    LangTable lang_;
    void MostraImmagine();
};

class TfLoadPista : public QDialog {
public:
    explicit TfLoadPista(QWidget *parent = nullptr);
    void Collega(TfSinottico *s) { sinottico_ = s; }
    // Lists the tracks of the track view's library with its current row selected.
    void Carica();
    QListWidget *Grid = nullptr;
    QPushButton *BBT_ok = nullptr;

private:
    TfSinottico *sinottico_ = nullptr;
    LangTable lang_;
};

}  // namespace corvane::timing
