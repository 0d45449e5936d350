#pragma once
// Where the finish-line video of a run lives, for both programs: the private per-user folder
// followed by "CVvid_<heat>_<run>_<kind>", without extension.
#include <QString>

namespace corvane {

// The private video folder, with a trailing '/'.
QString CartellaVideo();
QString FileVideo(int batteria, int prova, int finale);

}  // namespace corvane
