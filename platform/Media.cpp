#include "platform/Media.h"

#include <QByteArray>
#include <QtGlobal>

namespace corvane {

void SelezionaBackendMedia() {
    // whatever the environment names: Qt's GStreamer player crashes where its plug-ins are
    // missing, and another name loads no back end at all
    qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}

}  // namespace corvane
