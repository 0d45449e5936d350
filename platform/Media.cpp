#include "platform/Media.h"

#include <QByteArray>
#include <QtGlobal>

namespace corvane {

void SelezionaBackendMedia() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}

}  // namespace corvane
