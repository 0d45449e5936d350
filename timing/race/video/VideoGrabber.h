#pragma once
// TVideoGrabber: the finish-line capture layer. Pictures come from a capture device (QCamera)
// or from an IP camera's stream (QMediaPlayer on its URL), both through a QVideoSink; each
// picture gets the time overlay, is shown, and while a recording runs is encoded into the
// recording file by a thread of its own. A recording may start held: nothing is written (the
// file is not even created) until it is resumed.
#include "timing/race/video/CodificaVideo.h"
#include "timing/race/video/Sovraimpressione.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

namespace corvane::video {

class Registratore;
class SorgenteVideo;

class TVideoGrabber : public QObject {
    Q_OBJECT
public:
    enum Stato { Fermo, Anteprima, Registrazione };
    static constexpr int kSorgenti = 5;
    static constexpr int kSorgenteDispositivo = 0;
    static constexpr int kSorgenteIP = 4;

    explicit TVideoGrabber(QObject *parent = nullptr);
    ~TVideoGrabber() override;

    // Lists, one line per entry.
    QStringList VideoSources() const;
    QStringList VideoDevices() const;
    QStringList VideoSizes() const;  // of the current device
    QStringList VideoInputs() const { return {}; }
    QStringList AnalogVideoStandards() const { return {}; }
    bool HaIngressi() const { return !VideoInputs().isEmpty(); }
    bool HaStandard() const { return !AnalogVideoStandards().isEmpty(); }

    // Current choice. Setting the source or the device reports a selected device.
    int VideoSource() const { return sorgente_; }
    void SetVideoSource(int s);
    int VideoDevice() const { return dispositivo_; }
    void SetVideoDevice(int d);
    int VideoSize() const { return dimensione_; }
    void SetVideoSize(int d) { dimensione_ = d; }
    int VideoInput() const { return ingresso_; }
    void SetVideoInput(int i) { ingresso_ = i; }
    int AnalogVideoStandard() const { return standard_; }
    void SetAnalogVideoStandard(int s) { standard_ = s; }
    const QString &IPCameraURL() const { return url_; }
    void SetIPCameraURL(const QString &u) { url_ = u; }
    const QString &IPCameraUser() const { return utente_; }
    const QString &IPCameraPassword() const { return password_; }
    void SetAuthentication(const QString &utente, const QString &password) {
        utente_ = utente;
        password_ = password;
    }
    // Time allowed to open the stream, and silence after which it is opened again (ms).
    int TempoApertura() const { return tempoApertura_; }
    int TempoRiapertura() const { return tempoRiapertura_; }
    void SetTempi(int apertura, int riapertura) {
        tempoApertura_ = apertura;
        tempoRiapertura_ = riapertura;
    }
    Sovraimpressione &Overlay() { return overlay_; }

    // Operations. Errors are not reported: a source that gives no pictures records nothing.
    void StartPreview();  // nothing while recording
    // Records into `file` (ASF, WMV2); `trattenuta` starts it held.
    void StartRecording(const QString &file, bool trattenuta);
    void ResumeRecording();  // a held recording starts writing
    void StopRecording();
    void Stop();  // preview or recording

    Stato State() const { return stato_; }
    bool Trattenuta() const { return stato_ == Registrazione && trattenuta_; }
    const QString &RecordingFile() const { return file_; }
    int VideoWidth() const { return larghezza_; }
    int VideoHeight() const { return altezza_; }
    const QImage &UltimoFotogramma() const { return ultimo_; }
    int FotogrammiRicevuti() const { return ricevuti_; }
    int FotogrammiScritti() const;  // of the running recording

    // Events (main thread).
    std::function<void(const QImage &)> OnFrame;        // every picture, with its overlay
    std::function<void()> OnVideoSizeChanged;           // a picture of another size arrived
    std::function<void()> OnDiskFull;                    // the recording's disk is full
    std::function<void()> OnVideoDeviceSelected;

private:
    void AvviaSorgente();
    void FermaSorgente();
    void FermaRegistratore();
    void Fotogramma(const QImage &img);
    void FineRegistratore(CodificaVideo::Esito esito);

    int sorgente_ = 0, dispositivo_ = 0, dimensione_ = 0, ingresso_ = 0, standard_ = 0;
    QString url_, utente_, password_;
    int tempoApertura_ = 60000, tempoRiapertura_ = 5000;
    Sovraimpressione overlay_;

    Stato stato_ = Fermo;
    bool trattenuta_ = false;
    QString file_;
    std::unique_ptr<SorgenteVideo> fonte_;
    std::unique_ptr<Registratore> registratore_;
    QElapsedTimer tempoSorgente_, tempoRegistrazione_;
    int larghezza_ = 0, altezza_ = 0, ricevuti_ = 0;
    int registrazione_ = 0;  // number of the recording last resumed
    QImage ultimo_;
};

}  // namespace corvane::video
