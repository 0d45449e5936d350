#pragma once

namespace corvane {

// Selects Qt's FFmpeg media back end (it plays the finish-line videos; the GStreamer one lacks
// its plug-ins here) unless the environment names one. Call before the first media object.
void SelezionaBackendMedia();

}  // namespace corvane
