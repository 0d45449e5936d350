// The track view's windows offscreen on a real race database: the designer's track commands,
// path and box tracing, and the live view.
#include "tests/timing/race/track/PistaFixture.h"
#include "timing/race/track/NewPista.h"
#include "timing/race/track/PistaAvvio.h"
#include "timing/race/track/ToolBox.h"
#include "timing/race/track/ToolPercorso.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace corvane::test {
namespace {

using namespace corvane::timing;

// Builds the track view with its four companion windows on the fixture's database. A test first
// inserts tracks and settings, then calls Crea, then works the buttons as a user would and checks
// windows, messages and tables.
class Sinottico : public PistaFixture {
protected:
    // Inizializza comes last because it loads the current track: the companion windows, the race
    // data and the live flag have to be in place by then. For the same reason rows and settings
    // that a test needs go in before Crea.
    void Crea(bool gestione = true, bool live = false) {
        f = std::make_unique<TfSinottico>(Servizi(gestione));
        nuova = std::make_unique<TfNewPista>(gestione);
        carica = std::make_unique<TfLoadPista>();
        f->ImpostaFinestre(new TfToolPercorso(f.get()), new TfToolBox(f.get(), false), nuova.get(), carica.get());
        f->ImpostaGara(&gara);
        f->live = live;
        f->resize(800, 600);
        f->Inizializza();
    }
    // The windows go while the database and the settings behind their callbacks still exist, and
    // the two dialogs go before the view they were handed to.
    void TearDown() override {
        nuova.reset();
        carica.reset();
        f.reset();
        PistaFixture::TearDown();
    }
    QString FileImmagine(const QString &nome) {
        const QString p = cartella + QLatin1Char('/') + nome;
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(Qt::gray);
        img.save(p, "JPG");
        return p;
    }
    // Runs `dentro` on the next modal dialog, then lets it close.
    static void AlProssimoModale(std::function<void()> dentro) {
        // A zero timer fires at the next turn of an event loop, which is the one the modal dialog
        // runs. It therefore has to be queued before the click that opens the dialog, and the
        // callback itself has to press the button that closes it, or the click would not return.
        QTimer::singleShot(0, [dentro] { dentro(); });
    }
    // Both events are delivered directly, so the handlers have run when this returns. The release
    // reports no button as still held.
    static void Clic(QWidget *w, Qt::MouseButton b, QPoint dove = {5, 5}) {
        QMouseEvent press(QEvent::MouseButtonPress, dove, w->mapToGlobal(dove), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent rel(QEvent::MouseButtonRelease, dove, w->mapToGlobal(dove), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &rel);
    }
    int W() const { return f->imgPista->width(); }
    int H() const { return f->imgPista->height(); }

    std::unique_ptr<TfSinottico> f;
    std::unique_ptr<TfNewPista> nuova;
    std::unique_ptr<TfLoadPista> carica;
    s_gara gara;
};

// Alfa exists beforehand and comes first by name, so a title with Zeta Ring shows that the new
// track was made current and not just picked by the default rule. The blanks around the typed name
// must not reach the table.
TEST_F(Sinottico, NewTrackIsStoredTrimmedAndBecomesCurrent) {
    NuovaPista(QStringLiteral("Alfa"));
    Crea();
    f->show();
    const QString img = FileImmagine(QStringLiteral("pista.jpg"));
    AlProssimoModale([&] {
        EXPECT_EQ(nuova->windowTitle(), QStringLiteral("Nuovo Circuito"));
        EXPECT_EQ(nuova->BBT_ok->text(), QStringLiteral("&Aggiungi"));
        EXPECT_EQ(nuova->BBT_annulla->text(), QStringLiteral("&Esci"));
        // The file answer is queued before the button is pressed, because the click asks for it at
        // once.
        messages().fileAnswers << img;
        nuova->EDI_nome->setText(QStringLiteral("  Zeta Ring  "));
        nuova->BUT_scegli->click();
        ASSERT_EQ(messages().files.size(), 1);
        EXPECT_EQ(messages().files[0].caption, QStringLiteral("Immagine Pista"));
        EXPECT_TRUE(messages().files[0].filter.endsWith(QStringLiteral("Metafiles (*.wmf)|*.wmf")));
        nuova->BBT_ok->click();
    });
    f->spdNew->click();
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM piste WHERE Nome = 'Zeta Ring'")), 1);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Circuito: Zeta Ring"));
    const QByteArray bmp = S().Execute(QStringLiteral("SELECT BMP FROM piste WHERE Nome = 'Zeta Ring'")).rows[0][0].toByteArray();
    EXPECT_TRUE(bmp.startsWith("\xFF\xD8"));  // stored as JPEG
    EXPECT_FALSE(f->imgPista->Immagine().isNull());
}

TEST_F(Sinottico, TrackDialogChecksShowTheirTexts) {
    NuovaPista(QStringLiteral("Alfa"));
    const int beta = NuovaPista(QStringLiteral("Beta"));
    // The stored setting picks Beta; without it Alfa would be loaded as the first by name.
    impo.insert(QStringLiteral("curPista"), QString::number(beta));
    Crea();
    nuova->modifica = true;
    nuova->FormShow();
    EXPECT_EQ(nuova->EDI_nome->text(), QStringLiteral("Beta"));
    EXPECT_FALSE(nuova->immagine.isNull());
    // When a track is edited, the duplicate check has to leave out the track itself, or saving
    // without a new name would be refused. The name of another track is still refused, and a name
    // of blanks counts as empty.
    EXPECT_TRUE(nuova->BBT_okClick());  // its own name
    nuova->EDI_nome->setText(QStringLiteral("Alfa"));
    EXPECT_FALSE(nuova->BBT_okClick());
    nuova->EDI_nome->setText(QStringLiteral("   "));
    EXPECT_FALSE(nuova->BBT_okClick());
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Il nome della pista è già presente\nin archivio !"),
                                               QStringLiteral("Specificare un nome per la pista !")}));
    messages().clear();

    nuova->modifica = false;
    nuova->FormShow();
    nuova->EDI_nome->setText(QStringLiteral("Gamma"));
    // The dialog showed Beta's picture a moment ago. That picture must be gone by now, or the
    // check for a missing one would pass and Gamma would be stored with it.
    nuova->CaricaImmagine(cartella + QStringLiteral("/nessuna.emf"));  // not there: no picture
    EXPECT_FALSE(nuova->BBT_okClick());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Assegnare un'immagine alla pista !")});
}

// A failed insert shows the database error and makes BBT_okClick return false, so name and picture
// stay for another try.
TEST_F(Sinottico, FailedStoreKeepsTheDialogOpenWithItsValues) {
    // This is declared before the view and the dialog so that it is destroyed after them, since
    // the view's callback points to it.
    SessioneGuasta g(S());
    g.guastaSu = QStringLiteral("INSERT INTO piste");
    timing::ServiziPista s = Servizi(true);
    s.sessione = [&g] { return &g; };
    TfSinottico vista(s);
    TfNewPista dlg(true);
    // This test needs the new-track dialog alone, so the other windows are passed as null.
    vista.ImpostaFinestre(nullptr, nullptr, &dlg, nullptr);
    vista.Inizializza();
    dlg.FormShow();
    dlg.EDI_nome->setText(QStringLiteral("Monza"));
    dlg.CaricaImmagine(FileImmagine(QStringLiteral("m.jpg")));
    EXPECT_FALSE(dlg.BBT_okClick());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Errore accesso alla Base Dati !!\ndisk I/O error")});
    EXPECT_EQ(dlg.EDI_nome->text(), QStringLiteral("Monza"));
    EXPECT_FALSE(dlg.immagine.isNull());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM piste")), 0);
}

TEST_F(Sinottico, LoadDeleteAndCloseWriteTheCurrentTrack) {
    const int alfa = NuovaPista(QStringLiteral("Alfa"));
    const int beta = NuovaPista(QStringLiteral("Beta"));
    const int gamma = NuovaPista(QStringLiteral("Gamma"));
    Crea();
    EXPECT_EQ(f->dati.idPista, alfa);
    AlProssimoModale([&] {
        EXPECT_EQ(carica->windowTitle(), QStringLiteral("Seleziona Circuito"));
        ASSERT_EQ(carica->Grid->count(), 3);
        // The list is sorted by name and counts from 0, so row 2 is Gamma.
        carica->Grid->setCurrentRow(2);
        carica->BBT_ok->click();
    });
    f->spdLoad->click();
    EXPECT_EQ(f->dati.idPista, gamma);

    // Answers are queued before the click, because the question is asked and answered inside it.
    messages().answers = {mrYes};
    f->spdDel->click();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Elimino circuito:\nGamma ?")});
    EXPECT_EQ(f->dati.idPista, alfa);  // the first remaining by name
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM piste")), 2);

    // Beta is neither the first by name nor the last one chosen in the dialog, so finding it in
    // curPista shows that closing writes the track current at that moment.
    f->dati.idPista = beta;
    f->CaricaPista();
    f->close();
    EXPECT_EQ(impo.value(QStringLiteral("curPista")), QString::number(beta));
}

TEST_F(Sinottico, TracedPathIsStoredWithThePictureSizeAndComesBackScaled) {
    const int id = NuovaPista(QStringLiteral("Monza"));
    Crea();
    f->show();
    f->resize(1000, 700);
    // The picture gets its new size only through events, so the test waits; storing before that
    // would save the wrong scale.
    ASSERT_TRUE(waitFor([&] { return W() == 1000; }));
    f->spdPercorso->click();
    ASSERT_TRUE(f->spdPercorso->isChecked());
    EXPECT_TRUE(f->ToolPercorso()->isVisible());
    EXPECT_FALSE(f->spdBox->isEnabled());
    EXPECT_EQ(f->IMG_pos1()->pos(), QPoint(4, 4));  // empty path

    f->CentraCursore({200, 100});
    Clic(f->IMG_pos1(), Qt::RightButton);
    f->CentraCursore({400, 300});
    f->ToolPercorso()->spdAppend->click();
    EXPECT_EQ(f->ToolPercorso()->points->count(), 2);
    EXPECT_EQ(f->ToolPercorso()->RigaSelezionata(), 1);
    EXPECT_TRUE(f->pallini[1]->isVisible());

    // closing while tracing is refused
    EXPECT_FALSE(f->close());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Uscire dalla modalità\nmodifica percorso!")});
    messages().clear();

    // The size is kept from before the store, because the resize below changes what W and H
    // return.
    const int w = W(), h = H();
    messages().answers = {mrYes};
    // Pressing the button a second time ends the tracing. As the path was changed, it asks first,
    // and a yes stores the points with the current picture size.
    f->spdPercorso->click();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Percorso modificato.\nConfermi modifiche ?")});
    EXPECT_EQ(S().Execute(QStringLiteral("SELECT ScaleX, ScaleY FROM piste WHERE idx = :i"), {{"i", id}}).rows[0],
              (QVariantList{w, h}));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 2);
    EXPECT_FALSE(f->ToolPercorso()->isVisible());
    EXPECT_FALSE(f->pallini[0]->isVisible());

    f->resize(700, 500);
    ASSERT_TRUE(waitFor([&] { return W() == 700; }));
    // With a picture 1000 wide at the store and 700 now, x 200 comes back as 200 * 700 / 1000 =
    // 140.
    EXPECT_EQ(f->dati.punti[0], QPoint(200 * W() / w, 100 * H() / h));
}

TEST_F(Sinottico, ClearingThePathAndNoToBoxesRestoreWhatIsStored) {
    std::vector<QPoint> box(20, QPoint(-1, -1));
    box[1] = QPoint(30, 40);
    NuovaPista(QStringLiteral("Monza"), 0, {{10, 10}, {20, 20}}, box);
    Crea();
    f->show();
    f->spdPercorso->click();
    // Two answers are needed: this one for emptying the list, the next for storing the empty path
    // when tracing ends. Only the second step removes the rows.
    messages().answers = {mrYes};
    f->ToolPercorso()->SvuotaLista1Click();
    EXPECT_EQ(f->ToolPercorso()->points->count(), 0);
    messages().answers = {mrYes};
    f->spdPercorso->click();
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteXY")), 0);

    f->spdBox->click();
    ASSERT_TRUE(f->spdBox->isChecked());
    EXPECT_EQ(f->CentroCursore().x() == 30 || f->IMG_pos1()->pos() == QPoint(4, 4), true);
    f->CentraCursore({300, 200});
    // The button of a row puts the marker's centre into that box, so box 5 takes 300,200.
    f->ToolBox()->pulsanti[5]->click();
    EXPECT_EQ(f->ToolBox()->posizioni[5]->text(), QStringLiteral("300,200"));
    EXPECT_TRUE(f->quadrati[5]->isVisible());
    // rigaMenu tells the menu command which row it works on. Box 1 is unset in memory only, and
    // its stored row is still there for the reload further down.
    f->ToolBox()->rigaMenu = 1;
    f->ToolBox()->Annulla1Click();
    EXPECT_EQ(f->ToolBox()->posizioni[1]->text(), QStringLiteral("?,?"));
    EXPECT_FALSE(f->close());
    EXPECT_EQ(messages().texts().last(), QStringLiteral("Uscire dalla modalità\nmodifica box!"));
    messages().clear();
    // A no throws away both changes by going back to the stored rows: box 1 has its place again
    // and box 5 is unset.
    messages().answers = {mrNo};
    f->spdBox->click();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Posizioni BOX modificate.\nConfermi modifiche ?")});
    // The path stored above wrote a size of its own, but the boxes have separate scale columns
    // that are still NULL, so box 1 comes back unscaled.
    EXPECT_EQ(f->dati.box[1], QPoint(30, 40));  // scale 0: as stored
    EXPECT_EQ(f->dati.box[5], QPoint(-1, -1));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM pisteBox")), 20);
}

TEST_F(Sinottico, RightClickWhileTracingBoxesOpensTheDriverMenu) {
    NuovaPista(QStringLiteral("Monza"));
    Crea();
    f->show();
    f->spdBox->click();
    // The callback is queued before the right click so that it runs while the menu is open, even
    // if the menu holds up the click. The third entry has index 2 and therefore sets box 2.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(f->popupPiloti->isVisible());
        const QList<QAction *> voci = f->popupPiloti->actions();
        ASSERT_EQ(voci.size(), 20);
        EXPECT_EQ(voci[0]->text(), QStringLiteral("Pilota &1"));
        EXPECT_EQ(voci[19]->text(), QStringLiteral("Pilota 20"));
        voci[2]->trigger();
        f->popupPiloti->close();
    });
    f->CentraCursore({100, 80});
    Clic(f->IMG_pos1(), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return f->dati.box[2] == QPoint(100, 80); }));
    // The same right click adds a point while a path is traced, so the count shows that the mode
    // decides what the click does.
    EXPECT_EQ(f->dati.NumeroPunti(), 0);  // no point appended
}

// Deleting the only track leaves nothing to move on to: idPista keeps the old idx and the title
// has no name. A valid looking idx is thus no proof of a track, and the tracing button has to
// spring back while editing reports the empty archive.
TEST_F(Sinottico, TracingNeedsATrackThatStillExists) {
    const int id = NuovaPista(QStringLiteral("Monza"));
    Crea();
    messages().answers = {mrYes};
    f->spdDel->click();
    EXPECT_EQ(f->dati.idPista, id);  // kept
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Circuito: "));
    f->spdPercorso->click();
    EXPECT_FALSE(f->spdPercorso->isChecked());
    f->spdEdit->click();
    EXPECT_EQ(messages().texts().last(), QStringLiteral("Non ci sono circuiti in archivio !"));
}

// Counts the move events of the widgets it is installed on. Returning false lets each event go on
// to its widget.
class Spostamenti : public QObject {
public:
    int n = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Move) ++n;
        return false;
    }
};

TEST_F(Sinottico, LiveViewUpdatesHiddenOnlyWithForceAndMovesOnlyOnChange) {
    std::vector<QPoint> box(20, QPoint(-1, -1));
    box[0] = QPoint(100, 100);
    NuovaPista(QStringLiteral("Monza"), 0, {{10, 10}, {50, 50}, {90, 90}}, box);
    Crea(false, true);
    EXPECT_FALSE(f->spdPercorso->isVisible() && f->spdPercorso->isVisibleTo(f.get()));
    EXPECT_TRUE(f->PistaCaricata());
    auto &p = gara.piloti[0];
    p.nomeid = 5;
    p.posiz = 1;
    p.nome = QStringLiteral("Rossi Mario");
    p.nomeBreve = QStringLiteral("Rossi M.");
    // A hidden view ignores updates unless the last argument forces them, so the label stays empty
    // here and is filled by the forced call below.
    f->AggiornaPilota(0, false);  // hidden: nothing
    EXPECT_EQ(f->lblPiloti[0]->text(), QString());
    f->AggiornaPilota(0, true);
    EXPECT_EQ(f->lblPiloti[0]->text(), QStringLiteral("[ 1] Rossi M."));
    EXPECT_EQ(f->lblGiri[0]->text(), QStringLiteral("-"));
    EXPECT_EQ(f->caschi[0]->toolTip(), QStringLiteral("Rossi Mario"));
    EXPECT_EQ(f->caschi[0]->pos(), QPoint(100 - 37, 100 - 22));  // parked at its box

    TestClock orologio(50000);
    SetClock(&orologio);
    // With a lap counted, the helmet leaves its box for the path. Three points and an expected lap
    // of 3000 ms make 1000 ms a point.
    p.giri = 1;
    p.tickPassaggio = 50000;
    f->show();
    f->PosizionaPilota(0, 3000, false);
    const QPoint primo = f->caschi[0]->pos();
    EXPECT_EQ(primo, QPoint(f->dati.punti[0].x() - 37, f->dati.punti[0].y() - 22));
    Spostamenti mosse;
    // The filters go on after the first placement, so that move is not counted.
    f->caschi[0]->installEventFilter(&mosse);
    f->numeri[0]->installEventFilter(&mosse);
    // At 500 ms the helmet is still on point 0, so neither it nor its number may be moved. At 1500
    // ms in total it goes to point 1.
    orologio.Advance(500);  // same point
    f->PosizionaPilota(0, 3000, false);
    QApplication::processEvents();
    EXPECT_EQ(mosse.n, 0);
    orologio.Advance(1000);
    f->PosizionaPilota(0, 3000, false);
    QApplication::processEvents();
    EXPECT_EQ(f->caschi[0]->pos(), QPoint(f->dati.punti[1].x() - 37, f->dati.punti[1].y() - 22));
    EXPECT_EQ(f->numeri[0]->pos(), f->caschi[0]->pos());  // posNum 1: top left
    // The clock is a local object, so it has to be unset before the test ends.
    SetClock(nullptr);

    // a position whose slot is empty hides that slot's helmet
    p.nomeid = 0;
    f->AggiornaPilota(0, false);
    EXPECT_FALSE(f->caschi[0]->isVisible());
    f->AzzeraPiloti();
    EXPECT_EQ(f->lblPiloti[0]->text(), QString());
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// Draws a whole race once: 40 path points in a saw-tooth line, 20 boxes in a row above it and four
// drivers, the last without laps. The picture is also saved in the test folder, but only the
// checks below decide the result.
TEST_F(Sinottico, FixtureRaceIsDrawnWithHelmetsNumbersAndThePanel) {
    std::vector<QPoint> percorso;
    for (int i = 0; i < 40; ++i) percorso.emplace_back(100 + 15 * i, 300 + (i % 10) * 8);
    std::vector<QPoint> box(20, QPoint(-1, -1));
    for (int i = 0; i < 20; ++i) box[static_cast<size_t>(i)] = QPoint(60 + 35 * i, 120);
    NuovaPista(QStringLiteral("Monza"), 0, percorso, box);
    // The bounds go in before Crea, and the shown window has to take the stored width of 900 over
    // the 800 that Crea sets.
    S().Execute(QStringLiteral("UPDATE piste SET FormLeft = 30, FormTop = 40, FormWidth = 900, FormHeight = 600"));
    Crea(false, true);
    f->show();
    ASSERT_TRUE(waitFor([&] { return f->width() == 900; }));
    TestClock orologio(100000);
    SetClock(&orologio);
    const char *nomi[] = {"Rossi M.", "Bianchi L.", "Verdi P.", "Neri A."};
    for (int s = 0; s < 4; ++s) {
        auto &p = gara.piloti[static_cast<size_t>(s)];
        p.nomeid = s + 1;
        p.posiz = s + 1;
        p.nomeBreve = QString::fromLatin1(nomi[s]);
        p.nome = p.nomeBreve;
        p.giri = s == 3 ? 0 : 5 - s;
        p.distLeader = s == 0 ? 0 : s / 86400.0;
        // The passings lie 2500 ms apart and a point lasts 20000 / 40 = 500 ms, so slots 0, 1 and
        // 2 stand on points 0, 5 and 10 and do not overlap.
        p.tickPassaggio = 100000 - 2500 * static_cast<uint32_t>(s);
        f->AggiornaPilota(s, true);
        f->PosizionaPilota(s, 20000, false);
    }
    SetClock(nullptr);
    QApplication::processEvents();
    const QImage img = f->grab().toImage();
    img.save(cartella + QStringLiteral("/vista.png"));
    EXPECT_EQ(f->lblDistacchi[0]->text(), QStringLiteral("Leader"));
    EXPECT_EQ(f->lblDistacchi[1]->text(), QStringLiteral("01.000"));
    EXPECT_EQ(f->lblGiri[3]->text(), QStringLiteral("-"));
    // the panel is black around its rows; helmets and numbers are on the picture
    const QPoint inPannello = f->Panel1->mapTo(f.get(), QPoint(f->Panel1->width() - 3, 102));
    EXPECT_EQ(img.pixelColor(inPannello), QColor(Qt::black));
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(f->caschi[static_cast<size_t>(s)]->isVisible()) << s;
        EXPECT_TRUE(f->numeri[static_cast<size_t>(s)]->isVisible()) << s;
    }
    EXPECT_EQ(f->caschi[3]->pos(), QPoint(60 + 35 * 3 - 37, 120 - 22));  // no laps: at its box
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// The windows are created in two orders, once with the view in the middle and once with it last.
// In both, each window has to find the view, whether it was created before or after it.
TEST_F(Sinottico, WindowsJoinTheTrackViewInEitherProgramsOrder) {
    const QStringList tempo = {"TfLoadPista", "TfNewPista", "TfSinottico", "TfToolBox", "TfToolPercorso"};
    const QStringList gestione = {"TfToolPercorso", "TfToolBox", "TfLoadPista", "TfNewPista", "TfSinottico"};
    for (const QStringList &ordine : {tempo, gestione}) {
        OpzioniPista o;
        o.servizi = [this] { return Servizi(true); };
        o.ospitato = true;
        TfSinottico *creato = nullptr;
        // The callback runs while the windows are being created and must report the same view that
        // fSinottico points to.
        o.creato = [&creato](TfSinottico *s) { creato = s; };
        const auto passi = PassiPista(o);
        std::vector<Created> fatti;
        // Each name is looked up in the steps, so the order of creation comes from the test's list
        // and not from PassiPista.
        for (const QString &nome : ordine)
            for (const auto &[n, crea] : passi)
                if (n == nome) fatti.push_back(crea());
        ASSERT_TRUE(fSinottico);
        EXPECT_EQ(creato, fSinottico.data());
        EXPECT_TRUE(fSinottico->ToolBox() && fSinottico->ToolPercorso() && fSinottico->NewPista() &&
                    fSinottico->LoadPista());
        EXPECT_EQ(fSinottico->ToolBox()->parentWidget(), fSinottico.data());
        // When ospitato is set, the view offers no exit button of its own.
        EXPECT_FALSE(fSinottico->spdExit->isVisibleTo(fSinottico.data()));
        while (!fatti.empty()) fatti.pop_back();  // freed last created first, as the start-up does
        // fSinottico must be empty again before the next round. In the second order the view is
        // freed first, while the tool windows that have it as parent are still in the list, so
        // their entries have to cope with a parent that goes before them.
        EXPECT_FALSE(fSinottico);
    }
}

}  // namespace
}  // namespace corvane::test
