#pragma once
// Report designer: the template's page with its bands and objects to move, resize and edit
// in a property panel, the print's datasets and variables to drop in as fields, undo, a
// preview on the print's data, and the template's XML text as a second view. Saving writes
// only a template that loads.
#include "platform/Lang.h"
#include "platform/report/ReportDocument.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFormLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace corvane::report {

// What the print offers the template.
struct DesignerData {
    struct DataSetInfo {
        QString name;
        QStringList fields;
    };
    std::vector<DataSetInfo> datasets;
    QStringList variables;
};

class DesignCanvas;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // `preview` runs the print with the edited text (given as a template text and its file
    // name) and shows it; its errors are shown by the designer. A missing file starts a new
    // template.
    ReportDesigner(const QString &path, std::function<void(const QString &xml, const QString &path)> preview,
                   DesignerData data = DesignerData(), QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // The template as it would be saved.
    QString Text() const;
    // Replaces the template (one step to undo); a text that is no template stays in the XML view.
    void SetText(const QString &text);
    // Checks the text and writes it; false (and the error shown, nothing written) when it
    // does not load.
    bool Salva();
    void Anteprima();
    bool Modificato() const;

    TemplateDocument &Document() { return *doc_; }
    XmlNode *Selected() const { return selected_; }
    void Select(XmlNode *node);
    DesignCanvas *Canvas() const { return canvas_; }

    // Commands.
    void Undo();
    void Redo();
    void DeleteSelected();
    XmlNode *AddObject(const QString &kind);
    XmlNode *AddBand(const QString &kind, const QString &dataset = QString());
    // A text showing `expression` in the band `band` (nullptr: the data band of the field's
    // dataset, else the chosen band) at `posMm` (x < 0: after the band's last object).
    XmlNode *InsertField(const QString &expression, XmlNode *band = nullptr, QPointF posMm = QPointF(-1, 0));
    void NewTemplate();

    // Model changes: `change` edits the document; one undo step.
    void Change(const std::function<void()> &change);
    // Before and after an edit made in several moves (a mouse drag): one undo step.
    void BeginChange();
    void EndChange();
    // Band caption as the canvas shows it.
    QString Caption(const XmlNode *band) const;
    LangTable &Testi() { return testi_; }

    QTabWidget *TAB_viste = nullptr;
    QPlainTextEdit *EDI_testo = nullptr;
    QTreeWidget *TRV_campi = nullptr;
    QScrollArea *SCR_pagina = nullptr;
    QWidget *PAN_proprieta = nullptr;
    QLabel *LBL_stato = nullptr;
    QAction *ACT_nuovo, *ACT_salva, *ACT_anteprima, *ACT_chiudi, *ACT_annulla, *ACT_ripeti, *ACT_elimina;
    QAction *ACT_testo, *ACT_campo, *ACT_linea, *ACT_rettangolo, *ACT_immagine, *ACT_zoomPiu, *ACT_zoomMeno;
    QMenu *MNU_bande = nullptr;

public slots:
    void reject() override;
    // Esc: cancels the edit of a property field, else closes.
    void Esc();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class DesignCanvas;
    QAction *Action(const char *name, const QKeySequence &key);
    void BuildFields(const DesignerData &data);
    void BuildProperties();
    void RefreshProperties();
    void Refresh();
    void FillBandMenu();
    bool LeaveXml();
    void SetStatus(const QString &t);
    void FieldChosen(QTreeWidgetItem *item);
    QStringList DataSetNames() const;

    LangTable testi_;
    QString path_;
    std::function<void(const QString &, const QString &)> preview_;
    std::unique_ptr<TemplateDocument> doc_;
    XmlNode *selected_ = nullptr;
    DesignCanvas *canvas_ = nullptr;
    QFormLayout *form_ = nullptr;
    std::vector<QString> undo_, redo_;
    QString pending_;  // text before a change in several moves
    QString saved_;    // text last saved or loaded
    QString openError_;  // why the file did not open as a template
    QString xmlShown_; // text put into the XML view
    std::vector<std::function<void()>> refreshers_;  // property editors, from the model
    QStringList datasets_;
    bool building_ = false;
    bool zoomSet_ = false;
};

// The page: bands stacked as they print, each under a caption strip, with their objects.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(ReportDesigner *owner);
    void SetZoom(double zoom);
    double Zoom() const { return zoom_; }
    double Scale() const;  // px per mm
    void Relayout();
    // Where a band's body and an object are drawn (widget px).
    QRectF BandRect(const XmlNode *band) const;
    QRectF ObjectRect(const XmlNode *object) const;
    XmlNode *BandAt(QPointF p) const;
    XmlNode *ObjectAt(QPointF p) const;
    static constexpr int kCaption = 16;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    struct BandBox {
        XmlNode *node;
        int level;
        QRectF caption, body;
    };
    ReportDesigner *owner_;
    double zoom_ = 1;
    std::vector<BandBox> boxes_;
    QRectF page_;
    enum class Drag { None, Move, Resize, BandHeight } drag_ = Drag::None;
    QPointF start_;
    QRectF startRect_;
    double startHeight_ = 0;
    bool moved_ = false;
};

}  // namespace corvane::report
