/*
 * Formats the time line and paints it onto a picture in place.
 */
#include "timing/race/video/Sovraimpressione.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace corvane::video {

QString TestoOrario(const QDateTime &ora, qint64 secondi) {
    return ora.toString(QStringLiteral("dd/MM/yy hh:mm:ss.zzz")) + QLatin1Char(' ') + QString::number(secondi);
}

void Sovraimprimi(QImage &immagine, const QString &testo, const Sovraimpressione &stile) {
    if (!stile.attiva || immagine.isNull() || testo.isEmpty()) return;
    QPainter p(&immagine);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(stile.punti);
    f.setBold(stile.grassetto);
    p.setFont(f);
    // Measured against the picture itself, so the box matches the resolution the painter uses for
    // the point size.
    const QFontMetrics fm(f, &immagine);
    const QRect box(0, 0, fm.horizontalAdvance(testo) + 4, fm.height() + 2);
    if (!stile.trasparente) p.fillRect(box, stile.sfondo);
    const QPoint base(2, 1 + fm.ascent());
    // The shadow goes first, one pixel right and down, so the text covers it where they overlap.
    if (stile.ombra) {
        p.setPen(stile.coloreOmbra);
        p.drawText(base + QPoint(1, 1), testo);
    }
    p.setPen(stile.colore);
    p.drawText(base, testo);
}

}  // namespace corvane::video
