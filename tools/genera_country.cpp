// Generator of the built-in rows of the `country` table (manager/core/db/country/country.dat).
// Reads Debian's iso-codes (iso_3166-1.json) and the square flags of iso-flags-svg
// (public domain) and writes, with QDataStream (Qt 6.4): the row count, then per row
// id, iso, iso3, name, PNG of 24 pixels, PNG of 48 pixels. Row 0 is "no nation" with
// empty codes and a plain flag; the countries follow by name.
//
//   genera_country [iso_3166-1.json] [flag folder] [output]
// Run again after an update of those packages and commit the output.
#include <QBuffer>
#include <QCollator>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdio>

namespace {

QByteArray Png(const QImage &img) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG", 9);
    return out;
}

QImage Disegna(QSvgRenderer *svg, int lato) {
    QImage img(lato, lato, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    if (svg) {
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, lato, lato));
    } else {
        p.setPen(QColor(160, 160, 160));
        p.drawRect(0, 0, lato - 1, lato - 1);
    }
    p.end();
    return img;
}

struct Paese {
    QString iso, iso3, nome;
};

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString json = argc > 1 ? argv[1] : "/usr/share/iso-codes/json/iso_3166-1.json";
    const QString flags = argc > 2 ? argv[2] : "/usr/share/iso-flags-svg/country-squared";
    const QString out = argc > 3 ? argv[3] : "manager/core/db/country/country.dat";

    QFile f(json);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(json));
        return 1;
    }
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).object().value("3166-1").toArray();
    QList<Paese> paesi;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        paesi << Paese{o.value("alpha_2").toString(), o.value("alpha_3").toString(), o.value("name").toString()};
    }
    QCollator coll(QLocale(QLocale::English));
    std::stable_sort(paesi.begin(), paesi.end(), [&](const Paese &a, const Paese &b) { return coll.compare(a.nome, b.nome) < 0; });

    QSaveFile o(out);
    if (!o.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    QDataStream ds(&o);
    ds.setVersion(QDataStream::Qt_6_4);
    ds << quint32(paesi.size() + 1);
    ds << qint32(0) << QString() << QString() << QString() << Png(Disegna(nullptr, 24)) << Png(Disegna(nullptr, 48));
    int id = 1, senza = 0;
    for (const Paese &p : paesi) {
        QSvgRenderer svg(flags + "/" + p.iso.toLower() + ".svg");
        QByteArray p24, p48;
        if (svg.isValid()) {
            p24 = Png(Disegna(&svg, 24));
            p48 = Png(Disegna(&svg, 48));
        } else {
            ++senza;
        }
        ds << qint32(id++) << p.iso << p.iso3 << p.nome << p24 << p48;
    }
    if (!o.commit()) return 1;
    std::printf("%d rows, %d without flag\n", id, senza);
    return 0;
}
