// The track designer inside the management program: page 7 of the form host.
#include "tests/manager/core/FrameFixture.h"
#include "timing/race/track/Sinottico.h"
#include "timing/race/track/ToolPercorso.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace corvane::test {
namespace {

class Designer : public FrameFixture {
protected:
    int NuovaPista(const QString &nome) {
        QImage img(64, 40, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        db::Session &s = manager::DataB->DBDatabase1();
        s.Execute(QStringLiteral("INSERT INTO piste (Nome, BMP) VALUES (:n, :b)"), {{"n", nome}, {"b", b}});
        return static_cast<int>(s.LastInsertId());
    }
};

TEST_F(Designer, TrackManagementShowsTheDesignerAndLeavingItStoresTheCurrentTrack) {
    manager::TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    NuovaPista(QStringLiteral("Alfa"));
    const int beta = NuovaPista(QStringLiteral("Beta"));
    ASSERT_TRUE(timing::fSinottico);
    f->ACT_gestioneCircuiti->trigger();
    ASSERT_TRUE(waitFor([] { return timing::fSinottico->isVisible(); }));
    timing::TfSinottico *d = timing::fSinottico;
    EXPECT_FALSE(d->live);
    EXPECT_FALSE(d->isWindow());  // inside the main window
    EXPECT_TRUE(d->spdNew->isVisibleTo(d));
    EXPECT_FALSE(d->spdExit->isVisibleTo(d));  // no exit button in this program
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Circuito: Alfa"));

    d->dati.idPista = beta;
    d->CaricaPista();
    d->spdPercorso->click();
    ASSERT_TRUE(d->spdPercorso->isChecked());
    messages().clear();
    EXPECT_FALSE(f->MostraPagina(manager::PAG_nomi));  // refused while tracing, with its reason
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages().texts(), QStringList({QStringLiteral("Uscire dalla modalità\nmodifica percorso!")}));
    messages().clear();
    f->LMDExplorerBar1Sections0Items0Click(0);  // a frame command: the same
    EXPECT_EQ(messages().texts(), QStringList({QStringLiteral("Uscire dalla modalità\nmodifica percorso!")}));
    messages().clear();
    d->ToolPercorso()->close();  // closing the tool window leaves the tracing mode
    EXPECT_FALSE(d->spdPercorso->isChecked());
    EXPECT_TRUE(f->MostraPagina(manager::PAG_vuoto));
    EXPECT_EQ(manager::DataB->LeggiImpo(QStringLiteral("curPista"), QString()), QString::number(beta));

    // shown again: the stored track is the current one
    f->ACT_gestioneCircuiti->trigger();
    ASSERT_TRUE(waitFor([d] { return d->isVisible(); }));
    EXPECT_EQ(d->dati.idPista, beta);

    // tracing the boxes: the box editor's text
    QTest::mouseClick(d->spdBox, Qt::LeftButton);
    ASSERT_TRUE(d->spdBox->isChecked());
    messages().clear();
    EXPECT_FALSE(f->MostraPagina(manager::PAG_nomi));
    EXPECT_EQ(messages().texts(), QStringList({QStringLiteral("Uscire dalla modalità\nmodifica box!")}));
    QTest::mouseClick(d->spdBox, Qt::LeftButton);
    ASSERT_FALSE(d->spdBox->isChecked());
    messages().clear();
    EXPECT_TRUE(f->MostraPagina(manager::PAG_nomi));
    EXPECT_TRUE(messages().texts().isEmpty());
}

}  // namespace
}  // namespace corvane::test
