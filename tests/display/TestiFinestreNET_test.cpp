// The display program's windows on a race with long names, at their first size and at
// 1280x800 (the race window also at 1024x657), in Italian and in English, and after a switch
// from the other language: no visible text is cut, none belongs to the other language, and no
// form looks a text up under a key its table lacks.
#include "tests/display/DisplayFixture.h"
#include "tests/support/TestiTagliati.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/race/FormStop.h"

#include <QApplication>
#include <QLayout>
#include <QTabWidget>

using namespace corvane;
using namespace corvane::test;

namespace {

// The language the windows are created in, and the one they are checked in.
struct Lingue {
    int prima, dopo;
};

class FinestreNET : public FormGaraNETTest, public ::testing::WithParamInterface<Lingue> {
protected:
    void SetUp() override {
        Lang().SetUnknownKeyHandler([this](const QString &t, const QString &k) {
            const QString v = t + QLatin1Char('/') + k;
            if (!ignote.contains(v)) ignote << v;
        });
        FormGaraNETTest::SetUp();
        ASSERT_TRUE(Lang().SetActive(GetParam().prima));
    }
    void TearDown() override {
        Lang().SetUnknownKeyHandler(nullptr);
        FormGaraNETTest::TearDown();
    }

    void Verifica(QWidget *w, const QString &nome, const QList<QSize> &misure = {QSize()}) {
        for (const QSize &s : misure) {
            if (s.isValid()) w->resize(s);
            if (!w->isVisible()) w->show();
            if (w->layout()) w->layout()->activate();
            QApplication::processEvents();
            const QString chi =
                QStringLiteral("%1 %2x%3 %4").arg(nome).arg(w->width()).arg(w->height()).arg(Lang().ActiveName());
            tagliati << TestiTagliati(w, chi);
            altraLingua << TestiAltraLingua(w, chi);
        }
    }

    QStringList tagliati, altraLingua, ignote;
};

TEST_P(FinestreNET, NessunTestoTagliato) {
    feed.close();
    tempo.descGara = QStringLiteral("[Touring 1:10 Elettrico] Batteria 1");
    tempo.batteria = 1;
    tempo.manche = 2;
    const char *nomi[] = {"Lindqvist-Aaltonen Mikael", "Castiglioni Brambilla Giovanbattista",
                          "Van der Westhuizen Pieter-Jan", "O'Sullivan-Whitmore Christopher"};
    for (int i = 0; i < 4; ++i) {
        tempo.piloti[i].nomeid = 10 + i;
        tempo.piloti[i].nome = QString::fromUtf8(nomi[i]);
        tempo.piloti[i].ordPartenza = i + 1;
        tempo.piloti[i].posiz = i + 1;
    }
    Mostra();
    ASSERT_TRUE(waitFor([&] { return Testo(1, 1) == QString::fromUtf8(nomi[1]); }));
    tempo.inCorso = true;
    for (int i = 0; i < 4; ++i) {
        s_piloti &p = tempo.piloti[i];
        p.giri = 3;
        p.tTotale = (95000 + i * 1300) / 86400000.0;
        p.tUltimoGiro = (31000 + i * 400) / 86400000.0;
        server->InviaNuovoGiro();
    }
    ASSERT_TRUE(Gestiti());
    ASSERT_TRUE(Lang().SetActive(GetParam().dopo));  // the switch, when the window was shown in the other language
    Verifica(form.get(), QStringLiteral("TFormGaraNET"), {QSize(1024, 657), QSize(1280, 800)});
    {
        timing::TFORM_imposta d;
        d.show();
        for (int i = 0; i < d.PGC_impostazioni->count(); ++i) {
            if (!d.PGC_impostazioni->isTabVisible(i)) continue;
            d.PGC_impostazioni->setCurrentIndex(i);
            Verifica(&d, QStringLiteral("TFORM_imposta page %1").arg(i));
        }
    }
    {
        timing::TAboutBox a(form.get());
        Verifica(&a, QStringLiteral("TAboutBox"));
    }
    EXPECT_TRUE(tagliati.isEmpty()) << tagliati.size() << " cut texts:\n" << tagliati.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(altraLingua.isEmpty()) << altraLingua.size() << " texts of the other language:\n"
                                       << altraLingua.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ignote.isEmpty()) << "texts looked up under unknown keys: " << ignote.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lingue, FinestreNET,
                         ::testing::Values(Lingue{kItaliano, kItaliano}, Lingue{kEnglish, kEnglish},
                                           Lingue{kEnglish, kItaliano}, Lingue{kItaliano, kEnglish}),
                         [](const ::testing::TestParamInfo<Lingue> &i) {
                             const auto nome = [](int l) { return std::string(l == kItaliano ? "Italiano" : "English"); };
                             return i.param.prima == i.param.dopo ? nome(i.param.dopo)
                                                                  : nome(i.param.prima) + "To" + nome(i.param.dopo);
                         });

}  // namespace
