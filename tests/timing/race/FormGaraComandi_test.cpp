// The race window's commands on race day: leaving the heat choice without a choice, Alt keys
// on the command bar, where the stop list opens, and how disabled commands look.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/FormSelezione.h"
#include "timing/race/FormStop.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace corvane::test {
namespace {

// Drives the race window through its command handlers, sent key presses and drawn pixels, with
// dialogs replaced by callbacks in `Peers()` and message boxes answered from a queue. Answers must
// be queued before the command that asks, because the command returns only after it has used them.
// The cases about the heat choice compare table counts and screen text from before and after a
// command. The drawing cases grab the painted button, and the stop list case compares screen
// rectangles and the position kept in the registry.
class ComandiTest : public FormGaraTest {
protected:
    // Heat 1 timed: three laps, stopped with "Yes".
    void ProvaCronometrata() {
        HeatStandard();
        form->CaricaBatteria(1, 1, 0);
        form->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        Passa(0, 20000);
        Passa(1, 21000);
        Passa(0, 40000);
        // The Yes is queued before the stop click that asks for it. The clear at the end drops
        // this question, so a test can then require that nothing was shown.
        messages().answers << mrYes;
        form->IMG_stopClick(true);
        ASSERT_TRUE(Gara().fineGara);
        form->MostraPosizioni(false);
        messages().clear();
    }
    // The heat choice shown modally as the start-up shows it; `azione` runs once it is open.
    void SceltaCon(std::function<void(timing::TFORM_selezione &)> azione) {
        // `azione` is copied into the callback because the callback runs after `SceltaCon` has
        // returned. The zero timer fires only inside the event loop of `exec()`, when the dialog
        // is already open, and having `w` as its context cancels it if the dialog goes first.
        // `azione` has to end the dialog, or `exec()` does not return.
        form->Peers().SceltaBatteria = [this, azione] {
            timing::TFORM_selezione w(form.get());
            QTimer::singleShot(0, &w, [&w, azione] { azione(w); });
            w.exec();
        };
    }
    // A snapshot of 30 texts: the two heading labels, then 4 rows of 7 columns. Comparing two of
    // them shows whether a command touched the table on screen.
    QStringList Schermo() const {
        QStringList t{form->LAB_batteria->text(), form->LAB_prova->text()};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 7; ++c) t << Testo(r, c);
        return t;
    }
    // Gives null when no button has that object name, so a renamed button shows up as a crash or a
    // failed assertion in the caller.
    QPushButton *Bottone(const QString &nome) const { return form->findChild<QPushButton *>(nome); }
};

TEST_F(ComandiTest, LasciareLaSceltaSenzaSceltaNonToccaLaProvaCronometrata) {
    ProvaCronometrata();
    const QStringList schermo = Schermo();
    // Without a driver's name in it, the snapshot could be blank and the later comparison would
    // prove nothing.
    ASSERT_TRUE(schermo.contains(QStringLiteral("Rossi Mario")));
    const int gara = Conta(QStringLiteral("gara")), giri = Conta(QStringLiteral("giri"));
    ASSERT_EQ(gara, 3);
    ASSERT_EQ(giri, 3);
    const std::pair<const char *, std::function<void(timing::TFORM_selezione &)>> modi[] = {
        {"Escape", [](timing::TFORM_selezione &w) { QTest::keyClick(w.TreeView1, Qt::Key_Escape); }},
        {"close", [](timing::TFORM_selezione &w) { w.close(); }},
    };
    for (const auto &[nome, azione] : modi) {
        bool aperta = false;
        // The init capture makes a copy of `azione`, since a structured binding is not a variable
        // that a lambda can portably capture. `aperta` can stay a reference because the command
        // returns only after the dialog has closed.
        SceltaCon([&, azione = azione](timing::TFORM_selezione &w) {
            aperta = w.isVisible();
            azione(w);
        });
        form->ACT_batteriaExecute();
        EXPECT_TRUE(aperta) << nome;
        EXPECT_TRUE(messages().shown.isEmpty()) << nome << ": " << messages().texts().join('|').toStdString();
        EXPECT_EQ(Conta(QStringLiteral("gara")), gara) << nome;
        EXPECT_EQ(Conta(QStringLiteral("giri")), giri) << nome;
        // The total alone could stay at 3 with rows moved to another run, so the three rows are
        // also tied to heat 1, run 1.
        EXPECT_EQ(Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM gara WHERE batteria = 1 AND prova = 1"))
                      .Value(QStringLiteral("n"))
                      .toInt(),
                  3)
            << nome;
        EXPECT_EQ(Gara().batteria, 1) << nome;
        EXPECT_EQ(Gara().manche, 1) << nome;
        EXPECT_EQ(Gara().finale, 0) << nome;
        EXPECT_TRUE(Gara().fineGara) << nome;
        EXPECT_EQ(Schermo(), schermo) << nome;
    }

    // Choosing the same run again still asks before anything is deleted.
    SceltaCon([](timing::TFORM_selezione &w) {
        // Picks the heat already timed, with run 1 typed in, so the window meets its own finished
        // run again.
        w.TreeView1->setCurrentItem(w.NonPianificate()->child(0));
        w.ComboBox1->setEditText(QStringLiteral("1"));
        w.ACT_selezionaExecute();
    });
    // Answers are used in the order of the questions. The No comes second, so all three rows in
    // each table must survive even though repeating was agreed to.
    messages().answers << mrYes << mrNo;  // repeat the run: yes; delete its timing: no
    form->ACT_batteriaExecute();
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Prova già cronometrata. Ripetere la prova?"));
    EXPECT_EQ(messages().shown[1].text,
              QStringLiteral("[Buggy] Batteria 1  Run: 1\nConfermi la cancellazione della prova cronometrata?"));
    EXPECT_EQ(Conta(QStringLiteral("gara")), gara);
    EXPECT_EQ(Conta(QStringLiteral("giri")), giri);
}

TEST_F(ComandiTest, AltEIlTastoSottolineatoEseguonoIlComando) {
    int scelte = 0, impostazioni = 0;
    // Both callbacks only count and return at once; a real modal dialog here would block the key
    // test.
    form->Peers().SceltaBatteria = [&] {
        ++scelte;
        Gara().batteria = -1;
    };
    form->Peers().MostraImposta = [&] {
        ++impostazioni;
        return false;
    };
    form->resize(1280, 800);
    form->show();
    form->activateWindow();
    // Qt matches Alt shortcuts against the active window, so a key sent before activation would be
    // lost.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == form.get(); }));

    struct Caso {
        int lingua;
        Qt::Key batteria, imposta;
        const char *testoBatteria;
    } casi[] = {{1, Qt::Key_B, Qt::Key_I, "&Batteria"}, {2, Qt::Key_H, Qt::Key_S, "&Heat"}};
    for (const Caso &c : casi) {
        ASSERT_TRUE(Lang().SetActive(c.lingua));
        EXPECT_EQ(Bottone(QStringLiteral("BUT_batteria"))->text(), QString::fromUtf8(c.testoBatteria));
        // The counters run on across the languages, so each pass compares with its own starting
        // values: 0 to 1 for the first, 1 to 2 for the second.
        const int s0 = scelte, i0 = impostazioni;
        QTest::keyClick(form.get(), c.batteria, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return scelte == s0 + 1; })) << c.lingua;
        QTest::keyClick(form.get(), c.imposta, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return impostazioni == i0 + 1; })) << c.lingua;
        // Checked again after the second key, to show that the settings key did not run the heat
        // choice as well.
        EXPECT_EQ(scelte, s0 + 1) << c.lingua;
    }
    ASSERT_TRUE(Lang().SetActive(1));

    // A disabled command does not run from its key and looks disabled.
    form->AbilitaComandi(true, false);
    EXPECT_FALSE(Bottone(QStringLiteral("BUT_batteria"))->isEnabled());
    EXPECT_TRUE(Bottone(QStringLiteral("BUT_close"))->isEnabled());
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(form.get(), Qt::Key_I, Qt::AltModifier);
    // Each counter stands at 2 after the two languages, so either key getting through would make a
    // 3. The wait is expected to time out, and 300 ms gives a late event the chance to show.
    EXPECT_FALSE(waitFor([&] { return scelte == 3 || impostazioni == 3; }, 300));
    form->AbilitaComandi(false, false);
    EXPECT_TRUE(Bottone(QStringLiteral("BUT_batteria"))->isEnabled());
}

// Text colour of a command as drawn: the darkest pixel's grey level is its caption.
int LuminositaTesto(QWidget *b) {
    // Works on the widget as painted and returns the highest grey level found, from 0 for black to
    // 255 for white. With light text on a dark face that level comes from the text.
    const QImage img = b->grab().toImage();
    int massimo = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) massimo = std::max(massimo, qGray(img.pixel(x, y)));
    return massimo;
}

TEST_F(ComandiTest, IComandiDisabilitatiSonoGrigiEQuelloSottoIlMouseLeggibile) {
    form->resize(1280, 800);
    form->show();
    QPushButton *b = Bottone(QStringLiteral("BUT_batteria"));
    ASSERT_NE(b, nullptr);
    const int attivo = LuminositaTesto(b);
    EXPECT_GT(attivo, 200);  // white caption
    form->AbilitaComandi(true, false);
    const int spento = LuminositaTesto(b);
    // The gap between 140 and 200 keeps the two states clearly apart, so small differences in font
    // smoothing do not decide the result.
    EXPECT_LT(spento, 140) << "disabled caption still bright";
    form->AbilitaComandi(false, false);
    // hovered: light caption on a dark face, never a blank light box
    b->setAttribute(Qt::WA_UnderMouse, true);
    // The hover state is set by hand and announced with an Enter event, so the result does not
    // depend on where the real pointer is.
    QEvent entra(QEvent::Enter);
    QCoreApplication::sendEvent(b, &entra);
    const QImage img = b->grab().toImage();
    // Two pixels in from the left edge at half height is the button's face, away from the caption.
    const QRgb centro = img.pixel(2, img.height() / 2);
    EXPECT_LT(qGray(centro), 128) << "hovered command face too light";
    EXPECT_GT(LuminositaTesto(b), 200);
}

// Whether the stop list's frame covers any of the controls the timekeeper reads.
QStringList Coperti(const QRect &lista, timing::TFormGara &f) {
    QStringList coperti;
    // Hidden or absent controls cannot be covered and are skipped. Positions are mapped to the
    // screen because the list's frame is given in screen coordinates; rectangles that merely touch
    // do not intersect.
    auto controlla = [&](QWidget *w, const QString &nome) {
        if (!w || w->isHidden()) return;
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (r.intersects(lista)) coperti << nome;
    };
    controlla(f.findChild<QToolBar *>(), QStringLiteral("command bar"));
    controlla(f.LAB_trascorso, QStringLiteral("elapsed time"));
    controlla(f.LAB_resta, QStringLiteral("remaining time"));
    // Only the position, number and name columns count; the list may lie over the other columns of
    // a row.
    for (int r = 0; r < f.RigheVisibili(); ++r) {
        controlla(f.righe[r].LAB_n, QStringLiteral("row %1 position").arg(r + 1));
        controlla(f.righe[r].l[0], QStringLiteral("row %1 number").arg(r + 1));
        controlla(f.righe[r].l[1], QStringLiteral("row %1 name").arg(r + 1));
    }
    return coperti;
}

TEST_F(ComandiTest, LaListaStopSiApreLontanaDaComandiOrologiEPrimeColonne) {
    for (const QSize dimensione : {QSize(1280, 800), QSize(1920, 1080)}) {
        // The stored position is removed in each pass, since the first size leaves 300,200 behind
        // and the second would open there instead of choosing a place.
        const RegKey pos = RegKey::Sub(CurrentProfile().key + QStringLiteral("/FormStop"));
        pos.DeleteValue(QStringLiteral("Left"));
        pos.DeleteValue(QStringLiteral("Top"));
        timing::TFormGara f(nullptr, Peers());
        f.ImpostaRighe(dm.get());
        f.setGeometry(QRect(QPoint(0, 0), dimensione));
        f.show();
        // A window system may apply the size later than `show()`, and the list's place is judged
        // against the final width.
        ASSERT_TRUE(waitFor([&] { return f.isVisible() && f.width() == dimensione.width(); }));
        f.FormResize();
        timing::TFormStop *stop = f.FormStop();
        stop->show();
        // The frame rectangle includes the title bar and borders, which can hide a control just as
        // the contents can.
        const QRect lista = stop->frameGeometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), dimensione).contains(lista)) << dimensione.width();
        EXPECT_EQ(Coperti(lista, f), QStringList()) << dimensione.width();
        // afterwards it opens where it was left
        stop->move(300, 200);
        stop->hide();
        stop->show();
        EXPECT_EQ(stop->pos(), QPoint(300, 200));
        stop->hide();
    }
    // This list belongs to another race window and has never been moved, so its position can only
    // come from what the earlier one stored.
    timing::TFormStop nuova(form.get());
    nuova.show();
    EXPECT_EQ(nuova.pos(), QPoint(300, 200));  // remembered across windows
}

}  // namespace
}  // namespace corvane::test
