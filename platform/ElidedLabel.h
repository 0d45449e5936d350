#pragma once
// A one-line label that shows a text too long for its room cut with "…" at the end instead of
// clipped; text() keeps the whole text. Its dynamic property "elide" says so (window tests
// accept a cut text there when the tooltip holds the whole text).
#include <QLabel>

namespace corvane {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    // The text, and the same text as tooltip so that the whole of it can be read.
    void SetTextAndTip(const QString &text);
    // Layouts may give it less room than its text needs.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

}  // namespace corvane
