/*
 * Plays one file per AudioPlayer through a Qt Multimedia backend and reports when the playback
 * ends. The playing_ flag decides whether an end is reported: Play sets it, Stop and Close clear
 * it, and Ended does nothing without it. In recording mode Play writes to g_log and leaves the
 * flag set, and FinishAudio then ends those playbacks by going through g_players.
 */
#include "platform/Audio.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace corvane {

namespace {
bool g_recording = false;
QList<AudioEvent> g_log;
std::vector<AudioPlayer *> g_players;
}  // namespace

// Qt Multimedia behind one player, made when a file is first played.
class AudioBackend {
public:
    explicit AudioBackend(AudioPlayer *owner) : owner_(owner) {
        player_ = new QMediaPlayer(owner);
        output_ = new QAudioOutput(owner);
        player_->setAudioOutput(output_);
        QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, owner, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) owner_->Ended();
        });
        QObject::connect(player_, &QMediaPlayer::errorOccurred, owner, [this](QMediaPlayer::Error, const QString &) {
            // a failing device or file never holds the race up: treat it as the end
            owner_->Ended();
        });
    }
    void SetDevice(int device) {
        const auto outs = QMediaDevices::audioOutputs();
        // A number outside the list falls back to the default device here; AudioPlayer::Play
        // refuses one beyond the list before it reaches the backend.
        if (device >= 0 && device < outs.size())
            output_->setDevice(outs[device]);
        else
            output_->setDevice(QMediaDevices::defaultAudioOutput());
    }
    void Play(const QString &file) {
        player_->stop();
        player_->setSource(QUrl::fromLocalFile(file));
        player_->play();
    }
    void Stop() { player_->stop(); }
    void Close() {
        player_->stop();
        // An empty source makes the media player let go of the file.
        player_->setSource(QUrl());
    }

private:
    AudioPlayer *owner_;
    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
};

QStringList AudioOutputDevices() {
    QStringList names;
    if (g_recording) return names;
    for (const auto &d : QMediaDevices::audioOutputs()) names << d.description();
    return names;
}

AudioPlayer::AudioPlayer(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {
    g_players.push_back(this);
}

AudioPlayer::~AudioPlayer() {
    // Leaves the list on destruction, so FinishAudio does not meet a dead pointer.
    g_players.erase(std::remove(g_players.begin(), g_players.end(), this), g_players.end());
}

bool AudioPlayer::Open(const QString &fileName) {
    // The old file is closed before the new name is checked, so a failed Open leaves nothing open.
    Close();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return false;
    file_ = fileName;
    return true;
}

void AudioPlayer::Close() {
    // Cleared before the backend stops, so a status signal caused by stopping is not reported as
    // an end.
    playing_ = false;
    file_.clear();
    if (backend_) backend_->Close();
}

void AudioPlayer::SetDevice(int device) {
    device_ = device;
    if (backend_) backend_->SetDevice(device);
}

void AudioPlayer::Play() {
    if (file_.isEmpty()) return;
    // Set before the backend starts: an error signalled during the start then still reaches Ended
    // and is reported.
    playing_ = true;
    if (g_recording) {
        g_log.append(AudioEvent{name_, file_, device_});
        return;
    }
    try {
        // a device number the computer does not have: skipped, never played elsewhere
        if (device_ >= 0 && device_ >= QMediaDevices::audioOutputs().size()) {
            playing_ = false;
            return;
        }
        // Created on the first real playback with the device chosen so far; later changes arrive
        // through SetDevice.
        if (!backend_) {
            backend_ = std::make_unique<AudioBackend>(this);
            backend_->SetDevice(device_);
        }
        backend_->Play(file_);
    } catch (...) {
        playing_ = false;
    }
}

void AudioPlayer::Stop() {
    playing_ = false;
    if (backend_) backend_->Stop();
}

void AudioPlayer::Ended() {
    // Gives at most one report per playback, even if an error and an end of media both arrive. The
    // flag is cleared before the callbacks, so they can call Play again.
    if (!playing_) return;
    playing_ = false;
    if (onNotify) onNotify();
    emit Notify();
}

void SetAudioRecording(bool on) {
    g_recording = on;
    // Only switching on empties the log; after switching off the recorded plays can still be read.
    if (on) g_log.clear();
}

bool AudioRecording() { return g_recording; }

QList<AudioEvent> &RecordedAudio() { return g_log; }

QStringList RecordedAudioFiles(const QString &player) {
    QStringList out;
    for (const auto &e : g_log)
        if (player.isEmpty() || e.player == player) out << QFileInfo(e.file).fileName();
    return out;
}

void FinishAudio(const QString &player) {
    // copy: a notification may create or destroy players
    std::vector<QPointer<AudioPlayer>> list;
    for (auto *p : g_players) list.emplace_back(p);
    // Each player is tested when its turn comes, so one started by an earlier notification is
    // ended too if it stands later in the list.
    for (auto &p : list)
        if (p && p->IsPlaying() && (player.isEmpty() || p->Name() == player)) p->Ended();
}

}  // namespace corvane
