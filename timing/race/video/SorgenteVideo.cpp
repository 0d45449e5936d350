/*
 * Supplies live pictures from a local camera through Qt Multimedia, or from a network camera
 * through a LettoreStream thread. Either way they reach onFotogramma on the main thread: the
 * camera's frames pass through Consegna, the stream's through a short queue of posted calls.
 * Avvia() first stops what was running, so it also serves as a restart.
 */
#include "timing/race/video/SorgenteVideo.h"

#include "timing/race/video/LettoreStream.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSize>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace corvane::video {

namespace {

// The position in this list is what `dimensione` means, so the size list shown and the camera
// setup must both come from here. Formats of 640x480, 640x480 and 1280x720 give two entries, with
// 1280x720 at index 1.
QList<QSize> Risoluzioni(const QCameraDevice &d) {
    QList<QSize> out;
    for (const QCameraFormat &f : d.videoFormats())
        if (!out.contains(f.resolution())) out.append(f.resolution());
    return out;
}

}  // namespace

QStringList DimensioniDispositivo(int dispositivo) {
    QStringList out;
    const auto ingressi = QMediaDevices::videoInputs();
    if (dispositivo < 0 || dispositivo >= ingressi.size()) return out;
    for (const QSize &s : Risoluzioni(ingressi[dispositivo]))
        out << QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
    return out;
}

void SorgenteVideo::Consegna(const QVideoFrame &f) {
    if (!f.isValid() || !onFotogramma) return;
    const QImage img = f.toImage();
    if (!img.isNull()) onFotogramma(img);
}

// ---------------------------------------------------------------- capture device

SorgenteDispositivo::SorgenteDispositivo(int dispositivo, int dimensione, QObject *parent)
    : SorgenteVideo(parent), dispositivo_(dispositivo), dimensione_(dimensione) {}

SorgenteDispositivo::~SorgenteDispositivo() { Ferma(); }

void SorgenteDispositivo::Avvia() {
    Ferma();
    const auto ingressi = QMediaDevices::videoInputs();
    if (dispositivo_ < 0 || dispositivo_ >= ingressi.size()) return;
    const QCameraDevice dev = ingressi[dispositivo_];
    camera_ = new QCamera(dev, this);
    const QList<QSize> ris = Risoluzioni(dev);
    if (dimensione_ >= 0 && dimensione_ < ris.size())
        for (const QCameraFormat &f : dev.videoFormats())
            if (f.resolution() == ris[dimensione_]) {
                camera_->setCameraFormat(f);
                break;
            }
    sessione_ = new QMediaCaptureSession(this);
    sink_ = new QVideoSink(this);
    sessione_->setCamera(camera_);
    sessione_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) { Consegna(f); });
    camera_->start();
}

void SorgenteDispositivo::Ferma() {
    if (camera_) camera_->stop();
    // The session goes first, as it refers to both the sink and the camera. Deleting null pointers
    // does nothing, so a repeated stop is harmless.
    delete sessione_;
    delete sink_;
    delete camera_;
    sessione_ = nullptr;
    sink_ = nullptr;
    camera_ = nullptr;
}

// ---------------------------------------------------------------- IP camera

SorgenteIP::SorgenteIP(const QString &url, const QString &utente, const QString &password, int apertura,
                       int riapertura, QObject *parent)
    : SorgenteVideo(parent), url_(url), utente_(utente), password_(password), apertura_(apertura),
      riapertura_(riapertura), inAttesa_(std::make_shared<std::atomic<int>>(0)) {}

SorgenteIP::~SorgenteIP() { Ferma(); }

void SorgenteIP::Avvia() {
    Ferma();
    QUrl url(url_.trimmed());
    if (!url.isValid() || url.isEmpty()) return;  // no address: nothing to open
    if (!utente_.isEmpty()) {
        // Set through QUrl so that special characters in the name or password are encoded instead
        // of breaking the address.
        url.setUserName(utente_);
        url.setPassword(password_);
    }
    QPointer<SorgenteIP> io(this);
    // The counter is shared with the posted calls, so they can still lower it without touching
    // this object.
    auto attesa = inAttesa_;
    lettore_ = std::make_unique<LettoreStream>(
        url.toString(QUrl::FullyEncoded), apertura_, riapertura_, [this, io, attesa](const QImage &img) {
            // the main thread takes at most a few pictures behind; the others are dropped
            if (attesa->load() >= 3) return;
            // Only the reader thread raises the counter and the main thread lowers it, so no more
            // than three pictures wait at once. When the third is still pending, the next one is
            // dropped and the live view does not fall further behind.
            ++*attesa;
            QMetaObject::invokeMethod(
                this,
                [io, attesa, img] {
                    // Lowered even when nobody takes the picture; otherwise the counter would stay
                    // at its limit and block all later ones.
                    --*attesa;
                    if (io && io->onFotogramma) io->onFotogramma(img);
                },
                Qt::QueuedConnection);
        });
    lettore_->start();
}

void SorgenteIP::Ferma() {
    // Joins the thread, so its callback no longer uses `this`. Pictures already posted can still
    // arrive until onFotogramma is cleared.
    if (lettore_) lettore_->Ferma();
    lettore_.reset();
}

}  // namespace corvane::video
