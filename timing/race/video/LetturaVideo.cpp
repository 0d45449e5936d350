/*
 * Opens video files through FFmpeg and returns either their properties or their first pictures.
 * Both readers go through Ingresso, which finds the video stream and closes the file on every way
 * out. ImmagineDa, which turns a decoded frame into a QImage, is also what the live stream reader
 * uses.
 */
#include "timing/race/video/LetturaVideo.h"

#include "timing/race/video/ImmagineFFmpeg.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace corvane::video {

namespace {

// Owns the format context: a failed open leaves `fmt` null, and a failure after it leaves the
// closing to the destructor. Stream pointers taken from `fmt` are valid only while this object
// lives.
struct Ingresso {
    AVFormatContext *fmt = nullptr;
    int flusso = -1;
    ~Ingresso() {
        if (fmt) avformat_close_input(&fmt);
    }
    bool Apri(const QString &file) {
        const QByteArray p = QFile::encodeName(file);
        if (avformat_open_input(&fmt, p.constData(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
        flusso = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        return flusso >= 0;
    }
};

// Takes the average rate first, then FFmpeg's base rate; 30000/1001 gives about 29.97. A rate with
// a zero part is passed over, and 0 means unknown.
double Fps(const AVStream *st) {
    for (const AVRational r : {st->avg_frame_rate, st->r_frame_rate})
        if (r.num > 0 && r.den > 0) return av_q2d(r);
    return 0;
}

}  // namespace

QImage ImmagineDa(const AVFrame *frame, SwsContext *&sws) {
    // The scaler is reused while size and format stay the same and is replaced when they change,
    // so the caller's pointer can differ after each call.
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return {};
    // On a little-endian machine RGB32 pixels lie in memory as B, G, R, A bytes, which is why the
    // scaler writes BGRA straight into the image.
    QImage img(frame->width, frame->height, QImage::Format_RGB32);
    uint8_t *dst[1] = {img.bits()};
    const int passo[1] = {static_cast<int>(img.bytesPerLine())};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, passo);
    return img;
}

InfoVideo LeggiInfoVideo(const QString &file) {
    InfoVideo info;
    Ingresso in;
    if (!in.Apri(file)) return info;
    const AVStream *st = in.fmt->streams[in.flusso];
    info.larghezza = st->codecpar->width;
    info.altezza = st->codecpar->height;
    // The container's duration comes first, then the stream's own. A 2-second file has 2,000,000
    // microseconds, so 20,000,000 units; at 25 frames per second the estimate below gives 50
    // frames.
    if (in.fmt->duration > 0)
        info.durata100ns = in.fmt->duration * 10;  // AV_TIME_BASE is microseconds
    else if (st->duration > 0)
        info.durata100ns = av_rescale_q(st->duration, st->time_base, AVRational{1, 10000000});
    info.fps = Fps(st);
    if (st->nb_frames > 0)
        info.fotogrammi = st->nb_frames;
    else if (info.fps > 0)
        info.fotogrammi = std::llround(static_cast<double>(info.durata100ns) / 1e7 * info.fps);
    // Only the size decides validity; duration, rate and frame count may still be 0.
    info.valido = info.larghezza > 0 && info.altezza > 0;
    return info;
}

QList<QImage> LeggiFotogrammi(const QString &file, int massimo) {
    QList<QImage> out;
    Ingresso in;
    if (massimo <= 0 || !in.Apri(file)) return out;
    const AVStream *st = in.fmt->streams[in.flusso];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    // Takes every picture the decoder has ready, since one packet may yield none or several, and
    // stops at `massimo`.
    const auto prendi = [&]() {
        while (static_cast<int>(out.size()) < massimo && avcodec_receive_frame(ctx, frame) == 0) {
            const QImage img = ImmagineDa(frame, sws);
            if (img.isNull()) return;
            out.append(img);
        }
    };
    if (ctx && pkt && frame && avcodec_parameters_to_context(ctx, st->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) >= 0) {
        while (static_cast<int>(out.size()) < massimo && av_read_frame(in.fmt, pkt) >= 0) {
            if (pkt->stream_index == in.flusso && avcodec_send_packet(ctx, pkt) >= 0) prendi();
            av_packet_unref(pkt);
        }
        // A null packet tells the decoder that the input is over, so it releases the pictures it
        // was still holding back. Without it the last pictures of a short file could be lost.
        if (static_cast<int>(out.size()) < massimo && avcodec_send_packet(ctx, nullptr) >= 0) prendi();
    }
    if (sws) sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace corvane::video
