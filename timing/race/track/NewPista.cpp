/*
 * Two dialogs let the user create, edit and choose a track, both working on the `dati` library of
 * the track view handed over with Collega. Every show of the edit dialog reloads its name and
 * picture, and OK runs the checks and stores through `dati` before the dialog closes. The choice
 * dialog only moves the library's current row while the user browses. Collega and `modifica` have
 * to be set before a dialog is shown, and Carica has to run to fill the choice list.
 */
#include "timing/race/track/NewPista.h"

#include "platform/Dialogs.h"
#include "timing/race/FormStop.h"
#include "timing/race/track/Sinottico.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::timing {

namespace {

// The textures of the track dialogs' buttons. The style shades a button from one colour (a
// picture brush reads as black), so the button takes the texture's mean colour and a caption
// colour that stands out on it.
void Trama(QPushButton *b, int voce) {
    // `voce` is used as an index without a range check, so it must be a valid position in the
    // list.
    const QImage &img = TDataClip::Instance().LMDBitmapList1[static_cast<size_t>(voce)];
    if (img.isNull()) return;
    // Smooth scaling down to a single pixel averages the whole texture, and that pixel is the mean
    // colour.
    const QColor media = QColor::fromRgb(img.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
    QPalette p = b->palette();
    p.setColor(QPalette::Button, media);
    // Lightness runs from 0 to 255. A mean of (200, 180, 60) has lightness (200 + 60) / 2 = 130
    // and gets a black caption; at 110 or below the caption is white.
    p.setColor(QPalette::ButtonText, media.lightness() > 110 ? Qt::black : Qt::white);
    b->setPalette(p);
}

}  // namespace

const QString &TfNewPista::FiltroImmagini() {
    static const QString f = QStringLiteral(
        "All (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
        "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    return f;
}

TfNewPista::TfNewPista(bool gestione, QWidget *parent) : QDialog(parent), lang_(QStringLiteral("TfNewPista")) {
    lang_.AddFile(QStringLiteral(":/lang/NewPista.lang"));
    auto *lay = new QVBoxLayout(this);
    GBX_nome = new QGroupBox(this);
    auto *ln = new QVBoxLayout(GBX_nome);
    EDI_nome = new QLineEdit(GBX_nome);
    EDI_nome->setMaxLength(60);
    ln->addWidget(EDI_nome);
    lay->addWidget(GBX_nome);
    GBX_immagine = new QGroupBox(this);
    auto *li = new QVBoxLayout(GBX_immagine);
    IMG_pista = new QLabel(GBX_immagine);
    IMG_pista->setMinimumSize(320, 200);
    IMG_pista->setFrameShape(QFrame::Box);
    IMG_pista->setAlignment(Qt::AlignCenter);
    li->addWidget(IMG_pista, 1);
    BUT_scegli = new QPushButton(GBX_immagine);
    li->addWidget(BUT_scegli, 0, Qt::AlignRight);
    lay->addWidget(GBX_immagine, 1);
    auto *lb = new QHBoxLayout;
    lb->addStretch(1);
    BBT_ok = new QPushButton(this);
    BBT_ok->setDefault(true);
    BBT_annulla = new QPushButton(this);
    Trama(BBT_ok, 2);
    Trama(BBT_annulla, 1);
    lb->addWidget(BBT_ok);
    lb->addWidget(BBT_annulla);
    lay->addLayout(lb);

    lang_.Bind(this, "windowTitle", QStringLiteral("caption"));
    lang_.Bind(GBX_nome, "title", QStringLiteral("nomePista"));
    lang_.Bind(GBX_immagine, "title", QStringLiteral("immaginePista"));
    lang_.Bind(BUT_scegli, "text", QStringLiteral("scegli"));
    lang_.Bind(BBT_annulla, "text", gestione ? QStringLiteral("esci") : QStringLiteral("annulla"));
    // These two captions depend on `modifica`, so a fixed binding cannot give them. The lambda
    // reads the flag at each call and runs again after a language change.
    const auto testi = [this] {
        setWindowTitle(lang_.Text(modifica ? QStringLiteral("edittrack") : QStringLiteral("newtrack")));
        BBT_ok->setText(lang_.Text(modifica ? QStringLiteral("modifica") : QStringLiteral("aggiungi")));
    };
    testi();
    lang_.OnRetext(this, testi);
    connect(BUT_scegli, &QPushButton::clicked, this, [this] { ScegliImmagine(); });
    // The dialog closes only when the store succeeded; after a failed check it stays open with its
    // input.
    connect(BBT_ok, &QPushButton::clicked, this, [this] {
        if (BBT_okClick()) accept();
    });
    connect(BBT_annulla, &QPushButton::clicked, this, [this] { reject(); });
}

void TfNewPista::showEvent(QShowEvent *e) {
    FormShow();
    QDialog::showEvent(e);
}

// Resets the dialog for the track in `idPista` (edit) or for a new one. The captions are set again
// because `modifica` is normally changed after the constructor has run. Without a track view only
// the picture is dropped.
void TfNewPista::FormShow() {
    immagine = QImage();
    if (!sinottico_) return;
    TDatiPista &d = sinottico_->dati;
    if (modifica) {
        setWindowTitle(lang_.Text(QStringLiteral("edittrack")));
        BBT_ok->setText(lang_.Text(QStringLiteral("modifica")));
        QString nome;
        for (const RigaPista &r : d.Elenco())
            if (r.idx == d.idPista) nome = r.nome;
        // The field shows the trimmed name, but the picture is looked up with the name exactly as
        // stored, since the query compares it with the Nome column.
        EDI_nome->setText(nome.trimmed());
        const QByteArray bmp = d.LeggiImmagine(nome);
        // Bytes Qt cannot decode leave `immagine` null: the preview stays empty and OK asks for a
        // picture.
        if (!bmp.isEmpty()) immagine.loadFromData(bmp);
    } else {
        setWindowTitle(lang_.Text(QStringLiteral("newtrack")));
        BBT_ok->setText(lang_.Text(QStringLiteral("aggiungi")));
        EDI_nome->clear();
    }
    MostraImmagine();
    EDI_nome->setFocus();
}

void TfNewPista::ScegliImmagine() {
    const QString file =
        ChooseFile({FileChoice::Open, lang_.Text(QStringLiteral("imgpistatit")), QString(), FiltroImmagini(), this});
    if (!file.isEmpty()) CaricaImmagine(file);
}

void TfNewPista::CaricaImmagine(const QString &file) {
    if (!QFileInfo::exists(file)) return;
    // Loading goes into a separate image because a failed QImage::load would empty the picture
    // already shown.
    QImage img;
    if (img.load(file)) immagine = img;  // a picture Qt cannot read (EMF, WMF) leaves it as it was
    MostraImmagine();
}

// Scales a copy for the label only; `immagine` keeps its full size for the store. In a label of
// 320 x 200 a picture of 1000 x 500 appears as 320 x 160.
void TfNewPista::MostraImmagine() {
    if (immagine.isNull()) {
        IMG_pista->clear();
        return;
    }
    IMG_pista->setPixmap(QPixmap::fromImage(immagine).scaled(IMG_pista->size(), Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation));
}

// Checks in the order name, duplicate name, picture, and stores only when all three pass. Each
// failure shows its message and returns false, so nothing is written before the last check.
bool TfNewPista::BBT_okClick() {
    if (!sinottico_) return false;
    TDatiPista &d = sinottico_->dati;
    const QString nome = EDI_nome->text().trimmed();
    if (nome.isEmpty()) {
        EDI_nome->setFocus();
        ShowWarning(lang_.Text(QStringLiteral("pistaNome")));
        return false;
    }
    try {
        const auto trovata = d.TrovaNome(nome);
        // An edited track may keep its own name. With `idPista` 7, a name found at idx 7 passes
        // and one found at idx 3 is refused; for a new track any holder of the name refuses it.
        if (trovata && !(modifica && *trovata == d.idPista)) {
            EDI_nome->setFocus();
            ShowWarning(lang_.Text(QStringLiteral("pistaEsiste")));
            return false;
        }
    } catch (const db::DbError &e) {
        ShowError(lang_.Text(QStringLiteral("DBaccess")) + QStringLiteral("\n") + e.message());
        return false;
    }
    if (immagine.isNull()) {
        ShowWarning(lang_.Text(QStringLiteral("imgpista")));
        return false;
    }
    // The picture is encoded again as JPEG at quality 90 whatever format it was loaded from, on an
    // edit as well.
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    immagine.save(&buf, "JPG", 90);
    try {
        if (modifica)
            d.AggiornaPista(nome, jpeg);
        else
            d.InserisciPista(nome, jpeg);
    } catch (const db::DbError &e) {
        // nothing stored: the dialog stays open with the typed name and picture
        ShowError(lang_.Text(QStringLiteral("DBaccess")) + QStringLiteral("\n") + e.message());
        return false;
    }
    return true;
}

// --- TfLoadPista -------------------------------------------------------------------------

TfLoadPista::TfLoadPista(QWidget *parent) : QDialog(parent), lang_(QStringLiteral("TfLoadPista")) {
    lang_.AddFile(QStringLiteral(":/lang/NewPista.lang"));
    auto *lay = new QVBoxLayout(this);
    Grid = new QListWidget(this);
    Grid->setFixedWidth(236);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(Grid, 1);
    BBT_ok = new QPushButton(this);
    BBT_ok->setDefault(true);
    Trama(BBT_ok, 2);
    lay->addWidget(BBT_ok, 0, Qt::AlignRight);
    lang_.Bind(this, "windowTitle", QStringLiteral("caption"));
    lang_.Bind(BBT_ok, "text", QStringLiteral("ok"));
    connect(BBT_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(Grid, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Grid rows follow the order of Elenco, so the row number serves directly as library index.
    // `idPista` is not changed here.
    connect(Grid, &QListWidget::currentRowChanged, this, [this](int r) {
        if (sinottico_) sinottico_->dati.ImpostaCorrente(r);
    });
}

void TfLoadPista::Carica() {
    // Clearing and refilling the grid would fire currentRowChanged and move the library's current
    // row on the way, so signals stay blocked and the row is set once at the end.
    const QSignalBlocker b(Grid);
    Grid->clear();
    if (!sinottico_) return;
    for (const RigaPista &r : sinottico_->dati.Elenco()) Grid->addItem(r.nome);
    // Row 0 is the fallback when `idPista` is not in the list. With an empty list both calls below
    // have no effect.
    int corrente = 0;
    const auto &elenco = sinottico_->dati.Elenco();
    for (size_t i = 0; i < elenco.size(); ++i)
        if (elenco[i].idx == sinottico_->dati.idPista) corrente = static_cast<int>(i);
    Grid->setCurrentRow(corrente);
    sinottico_->dati.ImpostaCorrente(corrente);
}

}  // namespace corvane::timing
