/*
 * Measures the titles of a header's shown sections in its own font and style, widens horizontal
 * sections that fall short and fixes the height of a wrapping horizontal header. AdattaTitoli runs
 * this pass at once, then ties it to signals of the header and its model. Later calls for the same
 * header only repeat the pass.
 */
#include "platform/Titoli.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>

namespace corvane {

namespace {

void Applica(QHeaderView *h) {
    const QAbstractItemModel *m = h->model();
    if (!m) return;
    const bool aCapo = h->defaultAlignment() & Qt::TextWordWrap;
    const QFontMetrics fm(h->font());
    const int margine = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int freccia = h->isSortIndicatorShown() ? h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + margine : 0;
    int alta = 0;
    for (int s = 0; s < h->count(); ++s) {
        if (h->isSectionHidden(s)) continue;
        const QString t = m->headerData(s, h->orientation(), Qt::DisplayRole).toString();
        if (t.isEmpty()) continue;
        // What the style adds to the title's own width (margins, sort arrow).
        const int extra = std::max(2 * margine + freccia, h->sectionSizeHint(s) - fm.horizontalAdvance(t));
        int serve = 0;
        if (aCapo) {
            // The longest word sets the minimum: with words of 30 and 50 pixels and an extra of
            // 12, the section needs 62.
            for (const QString &p : t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                serve = std::max(serve, fm.horizontalAdvance(p));
            serve += extra;
        } else {
            serve = fm.horizontalAdvance(t) + extra;
        }
        if (h->orientation() == Qt::Horizontal && h->sectionSize(s) < serve &&
            h->sectionResizeMode(s) != QHeaderView::Stretch)
            h->resizeSection(s, serve);
        if (aCapo) {
            // Read after the widening above, so the height is measured at the width the title
            // really gets, and kept at 1 or more.
            const int larga = std::max(1, h->sectionSize(s) - 2 * margine - freccia);
            alta = std::max(alta, fm.boundingRect(QRect(0, 0, larga, 100000), Qt::AlignCenter | Qt::TextWordWrap, t).height());
        }
    }
    if (aCapo && h->orientation() == Qt::Horizontal && alta > 0) h->setFixedHeight(alta + 2 * margine + 2);
}

}  // namespace

void AdattaTitoli(QHeaderView *h) {
    if (!h) return;
    Applica(h);
    // The mark on the header keeps repeated calls from adding the same connections again.
    if (h->property("corvaneAdattaTitoli").toBool()) return;
    h->setProperty("corvaneAdattaTitoli", true);
    const QPointer<QHeaderView> p(h);
    auto ancora = [p] {
        if (p) Applica(p);
    };
    QObject::connect(h, &QHeaderView::sectionCountChanged, h, ancora);
    if (QAbstractItemModel *m = h->model()) {
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, h, ancora);
        QObject::connect(m, &QAbstractItemModel::modelReset, h, ancora);
    }
}

}  // namespace corvane
