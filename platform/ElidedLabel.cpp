/*
 * Paints a label's single line of text, cutting it with an ellipsis when it is wider than the
 * label and leaving the drawing to QLabel otherwise.
 */
#include "platform/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace corvane {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setProperty("elide", static_cast<int>(Qt::ElideRight));
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetTextAndTip(const QString &t) {
    if (text() != t) setText(t);
    if (toolTip() != t) setToolTip(t);
}

QSize ElidedLabel::minimumSizeHint() const {
    // The height stays QLabel's; only the width shrinks, to one ellipsis plus margins, so a layout
    // can narrow the label that far.
    const QSize s = QLabel::minimumSizeHint();
    const int m = 2 * margin() + contentsMargins().left() + contentsMargins().right();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m, s.height());
}

void ElidedLabel::paintEvent(QPaintEvent *e) {
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics fm = fontMetrics();
    if (text().contains(QLatin1Char('\n')) || fm.horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    // QLabel's own painting is skipped on this path, so the frame has to be drawn here.
    drawFrame(&p);
    style()->drawItemText(&p, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          fm.elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
}

}  // namespace corvane
