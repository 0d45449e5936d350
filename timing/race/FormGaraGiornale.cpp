// The race window's status line of the race rows: how many rows wait for the race
// database, and where they are kept.
#include "timing/race/DMGara.h"
#include "timing/race/FormGara.h"
#include "timing/race/RaceTexts.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QTimer>

namespace corvane::timing {

namespace {

// The status line; a click dismisses the notice of rows left by the last session.
class EtichettaStato : public QLabel {
public:
    EtichettaStato(QWidget *parent, std::function<void()> click) : QLabel(parent), click_(std::move(click)) {}

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (click_) click_();
        QLabel::mousePressEvent(e);
    }

private:
    std::function<void()> click_;
};

}  // namespace

void TFormGara::CollegaGiornale() {
    RaceJournal *j = DM_gara ? DM_gara->Giornale() : nullptr;
    if (!j) return;
    if (!LAB_statoDb) {
        LAB_statoDb = new EtichettaStato(this, [this] {
            recuperoVisto_ = true;
            MostraStatoDb();
        });
        LAB_statoDb->setObjectName(QStringLiteral("LAB_statoDb"));
        LAB_statoDb->setWordWrap(true);
        LAB_statoDb->setAutoFillBackground(true);
        QPalette pal = LAB_statoDb->palette();
        pal.setColor(QPalette::Window, QColor(0xB0, 0x00, 0x00));
        pal.setColor(QPalette::WindowText, Qt::white);
        LAB_statoDb->setPalette(pal);
        QFont f = LAB_statoDb->font();
        f.setBold(true);
        f.setPointSize(12);
        LAB_statoDb->setFont(f);
        LAB_statoDb->setContentsMargins(6, 2, 6, 2);
        LAB_statoDb->hide();
        // right under the header, above the table
        if (auto *radice = qobject_cast<QBoxLayout *>(layout())) radice->insertWidget(std::max(0, radice->count() - 1), LAB_statoDb);
    }
    delete legameGiornale_;
    legameGiornale_ = new QObject(this);
    connect(j, &RaceJournal::StatoCambiato, legameGiornale_, [this] { MostraStatoDb(); });
    connect(
        j, &RaceJournal::GaraScritta, legameGiornale_,
        [this](int b, int p, int f, int giri) {
            garaScritta_ = std::array<int, 4>{b, p, f, giri};
            const s_gara &g = core_.Gara();
            const bool questa = g.fineGara && g.batteria == b && g.manche == p && g.finale == f;
            // with no heat loaded (after a restart) the count is of the run the stored rows belong to
            const bool nessuna = !g.fineGara && !g.inCorso && g.batteria <= 0;
            if (questa || nessuna) LAB_giriSalvati->setText(QString::number(giri));
        });
    MostraStatoDb();
}

void TFormGara::MostraStatoDb() {
    RaceJournal *j = DM_gara ? DM_gara->Giornale() : nullptr;
    if (!j || !LAB_statoDb) return;
    QStringList righe;
    const int attesa = j->InAttesa();
    if (j->InErrore()) {
        const int giri = j->GiriInAttesa();
        righe << (giri > 0 ? TG(QStringLiteral("dbGiriAttesa")).arg(j->Server()).arg(giri)
                           : TG(QStringLiteral("dbRigheAttesa")).arg(j->Server()).arg(attesa));
    } else if (j->Recuperate() > 0 && !recuperoVisto_ && attesa == 0) {
        righe << TG(QStringLiteral("dbRecuperate")).arg(j->Recuperate()).arg(j->Server());
    }
    if (const int mem = j->SoloInMemoria(); mem > 0) righe << TG(QStringLiteral("dbSoloMemoria")).arg(mem);
    LAB_statoDb->setText(righe.join(QLatin1Char('\n')));
    LAB_statoDb->setToolTip(j->UltimoErrore());
    LAB_statoDb->setVisible(!righe.isEmpty());

    // Rows the database refused: "Salvataggio giri!" with the first of them under the
    // clock, all of them in the hint; after the end of the run the results box asks again,
    // and so it does once the window is up with no heat loaded (rows an earlier session left).
    const QStringList rifiutate = DM_gara->RigheRifiutate();
    if (!rifiutate.isEmpty()) {
        MostraErrore(TG(QStringLiteral("IDS_22")) + QStringLiteral("<BR>") + rifiutate.first().toHtmlEscaped(),
                     rifiutate.join(QLatin1Char('\n')), 2);
        const s_gara &g = core_.Gara();
        if (g.fineGara || (isVisible() && !g.inCorso && !g.battCaricata))
            QTimer::singleShot(0, this, [] {
                if (DM_gara) DM_gara->AvvisaRifiutate();
            });
    } else if (righeMostrateRifiutate_) {
        MostraErrore(QString(), QString(), 2);
    }
    righeMostrateRifiutate_ = !rifiutate.isEmpty();
}

}  // namespace corvane::timing
