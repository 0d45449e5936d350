/*
 * Encodes pictures as WMV2 video in an ASF file through the FFmpeg libraries. Apri prepares
 * everything in a local Stato and hands it to `s_` only once the header is written, so a failed
 * open leaves the object closed. Scrivi turns a time into a frame number, scales the picture and
 * passes it to Invia, which encodes and writes. Chiudi drains the encoder, writes the trailer and
 * frees it all. The first encoding or writing error is kept: later calls to Scrivi return it, and
 * so does Chiudi.
 */
#include "timing/race/video/CodificaVideo.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cerrno>

namespace corvane::video {

namespace {

// A full disk and an exhausted quota give the same result, apart from other errors. Values of zero
// or more count as success.
CodificaVideo::Esito EsitoDi(int err) {
    if (err >= 0) return CodificaVideo::Esito::Ok;
    if (err == AVERROR(ENOSPC) || err == AVERROR(EDQUOT)) return CodificaVideo::Esito::DiscoPieno;
    return CodificaVideo::Esito::Errore;
}

}  // namespace

// Owns the FFmpeg objects of one recording and frees them in its destructor. The stream `st`
// belongs to `fmt` and is never freed on its own.
struct CodificaVideo::Stato {
    AVFormatContext *fmt = nullptr;
    AVCodecContext *ctx = nullptr;
    AVStream *st = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = nullptr;
    SwsContext *sws = nullptr;
    int swsW = 0, swsH = 0;
    int w = 0, h = 0, fps = 25;
    // Starts at -1 so that frame 0 passes the test for a newer frame.
    int64_t ultimoPts = -1;
    int scritti = 0;
    bool intestazione = false;
    int errore = 0;  // first write error

    ~Stato() { Libera(); }
    // Copes with a half-built state, where some pointers are still null. The file is closed before
    // `fmt` is freed, as avformat_free_context does not close it.
    void Libera() {
        if (sws) sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
        fmt = nullptr;
        st = nullptr;
    }
    // Sends a frame (nullptr flushes) and writes the packets it gives.
    int Invia(AVFrame *f) {
        // One frame may give no packet or several, so packets are read until the encoder wants
        // more input (EAGAIN) or is drained (EOF).
        int r = avcodec_send_frame(ctx, f);
        if (r < 0 && r != AVERROR_EOF) return r;
        for (;;) {
            r = avcodec_receive_packet(ctx, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return r;
            // The encoder counts in frames, while the muxer may have chosen another unit when
            // writing the header. In a stream counted in milliseconds, frame 10 at 25 fps becomes
            // 400.
            av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            r = av_interleaved_write_frame(fmt, pkt);
            av_packet_unref(pkt);
            if (r < 0) return r;
            // Output is buffered, so a disk error may show only here although the write call
            // succeeded.
            if (fmt->pb && fmt->pb->error < 0) return fmt->pb->error;
        }
        return 0;
    }
};

CodificaVideo::CodificaVideo() = default;

CodificaVideo::~CodificaVideo() { Chiudi(); }

bool CodificaVideo::Aperto() const { return s_ && s_->intestazione; }
int CodificaVideo::Larghezza() const { return s_ ? s_->w : 0; }
int CodificaVideo::Altezza() const { return s_ ? s_->h : 0; }
int CodificaVideo::Fps() const { return s_ ? s_->fps : 0; }
int CodificaVideo::Fotogrammi() const { return s_ ? s_->scritti : 0; }

CodificaVideo::Esito CodificaVideo::Apri(const QString &file, int larghezza, int altezza, int fps) {
    Chiudi();
    if (larghezza < 2 || altezza < 2 || fps <= 0) return Esito::Errore;
    auto s = std::make_unique<Stato>();
    // The 4:2:0 format halves the colour planes both ways, so sizes are rounded down to even: 641
    // becomes 640.
    s->w = larghezza & ~1;
    s->h = altezza & ~1;
    s->fps = fps;
    const QByteArray percorso = QFile::encodeName(file);
    if (avformat_alloc_output_context2(&s->fmt, nullptr, "asf", percorso.constData()) < 0 || !s->fmt)
        return Esito::Errore;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!codec) return Esito::Errore;
    s->st = avformat_new_stream(s->fmt, nullptr);
    s->ctx = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->pkt = av_packet_alloc();
    if (!s->st || !s->ctx || !s->frame || !s->pkt) return Esito::Errore;
    s->ctx->width = s->w;
    s->ctx->height = s->h;
    s->ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    s->ctx->time_base = AVRational{1, fps};
    s->ctx->framerate = AVRational{fps, 1};
    s->ctx->gop_size = fps;  // a key frame each second: seeking stays quick
    // A quarter of a bit per pixel: 640x480 at 25 fps gives 1,920,000 bits per second. The cast
    // keeps the product from overflowing an int.
    s->ctx->bit_rate = static_cast<int64_t>(s->w) * s->h * fps / 4;
    // Must be set before avcodec_open2, which prepares the codec headers accordingly.
    if (s->fmt->oformat->flags & AVFMT_GLOBALHEADER) s->ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s->ctx, codec, nullptr) < 0) return Esito::Errore;
    if (avcodec_parameters_from_context(s->st->codecpar, s->ctx) < 0) return Esito::Errore;
    s->st->time_base = s->ctx->time_base;
    s->st->avg_frame_rate = AVRational{fps, 1};
    s->frame->format = AV_PIX_FMT_YUV420P;
    s->frame->width = s->w;
    s->frame->height = s->h;
    if (av_frame_get_buffer(s->frame, 0) < 0) return Esito::Errore;
    int r = avio_open(&s->fmt->pb, percorso.constData(), AVIO_FLAG_WRITE);
    if (r < 0) return EsitoDi(r);
    r = avformat_write_header(s->fmt, nullptr);
    if (r < 0) return EsitoDi(r);
    // Lets Chiudi write the trailer, which is valid only after a header.
    s->intestazione = true;
    s_ = std::move(s);
    return Esito::Ok;
}

CodificaVideo::Esito CodificaVideo::Scrivi(const QImage &immagine, qint64 ms) {
    if (!Aperto()) return Esito::Errore;
    if (s_->errore < 0) return EsitoDi(s_->errore);
    if (immagine.isNull()) return Esito::Ok;
    // Rounds to the nearest frame. At 25 fps, 10 ms gives frame 0, while 30 and 40 ms both give
    // frame 1: the second of these is skipped below and still reported as Ok.
    const int64_t pts = ms < 0 ? 0 : (ms * s_->fps + 500) / 1000;
    if (pts <= s_->ultimoPts) return Esito::Ok;
    // On little-endian machines these two formats lie in memory as B, G, R, A, which is what the
    // scaler is told to expect.
    const QImage img = immagine.format() == QImage::Format_RGB32 || immagine.format() == QImage::Format_ARGB32
                           ? immagine
                           : immagine.convertToFormat(QImage::Format_RGB32);
    // The scaler is kept between pictures and rebuilt when the source size changes. The picture is
    // stretched to the video size, whatever its proportions.
    if (!s_->sws || s_->swsW != img.width() || s_->swsH != img.height()) {
        if (s_->sws) sws_freeContext(s_->sws);
        s_->sws = sws_getContext(img.width(), img.height(), AV_PIX_FMT_BGRA, s_->w, s_->h, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
        s_->swsW = img.width();
        s_->swsH = img.height();
        if (!s_->sws) return Esito::Errore;
    }
    // The encoder may still hold the previous picture's buffer; this gives the frame its own copy
    // before it is overwritten.
    if (av_frame_make_writable(s_->frame) < 0) return Esito::Errore;
    const uint8_t *src[1] = {img.constBits()};
    const int srcStride[1] = {static_cast<int>(img.bytesPerLine())};
    sws_scale(s_->sws, src, srcStride, 0, img.height(), s_->frame->data, s_->frame->linesize);
    s_->frame->pts = pts;
    int r = s_->Invia(s_->frame);
    // each picture reaches the disk at once: a full disk shows now, not a buffer later
    if (r >= 0 && s_->fmt->pb) {
        avio_flush(s_->fmt->pb);
        if (s_->fmt->pb->error < 0) r = s_->fmt->pb->error;
    }
    if (r < 0) {
        s_->errore = r;
        return EsitoDi(r);
    }
    s_->ultimoPts = pts;
    ++s_->scritti;
    return Esito::Ok;
}

// After a kept error neither flush nor trailer is tried. Otherwise the trailer is written even if
// the flush fails, and the earlier error is the one returned. The last avio_flush brings out a
// full disk here, since Libera ignores the result of closing the file. With nothing open the
// result is Ok.
CodificaVideo::Esito CodificaVideo::Chiudi() {
    if (!s_) return Esito::Ok;
    int r = s_->errore;
    if (s_->intestazione && r >= 0) {
        r = s_->Invia(nullptr);
        const int t = av_write_trailer(s_->fmt);
        if (r >= 0) r = t;
        if (r >= 0 && s_->fmt->pb) {
            avio_flush(s_->fmt->pb);
            if (s_->fmt->pb->error < 0) r = s_->fmt->pb->error;
        }
    }
    s_.reset();
    return EsitoDi(r);
}

}  // namespace corvane::video
