#pragma once
// The time overlay of the finish-line video: date "dd/mm/yy", time of day with thousandths
// and the running seconds, in a box at the top left of the picture.
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace corvane::video {

struct Sovraimpressione {
    bool attiva = false;
    bool trasparente = false;       // false: the text stands on a box of the background colour
    int punti = 8;                  // font size in points
    bool grassetto = true;
    QColor colore = Qt::white;
    QColor sfondo = Qt::black;
    bool ombra = false;
    QColor coloreOmbra = Qt::white;  // drawn south-east of the text when `ombra` is on
};

// "dd/mm/yy hh:nn:ss.zzz s": date, time of day with milliseconds, whole running seconds.
QString TestoOrario(const QDateTime &ora, qint64 secondi);

// Draws `testo` on `immagine` as `stile` says (nothing when it is not active).
void Sovraimprimi(QImage &immagine, const QString &testo, const Sovraimpressione &stile);

}  // namespace corvane::video
