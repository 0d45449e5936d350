// Exports of a prepared report besides PDF (HTML, pictures) and the prepared-report file.
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportOutput.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStorageInfo>
#include <cmath>

namespace corvane::report {

namespace {

// Prepared leaves the switch and shares the final return, which also gives a key for a value
// outside the enumerators.
const char *MessageKey(OutputKind kind) {
    switch (kind) {
    case OutputKind::Pdf: return "pdfNonScritto";
    case OutputKind::Html: return "htmlNonScritto";
    case OutputKind::Picture: return "pngNonScritto";
    case OutputKind::Prepared: break;
    }
    return "crpNonScritto";
}

// Does not return, so callers need no return or else after it. Both texts go through one arg call,
// so a "%2" inside the path is not mistaken for the place of the reason.
[[noreturn]] void NotWritten(const QString &path, OutputKind kind, const QString &reason) {
    throw FileNotWritten(
        ReportText(MessageKey(kind)).arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
}

}  // namespace

// Writes through QSaveFile: the data goes to a temporary file that replaces the target on commit,
// so a failed write leaves an earlier file as it was. Failures are thrown as FileNotWritten with
// the most telling reason that can be found.
void WriteOutputFile(const QString &path, const QByteArray &data, OutputKind kind) {
    const QFileInfo fi(path);
    const QFileInfo folder(fi.absolutePath());
    // The folder must already exist; it is not created here. Testing it first gives a clearer
    // message than the failed open would.
    if (!folder.isDir())
        NotWritten(path, kind, ReportText("noCartella").arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (fi.isDir()) NotWritten(path, kind, ReportText("eCartella"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        // The system's error may be vague, so any sign of missing rights on the folder or the
        // existing file is reported as a permission problem. Otherwise Qt's own text is used.
        if (!folder.isWritable() || (fi.exists() && !fi.isWritable()) || f.error() == QFileDevice::PermissionsError)
            NotWritten(path, kind, ReportText("permesso"));
        NotWritten(path, kind, f.errorString());
    }
    // The order matters: commit is reached only when all bytes were accepted and flushed, so a
    // short write does not replace the target.
    if (f.write(data) != data.size() || !f.flush() || !f.commit()) {
        // The reason is read before cancelWriting, so that giving up on the file cannot change it.
        const QString why = f.errorString();
        f.cancelWriting();
        const QStorageInfo disk(folder.absoluteFilePath());
        // Free space below the data size plus 4096 bytes is reported as a full disk: for 1000000
        // bytes of data that means less than 1004096 free. NotWritten throws, so the next line
        // runs only in the other cases.
        if (disk.isValid() && disk.bytesAvailable() < data.size() + 4096) NotWritten(path, kind, ReportText("discoPieno"));
        NotWritten(path, kind, why);
    }
}

namespace {

// QString::number ignores the locale, so the decimal sign is the point that CSS and SVG require:
// 12.5 gives "12.50mm".
QString Mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }
QString Num(double v) { return QString::number(v, 'f', 2); }

// Gives #rrggbb; the alpha part of the colour is left out.
QString Css(const QColor &c) { return c.name(QColor::HexRgb); }

// Double quotes are escaped too, which the src attribute built below depends on.
QString Esc(const QString &s) { return s.toHtmlEscaped(); }

}  // namespace

// Collects the whole page in memory, saves pictures as they are met and writes the HTML last, so
// the file does not appear if a picture fails. Pictures saved before a failure stay on disk.
void ExportHtml(const PreparedReport &report, const QString &path) {
    const QFileInfo fi(path);
    // the pictures' folder is made beside the file, never the file's own folder
    if (!QFileInfo(fi.absolutePath()).isDir())
        NotWritten(path, OutputKind::Html, ReportText("noCartella").arg(QDir::toNativeSeparators(fi.absolutePath())));
    // Only the last suffix is cut: "a.b.html" gets the folder "a.b_files". The img tags use this
    // bare name, so the links hold as long as file and folder move together.
    const QString filesName = fi.completeBaseName() + QStringLiteral("_files");
    const QString filesDir = fi.absoluteDir().filePath(filesName);
    QHash<QByteArray, QString> written;  // picture (its pixels' hash) -> file name
    int pictures = 0;
    const QString total = QString::number(report.PageCount());

    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n").arg(Esc(report.name));
    h += QStringLiteral(
        "<style>\n"
        "body { background: #909090; margin: 0; padding: 8px; }\n"
        ".page { position: relative; background: #ffffff; margin: 0 auto 8px auto; overflow: hidden; }\n"
        ".page > div, .page > img, .page > svg { position: absolute; box-sizing: border-box; }\n"
        ".t { display: flex; overflow: hidden; padding: 0 0.5mm; white-space: pre; line-height: 1.15; }\n"
        ".t span { display: block; width: 100%; }\n"
        "</style>\n</head>\n<body>\n");
    for (int pg = 0; pg < report.PageCount(); ++pg) {
        const double W = report.paper.width(), H = report.paper.height();
        h += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n").arg(pg + 1).arg(Mm(W), Mm(H));
        QString svg;
        for (const PageItem &it : report.pages[static_cast<size_t>(pg)].items) {
            const QRectF r = it.rect;
            // Negative sizes become 0 because CSS discards a negative width or height.
            const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                                    .arg(Mm(r.x()), Mm(r.y()), Mm(std::max(0.0, r.width())), Mm(std::max(0.0, r.height())));
            QString frame;
            // The frame is a set of bits: 1 left, 2 top, 4 right, 8 bottom, so 10 draws top and
            // bottom. The width is at least 0.05 mm, which keeps a frame of width 0 visible.
            if (it.frame && it.kind != PageItem::Line) {
                const QString b = QStringLiteral("%1 solid %2;").arg(Mm(std::max(0.05, it.lineWidth)), Css(it.color));
                if (it.frame & 1) frame += QStringLiteral("border-left:") + b;
                if (it.frame & 2) frame += QStringLiteral("border-top:") + b;
                if (it.frame & 4) frame += QStringLiteral("border-right:") + b;
                if (it.frame & 8) frame += QStringLiteral("border-bottom:") + b;
            }
            switch (it.kind) {
            case PageItem::Line:
                svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>\n")
                           .arg(Num(it.p1.x()), Num(it.p1.y()), Num(it.p2.x()), Num(it.p2.y()), Css(it.color),
                                Num(std::max(0.05, it.lineWidth)));
                break;
            case PageItem::Rect:
                // An invalid fill leaves the inside open, and a line width of 0 or less turns the
                // outline off.
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>\n")
                           .arg(Num(r.x()), Num(r.y()), Num(r.width()), Num(r.height()),
                                it.fill.isValid() ? Css(it.fill) : QStringLiteral("none"),
                                it.lineWidth > 0 ? Css(it.color) : QStringLiteral("none"), Num(std::max(0.0, it.lineWidth)));
                break;
            case PageItem::Picture: {
                // Leaves only the switch: the frame of an item without an image is still drawn
                // below it.
                if (it.image.isNull()) break;
                // One common format makes equal pixels hash equally however the image was stored.
                // At four bytes a pixel the rows carry no padding, so no stray bytes enter the
                // hash.
                const QImage px = it.image.convertToFormat(QImage::Format_ARGB32);
                QCryptographicHash hash(QCryptographicHash::Sha256);
                // The size is hashed as well, since 2x8 and 4x4 images both have 64 bytes of
                // pixels and could otherwise share a file.
                hash.addData(QByteArray::number(px.width()) + 'x' + QByteArray::number(px.height()));
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(px.constBits()), px.sizeInBytes()));
                // The lookup adds an empty name for a picture not seen before, and the reference
                // lets the code below fill it in. A repeated picture finds its name and is not
                // written again.
                QString &name = written[hash.result()];
                if (name.isEmpty()) {
                    name = QStringLiteral("picture%1.png").arg(++pictures);
                    // Made only when a first picture needs it, so a report without pictures leaves
                    // no folder behind.
                    if (!QDir().mkpath(filesDir))
                        NotWritten(path, OutputKind::Html, ReportText("cartellaNonCreata").arg(QDir::toNativeSeparators(filesDir)));
                    QByteArray png;
                    QBuffer buf(&png);
                    buf.open(QIODevice::WriteOnly);
                    if (!it.image.save(&buf, "PNG")) throw ReportError(QStringLiteral("%1: picture not written").arg(name));
                    WriteOutputFile(QDir(filesDir).filePath(name), png, OutputKind::Html);
                }
                // Fits the image into the rectangle without distortion, placed at its top left:
                // 200x100 pixels in a 40 x 40 mm box are shown at 40 x 20 mm.
                QSizeF s = it.image.size();
                s.scale(r.size(), Qt::KeepAspectRatio);
                h += QStringLiteral("<img src=\"%1/%2\" alt=\"\" style=\"left:%3;top:%4;width:%5;height:%6\">\n")
                         .arg(Esc(filesName), name, Mm(r.x()), Mm(r.y()), Mm(s.width()), Mm(s.height()));
                break;
            }
            case PageItem::Text: {
                QString text = it.text;
                // The total is known only once all pages exist, so the text carries a marker until
                // now. The change is made on a copy and the report keeps its marker.
                text.replace(TotalPagesMarker(), total);
                QString st = box + frame;
                st += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                          .arg(Esc(it.font.family), Num(it.font.size), Css(it.color));
                if (it.font.bold) st += QStringLiteral("font-weight:bold;");
                if (it.font.italic) st += QStringLiteral("font-style:italic;");
                if (it.font.underline) st += QStringLiteral("text-decoration:underline;");
                if (it.fill.isValid()) st += QStringLiteral("background:%1;").arg(Css(it.fill));
                // An inline style beats the stylesheet, whose .t rule would otherwise keep the
                // text from wrapping.
                if (it.wrap) st += QStringLiteral("white-space:pre-wrap;");
                const int a = it.align;
                // The div is a flex box, so this sets the vertical place. Bottom wins over centre,
                // and with neither flag the text sits at the top.
                st += QStringLiteral("align-items:%1;")
                          .arg(a & Qt::AlignBottom ? QStringLiteral("flex-end")
                                                   : a & Qt::AlignVCenter ? QStringLiteral("center") : QStringLiteral("flex-start"));
                // Right wins over centre and anything else is left. It takes effect because the
                // stylesheet gives the span the full width.
                const QString ta = a & Qt::AlignRight ? QStringLiteral("right")
                                                      : a & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("left");
                // All three values go through one arg call, so a "%1" typed in a report's text
                // stays as it is.
                h += QStringLiteral("<div class=\"t\" style=\"%1\"><span style=\"text-align:%2\">%3</span></div>\n")
                         .arg(st, ta, Esc(text));
                break;
            }
            }
            // The frame follows the item's full rectangle, which the scaled picture may not fill,
            // so it gets an empty div of its own.
            if (it.kind == PageItem::Picture && frame.size())
                h += QStringLiteral("<div style=\"%1\"></div>\n").arg(box + frame);
            if (it.kind == PageItem::Rect && frame.size())
                h += QStringLiteral("<div style=\"%1\"></div>\n").arg(box + frame);
        }
        // The viewBox spans the page in millimetres, making one SVG unit 1 mm; that is why the
        // shapes above use Num without a unit. A page without shapes gets no svg element.
        if (!svg.isEmpty())
            h += QStringLiteral("<svg style=\"left:0;top:0\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">\n%5</svg>\n")
                     .arg(Mm(W), Mm(H), Num(W), Num(H), svg);
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    WriteOutputFile(path, h.toUtf8(), OutputKind::Html);
}

// The path serves as a pattern: "r.png" with two pages gives "r_1.png" and "r_2.png", and any
// suffix is replaced by .png. The names return in page order, and an empty report gives an empty
// list. If a page fails, those written before it remain.
QStringList ExportPictures(const PreparedReport &report, const QString &path, double dpi) {
    const QFileInfo fi(path);
    QStringList files;
    for (int pg = 0; pg < report.PageCount(); ++pg) {
        const QString file = fi.absoluteDir().filePath(QStringLiteral("%1_%2.png").arg(fi.completeBaseName()).arg(pg + 1));
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!report.PageImage(pg, dpi).save(&buf, "PNG")) throw ReportError(QStringLiteral("%1: picture not written").arg(file));
        WriteOutputFile(file, png, OutputKind::Picture);
        files << file;
    }
    return files;
}

// ---- prepared-report file ---------------------------------------------------------------

namespace {

// Declared as an array so that sizeof gives its length; the users subtract 1 because the closing
// null is not part of the file.
const char kMagic[] = "CORVANE-PREPARED-REPORT\n";
// Fields are stored by position, without names, so any change to their order or types needs a new
// number here.
constexpr quint32 kVersion = 1;
// Ceilings for the counts a file claims, tested before the loops that rely on them; the item limit
// covers all pages together.
constexpr quint32 kMaxPages = 20000;
constexpr quint64 kMaxItems = 5000000;

bool Finite(const QRectF &r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
bool Finite(const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

// Writes the fields in exactly the order LoadPrepared reads them, with a count ahead of each list.
// The two must be changed together.
void SavePrepared(const PreparedReport &r, const QString &path) {
    QByteArray data;
    {
        QDataStream s(&data, QIODevice::WriteOnly);
        // Pins the encoding of Qt's types, so files stay readable with later Qt releases.
        // LoadPrepared sets the same value.
        s.setVersion(QDataStream::Qt_6_0);
        s.writeRawData(kMagic, sizeof(kMagic) - 1);
        s << kVersion << r.name << r.paper << r.landscape << r.margins.left() << r.margins.top() << r.margins.right()
          << r.margins.bottom();
        s << quint32(r.pages.size());
        for (const PreparedPage &p : r.pages) {
            s << quint32(p.items.size());
            for (const PageItem &it : p.items) {
                // Stays empty for an item without an image, which the loader takes as no picture.
                QByteArray png;
                if (!it.image.isNull()) {
                    QBuffer buf(&png);
                    buf.open(QIODevice::WriteOnly);
                    it.image.save(&buf, "PNG");
                }
                // The casts to qint32 fix the stored width of enums and ints, whatever size they
                // have in memory.
                s << qint32(it.kind) << it.rect << it.text << it.font.family << it.font.size << it.font.bold << it.font.italic
                  << it.font.underline << it.color << it.fill << qint32(it.align) << it.wrap << qint32(it.frame) << it.lineWidth
                  << png << it.p1 << it.p2;
            }
        }
        s << quint32(r.outline.size());
        for (const OutlineEntry &e : r.outline) s << e.text << qint32(e.page) << e.y << qint32(e.level);
    }
    WriteOutputFile(path, data, OutputKind::Prepared);
}

PreparedReport LoadPrepared(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ReportError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    const QByteArray data = f.readAll();
    // Builds the exception without throwing it, so each place below says throw itself.
    const auto bad = [&] { return ReportError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), ReportText("nonPreparato"))); };
    const qsizetype ml = sizeof(kMagic) - 1;
    if (data.size() < ml || data.left(ml) != QByteArray(kMagic, ml)) throw bad();
    QDataStream s(data.mid(ml));
    s.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    s >> version;
    // Checked before anything else is read, since another version may lay out its fields
    // differently. The user is told so instead of being told that the file is damaged.
    if (version != kVersion) throw ReportError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), ReportText("altraVersione")));
    PreparedReport r;
    double ml_ = 0, mt = 0, mr = 0, mb = 0;
    quint32 pages = 0;
    s >> r.name >> r.paper >> r.landscape >> ml_ >> mt >> mr >> mb >> pages;
    r.margins = QMarginsF(ml_, mt, mr, mb);
    // Written as !(width > 0) so that NaN is refused as well; a plain width <= 0 would let it
    // through.
    if (s.status() != QDataStream::Ok || pages > kMaxPages || !(r.paper.width() > 0) || !(r.paper.height() > 0) ||
        r.paper.width() > 100000 || r.paper.height() > 100000)
        throw bad();
    quint64 itemsSeen = 0;
    for (quint32 p = 0; p < pages; ++p) {
        quint32 n = 0;
        s >> n;
        // A running total over all pages in 64 bits, so adding 32-bit counts cannot wrap. Many
        // pages with modest counts are stopped at the same limit as one huge page.
        itemsSeen += n;
        if (s.status() != QDataStream::Ok || itemsSeen > kMaxItems) throw bad();
        PreparedPage page;
        for (quint32 i = 0; i < n; ++i) {
            PageItem it;
            qint32 kind = 0, align = 0, frame = 0;
            QByteArray png;
            s >> kind >> it.rect >> it.text >> it.font.family >> it.font.size >> it.font.bold >> it.font.italic >>
                it.font.underline >> it.color >> it.fill >> align >> it.wrap >> frame >> it.lineWidth >> png >> it.p1 >> it.p2;
            // The stream status is tested first, as values read past the end mean nothing. The
            // kind is checked before it is cast, which relies on Text being the lowest enumerator
            // and Rect the highest; a new kind outside them needs this test changed.
            if (s.status() != QDataStream::Ok || kind < PageItem::Text || kind > PageItem::Rect || !Finite(it.rect) ||
                !Finite(it.p1) || !Finite(it.p2) || !std::isfinite(it.font.size) || it.font.size < 0 || it.font.size > 10000 ||
                !std::isfinite(it.lineWidth))
                throw bad();
            it.kind = static_cast<PageItem::Kind>(kind);
            it.align = align;
            // Keeps the four side bits that ExportHtml draws and drops the others.
            it.frame = frame & 15;
            // Data that does not decode gives a null image and not an error; ExportHtml then
            // leaves the picture out.
            if (!png.isEmpty()) it.image = QImage::fromData(png, "PNG");
            page.items.push_back(std::move(it));
        }
        r.pages.push_back(std::move(page));
    }
    quint32 entries = 0;
    s >> entries;
    if (s.status() != QDataStream::Ok || entries > kMaxItems) throw bad();
    for (quint32 i = 0; i < entries; ++i) {
        OutlineEntry e;
        qint32 page = 0, level = 0;
        s >> e.text >> page >> e.y >> level;
        // The page number is tested against the pages just loaded, so the outline has to come
        // after them in the file. With no pages, any entry is refused.
        if (s.status() != QDataStream::Ok || page < 0 || page >= r.PageCount() || !std::isfinite(e.y)) throw bad();
        e.page = page;
        // An odd level is pulled into range, not refused: 0 becomes 1 and 500 becomes 200.
        e.level = std::clamp(level, 1, 200);
        r.outline.push_back(std::move(e));
    }
    return r;
}

}  // namespace corvane::report
