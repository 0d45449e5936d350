/*
 * Keeps a camera stream open on its own thread: run() calls Leggi() again and again until Ferma(),
 * and Leggi() opens, decodes and delivers pictures until the stream ends or goes silent. One
 * deadline, scadenza_, is moved forward by Leggi() and polled by FFmpeg through InterrompiLettore,
 * which is what cuts a blocked open or read. The atomic fine_ ends every loop here, and since it
 * is never cleared, a stopped reader cannot be started again.
 */
#include "timing/race/video/LettoreStream.h"

#include "timing/race/video/ImmagineFFmpeg.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>

namespace corvane::video {

namespace {

// The steady clock does not jump when the system time is changed, so deadlines and pacing stay
// right.
qint64 Adesso() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// FFmpeg calls this while it blocks on input or output; a result of 1 makes the call in progress
// fail.
int InterrompiLettore(void *opaco) {
    auto *l = static_cast<LettoreStream *>(opaco);
    return l->fine_.load() || Adesso() > l->scadenza_.load() ? 1 : 0;
}

LettoreStream::LettoreStream(QString url, int apertura, int riapertura, std::function<void(const QImage &)> consegna)
    : url_(std::move(url)), apertura_(apertura), riapertura_(riapertura), consegna_(std::move(consegna)) {}

LettoreStream::~LettoreStream() { Ferma(); }

void LettoreStream::Ferma() {
    fine_ = true;
    // Once this returns `consegna_` is no longer called, so its owner may go away.
    wait();
}

void LettoreStream::run() {
    while (!fine_) {
        const qint64 inizio = Adesso();
        // With riapertura_ 4000 and the last picture at 10000, scadenza_ is 14000 and the next
        // open waits until 14000. An attempt without pictures that itself took 6000 ms is repeated
        // at once.
        const bool immagini = Leggi();
        // silence before the stream is opened again, counted from its last picture (or from
        // the attempt when none came)
        const qint64 da = immagini ? scadenza_.load() - riapertura_ : inizio;
        while (!fine_ && Adesso() < da + riapertura_) msleep(20);
    }
}

bool LettoreStream::Leggi() {
    ++aperture_;
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt) return false;
    fmt->interrupt_callback.callback = InterrompiLettore;
    fmt->interrupt_callback.opaque = this;
    // Covers both the open and the search for stream information.
    scadenza_ = Adesso() + apertura_;
    const QByteArray indirizzo = url_.toUtf8();
    if (avformat_open_input(&fmt, indirizzo.constData(), nullptr, nullptr) < 0) return false;  // frees fmt
    bool immagini = false;
    AVCodecContext *ctx = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    int flusso = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0)
        flusso = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = flusso >= 0 ? avcodec_find_decoder(fmt->streams[flusso]->codecpar->codec_id) : nullptr;
    if (codec) ctx = avcodec_alloc_context3(codec);
    if (ctx && pkt && frame && avcodec_parameters_to_context(ctx, fmt->streams[flusso]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) >= 0) {
        const AVRational tb = fmt->streams[flusso]->time_base;
        qint64 primoPts = AV_NOPTS_VALUE, primoMs = 0;
        scadenza_ = Adesso() + riapertura_;
        while (!fine_ && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == flusso && avcodec_send_packet(ctx, pkt) >= 0) {
                while (!fine_ && avcodec_receive_frame(ctx, frame) == 0) {
                    // at the stream's own pace (a file served as a camera would come all at once)
                    const int64_t pts = frame->best_effort_timestamp;
                    if (pts != AV_NOPTS_VALUE) {
                        if (primoPts == AV_NOPTS_VALUE) {
                            primoPts = pts;
                            primoMs = Adesso();
                        }
                        // With a time base of 1/90000, a stamp 9000 ticks after the first is due
                        // 100 ms after it. Late pictures are not delayed, and a gap of 2000 ms or
                        // more is taken as a jump in the stamps and not waited for.
                        const qint64 dovuto = primoMs + av_rescale_q(pts - primoPts, tb, AVRational{1, 1000});
                        while (!fine_ && Adesso() < dovuto && dovuto - Adesso() < 2000) msleep(2);
                    }
                    const QImage img = ImmagineDa(frame, sws);
                    if (img.isNull()) break;
                    immagini = true;
                    // Each picture renews the allowance, so only silence, not the length of the
                    // stream, runs into the deadline.
                    scadenza_ = Adesso() + riapertura_;
                    if (consegna_) consegna_(img);
                }
            }
            av_packet_unref(pkt);
        }
    }
    if (sws) sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return immagini;
}

}  // namespace corvane::video
