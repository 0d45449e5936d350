#pragma once
// Sources of pictures for the grabber: a capture device, or an IP camera's stream opened with
// the media player. Both hand every picture to `onFotogramma` on the main thread.
#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace corvane::video {

class SorgenteVideo : public QObject {
public:
    using QObject::QObject;
    ~SorgenteVideo() override = default;
    virtual void Avvia() = 0;
    virtual void Ferma() = 0;
    std::function<void(const QImage &)> onFotogramma;

protected:
    void Consegna(const QVideoFrame &f);
};

// The capture device at `dispositivo` of the system's video inputs, in the picture size at
// `dimensione` of its sizes (its own size when that does not exist). No pictures without one.
class SorgenteDispositivo : public SorgenteVideo {
public:
    SorgenteDispositivo(int dispositivo, int dimensione, QObject *parent = nullptr);
    ~SorgenteDispositivo() override;
    void Avvia() override;
    void Ferma() override;

private:
    int dispositivo_, dimensione_;
    QCamera *camera_ = nullptr;
    QMediaCaptureSession *sessione_ = nullptr;
    QVideoSink *sink_ = nullptr;
};

// An IP camera's stream, read by a LettoreStream thread. A stream that gives no picture
// within `apertura` ms of being opened, or goes silent for `riapertura` ms, is opened again.
// The credentials travel inside the address and are never shown.
class SorgenteIP : public SorgenteVideo {
public:
    SorgenteIP(const QString &url, const QString &utente, const QString &password, int apertura, int riapertura,
               QObject *parent = nullptr);
    ~SorgenteIP() override;
    void Avvia() override;
    void Ferma() override;

private:
    QString url_, utente_, password_;
    int apertura_, riapertura_;
    std::unique_ptr<class LettoreStream> lettore_;
    std::shared_ptr<std::atomic<int>> inAttesa_;  // pictures queued to the main thread
};

// Sizes "W x H" of a capture device, in its own order, without repeats.
QStringList DimensioniDispositivo(int dispositivo);

}  // namespace corvane::video
