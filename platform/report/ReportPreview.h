#pragma once
// The preview window of a prepared report: print, exports, save and load of the prepared
// report, zoom, page navigator, outline, find and page setup. Every command is an action of
// the window with its shortcut; Esc closes.
#include "platform/Lang.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPages.h"

#include <QDialog>
#include <QImage>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::report {

class PreviewPage;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(PreparedReport report, PreviewOptions options, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    const PreparedReport &Report() const { return report_; }
    int CurrentPage() const { return page_; }  // from 0
    void ShowPage(int index);

    enum class ZoomMode { Factor, WholePage, PageWidth };
    // 1 = the paper at its size on a 96 dpi screen.
    void SetZoom(double factor);
    void SetZoomMode(ZoomMode mode);
    ZoomMode Mode() const { return mode_; }
    double Zoom() const { return zoom_; }

    // Moves to the next place holding `text` (without regard to case), after the current
    // match, round to the first page; false when the report does not hold it.
    bool Find(const QString &text);
    int MatchPage() const { return matchPage_; }
    int MatchItem() const { return matchItem_; }
    QRectF MatchRect() const;  // mm, empty when none

    // Commands.
    void Print();
    void QuickExport();
    void ExportPdfAs();
    void ExportHtmlAs();
    void ExportPicturesAs();
    void SaveAs();
    void Open();
    void PageSetupCommand();
    // Prepares again (or moves the items) on another paper.
    void ApplyPageSetup(const PageSetup &setup);
    // Status line: what the last command did.
    QString Status() const;

    QAction *ACT_stampa, *ACT_pdfRapido, *ACT_esportaPdf, *ACT_esportaHtml, *ACT_esportaImmagini, *ACT_salva, *ACT_apri,
        *ACT_pagina, *ACT_chiudi;
    QAction *ACT_intera, *ACT_larghezza, *ACT_ingrandisci, *ACT_riduci, *ACT_struttura;
    QAction *ACT_prima, *ACT_precedente, *ACT_successiva, *ACT_ultima, *ACT_vaiPagina;
    QAction *ACT_cerca, *ACT_cercaSucc;
    QSpinBox *SPN_pagina = nullptr;
    QLabel *LBL_pagine = nullptr;
    QComboBox *CMB_zoom = nullptr;
    QLineEdit *EDI_cerca = nullptr;
    QTreeWidget *TRV_struttura = nullptr;
    QScrollArea *SCR_pagina = nullptr;
    QWidget *VIS_pagina = nullptr;  // the page
    QLabel *LBL_stato = nullptr;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QAction *Action(const char *name, const QKeySequence &key, void (PreviewWindow::*slot)(), const char *shortText = nullptr);
    void NewReport();
    void FillOutline();
    void UpdatePage();
    void UpdateZoom();
    void SetStatus(const QString &text);
    QString AskFile(const QString &filterKey, const QString &suffix, bool save);
    void ZoomStep(double factor);
    void ZoomChosen(int index);
    void OutlineChosen(QTreeWidgetItem *item);

    LangTable testi_;
    PreviewPage *vista_ = nullptr;
    PreparedReport report_;
    PreviewOptions options_;
    int page_ = 0;
    ZoomMode mode_ = ZoomMode::PageWidth;
    double zoom_ = 1;
    QString findText_;
    int matchPage_ = -1, matchItem_ = -1;
    bool updating_ = false;
    QString lastDir_;
};

// The dialog of the page setup.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    PageSetupDialog(const PageSetup &setup, LangTable &texts, QWidget *parent = nullptr);
    PageSetup Setup() const;

    QComboBox *CMB_carta;
    QRadioButton *RAD_verticale, *RAD_orizzontale;
    QDoubleSpinBox *SPN_sx, *SPN_su, *SPN_dx, *SPN_giu;

private:
    QSizeF custom_;
};

}  // namespace corvane::report
