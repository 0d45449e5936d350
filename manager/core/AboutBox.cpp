/*
 * Builds the management program's about box and publishes it through one global pointer. The
 * constructor lays out the icon, labels and button but leaves the version and build labels empty;
 * showEvent fills them through FormShow and centres the box on the primary screen.
 */
#include "manager/core/AboutBox.h"

#include "manager/core/db/DataB.h"
#include "timing/race/FormStop.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace corvane::manager {

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    AboutBox = this;
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    auto *g = new QGridLayout(this);
    ProgramIcon = new QLabel(this);
    // The picture is fitted inside 96 by 76 with its proportions kept: a 200 by 100 image becomes
    // 96 by 48.
    ProgramIcon->setPixmap(QPixmap::fromImage(
        timing::TfStartApp::Immagine().scaled(96, 76, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    g->addWidget(ProgramIcon, 0, 0, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Version:"), this), 0, 1);
    LAB_version = new QLabel(this);
    LAB_version->setObjectName(QStringLiteral("LAB_version"));
    g->addWidget(LAB_version, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Build:"), this), 1, 1);
    LAB_build = new QLabel(this);
    LAB_build->setObjectName(QStringLiteral("LAB_build"));
    g->addWidget(LAB_build, 1, 2);
    Comments = new QLabel(QStringLiteral("Gestione gare automodelli con transponder"), this);
    g->addWidget(Comments, 2, 1, 1, 2);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    g->addWidget(OKButton, 3, 0, 1, 3, Qt::AlignCenter);
}

TAboutBox::~TAboutBox() {
    // A later box may have taken over the global pointer, so it is cleared only if it still refers
    // to this one.
    if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormShow() {
    LAB_version->setText(versione);
    LAB_build->setText(build);
}

void TAboutBox::showEvent(QShowEvent *e) {
    FormShow();
    QDialog::showEvent(e);
    // Runs after QDialog::showEvent, which may position the dialog itself. On a 1920 by 1080
    // screen at the origin the centre is (959, 539); a 300 by 200 box has its own centre at (149,
    // 99), so it moves to (810, 440).
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

}  // namespace corvane::manager
