#pragma once
// Track view TfSinottico: the track designer of the management program (live off) and the
// live track view of the timing program's race window (live on), one unit for both.
#include "platform/ElidedLabel.h"
#include "platform/Lang.h"
#include "timing/race/RaceTypes.h"
#include "timing/race/track/PistaDati.h"
#include "timing/race/track/PistaLive.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

namespace corvane::timing {

class TfToolPercorso;
class TfToolBox;
class TfNewPista;
class TfLoadPista;

// What a program hands the track unit.
struct ServiziPista {
    std::function<db::Session *()> sessione;
    std::function<QString(const QString &campo, const QString &def)> LeggiImpo;
    // Management program only: writes curPista when the designer closes.
    std::function<void(const QString &campo, const QString &valore)> ScriviImpo;
    // The management program's build: no exit button, "&Esci" in the track dialog.
    bool gestione = false;
};

// The track picture: the background stretched over the whole area; the dots, squares and
// helmets are its children.
class TImgPista : public QWidget {
public:
    explicit TImgPista(QWidget *parent) : QWidget(parent) {}
    void ImpostaImmagine(const QImage &img);
    const QImage &Immagine() const { return immagine_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage immagine_;
};

class TfSinottico : public QWidget {
public:
    explicit TfSinottico(ServiziPista servizi, QWidget *parent = nullptr);
    ~TfSinottico() override;

    // Companion windows (created after the form in the start-up order).
    void ImpostaFinestre(TfToolPercorso *percorso, TfToolBox *box, TfNewPista *nuova, TfLoadPista *carica);
    TfToolPercorso *ToolPercorso() const;
    TfToolBox *ToolBox() const;
    TfNewPista *NewPista() const;
    TfLoadPista *LoadPista() const;
    // Race record of the live view (the program's one by default).
    void ImpostaGara(s_gara *g) { gara_ = g; }
    void ImpostaPosNum(std::function<int()> f) { posNum_ = std::move(f); }

    bool live = false;
    TDatiPista dati;
    PosizioniPercorso posPercorso;

    void Inizializza();
    void CaricaPista();
    void CaricaPercorso();
    void CaricaBox();
    void MostraPercorso();
    void NascondiPercorso();
    void MostraBox();
    void NascondiBox();
    void SalvaPosizioneForm();
    void LeggiPosizioneForm();
    // Path and box edits at the cursor picture's centre.
    void AppendiPunto();
    void ImpostaBox(int slot);
    QPoint CentroCursore() const;
    void CentraCursore(const QPoint &p);

    // Live view.
    void AzzeraPiloti();
    void AggiornaPilota(int posizione, bool forza);
    void PosizionaPilota(int slot, int msGiro, bool box);
    bool PistaCaricata() const { return dati.nPunti > 0; }

    // Handlers.
    void spdNewClick();
    void spdEditClick();
    void spdDelClick();
    void spdLoadClick();
    void spdExitClick();
    void spdPercorsoClick();
    void spdBoxClick();
    void Timer1Timer();
    void Pilota11Click(int tag);
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void FormShow();
    void FormHide();

    // Components.
    QToolButton *spdLoad = nullptr, *spdNew = nullptr, *spdEdit = nullptr, *spdDel = nullptr, *spdPercorso = nullptr,
                *spdBox = nullptr, *spdExit = nullptr;
    QWidget *Panel1 = nullptr;
    TImgPista *imgPista = nullptr;
    std::array<QLabel *, kBoxPista> caschi{}, numeri{};
    std::array<QLabel *, kBoxPista> lblNum{}, lblGiri{}, lblDistacchi{};
    std::array<ElidedLabel *, kBoxPista> lblPiloti{};  // a long name ends in "…", the whole of it as tooltip
    std::array<QWidget *, kMaxPuntiPista> pallini{};
    std::array<QWidget *, kBoxPista> quadrati{};
    QTimer *Timer1 = nullptr;
    QMenu *popupPiloti = nullptr;
    QLabel *IMG_pos1() const { return caschi[0]; }

    LangTable &Testi() { return lang_; }
    QString T(const QString &key) const { return lang_.Text(key); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    ServiziPista servizi_;
    LangTable lang_;
    s_gara *gara_;
    std::function<int()> posNum_;
    QPointer<TfToolPercorso> toolPercorso_;
    QPointer<TfToolBox> toolBox_;
    QPointer<TfNewPista> newPista_;
    QPointer<TfLoadPista> loadPista_;

    bool trascina_ = false;
    QPoint cursore_, immagine_;
    bool chiuso_ = false;

    void CreaComponenti();
    void ImpostaTesti();
    void RicaricaElenco();
    void MostraImmagine();
    void AbilitaDesigner(bool on, QToolButton *tranne);
    void LayoutPannello();
    bool Tracciando() const;
    void MuoviSeDiverso(QWidget *w, const QPoint &p);
};

// The program's track view, null until created.
extern QPointer<TfSinottico> fSinottico;

}  // namespace corvane::timing
