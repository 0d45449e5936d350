#pragma once
// Path tool window of the track designer: the list of path points and the edits on it.
#include "platform/Lang.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace corvane::timing {

class TfSinottico;

class TfToolPercorso : public QWidget {
public:
    // Joins the track view `sinottico` at once, or later through Collega.
    explicit TfToolPercorso(TfSinottico *sinottico = nullptr);
    void Collega(TfSinottico *sinottico);

    // Shows the path of the track view in the list; selects `riga` (-1 none).
    void MostraLista(int riga = -1);
    int RigaSelezionata() const { return points->currentRow(); }

    void SpeedButton2Click(int tag);  // the eight arrows
    void spdPlayClick();
    void spdAppendClick();
    void spdInsertClick();
    void spdDelClick();
    void pointsClick();
    void SvuotaLista1Click();
    void FormClose();

    QListWidget *points = nullptr;
    QGroupBox *gruppo = nullptr;
    QLabel *istruzioni = nullptr;
    QToolButton *spdInsert = nullptr, *spdDel = nullptr, *spdAppend = nullptr, *spdPlay = nullptr;
    std::array<QToolButton *, 8> frecce{};
    QMenu *menu = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    TfSinottico *sinottico_ = nullptr;
    LangTable lang_;
    bool chiudendo_ = false;
};

}  // namespace corvane::timing
