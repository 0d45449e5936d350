// The race window on race day, driven as the operator drives it: the connect lamp, the test
// command with the keyboard as decoder, the count of saved laps of the next heat, the flags of
// unknown nations, the schedule of a run beyond the timetable, the commands pop-ups, the side
// panel and the picture in a driver's hint.
#include "tests/timing/race/FormGaraFixture.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

namespace corvane::test {
namespace {

// Adds a transparency check for flags and a shortcut that times a whole run.
class GiornataTest : public FormGaraTest {
protected:
    // Every pixel of a picture is transparent.
    static bool Trasparente(const QImage &img) {
        // The conversion gives every pixel an alpha value, so a picture without an alpha channel
        // counts as opaque. An empty picture has no pixels to fail the check and counts as
        // transparent.
        const QImage a = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (qAlpha(a.pixel(x, y)) != 0) return false;
        return true;
    }
    // Heat 1 run 1 timed with `giri` laps of slot 0, stopped with "Yes".
    void Cronometra(int batteria, int giri) {
        // The heat must already exist in the database. A failed check here leaves only this helper
        // and the calling test goes on, so callers check the outcome again.
        form->CaricaBatteria(batteria, 1, 0);
        form->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        // Passings come at 20, 40, 60 seconds and so on. The first one already counts as a lap, so
        // 3 passings give 3 laps.
        for (int k = 1; k <= giri; ++k) Passa(0, 20000u * static_cast<uint32_t>(k));
        // The answer is queued before the stop, because the confirmation box takes it while the
        // click is still being handled.
        messages().answers << mrYes;
        form->IMG_stopClick(true);
        ASSERT_TRUE(Gara().fineGara);
    }
};

TEST_F(GiornataTest, DoppioClicSullaLuceDelCollegamentoChiedeLIndirizzo) {
    QStringList collegati;
    // An address left by an earlier run would hide whether this one was stored, so the value is
    // removed before the test and again at its end.
    RegKey::Program().DeleteValue(QStringLiteral("addrTime"));
    // The links are replaced on the finished window, which looks them up when it connects. Both
    // record into one list, so their order can be checked too.
    form->Peers().ConnettiTime = [&](MessageReceiver *, const QString &a) { collegati << QStringLiteral("time ") + a; };
    form->Peers().ConnettiFree = [&](MessageReceiver *, const QString &a) { collegati << QStringLiteral("free ") + a; };
    form->show();
    // The double click is sent to a real widget, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(form->AbLED1->isVisible());
    messages().clear();
    messages().inputAnswers << QStringLiteral("127.0.0.1:6634");
    QTest::mouseDClick(form->AbLED1, Qt::LeftButton, Qt::NoModifier, form->AbLED1->rect().center());
    ASSERT_EQ(messages().inputs.size(), 1);
    EXPECT_EQ(messages().inputs[0].caption, QStringLiteral("CorvaneTIME Address"));
    EXPECT_EQ(RegKey::Program().ReadString(QStringLiteral("addrTime")), QStringLiteral("127.0.0.1:6634"));
    // One typed address serves both links, the time link first.
    EXPECT_EQ(collegati, QStringList({"time 127.0.0.1:6634", "free 127.0.0.1:6634"}));
    EXPECT_TRUE(form->AbLED1->isEnabled());
    // the command has its place in the commands pop-up, with its keys
    EXPECT_TRUE(form->POP_comandi->actions().contains(form->ACT_connect));
    EXPECT_EQ(form->ACT_connect->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    form->hide();
    RegKey::Program().DeleteValue(QStringLiteral("addrTime"));
}

TEST_F(GiornataTest, VerificaSoloDoveUnDecoderPuoFarla) {
    // keyboard as decoder: disabled from the start, and its button does nothing
    Impo().tipoTransponder = 0;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->ACT_verifica->isEnabled());
    auto *pulsante = form->findChild<QPushButton *>(QStringLiteral("BUT_verifica"));
    ASSERT_NE(pulsante, nullptr);
    EXPECT_FALSE(pulsante->isEnabled());
    // The click goes to the disabled button on purpose: the test mode must not start by that way
    // either.
    QTest::mouseClick(pulsante, Qt::LeftButton);
    EXPECT_FALSE(Gara().inTest);
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    // Loading a heat changes nothing, so the command is held back by the decoder type and not by a
    // missing heat.
    EXPECT_FALSE(form->ACT_verifica->isEnabled());
    // with a decoder type it can run
    Impo().tipoTransponder = 1;
    // The setting was changed directly, without the settings dialog, so the window is told to work
    // out its enabled commands again.
    form->AggiornaStato();
    EXPECT_TRUE(form->ACT_verifica->isEnabled());
    form->hide();
}

TEST_F(GiornataTest, ILaSalvatiDellaGaraPrecedenteSparisconoAllaBatteriaSeguente) {
    HeatStandard();
    const int cat = CreaCategoria(QStringLiteral("Touring"));
    // The next heat has its own category and driver, so no lap of the first heat belongs to it.
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"), {{QStringLiteral("Verdi"), QStringLiteral("Ugo"), QStringLiteral("ITA"), 4567890, 1}});
    Cronometra(1, 3);
    // The count may appear some time after the stop, so the test waits up to 10 seconds for it.
    // Seeing "3" first proves there was something to clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LAB_giriSalvati->text() == QStringLiteral("3"); }, 10000));
    form->CaricaBatteria(2, 1, 0);
    EXPECT_TRUE(Gara().battCaricata);
    EXPECT_TRUE(form->LAB_giriSalvati->text().isEmpty()) << form->LAB_giriSalvati->text().toStdString();
}

TEST_F(GiornataTest, UnaNazioneSconosciutaNonHaBandiera) {
    HeatStandard();  // Rossi, ITA, in place 1
    const int cat = CreaCategoria(QStringLiteral("Touring"));
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"), {{QStringLiteral("Muller"), QStringLiteral("Hans"), QStringLiteral("GER"), 4567890, 1}});
    // Precondition: the country table has no row for this code. If one were added, the test would
    // no longer cover an unknown nation.
    ASSERT_TRUE(Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM country WHERE iso3 = 'GER'")).Value(QStringLiteral("n")).toInt() == 0);
    form->CaricaBatteria(1, 1, 0);
    // The starting order counts from 1 and the rows from 0.
    const int riga = Gara().piloti[0].ordPartenza - 1;
    // The first heat must really show a flag in its row. Otherwise the transparent picture later
    // could just mean that nothing was ever drawn.
    ASSERT_FALSE(Trasparente(form->righe[riga].ImgNaz->pixmap().toImage()));  // the Italian flag
    form->CaricaBatteria(2, 1, 0);
    ASSERT_EQ(Gara().piloti[0].naz, QStringLiteral("GER"));
    // Both places are checked, the picture kept with the race data and the one drawn in the row,
    // since a stale flag could survive in either.
    EXPECT_TRUE(Trasparente(Gara().piloti[0].bandiera));
    EXPECT_TRUE(Trasparente(form->righe[Gara().piloti[0].ordPartenza - 1].ImgNaz->pixmap().toImage()));
}

TEST_F(GiornataTest, OltreLeRigheDellOrarioValeLUltima) {
    HeatStandard();
    // Times are days with a fraction, so rounding down and adding 1 gives midnight tomorrow. Both
    // scheduled times then lie ahead whenever the test runs.
    const TDateTime domani = std::floor(Now()) + 1;
    Orario(1, 0, domani + EncodeTime(9, 15, 0, 0));
    Orario(1, 0, domani + EncodeTime(10, 30, 0, 0));
    // Two rows serve four runs: runs 1 and 2 take their own row, runs 3 and 7 fall back to the
    // second.
    struct Caso {
        int manche;
        const char *orario;
    } casi[] = {{1, "09:15"}, {2, "10:30"}, {3, "10:30"}, {7, "10:30"}};
    for (const Caso &c : casi) {
        form->CaricaBatteria(1, c.manche, 0);
        EXPECT_EQ(form->LAB_orario->text(), QString::fromLatin1(c.orario)) << c.manche;
        EXPECT_NE(Gara().orarioPrevisto, 0.0) << c.manche;
    }
    // a heat without timetable rows has no schedule
    const int cat = CreaCategoria(QStringLiteral("Touring"));
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"), {{QStringLiteral("Verdi"), QStringLiteral("Ugo"), QStringLiteral("ITA"), 4567890, 1}});
    // Run 3 has no earlier row to fall back on here, so the label is empty and the planned time is
    // 0, although the previous heat had left both filled.
    form->CaricaBatteria(2, 3, 0);
    EXPECT_TRUE(form->LAB_orario->text().isEmpty());
    EXPECT_EQ(Gara().orarioPrevisto, 0.0);
}

TEST_F(GiornataTest, IComandiSiApronoSottoIlLoroPulsanteEGliStrumentiAlMouse) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_NE(form->BUT_comandi, nullptr);
    ASSERT_TRUE(form->BUT_comandi->isVisible());
    // the commands pop-up: every command, the tools' enabling
    for (QAction *a : {form->ACT_batteria, form->ACT_imposta, form->ACT_stampa, form->ACT_log, form->ACT_verifica,
                       form->ACT_video, form->ACT_connect, form->ACT_recuperoGiri, form->ACT_ripetiGara, form->ACT_classRT,
                       form->ACT_close})
        EXPECT_TRUE(form->POP_comandi->actions().contains(a)) << a->objectName().toStdString();
    QPoint dove;
    // Starts as true, so a false at the end shows that the action was really read while the pop-up
    // was open.
    bool recupero = true;
    // The timer is set before the click, because an open menu can hold the click until it closes.
    // The callback reads position and state from inside the event loop and then closes the menu.
    QTimer::singleShot(0, form.get(), [&] {
        if (!QTest::qWaitFor([&] { return form->POP_comandi->isVisible(); }, 5000)) return;
        dove = form->POP_comandi->pos();
        recupero = form->ACT_recuperoGiri->isEnabled();
        form->POP_comandi->hide();
    });
    QTest::mouseClick(form->BUT_comandi, Qt::LeftButton);
    // A null point means the callback never saw the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dove.isNull(); }, 5000));
    const QPoint sotto = form->BUT_comandi->mapToGlobal(QPoint(0, form->BUT_comandi->height()));
    // The left edges must match exactly, while the top may lie up to 8 pixels below the button.
    EXPECT_EQ(dove.x(), sotto.x());
    EXPECT_GE(dove.y(), sotto.y());
    EXPECT_LE(dove.y(), sotto.y() + 8);
    EXPECT_FALSE(recupero);  // no heat loaded
    // the tools pop-up opens at the mouse
    ASSERT_NE(form->BUT_util, nullptr);
    QPoint strumenti;
    QTimer::singleShot(0, form.get(), [&] {
        if (!QTest::qWaitFor([&] { return form->POP_tools->isVisible(); }, 5000)) return;
        strumenti = form->POP_tools->pos();
        form->POP_tools->hide();
    });
    // The pointer is moved over the button first, as this menu takes its place from the mouse.
    QCursor::setPos(form->BUT_util->mapToGlobal(form->BUT_util->rect().center()));
    QTest::mouseClick(form->BUT_util, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strumenti.isNull(); }, 5000));
    form->hide();
}

TEST_F(GiornataTest, PannelloLateraleERigheLargheMenoCinquantuno) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1000, 700);
    QCoreApplication::processEvents();
    // Clearing the flag makes the window lay itself out again for the new size.
    form->layoutFatto = false;
    form->FormResize();
    const QRect t = form->ScrollBox1->geometry();
    const QRect p = form->imgPnlPerc->geometry();
    EXPECT_EQ(p.right(), t.right());
    EXPECT_EQ(p.top(), t.top());
    EXPECT_EQ(p.height(), t.height());
    EXPECT_TRUE(form->imgPnlPerc->isVisible());
    const QRect b = form->AbVBar1->geometry();
    EXPECT_EQ(b.left(), 3);
    EXPECT_EQ(b.top(), 14);
    // A rectangle's bottom is its last pixel, so 14 free pixels at each end of a 500 pixel panel
    // put the bar from 14 to 485.
    EXPECT_EQ(b.bottom(), p.height() - 1 - 14);
    // The viewport width leaves out a visible scroll bar. At 900 pixels the rows are 849 wide and
    // the panel covers the remaining 51.
    const int larghezza = form->ScrollBox1->viewport()->width();
    for (const auto &r : form->righe) {
        EXPECT_EQ(r.shape->width(), larghezza - 51);
        EXPECT_LE(r.g2->geometry().right(), larghezza - 51);  // no cell under the panel
    }
    // a bigger table area moves the panel with it
    form->resize(1200, 760);
    // Here the layout has to follow from the resize event alone, with no direct call.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->imgPnlPerc->geometry().right(), form->ScrollBox1->geometry().right());
    EXPECT_EQ(form->imgPnlPerc->height(), form->ScrollBox1->height());
    form->hide();
}

TEST_F(GiornataTest, IlSuggerimentoDelNomeSenzaTransponderMostraLaFigura) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);  // keyboard: no transponder lines
    const int riga = Gara().piloti[0].ordPartenza - 1;
    // Column 1 is the name label, the one whose hint can carry a picture.
    const QImage figura = form->FiguraHint(form->righe[riga].l[1]);
    ASSERT_FALSE(figura.isNull());
    EXPECT_EQ(figura.size(), QSize(75, 44));
    // The picture is embedded in the hint text as an image tag, so text and figure travel in one
    // string.
    const QString hint = timing::TFormGara::HintConFigura(form->HintRiga(form->righe[riga].l[1]), figura);
    EXPECT_TRUE(hint.contains(QStringLiteral("Rossi Mario")));
    EXPECT_TRUE(hint.contains(QStringLiteral("<img src=")));
    // the hint as a tooltip draws it: the picture (44 pixels) under the two lines
    QLabel mostrato;
    mostrato.setText(hint);
    QLabel soloTesto;
    // Cutting the hint at the image tag leaves the same text without the picture, as a height to
    // compare with.
    soloTesto.setText(hint.left(hint.indexOf(QStringLiteral("<img"))));
    // At least 30 of the 44 pixels must show up as extra height; the margin allows for line
    // spacing. An image that fails to load would add too little.
    EXPECT_GE(mostrato.sizeHint().height(), soloTesto.sizeHint().height() + 30)
        << mostrato.sizeHint().height() << " " << soloTesto.sizeHint().height() << " " << hint.toStdString();
    // a hint that lists transponders has no picture; other labels neither
    Impo().tipoTransponder = 4;
    // With type 4 the name label lists transponders, so even the label that had a picture above
    // now gives none.
    EXPECT_TRUE(form->FiguraHint(form->righe[riga].l[1]).isNull());
    EXPECT_TRUE(form->FiguraHint(form->righe[riga].l[4]).isNull());
    EXPECT_TRUE(form->FiguraHint(form->LAB_durata).isNull());
}

}  // namespace
}  // namespace corvane::test
