#pragma once

namespace corvane {

// Selects Qt's FFmpeg media back end, whatever QT_MEDIA_BACKEND says (it plays the finish-line
// videos; the GStreamer one lacks its plug-ins here). Call before the first media object.
void SelezionaBackendMedia();

}  // namespace corvane
