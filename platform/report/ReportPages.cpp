/*
 * Draws prepared pages, whose items lie in millimetres from the paper's corner, on a painter's
 * device, and measures text in the same units. DrawPage takes its scale from the device, so one
 * routine serves PDF and pictures; PageImage only builds a bitmap of the right density and calls
 * it. The page count is known once the report is complete, so texts carry a marker that is
 * replaced when a page is drawn or its texts are read.
 */
#include "platform/report/ReportPages.h"

#include "platform/report/ReportExpr.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <set>

namespace corvane::report {

namespace {

// A size of zero or less falls back to 10 points, since Qt does not accept such a point size.
QFont MakeFont(const FontDef &d) {
    QFont f(d.family);
    f.setPointSizeF(d.size > 0 ? d.size : 10);
    f.setBold(d.bold);
    f.setItalic(d.italic);
    f.setUnderline(d.underline);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// Measuring device at the PDF writer's resolution.
QPaintDevice *MeasureDevice() {
    // Built once and kept for the whole run, as callers get a pointer to it. 1200 dpi is 47244
    // dots per metre, which Qt reports back as 1200, the resolution RenderPdf sets, so measured
    // line breaks agree with printed ones.
    static QImage img = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        const int dpm = qRound(1200 / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

}  // namespace

// The control characters around the word keep ordinary text from being taken for the marker.
QString TotalPagesMarker() { return QStringLiteral("\x1dTotalPages\x1d"); }

// Takes the gap off both sides before wrapping and adds it back to the result, matching the inner
// rectangle in DrawPage. A 50 mm box wraps at 49 mm, about 2315 units at 1200 dpi. The width never
// drops below one unit, and the huge height lets the text grow freely.
QSizeF MeasureText(const FontDef &font, const QString &text, double widthMm, bool wrap) {
    QPaintDevice *dev = MeasureDevice();
    const double dpmm = dev->logicalDpiX() / 25.4;
    QFontMetricsF fm(MakeFont(font), dev);
    const double w = std::max(1.0, (widthMm - 2 * kTextGap) * dpmm);
    const QRectF r = fm.boundingRect(QRectF(0, 0, w, 1e9), (wrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignTop, text);
    return QSizeF(r.width() / dpmm + 2 * kTextGap, r.height() / dpmm);
}

void PreparedReport::DrawPage(QPainter &p, int index) const {
    if (index < 0 || index >= PageCount()) return;
    QPaintDevice *dev = p.device();
    const double sx = dev->logicalDpiX() / 25.4;
    const double sy = dev->logicalDpiY() / 25.4;
    auto R = [&](const QRectF &r) { return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
    const QString total = QString::number(PageCount());
    for (const PageItem &it : pages[static_cast<size_t>(index)].items) {
        const QRectF r = R(it.rect);
        QPen pen(it.color);
        // Lines thinner than 0.05 mm are drawn at 0.05 mm so that they stay visible.
        pen.setWidthF(std::max(0.05, it.lineWidth) * sx);
        switch (it.kind) {
        case PageItem::Line:
            p.setPen(pen);
            p.drawLine(QPointF(it.p1.x() * sx, it.p1.y() * sy), QPointF(it.p2.x() * sx, it.p2.y() * sy));
            break;
        case PageItem::Rect:
            p.setPen(it.lineWidth > 0 ? pen : QPen(Qt::NoPen));
            p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
            p.drawRect(r);
            // The painter keeps its brush from item to item, so it is cleared for the next one.
            p.setBrush(Qt::NoBrush);
            break;
        case PageItem::Picture:
            if (!it.image.isNull()) {
                QSizeF s = it.image.size();
                // Fits the picture inside the rectangle without distortion; space left over stays
                // at the right or the bottom.
                s.scale(r.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.topLeft(), s), it.image);
            }
            break;
        case PageItem::Text: {
            if (it.fill.isValid()) p.fillRect(r, it.fill);
            QString text = it.text;
            text.replace(TotalPagesMarker(), total);
            p.setFont(MakeFont(it.font));
            p.setPen(it.color);
            const QRectF inner = r.adjusted(kTextGap * sx, 0, -kTextGap * sx, 0);
            p.drawText(inner, it.align | (it.wrap ? Qt::TextWordWrap : 0), text);
            break;
        }
        }
        // The sides are bits that add up: 5 draws left and right, 15 the whole box. They come
        // last, on top of the item's content.
        if (it.frame && it.kind != PageItem::Line) {
            p.setPen(pen);
            if (it.frame & 1) p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.frame & 2) p.drawLine(r.topLeft(), r.topRight());
            if (it.frame & 4) p.drawLine(r.topRight(), r.bottomRight());
            if (it.frame & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
}

QImage PreparedReport::PageImage(int index, double dpi) const {
    const double dpmm = dpi / 25.4;
    QImage img(std::max(1, qRound(paper.width() * dpmm)), std::max(1, qRound(paper.height() * dpmm)), QImage::Format_RGB32);
    // DrawPage reads its scale from these values, so they must agree with the bitmap's size. A4 at
    // 96 dpi gives 794 x 1123 pixels.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawPage(p, index);
    p.end();
    return img;
}

QStringList PreparedReport::PageTexts(int index) const {
    QStringList out;
    if (index < 0 || index >= PageCount()) return out;
    const QString total = QString::number(PageCount());
    for (const PageItem &it : pages[static_cast<size_t>(index)].items) {
        if (it.kind != PageItem::Text) continue;
        QString t = it.text;
        t.replace(TotalPagesMarker(), total);
        out << t;
    }
    return out;
}

void PreparedReport::Shift(const PageSetup &s) {
    // Taken before the margins are overwritten below. A left margin going from 10 to 15 mm moves
    // the items 5 mm right; nothing is scaled or wrapped again.
    const QPointF off(s.margins.left() - margins.left(), s.margins.top() - margins.top());
    for (PreparedPage &pg : pages) {
        for (PageItem &it : pg.items) {
            it.rect.translate(off);
            it.p1 += off;
            it.p2 += off;
        }
    }
    for (OutlineEntry &e : outline) e.y += off.y();
    paper = s.paper;
    landscape = s.landscape;
    margins = s.margins;
}

// Order and repeats are kept: "3, 1-2" of five pages gives 2, 0, 1.
std::vector<int> ParsePageList(const QString &list, int pageCount) {
    std::vector<int> out;
    const QString t = list.trimmed();
    if (t.isEmpty()) {
        for (int i = 0; i < pageCount; ++i) out.push_back(i);
        return out;
    }
    static const QRegularExpression sep(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression item(QStringLiteral("^(\\d+)(?:\\s*-\\s*(\\d+))?$"));
    QString norm = t;
    // Blanks also separate entries, so "5 - 12" must become "5-12" before the split.
    norm.replace(QRegularExpression(QStringLiteral("\\s*-\\s*")), QStringLiteral("-"));
    for (const QString &part : norm.split(sep, Qt::SkipEmptyParts)) {
        const auto m = item.match(part);
        if (!m.hasMatch()) throw ReportError(QStringLiteral("Invalid page list \"%1\"").arg(list));
        const int a = m.captured(1).toInt();
        const int b = m.captured(2).isEmpty() ? a : m.captured(2).toInt();
        // A number too large for an int reads as 0 and is refused here as well.
        if (a < 1 || b < a) throw ReportError(QStringLiteral("Invalid page list \"%1\"").arg(list));
        for (int pg = a; pg <= b && pg <= pageCount; ++pg) out.push_back(pg - 1);
    }
    return out;
}

}  // namespace corvane::report
