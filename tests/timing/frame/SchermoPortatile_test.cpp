// The race window and the settings dialog on the screen they are shown on (the field laptops'
// 1024x768, 1366x768 and 1280x800, and the desktop of the other runs): the window opens within
// the screen's available area, every command, lamp, title and column of the race window and
// every one of its 20 rows lie on screen and read whole, before and after a heat is loaded;
// the error lines under the clock read whole in both languages, the header stays put while the
// clocks change, the stop list shows 20 stops whole and steps aside from the end-of-run box.
// Pictures of each are kept in the build folder (race_screen/).
#include "tests/support/TestiTagliati.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/decoders/PorteCom.h"
#include "timing/frame/FORM_imposta.h"

#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <tuple>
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

    void TearDown() override {
        form.reset();
        dm.reset();  // closes the journal
        for (const char *x : {"", "-wal", "-shm"}) QFile::remove(FileGiornale() + QLatin1String(x));
        answerDialogsFromLog();
        Lang().SetActive(kItaliano);
        FormGaraTest::TearDown();
    }

    static QString FileGiornale() { return CartellaDati() + QStringLiteral("giornaleGara.db"); }

    // The race rows through the journal, delivered to the race database by its writer, which
    // refuses every lap of the heat's first driver with `motivo`.
    void GiornaleCheRifiuta(const QString &motivo) {
        Esegui(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON giri WHEN NEW.idxPilota = "
                              "(SELECT MIN(idx) FROM nomi) BEGIN SELECT RAISE(ABORT, '%1'); END")
                   .arg(motivo));
        for (const char *x : {"", "-wal", "-shm"}) QFile::remove(FileGiornale() + QLatin1String(x));
        dm->ApriGiornale(FileGiornale(), []() -> std::unique_ptr<db::Session> { return Connessione(); },
                         QStringLiteral("127.0.0.1"));
    }

    // A passing typed on the keyboard `ms` after the start.
    void Passa(TFormGara &f, int slot, uint32_t ms) {
        clock.Set(Gara().tickAvvio + ms);
        TDatiPassaggio d = f.Control().PassaggioTastiera(slot, clock.TickMs());
        SendMessage(&f, WM_DECODER, kDecPassaggio, 0, d);
    }

    std::unique_ptr<TFormGara> Mostrata() {
        auto f = Finestra();
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(f->frameGeometry()); }, 5000));
        QCoreApplication::processEvents();
        return f;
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

TEST_F(SchermoPortatile, LaRigaRifiutataSottoLOrologioDiceIlMotivoPerIntero) {
    const QString motivo = QStringLiteral("giro oltre il tempo massimo della batteria");
    GiornaleCheRifiuta(motivo);
    auto f = Mostrata();
    f->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    f->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    Passa(*f, 0, 21000);
    Passa(*f, 1, 21500);
    auto testo = [&] { return QTextDocumentFragment::fromHtml(f->LAB_errore->text()).toPlainText(); };
    ASSERT_TRUE(waitFor([&] { return testo().contains(motivo); }, 10000)) << testo().toStdString();
    const QString nome = Gara().piloti[0].nome;
    struct Caso {
        int lingua;
        QString avviso, riga;
    };
    for (const Caso &c : {Caso{kItaliano, QStringLiteral("Salvataggio giri!"), QStringLiteral("%1, giro 1: %2")},
                          Caso{kEnglish, QStringLiteral("Saving laps!"), QStringLiteral("%1, lap 1: %2")}}) {
        ASSERT_TRUE(Lang().SetActive(c.lingua));
        QCoreApplication::processEvents();
        const QString chi = NomeSchermo() + QStringLiteral(" refused ") + Lang().ActiveName();
        EXPECT_TRUE(testo().startsWith(QStringLiteral("ERROR!"))) << chi.toStdString();
        if (!c.avviso.isEmpty()) EXPECT_TRUE(testo().contains(c.avviso)) << testo().toStdString();
        EXPECT_TRUE(testo().contains(c.riga.arg(nome, motivo))) << chi.toStdString() << ": " << testo().toStdString();
        EXPECT_TRUE(f->LAB_errore->isVisible());
        Verifica(*f, QStringLiteral("refused_%1").arg(Lang().ActiveName()));
    }
    ASSERT_TRUE(Lang().SetActive(kItaliano));
    f->hide();
}

TEST_F(SchermoPortatile, LIntestazioneNonSiSpostaQuandoIlTempoCambiaForma) {
    auto f = Mostrata();
    f->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f->LAB_resta->text().startsWith(QLatin1Char('-'))) << f->LAB_resta->text().toStdString();
    auto posti = [&] {
        QList<int> x;
        for (QWidget *w : std::initializer_list<QWidget *>{f->LAB_trascorso, f->LAB_resta, f->IMG_semaforo[1],
                                                          f->LAB_batteria, f->LAB_minimo, f->PFL_timDown, f->LAB_titolo})
            x << w->mapTo(f.get(), QPoint(0, 0)).x() << w->width();
        return x;
    };
    const QList<int> prima = posti();
    // the remaining time without its "-", and the texts of a race on laps
    for (const auto &[giri, fatti, resta] : {std::tuple{0, 0, 0.0}, std::tuple{20, 3, 0.0}, std::tuple{20, 19, 0.0},
                                              std::tuple{20, 20, 0.0}}) {
        f->MostraResta(giri, fatti, resta);
        f->layout()->activate();
        QCoreApplication::processEvents();
        EXPECT_EQ(posti(), prima) << f->LAB_resta->text().toStdString();
    }
    f->hide();
}

// 20 drivers stop in a race on two laps: the list shows the 20 lines whole, without scroll bar;
// the results box of the end of the run, with a lap the database refused, opens where the list
// was left: the list steps aside from the whole box while it is up and goes back after it.
TEST_F(SchermoPortatile, VentiStopInteriELaListaNonCopreIlRiquadroDiFineGara) {
    Imposta(QStringLiteral("giriGara"), QStringLiteral("2"));
    if (DataB) DataB->LeggiParametriGara();
    GiornaleCheRifiuta(QStringLiteral("giro non ammesso"));
    // the list left by the operator in the middle of the race window, where the box, a dialog
    // of that window, opens
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto f = Mostrata();
    const RegKey pos = RegKey::Sub(CurrentProfile().key + QStringLiteral("/FormStop"));
    const QPoint suo = f->frameGeometry().center() - QPoint(70, 200);
    pos.WriteInteger(QStringLiteral("Left"), suo.x());
    pos.WriteInteger(QStringLiteral("Top"), suo.y());
    f->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    f->IMG_startClick();
    for (int s = 0; s < kSlotPiloti; ++s) Passa(*f, s, 21000 + 150 * s);  // the first driver's laps refused
    ASSERT_TRUE(waitFor([&] { return !dm->RigheRifiutate().isEmpty(); }, 10000));

    // the end-of-run box as the program shows it; checked while it is up, then "No" clicked
    QStringList coperti;
    int riquadri = 0;
    QPoint stopDurante;
    timing::TFormStop *stop = f->FormStop();
    MessageHandler risponde;
    risponde = [&](const MessageRequest &r) {
        if (r.buttons != MsgButtons::RetryNo) return mrNo;
        ++riquadri;
        QTimer controlla;
        controlla.setInterval(10);
        int turni = 0;
        QObject::connect(&controlla, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->button(QMessageBox::No)) return;
            // once the list stepped aside, or it never will
            if ((!stop->isVisible() || stop->frameGeometry().intersects(box->frameGeometry())) && ++turni < 100) return;
            if (!stop->isVisible()) coperti << QStringLiteral("the list is hidden");
            QAbstractButton *no = box->button(QMessageBox::No);
            controlla.stop();
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->isVisible() && stop->frameGeometry().intersects(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                    coperti << b->text();
            if (stop->frameGeometry().intersects(box->frameGeometry())) coperti << QStringLiteral("the box");
            EXPECT_TRUE(area.contains(stop->frameGeometry()));
            stopDurante = stop->pos();
            box->grab().save(Cartella() + QStringLiteral("/fine_gara_%1.png").arg(NomeSchermo()));
            QTest::mouseClick(no, Qt::LeftButton, Qt::NoModifier, no->rect().center());
        });
        controlla.start();
        SetMessageHandler(nullptr);
        const MsgResult esito = ShowMessage(r);
        SetMessageHandler(risponde);
        return esito;
    };
    SetMessageHandler(risponde);
    struct Ripristina {
        ~Ripristina() { answerDialogsFromLog(); }
    } ripristina;  // the recording handler again before the ones here go
    for (int s = 0; s < kSlotPiloti; ++s) Passa(*f, s, 45000 + 150 * s);
    ASSERT_TRUE(Gara().fineGara);
    ASSERT_TRUE(waitFor([&] { return riquadri > 0 && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_TRUE(coperti.isEmpty()) << NomeSchermo().toStdString() << " under the stop list: "
                                   << coperti.join(QStringLiteral(", ")).toStdString();
    EXPECT_NE(stopDurante, suo);
    EXPECT_TRUE(waitFor([&] { return stop->pos() == suo; }, 5000)) << stop->pos().x() << "," << stop->pos().y();

    // the 20 lines of the stops, each whole on one line, no scroll bar
    QCoreApplication::processEvents();
    QPlainTextEdit *m = stop->MEM_stop;
    const QStringList righe = stop->Righe();
    ASSERT_EQ(righe.size(), kSlotPiloti);
    EXPECT_EQ(righe[13], QStringLiteral(" 14 -stop- 14"));
    EXPECT_FALSE(m->verticalScrollBar()->isVisible());
    EXPECT_FALSE(m->horizontalScrollBar()->isVisible());
    EXPECT_EQ(m->verticalScrollBar()->maximum(), 0);
    const QRect vista = m->viewport()->rect();
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
        // its first and its last letter in view
        QTextCursor c(b);
        const QRect inizio = m->cursorRect(c);
        c.setPosition(b.position() + static_cast<int>(b.text().size()));
        const QRect fine = m->cursorRect(c);
        EXPECT_TRUE(vista.contains(inizio) && vista.contains(fine))
            << b.text().toStdString() << " from " << inizio.x() << "," << inizio.y() << " to " << fine.right() << ","
            << fine.bottom() << " in " << vista.width() << "x" << vista.height();
    }
    EXPECT_TRUE(area.contains(stop->frameGeometry()));
    EXPECT_TRUE(stop->grab().save(Cartella() + QStringLiteral("/lista_stop_%1.png").arg(NomeSchermo())));
    stop->hide();
    f->hide();
}

}  // namespace
}  // namespace corvane::test
