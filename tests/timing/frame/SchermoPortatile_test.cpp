// The race window and the settings dialog on the screen they are shown on (the field laptops'
// 1024x768, 1366x768 and 1280x800, and the desktop of the other runs): the window opens within
// the screen's available area, every command, lamp, title and column of the race window and
// every one of its 20 rows lie on screen and read whole, before and after a heat is loaded.
// Pictures of each are kept in the build folder (race_screen/).
#include "tests/support/TestiTagliati.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/decoders/PorteCom.h"
#include "timing/frame/FORM_imposta.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <pty.h>
#include <unistd.h>

namespace corvane::test {
namespace {

using namespace corvane::timing;

QString Cartella() {
    const QString d = QStringLiteral(CORVANE_BIN_DIR "/../race_screen");
    QDir().mkpath(d);
    return d;
}

QString NomeSchermo() {
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// A visible widget of `finestra` whose rectangle is not whole inside what its window shows:
// cut by a parent (scrolled content included) or off the screen.
QStringList FuoriSchermo(QWidget *finestra, const QList<QWidget *> &controlli) {
    QStringList out;
    const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget *w : controlli) {
        if (!w || !w->isVisibleTo(finestra)) continue;
        const QString nome = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        QRect r = w->rect();
        for (QWidget *p = w; p && p != finestra; p = p->parentWidget()) {
            r.translate(p->pos());
            const QRect dentro = p->parentWidget() ? p->parentWidget()->rect() : QRect();
            if (!dentro.contains(r)) {
                out << QStringLiteral("%1 cut by %2").arg(nome, p->parentWidget()->objectName());
                break;
            }
        }
        const QRect globale(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!schermo.contains(globale))
            out << QStringLiteral("%1 off the screen at %2,%3").arg(nome).arg(globale.x()).arg(globale.y());
    }
    return out;
}

class SchermoPortatile : public FormGaraTest {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        FormGaraTest::SetUp();
        Imposta(QStringLiteral("titolo"), QStringLiteral("Campionato Italiano Touring 1:10 Elettrico - 3a prova"));
        Imposta(QStringLiteral("titolo2"), QStringLiteral("Pista Internazionale di Castelletto di Branduzzo"));
        const int cat = CreaCategoria(QStringLiteral("Touring 1:10 Elettrico"));
        QList<Pilota> piloti;
        const char *cognomi[] = {"Lindqvist-Aaltonen", "Castiglioni Brambilla", "Van der Westhuizen", "Fernández-Villaverde",
                                 "Wojciechowski"};
        for (int i = 0; i < 20; ++i)
            piloti << Pilota{QString::fromUtf8(cognomi[i % 5]), QStringLiteral("Giovanbattista"), QStringLiteral("ITA"),
                             1000000 + i, i + 1};
        CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1 Qualifiche Touring"), piloti);
        if (DataB) DataB->LeggiParametriGara();
    }

    // The race window as the start-up makes and shows it, on the test screen.
    std::unique_ptr<TFormGara> Finestra() {
        auto f = std::make_unique<TFormGara>(nullptr, Peers());
        f->ImpostaRighe(dm.get());
        return f;
    }

    QList<QWidget *> Controlli(TFormGara &f) {
        QList<QWidget *> c;
        for (QPushButton *b : f.findChildren<QPushButton *>())
            if (b != f.BUT_void) c << b;
        for (QWidget *w : std::initializer_list<QWidget *>{f.IMG_start, f.IMG_startOff, f.IMG_stop, f.IMG_auto, f.IMG_audio,
                                                          f.IMG_rete, f.LAB_rete, f.AbLED1, f.PFL_timDown, f.LAB_titolo,
                                                          f.LAB_trascorso, f.LAB_resta, f.LAB_durata, f.LAB_minimo,
                                                          f.LAB_partenza, f.LAB_batteria, f.LAB_prova, f.imgPnlPerc})
            c << w;
        for (QWidget *t : f.LAB_tit) c << t;
        for (const auto &r : f.righe) {
            c << r.shape;
            for (QLabel *l : r.l) c << l;
        }
        return c;
    }

    void Verifica(TFormGara &f, const QString &quando) {
        const QString chi = NomeSchermo() + QLatin1Char(' ') + quando;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(area.contains(f.frameGeometry())) << chi.toStdString() << " frame " << f.frameGeometry().width()
                                                      << "x" << f.frameGeometry().height();
        EXPECT_EQ(f.RigheVisibili(), kSlotPiloti) << chi.toStdString();
        EXPECT_GE(f.righe[0].shape->height() + 1, 28) << chi.toStdString();
        const QStringList fuori = FuoriSchermo(&f, Controlli(f));
        EXPECT_TRUE(fuori.isEmpty()) << chi.toStdString() << "\n" << fuori.join('\n').toStdString();
        const QStringList tagliati = TestiTagliati(&f, chi);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join('\n').toStdString();
        const QString file = Cartella() + QStringLiteral("/corvanetime_%1_%2.png").arg(NomeSchermo(), quando);
        EXPECT_TRUE(f.grab().save(file)) << file.toStdString();
    }
};

TEST_F(SchermoPortatile, LaFinestraDiGaraStaNelloSchermoPrimaEDopoLaBatteria) {
    auto f = Finestra();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(f->width(), area.width());
    EXPECT_LE(f->height(), area.height());
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.contains(f->frameGeometry()); }, 5000))
        << f->frameGeometry().width() << "x" << f->frameGeometry().height();
    QCoreApplication::processEvents();
    Verifica(*f, QStringLiteral("avvio"));
    f->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->righe[19].l[1]->text(), Gara().piloti[19].nome);
    Verifica(*f, QStringLiteral("batteria"));
    f->hide();
}

TEST_F(SchermoPortatile, IlRecordDelleRigheNonSpingeLUltimaFuoriDalloSchermo) {
    // a row count stored at a larger screen, and the first layout, keep every row on screen
    RegKey::Program().WriteInteger(QStringLiteral("rsRighe"), 20);
    auto f = Finestra();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    QCoreApplication::processEvents();
    const int h = f->righe[0].shape->height() + 1;
    EXPECT_LE(f->RigheVisibili() * h, f->ScrollBox1->viewport()->height());
    // a window with room for 12 rows shows 12, all of them whole
    f->setMinimumSize(0, 0);
    const int fuori = f->height() - f->ScrollBox1->viewport()->height();
    f->resize(f->width(), fuori + 12 * 28 + 10);
    QCoreApplication::processEvents();
    f->primoLayout = true;  // as at the first start
    f->FormResize();
    EXPECT_EQ(f->RigheVisibili(), 12);
    EXPECT_LE(12 * (f->righe[0].shape->height() + 1), f->ScrollBox1->viewport()->height());
    f->hide();
}

TEST_F(SchermoPortatile, LaPaginaTransponderConDuePorte) {
    int m1 = -1, s1 = -1, m2 = -1, s2 = -1;
    char n1[128] = {}, n2[128] = {};
    ASSERT_EQ(openpty(&m1, &s1, n1, nullptr, nullptr), 0);
    ASSERT_EQ(openpty(&m2, &s2, n2, nullptr, nullptr), 0);
    MappaPorta(5, QString::fromLocal8Bit(n1));
    MappaPorta(7, QString::fromLocal8Bit(n2));
    RegKey::Program().WriteString(QStringLiteral("tipoTransponder"), QStringLiteral("1"));
    RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("5"));
    Impo().tipoTransponder = 1;
    TFORM_imposta::ImpostaCreaDecoderProprio([](MessageReceiver *) { return std::unique_ptr<TDecoder>(); });
    {
        TFORM_imposta d;
        d.ImpostaDecoderGara([] { return true; });
        d.show();
        d.PGC_impostazioni->setCurrentWidget(d.TAB_transponder);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QCoreApplication::processEvents();
        QStringList righe;
        for (int i = 0; i < d.TRV_comm->topLevelItemCount(); ++i) righe << d.TRV_comm->topLevelItem(i)->text(0);
        EXPECT_TRUE(righe.contains(QStringLiteral("COM5 (%1)").arg(QString::fromLocal8Bit(n1))));
        EXPECT_TRUE(righe.contains(QStringLiteral("COM7 (%1)").arg(QString::fromLocal8Bit(n2))));
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(d.frameGeometry()));
        const QStringList tagliati = TestiTagliati(&d, QStringLiteral("TFORM_imposta"));
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join('\n').toStdString();
        const QString file = Cartella() + QStringLiteral("/impostazioni_transponder_%1.png").arg(NomeSchermo());
        EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
    }
    TFORM_imposta::ImpostaCreaDecoderProprio(nullptr);
    MappaPorta(5, QString());
    MappaPorta(7, QString());
    for (int fd : {m1, s1, m2, s2}) close(fd);
}

}  // namespace
}  // namespace corvane::test
