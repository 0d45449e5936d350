#include "platform/report/ReportDesigner.h"

#include "platform/Dialogs.h"
#include "platform/report/Report.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace corvane::report {

ReportDesigner::ReportDesigner(const QString &path, std::function<void(const QString &, const QString &)> preview,
                               const DesignerTexts &texts, QWidget *parent)
    : QDialog(parent), path_(path), preview_(std::move(preview)), texts_(texts) {
    setWindowTitle(texts_.title + QStringLiteral(" - ") + path);
    setModal(true);
    resize(900, 700);
    EDI_testo = new QPlainTextEdit(this);
    EDI_testo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EDI_testo->setLineWrapMode(QPlainTextEdit::NoWrap);
    BUT_anteprima = new QPushButton(texts_.preview, this);
    BUT_salva = new QPushButton(texts_.save, this);
    BUT_chiudi = new QPushButton(texts_.close, this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BUT_anteprima);
    buttons->addStretch();
    buttons->addWidget(BUT_salva);
    buttons->addWidget(BUT_chiudi);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(EDI_testo);
    lay->addLayout(buttons);
    connect(BUT_anteprima, &QPushButton::clicked, this, &ReportDesigner::Anteprima);
    connect(BUT_salva, &QPushButton::clicked, this, [this] { Salva(); });
    connect(BUT_chiudi, &QPushButton::clicked, this, &QDialog::reject);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) EDI_testo->setPlainText(QString::fromUtf8(f.readAll()));
}

QString ReportDesigner::Text() const { return EDI_testo->toPlainText(); }
void ReportDesigner::SetText(const QString &text) { EDI_testo->setPlainText(text); }

bool ReportDesigner::Salva() {
    const QString err = Report::Check(Text(), path_);
    if (!err.isEmpty()) {
        ShowError(err);
        return false;
    }
    QSaveFile f(path_);
    const QByteArray data = Text().toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        ShowError(path_ + QStringLiteral(": ") + f.errorString());
        return false;
    }
    return true;
}

void ReportDesigner::Anteprima() {
    const QString err = Report::Check(Text(), path_);
    if (!err.isEmpty()) {
        ShowError(err);
        return;
    }
    try {
        if (preview_) preview_(Text(), path_);
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

}  // namespace corvane::report
