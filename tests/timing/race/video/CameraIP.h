#pragma once
// A stand-in IP camera for tests: a video made with the capture layer's own encoder, served
// over HTTP from 127.0.0.1 (one whole response per request, basic authentication checked when
// a user is set).
#include "timing/race/video/CodificaVideo.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace corvane::test {

// Background of the test pattern: a plain colour far from the overlay's black and white.
inline QColor SfondoProva() { return QColor(40, 120, 200); }

// Writes `secondi` seconds of a test pattern (plain background, a moving bar low in the
// picture) as WMV2 in ASF.
inline bool CreaVideoProva(const QString &file, int w, int h, int secondi, int fps = 25) {
    video::CodificaVideo cod;
    if (cod.Apri(file, w, h, fps) != video::CodificaVideo::Esito::Ok) return false;
    QImage img(w, h, QImage::Format_RGB32);
    for (int i = 0; i < secondi * fps; ++i) {
        img.fill(SfondoProva());
        QPainter p(&img);
        p.fillRect(QRect((i * 8) % w, h * 3 / 4, 16, h / 8), Qt::yellow);
        p.end();
        if (cod.Scrivi(img, i * 1000LL / fps) != video::CodificaVideo::Esito::Ok) return false;
    }
    return cod.Chiudi() == video::CodificaVideo::Esito::Ok;
}

class CameraIP : public QObject {
public:
    CameraIP(int w, int h, int secondi) {
        file_ = dir_.path() + QStringLiteral("/camera.asf");
        pronta_ = CreaVideoProva(file_, w, h, secondi);
        QFile f(file_);
        if (f.open(QIODevice::ReadOnly)) dati_ = f.readAll();
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { Richiesta(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    bool Pronta() const { return pronta_ && server_.isListening() && !dati_.isEmpty(); }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/video.asf").arg(server_.serverPort()); }
    void Credenziali(const QString &utente, const QString &password) {
        auth_ = "Basic " + (utente + QLatin1Char(':') + password).toUtf8().toBase64();
    }
    // Takes the requests and never answers them.
    void Muta(bool m) { muta_ = m; }
    int Richieste() const { return richieste_; }
    int Rifiutate() const { return rifiutate_; }

private:
    void Richiesta(QTcpSocket *s) {
        QByteArray &buf = letti_[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n")) return;
        ++richieste_;
        if (muta_) return;
        if (!auth_.isEmpty() && !buf.contains("Authorization: " + auth_)) {
            ++rifiutate_;
            s->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
        } else {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: video/x-ms-asf\r\nContent-Length: " +
                     QByteArray::number(dati_.size()) + "\r\nConnection: close\r\n\r\n");
            s->write(dati_);
        }
        s->disconnectFromHost();
        letti_.remove(s);
    }

    QTemporaryDir dir_;
    QString file_;
    bool pronta_ = false;
    QByteArray dati_, auth_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> letti_;
    int richieste_ = 0, rifiutate_ = 0;
    bool muta_ = false;
};

}  // namespace corvane::test
