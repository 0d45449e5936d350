/*
 * Turns race state and track data into screen positions and texts without touching a widget. A
 * helmet corner comes first, from its box or from the path point reached by elapsed time, and the
 * number label is then placed against that corner. Panel rows are looked up by race position,
 * while helmets and boxes are indexed by slot. The only state changed is the caller's table of
 * path points.
 */
#include "timing/race/track/PistaLive.h"

#include "platform/Clock.h"
#include "manager/core/db/Helper.h"

#include <cmath>

namespace corvane::timing {

std::optional<QPoint> PosizioneCasco(const TDatiPista &pista, PosizioniPercorso &pos, const s_gara &gara, int slot,
                                     int msGiro, bool box, uint32_t oraMs, QSize casco) {
    if (pista.nPunti < 1 || slot < 0 || slot >= kBoxPista) return std::nullopt;
    const s_piloti &p = gara.piloti[static_cast<size_t>(slot)];
    if (p.giri < 1 || p.segnoProve || box) {
        const QPoint &b = pista.box[static_cast<size_t>(slot)];
        return QPoint(b.x() - casco.width() / 2, b.y() - casco.height() / 2);
    }
    const int n = pista.nPunti;
    // The lap time is split evenly over the points: 60000 ms over 100 points gives 600 ms each, so
    // 1500 ms after the passing the helmet is on point 2. A lap time below the point count gives
    // step 0 and point 0.
    const int passo = msGiro / n;
    const uint32_t trascorso = TickDiff(oraMs, p.tickPassaggio);
    int64_t k = passo > 0 ? static_cast<int64_t>(trascorso / static_cast<uint32_t>(passo)) : 0;
    if (passo < 0) k = 0;
    // A driver slower than expected waits on the last point until the next passing.
    if (k >= n || k > kMaxPuntiPista - 1) k = n - 1;
    pos[static_cast<size_t>(slot)] = static_cast<int>(k);
    int g = 0;
    for (int s = 0; s < slot; ++s)
        if (pos[static_cast<size_t>(s)] == k) ++g;
    const QPoint &pt = pista.punti[static_cast<size_t>(k)];
    return QPoint(pt.x() + 3 * g - casco.width() / 2, pt.y() + 3 * g - casco.height() / 2);
}

QPoint PosizioneNumero(QPoint casco, QSize dimCasco, QSize dimNumero, int posNum) {
    if (posNum < 1 || posNum > 9) posNum = 1;
    const int colonna = (posNum - 1) % 3;  // 0 left, 1 centre, 2 right
    const int riga = (posNum - 1) / 3;     // 0 top, 1 middle, 2 bottom
    int x = casco.x(), y = casco.y();
    if (colonna == 1) x += dimCasco.width() / 2 - dimNumero.width() / 2;
    if (colonna == 2) x += dimCasco.width() - dimNumero.width();
    if (riga == 1) y += dimCasco.height() / 2 - dimNumero.height() / 2;
    if (riga == 2) y += dimCasco.height() - dimNumero.height();
    return QPoint(x, y);
}

RigaPannello TestiRiga(const s_gara &gara, int posizione) {
    RigaPannello r;
    if (posizione < 0 || posizione >= kBoxPista) return r;
    for (int s = 0; s < kBoxPista; ++s)
        if (gara.piloti[static_cast<size_t>(s)].posiz == posizione + 1) {
            r.slot = s;
            break;
        }
    if (r.slot < 0) return r;
    const s_piloti &p = gara.piloti[static_cast<size_t>(r.slot)];
    // The slot stays set although pilota is false, so the caller can still hide that helmet.
    if (p.nomeid == 0) return r;
    r.pilota = true;
    r.testoPilota = QStringLiteral("[%1] %2").arg(r.slot + 1, 2).arg(p.nomeBreve);
    r.testoGiri = (p.giri < 1 && p.tPartenza == 0) ? QStringLiteral("-") : QString::number(p.giri);
    if (p.giri < 1) {
        r.testoDistacco.clear();
    } else if (p.cambioLeader) {
        r.testoDistacco = QStringLiteral("-");
    } else if (p.distLeader == 0) {
        r.testoDistacco = QStringLiteral("Leader");
    } else {
        const double intero = std::trunc(p.distLeader);
        // Above 9 the value counts whole laps plus 10, so 12.0 shows "2 giri"; smaller values are
        // formatted as a time.
        if (intero > 9)
            r.testoDistacco = QStringLiteral("%1 giri").arg(static_cast<int64_t>(intero) - 10);
        else
            r.testoDistacco = FormattaTempoMs(false, p.distLeader);
    }
    return r;
}

std::array<ColonnaPannello, 3> LayoutPannello(int w) {
    std::array<ColonnaPannello, 3> c;
    // At w = 641 the numerators are the pixels themselves: column 1 has its number at 214, driver
    // at 236, laps at 358 and gap at 384, with widths 121, 25 and 35.
    c[0].xNumero = 4;
    c[1].xNumero = w * 214 / 641;
    c[2].xNumero = w * 424 / 641;
    const int giri[3] = {w * 148 / 641, w * 358 / 641, w * 568 / 641};
    const int dist[3] = {w * 174 / 641, w * 384 / 641, w * 594 / 641};
    for (int i = 0; i < 3; ++i) {
        ColonnaPannello &k = c[static_cast<size_t>(i)];
        k.xPilota = k.xNumero + 22;
        k.xGiri = giri[i];
        k.xDistacco = dist[i];
        k.wPilota = k.xGiri - k.xPilota - 1;
        k.wGiri = k.xDistacco - k.xGiri - 1;
        k.wDistacco = i < 2 ? c[static_cast<size_t>(i + 1)].xNumero - k.xDistacco - 5 : w - k.xDistacco - 12;
    }
    return c;
}

}  // namespace corvane::timing
