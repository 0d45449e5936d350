#pragma once
// Reads video files with FFmpeg's libraries: what a file holds, and its pictures.
#include <QImage>
#include <QList>
#include <QString>

namespace corvane::video {

struct InfoVideo {
    bool valido = false;
    int larghezza = 0, altezza = 0;
    qint64 durata100ns = 0;  // duration in units of 100 ns
    double fps = 0;          // frames per second, 0 when unknown
    qint64 fotogrammi = 0;   // frame count (from duration and frame rate when the file does not say)
};

InfoVideo LeggiInfoVideo(const QString &file);

// The first `massimo` decoded pictures of the file's video (fewer when it holds fewer).
QList<QImage> LeggiFotogrammi(const QString &file, int massimo);

}  // namespace corvane::video
