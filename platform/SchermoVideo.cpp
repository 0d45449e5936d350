/*
 * Holds one picture and repaints the widget from it; the setters only store state and ask for a
 * repaint.
 */
#include "platform/SchermoVideo.h"

#include <QPainter>

namespace corvane {

SchermoVideo::SchermoVideo(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SchermoVideo::Mostra(const QImage &img) {
    img_ = img;
    update();
}

void SchermoVideo::Svuota() {
    img_ = QImage();
    update();
}

void SchermoVideo::ImpostaAdatta(bool adatta, bool proporzioni) {
    adatta_ = adatta;
    proporzioni_ = proporzioni;
    update();
}

void SchermoVideo::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // WA_OpaquePaintEvent stops Qt from clearing the background, so the whole area is filled
    // before anything else.
    p.fillRect(rect(), Qt::black);
    if (img_.isNull()) return;
    if (!adatta_) {
        p.drawImage(QPoint(0, 0), img_);
        return;
    }
    QSize s = img_.size();
    s.scale(size(), proporzioni_ ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
    // Centred: a 1920x1080 picture in an 800x600 widget becomes 800x450, drawn from y = 75.
    const QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, img_);
}

}  // namespace corvane
