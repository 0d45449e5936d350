#pragma once
// A decoded FFmpeg picture as a QImage (RGB32), through a scaler kept by the caller.
#include <QImage>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace corvane::video {

// Null when the picture's format cannot be converted. `sws` is made or reused; the caller
// frees it with sws_freeContext.
QImage ImmagineDa(const AVFrame *frame, SwsContext *&sws);

}  // namespace corvane::video
