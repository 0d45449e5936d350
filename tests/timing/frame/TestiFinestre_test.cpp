// Every window and dialog of the timing program on a meeting with long names, at its first size
// and at 1280x800 (the race window also at 1024x657), on the desktop screen and on the smallest
// field laptop's (1024x768, with window frames), in Italian and in English, and after a
// switch from the other language: no visible text is cut, none belongs to the other language,
// every enabled button's caption stands out from it, and no form looks a text up under a key
// its table lacks. The race window also when the race has ended; the track designer's windows.
#include "tests/support/TestiTagliati.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/frame/DLG_cambioIP.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/race/FormLogRX.h"
#include "timing/race/FormSelezione.h"
#include "timing/race/FormTransponder.h"
#include "timing/race/track/NewPista.h"
#include "timing/race/track/Sinottico.h"
#include "timing/race/track/ToolBox.h"
#include "timing/race/track/ToolPercorso.h"

#include "platform/Lang.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace corvane::test {
namespace {

using namespace corvane::timing;

const QSize kGrande(1280, 800);
const QSize kPrima(1024, 657);

// Relative luminance of a pixel (sRGB).
double Luminanza(QRgb c) {
    const auto lin = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// Enabled push buttons of `w` whose caption cannot be read: inside the frame the lightest and the
// darkest pixel are less than 3:1 apart, so the caption hardly differs from its background.
QStringList PulsantiIlleggibili(QWidget *w, const QString &chi) {
    QStringList out;
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(w) || !b->isEnabled() || b->text().isEmpty() || b->width() < 12 || b->height() < 12) continue;
        const QImage img = b->grab().toImage();
        const QRect dentro = img.rect().adjusted(4, 4, -4, -4);
        double min = 1, max = 0;
        for (int y = dentro.top(); y <= dentro.bottom(); ++y)
            for (int x = dentro.left(); x <= dentro.right(); ++x) {
                const double l = Luminanza(img.pixel(x, y));
                min = std::min(min, l);
                max = std::max(max, l);
            }
        const double contrasto = (max + 0.05) / (min + 0.05);
        if (contrasto < 3.0)
            out << QStringLiteral("%1: button \"%2\" contrast %3").arg(chi, b->text()).arg(contrasto, 0, 'f', 2);
    }
    return out;
}

// The language the windows are created in, and the one they are checked in.
struct Lingue {
    int prima, dopo;
};

class FinestreTempo : public FormGaraTest, public ::testing::WithParamInterface<Lingue> {
protected:
    int Lingua() const { return GetParam().dopo; }
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        ASSERT_TRUE(Lang().SetActive(GetParam().prima));
        // Qt's own texts (standard buttons) follow the language as in the program
        ASSERT_TRUE(FollowQtTranslations(qt_));
        ASSERT_TRUE(qt_.SetActive(GetParam().prima));
        FormGaraTest::SetUp();
        TFORM_imposta::ImpostaCreaDecoderProprio([](MessageReceiver *) { return std::unique_ptr<TDecoder>(); });
        Lang().SetUnknownKeyHandler([this](const QString &t, const QString &k) {
            const QString v = t + QLatin1Char('/') + k;
            if (!ignote.contains(v)) ignote << v;
        });
        Riunione();
    }
    void TearDown() override {
        SetInputHandler(nullptr);
        answerDialogsFromLog();
        Lang().SetUnknownKeyHandler(nullptr);
        Lang().SetActive(kItaliano);
        qt_.SetActive(kEnglish);
        TFORM_imposta::ImpostaCreaDecoderProprio(nullptr);
        FormGaraTest::TearDown();
    }

    // A touring category with a heat of ten drivers with long names and a final, and the long
    // titles of a championship.
    void Riunione() {
        const int cat = CreaCategoria(QStringLiteral("Touring 1:10 Elettrico"));
        CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1 Qualifiche Touring"),
                     {{QStringLiteral("Lindqvist-Aaltonen"), QStringLiteral("Mikael"), QStringLiteral("FIN"), 1234567, 1},
                      {QStringLiteral("Castiglioni Brambilla"), QStringLiteral("Giovanbattista"), QStringLiteral("ITA"),
                       2345678, 2},
                      {QStringLiteral("Van der Westhuizen"), QStringLiteral("Pieter-Jan"), QStringLiteral("NED"), 3456789, 3},
                      {QStringLiteral("Fernández-Villaverde"), QStringLiteral("José María"), QStringLiteral("ESP"), 4567890,
                       4},
                      {QStringLiteral("Wojciechowski"), QStringLiteral("Przemysław"), QStringLiteral("POL"), 5678901, 5},
                      {QStringLiteral("Dupont-Aignan"), QStringLiteral("Jean-Baptiste"), QStringLiteral("FRA"), 6789012, 6},
                      {QStringLiteral("Schwarzenberger"), QStringLiteral("Maximilian"), QStringLiteral("GER"), 7890123, 7},
                      {QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("ITA"), 8901234, 8},
                      {QStringLiteral("O'Sullivan-Whitmore"), QStringLiteral("Christopher"), QStringLiteral("IRL"), 9012345,
                       9},
                      {QStringLiteral("Papadopoulos"), QStringLiteral("Konstantinos"), QStringLiteral("GRE"), 1023456, 10}});
        Orario(1, 0, 46000 + EncodeTime(9, 0, 0, 0));
        Orario(1, 0, 46000 + EncodeTime(14, 30, 0, 0));
        Risultato(1, 1, 0, 0, 1, 12);
        CreaBatteria(2, 1, cat, QStringLiteral("Finale A"), {}, 3, QStringLiteral("A"));
        Orario(2, 1, 46000 + EncodeTime(17, 45, 0, 0));
        CreaBatteria(3, 2, cat, QStringLiteral("Prove libere Touring"), {});
        Imposta(QStringLiteral("titolo"), QStringLiteral("Campionato Italiano Touring 1:10 Elettrico - 3a prova"));
        Imposta(QStringLiteral("titolo2"), QStringLiteral("Pista Internazionale di Castelletto di Branduzzo"));
        Imposta(QStringLiteral("lingua"), QString::number(Lingua()));  // the settings dialog switches to it
    }

    // The cut texts of `w` shown at each size (an invalid size: as it is).
    void Verifica(QWidget *w, const QString &nome, const QList<QSize> &misure = {QSize()}) {
        for (const QSize &s : misure) {
            if (s.isValid()) w->resize(s);
            if (!w->isVisible()) w->show();
            if (w->layout()) w->layout()->activate();
            QApplication::processEvents();
            const QString chi = QStringLiteral("%1 %2x%3 %4").arg(nome).arg(w->width()).arg(w->height()).arg(Lang().ActiveName());
            tagliati << TestiTagliati(w, chi);
            altraLingua << TestiAltraLingua(w, chi);
            illeggibili << PulsantiIlleggibili(w, chi);
            // CORVANE_SHOTS names a folder: each window checked is saved there as a picture
            const QString foto = qEnvironmentVariable("CORVANE_SHOTS");
            if (!foto.isEmpty()) w->grab().save(foto + QLatin1Char('/') + QString(chi).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".png"));
        }
    }

    // Input boxes as the interactive ones are built, checked and cancelled.
    void InputVerificati() {
        SetInputHandler([this](const InputRequest &r, QString &) {
            QInputDialog d(r.parent);
            d.setWindowTitle(r.caption);
            d.setLabelText(r.prompt);
            d.setTextValue(r.value);
            Verifica(&d, QStringLiteral("input \"%1\"").arg(r.prompt));
            return false;
        });
    }

    // A running heat: every driver has laps.
    void InCorsa() {
        form->IMG_startClick();
        for (int giro = 1; giro <= 3; ++giro)
            for (int s = 0; s < 10; ++s) Passa(s, static_cast<uint32_t>(giro * 31000 + s * 700 + (s % 3) * 1200));
        Orologio(95000);
        form->TIM_visTimer();
        form->MostraPosizioni(false);
    }

    QStringList tagliati, altraLingua, illeggibili, ignote;
    LangDispatcher qt_{2};
};

TEST_P(FinestreTempo, NessunTestoTagliato) {
    // race window: the heat loaded, its parameters changed by hand, then running
    InputVerificati();
    form->show();  // showing clears the race: the heat comes after
    form->CaricaBatteria(1, 2, 0);
    ASSERT_TRUE(Gara().battCaricata);
    // the switch, when the window was made in the other language
    ASSERT_TRUE(Lang().SetActive(Lingua()));
    ASSERT_TRUE(qt_.SetActive(Lingua()));
    // at the size it opens with on this screen, then at the two sizes
    Verifica(form.get(), QStringLiteral("TFormGara loaded"), {QSize(), kPrima, kGrande});
    form->LAB_durataClick();
    form->LAB_minimoClick();
    InCorsa();
    Verifica(form.get(), QStringLiteral("TFormGara running"), {kPrima, kGrande});
    form->ACT_classRT->trigger();  // the ranking list beside the rows
    Verifica(form.get(), QStringLiteral("TFormGara ranking"), {kPrima, kGrande});
    form->ACT_classRT->trigger();
    form->etichettaCliccata = form->righe[1].l[1];
    form->ACT_addLapExecute();
    form->FormStop()->show();
    for (int s : {2, 11, 20}) form->FormStop()->AggiungiRiga(QString::asprintf(" %2d -stop- %-2d", s, 12));
    Verifica(form->FormStop(), QStringLiteral("TFormStop"));
    form->FormStop()->hide();
    messages().answers << mrYes;  // close the race
    form->IMG_stopClick(true);
    ASSERT_FALSE(Gara().inCorso);
    Verifica(form.get(), QStringLiteral("TFormGara ended"), {kPrima, kGrande});

    // heat choice, a timed heat selected
    {
        TFORM_selezione w(form.get());
        ASSERT_TRUE(w.FormShow());
        w.TreeView1->setCurrentItem(w.Prossime()->child(0));
        w.NonPianificate()->setExpanded(true);
        Verifica(&w, QStringLiteral("TFORM_selezione"), {QSize(), kGrande});
    }
    // settings, every page, with each kind of decoder on its page
    {
        RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
        TFORM_imposta d;
        d.show();
        for (int i = 0; i < d.PGC_impostazioni->count(); ++i) {
            d.PGC_impostazioni->setCurrentIndex(i);
            Verifica(&d, QStringLiteral("TFORM_imposta page %1").arg(i));
        }
        d.PGC_impostazioni->setCurrentWidget(d.TAB_transponder);
        for (int t = 0; t < d.CBX_transponder->count(); ++t) {
            d.CBX_transponder->setCurrentIndex(t);
            d.CBX_transponderChange();
            Verifica(&d, QStringLiteral("TFORM_imposta decoder %1").arg(t));
            for (QRadioButton *porta : {d.RAB_usb, d.RAB_tcp})
                if (porta->isVisibleTo(&d) && porta->isEnabled()) {
                    porta->setChecked(true);
                    d.RAB_comClick(porta);
                    Verifica(&d, QStringLiteral("TFORM_imposta decoder %1 %2").arg(t).arg(porta->text()));
                }
        }
        TDLG_cambioIP ip(&d);
        Verifica(&ip, QStringLiteral("TDLG_cambioIP"));
    }
    // transponder check, receive log, about box
    {
        TForm_nTransponder t(form.get());
        t.FormShow();
        Verifica(&t, QStringLiteral("TForm_nTransponder"), {QSize(), kGrande});
    }
    {
        TFORM_logRX log;
        log.FormShow();
        log.AggiungiRiga(QStringLiteral("1234567  00:01:35.123  (2)"), 3);
        Verifica(&log, QStringLiteral("TFORM_logRX"), {QSize(), QSize(log.width(), 780)});
    }
    {
        TAboutBox a;
        Verifica(&a, QStringLiteral("TAboutBox"));
    }
    // live track view with the heat's drivers
    {
        ServiziPista sp;
        sp.sessione = [this] { return &dataB->DBDatabase1(); };
        sp.LeggiImpo = [](const QString &, const QString &d) { return d; };
        TfSinottico v(sp);
        v.live = true;
        v.resize(800, 500);
        v.Inizializza();
        v.show();
        for (int p = 0; p < kSlotPiloti; ++p) v.AggiornaPilota(p, true);
        Verifica(&v, QStringLiteral("TfSinottico"), {QSize(800, 500), kGrande});
    }
    // track designer: its tools and dialogs
    {
        ServiziPista sp;
        sp.sessione = [this] { return &dataB->DBDatabase1(); };
        sp.LeggiImpo = [](const QString &, const QString &d) { return d; };
        TfSinottico v(sp);
        TfToolPercorso percorso(&v);
        TfToolBox box(&v);
        TfNewPista nuova(false);
        TfLoadPista carica;
        v.ImpostaFinestre(&percorso, &box, &nuova, &carica);
        v.Inizializza();
        Verifica(&percorso, QStringLiteral("TfToolPercorso"));
        box.MostraTesti();
        Verifica(&box, QStringLiteral("TfToolBox"));
        nuova.Collega(&v);
        nuova.FormShow();
        Verifica(&nuova, QStringLiteral("TfNewPista"));
        carica.Collega(&v);
        carica.Carica();
        Verifica(&carica, QStringLiteral("TfLoadPista"));
    }

    EXPECT_TRUE(tagliati.isEmpty()) << tagliati.size() << " cut texts:\n" << tagliati.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(altraLingua.isEmpty()) << altraLingua.size() << " texts of the other language:\n"
                                       << altraLingua.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(illeggibili.isEmpty()) << illeggibili.size() << " unreadable buttons:\n"
                                       << illeggibili.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ignote.isEmpty()) << "texts looked up under unknown keys: " << ignote.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lingue, FinestreTempo,
                         ::testing::Values(Lingue{kItaliano, kItaliano}, Lingue{kEnglish, kEnglish},
                                           Lingue{kEnglish, kItaliano}, Lingue{kItaliano, kEnglish}),
                         [](const ::testing::TestParamInfo<Lingue> &i) {
                             const auto nome = [](int l) { return std::string(l == kItaliano ? "Italiano" : "English"); };
                             return i.param.prima == i.param.dopo ? nome(i.param.dopo)
                                                                  : nome(i.param.prima) + "To" + nome(i.param.dopo);
                         });

}  // namespace
}  // namespace corvane::test
