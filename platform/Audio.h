#pragma once
// Small sound player: a wave file routed to a chosen output device, played without
// blocking, reporting its end. Qt Multimedia plays it; in recording mode (tests) nothing
// reaches a device and every play is written to a log instead.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace corvane {

// Names of the audio output devices, in device order (the index is the device number).
QStringList AudioOutputDevices();

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayer(QString name, QObject *parent = nullptr);
    ~AudioPlayer() override;

    const QString &Name() const { return name_; }

    // Opens a file (closing the one open before); false when the file does not exist.
    bool Open(const QString &fileName);
    void Close();
    const QString &FileName() const { return file_; }
    // Output device by number (AudioOutputDevices()); a negative number plays on the
    // system's default device, a number beyond the list plays nothing.
    void SetDevice(int device);
    int Device() const { return device_; }
    // A file is open.
    bool CanPlay() const { return !file_.isEmpty(); }
    // Plays the open file from its start; nothing when none is open.
    void Play();
    // Stops without a notification.
    void Stop();
    bool IsPlaying() const { return playing_; }

    // Called (from the event loop) each time a playback ends by itself.
    std::function<void()> onNotify;

    // Ends the playback and reports it (backends and the recorder call it).
    void Ended();

signals:
    void Notify();

private:
    QString name_;
    QString file_;
    int device_ = 0;
    bool playing_ = false;
    std::unique_ptr<class AudioBackend> backend_;
};

// What a player would have played in recording mode.
struct AudioEvent {
    QString player;  // player name
    QString file;    // full path
    int device = 0;
};

// Recording mode: players record their plays and keep "playing" until FinishAudio.
void SetAudioRecording(bool on);
bool AudioRecording();
QList<AudioEvent> &RecordedAudio();
// File names (without folder) of the recorded plays, in order; of one player when given.
QStringList RecordedAudioFiles(const QString &player = QString());
// Ends the recorded playback of every player (or of one) still playing; each reports its end.
void FinishAudio(const QString &player = QString());

}  // namespace corvane
