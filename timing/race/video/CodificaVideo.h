#pragma once
// Writes pictures as WMV2 video into an ASF file (FFmpeg's libavformat, libavcodec and
// libswscale). One file per object; every call on one thread.
#include <QImage>
#include <QString>
#include <memory>

namespace corvane::video {

class CodificaVideo {
public:
    enum class Esito { Ok, DiscoPieno, Errore };

    CodificaVideo();
    ~CodificaVideo();  // closes the file
    CodificaVideo(const CodificaVideo &) = delete;
    CodificaVideo &operator=(const CodificaVideo &) = delete;

    // Creates (or replaces) `file` for pictures of `larghezza` x `altezza` (odd sizes are cut
    // to even) at `fps` frames per second. Esito::DiscoPieno when the disk has no room.
    Esito Apri(const QString &file, int larghezza, int altezza, int fps = 25);
    bool Aperto() const;
    // Adds a picture shown `ms` milliseconds after the start; pictures that fall on a frame
    // already written are skipped. Any picture size is scaled to the file's size.
    Esito Scrivi(const QImage &immagine, qint64 ms);
    // Writes the rest and the index; the result of the last write.
    Esito Chiudi();

    int Larghezza() const;
    int Altezza() const;
    int Fps() const;
    int Fotogrammi() const;  // frames written

private:
    struct Stato;
    std::unique_ptr<Stato> s_;
};

}  // namespace corvane::video
