// One full redraw of the race screen's 20 rows (position rows, lap columns and painting the
// table), as the display timer does every 100 ms, against that period and against one
// passing handled through WM_DECODER, measured in the same run.
// Counters: "quota_100ms" = redraw time / 100 ms; "ratio" = redraw time / one passing.
#include "bench/RatioReporter.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "timing/race/FormGara.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace corvane;

namespace {

TestClock g_clock{100000};

// A running race with 20 drivers, each with a few laps and signal values.
std::unique_ptr<timing::TFormGara> Finestra() {
    Gara() = s_gara{};
    Impo() = s_impo{};
    Impo().segnaleTransp = true;
    Impo().tipoTransponder = 4;
    Impo().flagNaz = true;
    auto f = std::make_unique<timing::TFormGara>();
    for (QTimer *t : f->findChildren<QTimer *>()) t->stop();
    f->resize(1920, 1080);
    f->FormResize();
    s_gara &g = Gara();
    g.tempoGara = EncodeTime(0, 5, 0, 0);
    for (int i = 0; i < kSlotPiloti; ++i) {
        s_piloti &p = g.piloti[i];
        p.nomeid = i + 1;
        p.nome = QStringLiteral("Pilota Numero%1").arg(i + 1);
        p.naz = QStringLiteral("ITA");
        p.ordPartenza = p.posiz = i + 1;
        p.bandiera = QImage(24, 24, QImage::Format_ARGB32);
        p.bandiera.fill(QColor(0, 140, 70));
    }
    f->IMG_startClick();
    return f;
}

// Every driver passes once, so that every row changes.
void Giro(timing::TFormGara &f, uint32_t &ms) {
    for (int i = 0; i < kSlotPiloti; ++i) {
        ms += 1537;
        g_clock.Set(Gara().tickAvvio + ms);
        TDatiPassaggio d = f.Control().PassaggioTastiera(i, g_clock.TickMs());
        f.Core().MsgDecoder(kDecPassaggio, &d);
        Gara().piloti[i].strength = static_cast<int16_t>(40 + (ms / 7) % 200);
        Gara().piloti[i].hits = static_cast<int16_t>((ms / 11) % 40);
    }
}

double g_passaggioNs = 0;

void BM_Passaggio(benchmark::State &state) {
    auto f = Finestra();
    uint32_t ms = 0;
    int slot = 0;
    for (auto _ : state) {
        ms += 1000;
        g_clock.Set(Gara().tickAvvio + ms);
        TDatiPassaggio d = f->Control().PassaggioTastiera(slot, g_clock.TickMs());
        SendMessage(f.get(), WM_DECODER, kDecPassaggio, 0, d);
        slot = (slot + 1) % kSlotPiloti;
    }
    QElapsedTimer t;
    t.start();
    const int n = 200;
    for (int k = 0; k < n; ++k) {
        ms += 1000;
        g_clock.Set(Gara().tickAvvio + ms);
        TDatiPassaggio d = f->Control().PassaggioTastiera(k % kSlotPiloti, g_clock.TickMs());
        SendMessage(f.get(), WM_DECODER, kDecPassaggio, 0, d);
    }
    g_passaggioNs = static_cast<double>(t.nsecsElapsed()) / n;
}
BENCHMARK(BM_Passaggio)->Unit(benchmark::kMicrosecond);

void BM_RidisegnoVentiRighe(benchmark::State &state) {
    auto f = Finestra();
    uint32_t ms = 0;
    QImage tela(f->tabella->size(), QImage::Format_ARGB32);
    int64_t ns = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Giro(*f, ms);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        Gara().trascorso = FromMs(ms);
        f->MostraPosizioni(false);
        f->MostraGiri();
        f->AggiornaTempi();
        QPainter p(&tela);
        f->tabella->render(&p);
        p.end();
        ns += t.nsecsElapsed();
        ++n;
    }
    const double perRedraw = n ? static_cast<double>(ns) / n : 0;
    state.counters["quota_100ms"] = perRedraw / 100e6;
    if (g_passaggioNs > 0) state.counters["ratio"] = perRedraw / g_passaggioNs;
}
BENCHMARK(BM_RidisegnoVentiRighe)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir casa;  // settings of this run stay out of the user's folders
    qputenv("HOME", casa.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (casa.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (casa.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest &r) { return r.defaultButton; });
    SetClock(&g_clock);
    SetAudioRecording(true);
    const int rc = RunBenchmarks(argc, argv);
    SetClock(nullptr);
    return rc;
}
