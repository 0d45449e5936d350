#pragma once
// Parsed form of a template (internal to the engine).
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportPages.h"

#include <QMarginsF>
#include <memory>
#include <vector>

namespace corvane::report {

struct TextPart {
    QString literal;
    std::shared_ptr<Expr> expr;  // set for a "[...]" part
};

struct ObjectDef {
    PageItem::Kind kind = PageItem::Text;
    QRectF rect;
    std::vector<TextPart> parts;
    FontDef font;
    QColor color = Qt::black;
    QColor fill;
    int align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    int frame = 0;
    double lineWidth = 0.2;
    std::shared_ptr<Expr> visible;
    std::shared_ptr<Expr> highlight;
    QColor hlColor, hlFill;
    bool hlBold = false;
    std::shared_ptr<Expr> source;  // picture
    QPointF p1, p2;
};

struct BandDef {
    enum Kind { Title, Summary, PageHeader, PageFooter, Data, Header, Footer, Group, Plain } kind = Plain;
    double height = 0;
    std::shared_ptr<Expr> visible;
    bool newPage = false;
    bool keepTogether = false;  // data: each row on one page with its nested bands
    bool reprint = false;       // header, group: again at the top of each page the rows go on to
    QString dataset;
    std::shared_ptr<Expr> filter;
    std::shared_ptr<Expr> condition;  // group
    std::vector<ObjectDef> objects;
    std::vector<BandDef> children;
};

struct TemplateDef {
    QSizeF paper{210, 297};
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    FontDef font;
    std::vector<std::pair<QString, std::shared_ptr<Expr>>> variables;
    std::unique_ptr<BandDef> pageHeader, pageFooter;
    std::vector<BandDef> body;  // title, data, plain and summary bands in order
};

// Throws ReportError with the reason (without the file name).
std::unique_ptr<TemplateDef> ParseTemplate(const QString &xml);

}  // namespace corvane::report
