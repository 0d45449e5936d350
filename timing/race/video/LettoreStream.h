#pragma once
// Reads an IP camera's stream (any address FFmpeg opens: http, rtsp, ...) on a thread of its
// own, decodes it and hands every picture to `consegna` on that thread, at the pace of the
// stream's time stamps. Opening gets `apertura` ms; after `riapertura` ms without pictures (an
// open that failed, a stream that ended or went silent) it is opened again. Nothing waits on the
// main thread: a camera that never answers costs only this thread's time.
#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

namespace corvane::video {

class LettoreStream : public QThread {
public:
    LettoreStream(QString url, int apertura, int riapertura, std::function<void(const QImage &)> consegna);
    ~LettoreStream() override;  // Ferma()
    void Ferma();                // ends the thread (an open or a read in progress is interrupted)
    int Aperture() const { return aperture_; }  // streams opened so far

protected:
    void run() override;

private:
    bool Leggi();  // one open and read; true when pictures came
    QString url_;
    int apertura_, riapertura_;
    std::function<void(const QImage &)> consegna_;
    std::atomic<bool> fine_{false};
    std::atomic<int> aperture_{0};
    std::atomic<qint64> scadenza_{0};  // ms of the steady clock; blocking calls are cut after it
    friend int InterrompiLettore(void *);
};

}  // namespace corvane::video
