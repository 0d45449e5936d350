#pragma once
// A prepared report: pages of placed items in millimetres, drawn on any paint device.
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace corvane::report {

struct FontDef {
    QString family = QStringLiteral("Arial");
    double size = 10;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct PageItem {
    enum Kind { Text, Picture, Line, Rect } kind = Text;
    QRectF rect;  // mm from the paper's top left corner
    QString text;
    FontDef font;
    QColor color = Qt::black;
    QColor fill;  // invalid = none
    int align = 0;  // Qt::Alignment flags
    bool wrap = false;
    int frame = 0;  // 1 left, 2 top, 4 right, 8 bottom
    double lineWidth = 0.2;  // mm
    QImage image;
    QPointF p1, p2;  // line ends, mm
};

struct PreparedPage {
    std::vector<PageItem> items;
};

// An entry of the outline: a group band's value where it printed. Level 1 is the outermost
// group of the outermost data band.
struct OutlineEntry {
    QString text;
    int page = 0;   // from 0
    double y = 0;   // mm from the paper's top
    int level = 1;
};

// Paper and margins a report is prepared on in place of its template's.
struct PageSetup {
    QSizeF paper{210, 297};  // mm, in the page's orientation
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
};

struct PreparedReport {
    QString name;        // document name
    QSizeF paper{210, 297};  // mm, in the page's orientation
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};  // the page's margins the items were placed in
    std::vector<PreparedPage> pages;
    std::vector<OutlineEntry> outline;

    int PageCount() const { return static_cast<int>(pages.size()); }
    // Draws page `index` (from 0) with the painter's device as the paper.
    void DrawPage(QPainter &painter, int index) const;
    // Page `index` as a picture at `dpi` dots per inch, on white.
    QImage PageImage(int index, double dpi) const;
    // Texts of page `index` as printed (the page count filled in), in drawing order.
    QStringList PageTexts(int index) const;
    // Moves the items to another paper and margins: offsets by the change of the left and top
    // margins. For a report that can no longer be prepared (loaded from a file).
    void Shift(const PageSetup &setup);
    PageSetup Setup() const { return {paper, landscape, margins}; }
};

// Text marker that stands for the page count until the pages are drawn.
QString TotalPagesMarker();

// Pages of a page list such as "1,3 5-12" (numbers from 1; commas and blanks separate;
// "a-b" a range), as indices from 0 in the order given, pages past the end dropped.
// Empty text: every page. Throws ReportError on a list that does not read.
std::vector<int> ParsePageList(const QString &list, int pageCount);

// Millimetres per typographic point.
constexpr double kMmPerPoint = 25.4 / 72.0;

}  // namespace corvane::report

namespace corvane::report {
// Size in mm of a text drawn in `font` within `widthMm` (wrapped when `wrap`).
QSizeF MeasureText(const FontDef &font, const QString &text, double widthMm, bool wrap);
// Inner horizontal gap of a text object, mm.
constexpr double kTextGap = 0.5;
}  // namespace corvane::report
