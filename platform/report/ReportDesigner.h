#pragma once
// Template editor: the template's text with a preview and a save that writes only a
// template that loads.
#include <QDialog>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace corvane::report {

struct DesignerTexts {
    QString title = QStringLiteral("Report designer");
    QString preview = QStringLiteral("&Preview");
    QString save = QStringLiteral("&Save");
    QString close = QStringLiteral("&Close");
    QString saved = QStringLiteral("Template saved.");
};

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // `preview` runs the print with the edited text (given as a template text and its
    // file name) and shows it; its errors are shown by the designer.
    ReportDesigner(const QString &path, std::function<void(const QString &xml, const QString &path)> preview,
                   const DesignerTexts &texts = DesignerTexts(), QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    // Checks the text and writes it; false (and the error shown, nothing written) when it
    // does not load.
    bool Salva();
    void Anteprima();

    QPlainTextEdit *EDI_testo = nullptr;
    QPushButton *BUT_anteprima = nullptr;
    QPushButton *BUT_salva = nullptr;
    QPushButton *BUT_chiudi = nullptr;

private:
    QString path_;
    std::function<void(const QString &, const QString &)> preview_;
    DesignerTexts texts_;
};

}  // namespace corvane::report
