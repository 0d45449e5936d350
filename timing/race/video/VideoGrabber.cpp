/*
 * Runs the camera's preview and recording as one state machine: stopped, preview or recording, the
 * last either held or running. Fotogramma receives each picture on the main thread, stamps the
 * time on it, queues it to the Registratore while recording runs, and passes it to OnFrame. The
 * Registratore encodes on its own thread, so slow disk writes do not hold up the preview. Stopping
 * closes the recorder before the source and waits for the queued pictures to be written.
 */
#include "timing/race/video/VideoGrabber.h"

#include "timing/race/video/SorgenteVideo.h"

#include <QCameraDevice>
#include <QDateTime>
#include <QFile>
#include <QMediaDevices>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace corvane::video {

// Encodes the pictures of one recording on its own thread. The file is created with the first
// picture; the end (a write error, or the close) is reported once through `fine`, queued to
// the main thread.
class Registratore : public QThread {
public:
    Registratore(QString file, std::function<void(CodificaVideo::Esito)> fine)
        : file_(std::move(file)), fine_(std::move(fine)) {}
    // The thread must have ended before the queue, mutex and condition it uses are destroyed.
    ~Registratore() override { Chiudi(); }

    void Accoda(const QImage &img, qint64 ms) {
        std::lock_guard<std::mutex> l(m_);
        if (coda_.size() >= kMassimo) return;  // the encoder lags behind: drop the picture
        coda_.emplace_back(img, ms);
        cv_.notify_one();
    }
    // Writes what is queued, closes the file and ends the thread.
    void Chiudi() {
        {
            // The flag changes under the mutex; otherwise the thread could test it, miss the
            // signal and then sleep for good.
            std::lock_guard<std::mutex> l(m_);
            fine_richiesta_ = true;
            cv_.notify_one();
        }
        wait();
    }
    int Scritti() const { return scritti_; }

protected:
    void run() override {
        CodificaVideo cod;
        CodificaVideo::Esito esito = CodificaVideo::Esito::Ok;
        for (;;) {
            std::pair<QImage, qint64> voce;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [this] { return fine_richiesta_ || !coda_.empty(); });
                // Reached with an empty queue only when the end was requested, so pictures queued
                // before the close are still written.
                if (coda_.empty()) break;
                voce = std::move(coda_.front());
                coda_.pop_front();
            }
            if (!cod.Aperto()) {
                // The first picture fixes the size of the file; a later one of another size is
                // scaled to it by Scrivi.
                esito = cod.Apri(file_, voce.first.width(), voce.first.height());
                if (esito != CodificaVideo::Esito::Ok) break;
            }
            esito = cod.Scrivi(voce.first, voce.second);
            if (esito != CodificaVideo::Esito::Ok) break;
            scritti_ = cod.Fotogrammi();
        }
        const CodificaVideo::Esito chiusura = cod.Chiudi();
        // An earlier failure is kept; the result of closing counts only when all went well until
        // then.
        if (esito == CodificaVideo::Esito::Ok) esito = chiusura;
        {
            std::lock_guard<std::mutex> l(m_);
            coda_.clear();
        }
        // Called on the encoder thread, so the receiver has to pass the result on to the main
        // thread itself.
        if (fine_) fine_(esito);
    }

private:
    static constexpr size_t kMassimo = 12;  // about half a second of pictures
    QString file_;
    std::function<void(CodificaVideo::Esito)> fine_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<QImage, qint64>> coda_;
    bool fine_richiesta_ = false;
    std::atomic<int> scritti_{0};
};

TVideoGrabber::TVideoGrabber(QObject *parent) : QObject(parent) {}

TVideoGrabber::~TVideoGrabber() {
    OnDiskFull = nullptr;
    FermaRegistratore();
    FermaSorgente();
}

QStringList TVideoGrabber::VideoSources() const {
    return {QStringLiteral("Video capture device"), QStringLiteral("Screen recording (not available)"),
            QStringLiteral("Video file (not available)"), QStringLiteral("JPEG / bitmap pictures (not available)"),
            QStringLiteral("IP camera")};
}

QStringList TVideoGrabber::VideoDevices() const {
    QStringList out;
    for (const QCameraDevice &d : QMediaDevices::videoInputs()) out << d.description();
    return out;
}

QStringList TVideoGrabber::VideoSizes() const { return DimensioniDispositivo(dispositivo_); }

int TVideoGrabber::FotogrammiScritti() const { return registratore_ ? registratore_->Scritti() : 0; }

void TVideoGrabber::SetVideoSource(int s) {
    // Only noted here: a source already running goes on unchanged until it is stopped and started
    // again.
    sorgente_ = s;
    if (OnVideoDeviceSelected) OnVideoDeviceSelected();
}

void TVideoGrabber::SetVideoDevice(int d) {
    dispositivo_ = d;
    if (OnVideoDeviceSelected) OnVideoDeviceSelected();
}

void TVideoGrabber::AvviaSorgente() {
    if (fonte_) return;
    if (sorgente_ == kSorgenteIP)
        fonte_ = std::make_unique<SorgenteIP>(url_, utente_, password_, tempoApertura_, tempoRiapertura_);
    else if (sorgente_ == kSorgenteDispositivo)
        fonte_ = std::make_unique<SorgenteDispositivo>(dispositivo_, dimensione_);
    else
        return;  // sources not available here give no pictures
    fonte_->onFotogramma = [this](const QImage &img) { Fotogramma(img); };
    tempoSorgente_.start();
    fonte_->Avvia();
}

void TVideoGrabber::FermaSorgente() {
    if (!fonte_) return;
    // Cleared first, so pictures still queued from the source no longer reach Fotogramma.
    fonte_->onFotogramma = nullptr;
    fonte_->Ferma();
    fonte_.reset();
}

void TVideoGrabber::FermaRegistratore() {
    if (!registratore_) return;
    registratore_->Chiudi();
    registratore_.reset();
}

void TVideoGrabber::StartPreview() {
    // A recording, even a held one, already keeps the source running, and changing the state here
    // would end the writing.
    if (stato_ == Registrazione) return;
    AvviaSorgente();
    stato_ = Anteprima;
}

void TVideoGrabber::StartRecording(const QString &file, bool trattenuta) {
    FermaRegistratore();
    file_ = file;
    // Recording begins held in either case, because ResumeRecording acts only on a held one. While
    // held, pictures are shown but no file is created.
    trattenuta_ = true;
    stato_ = Registrazione;
    AvviaSorgente();
    if (!trattenuta) ResumeRecording();
}

void TVideoGrabber::ResumeRecording() {
    if (stato_ != Registrazione || !trattenuta_) return;
    trattenuta_ = false;
    // the thread ends before the grabber does (the destructor joins it); the end of an
    // earlier recording reported late concerns that one only
    const int numero = ++registrazione_;
    // The number is compared on the main thread: if recording 1 reports after recording 2 has
    // begun, 1 differs from 2 and the report is dropped.
    registratore_ = std::make_unique<Registratore>(file_, [this, numero](CodificaVideo::Esito esito) {
        QMetaObject::invokeMethod(
            this,
            [this, numero, esito] {
                if (numero == registrazione_) FineRegistratore(esito);
            },
            Qt::QueuedConnection);
    });
    // Restarted here, so the file's times count from the resume and not from the preparation.
    tempoRegistrazione_.start();
    registratore_->start();
}

void TVideoGrabber::FineRegistratore(CodificaVideo::Esito esito) {
    // A report that arrives after the stop finds another state and is ignored, so OnDiskFull only
    // concerns a recording still running.
    if (esito == CodificaVideo::Esito::DiscoPieno && stato_ == Registrazione && !trattenuta_ && OnDiskFull)
        OnDiskFull();
}

void TVideoGrabber::StopRecording() {
    // Leaves a plain preview alone, unlike Stop(), which ends the source in any state.
    if (stato_ != Registrazione) return;
    FermaRegistratore();
    FermaSorgente();
    trattenuta_ = false;
    stato_ = Fermo;
}

void TVideoGrabber::Stop() {
    FermaRegistratore();
    FermaSorgente();
    trattenuta_ = false;
    stato_ = Fermo;
}

void TVideoGrabber::Fotogramma(const QImage &sorgente) {
    ++ricevuti_;
    QImage img = sorgente.convertToFormat(QImage::Format_RGB32);
    if (img.width() != larghezza_ || img.height() != altezza_) {
        // Stored before the callback runs, so that its handler finds the new size and the next
        // picture does not report the change again.
        larghezza_ = img.width();
        altezza_ = img.height();
        if (OnVideoSizeChanged) OnVideoSizeChanged();
    }
    const bool scrive = stato_ == Registrazione && !trattenuta_ && registratore_;
    // One reading serves both the overlay and the file, so they agree: 12345 ms is drawn as 12
    // seconds and queued as 12345.
    const qint64 ms = scrive ? tempoRegistrazione_.elapsed() : tempoSorgente_.elapsed();
    // Painted before the picture is handed on, so the screen and the file carry the same time.
    Sovraimprimi(img, TestoOrario(QDateTime::currentDateTime(), ms / 1000), overlay_);
    ultimo_ = img;
    if (scrive) registratore_->Accoda(img, ms);
    if (OnFrame) OnFrame(img);
}

}  // namespace corvane::video
