#pragma once
// A template as the designer edits it: its XML elements in order, with their attributes and
// comments, written back in the same order. Band and object helpers work in millimetres.
#include "platform/report/ReportPages.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::report {

struct XmlNode {
    enum Type { Element, Text, Comment } type = Element;
    QString name;  // element name
    QList<std::pair<QString, QString>> attrs;
    QString text;  // text or comment
    std::vector<std::unique_ptr<XmlNode>> children;
    XmlNode *parent = nullptr;

    bool HasAttr(const QString &n) const;
    QString Attr(const QString &n, const QString &def = QString()) const;
    // Sets (appended when new); an empty value removes the attribute.
    void SetAttr(const QString &n, const QString &value);
    double Num(const QString &n, double def = 0) const;
    void SetNum(const QString &n, double v);
    // Text content of an element that holds only text.
    QString InnerText() const;
    void SetInnerText(const QString &t);
    std::vector<XmlNode *> Elements() const;
    XmlNode *Insert(std::unique_ptr<XmlNode> child, int index = -1);
    std::unique_ptr<XmlNode> Take(XmlNode *child);
    int IndexOf(const XmlNode *child) const;
};

// A length as the templates write it: up to two decimals, no trailing zeros.
QString FormatMm(double v);

class TemplateDocument {
public:
    // Throws ReportError when the text does not read as XML or is not a template.
    explicit TemplateDocument(const QString &xml);
    // Text of a new template: A4 portrait, 10 mm margins, Arial.
    static QString NewTemplate();

    QString ToXml() const;
    XmlNode *Root() const { return root_; }
    // The <page> element (made when missing).
    XmlNode *Page();
    PageSetup Setup() const;
    FontDef PageFont() const;

    static bool IsBand(const XmlNode *n);
    static bool IsObject(const XmlNode *n);
    // Bands in the order they print: page header, the body (a data band after its header
    // and group bands, before its nested data bands and footer), page footer.
    struct BandRef {
        XmlNode *node;
        int level;  // nesting of data bands
    };
    std::vector<BandRef> Bands() const;
    // The data band a band belongs to (itself for a data band), nullptr when none.
    static XmlNode *DataOf(XmlNode *band);

    // Rectangle of an object in mm relative to its band; a line's from its two ends.
    static QRectF ObjectRect(const XmlNode *o);
    static void SetObjectRect(XmlNode *o, const QRectF &r);

    // Band kinds: "pageheader", "title", "band", "data", "subdata" (a data band inside the
    // data band of `near`), "header", "group", "footer", "summary", "pagefooter". Returns
    // nullptr when the kind cannot go there (a second page header, a header without a data
    // band).
    XmlNode *AddBand(const QString &kind, XmlNode *near, const QString &dataset = QString(),
                     const QString &condition = QString());
    // Object kinds: "text", "picture", "line", "rect".
    XmlNode *AddObject(XmlNode *band, const QString &kind, const QRectF &rect, const QString &content = QString());
    void Remove(XmlNode *node);

private:
    std::vector<std::unique_ptr<XmlNode>> top_;  // comments before the root, the root
    XmlNode *root_ = nullptr;
};

}  // namespace corvane::report
