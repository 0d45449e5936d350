/*
 * Builds a run's video path by joining its three numbers: heat 3, run 2, kind 1 give
 * "CVvid_3_2_1".
 */
#include "manager/core/db/VideoFile.h"

#include "platform/Paths.h"

namespace corvane {

QString CartellaVideo() { return IncludeTrailingSlash(PrivateTempDir()); }

QString FileVideo(int batteria, int prova, int finale) {
    return CartellaVideo() + QStringLiteral("CVvid_%1_%2_%3").arg(batteria).arg(prova).arg(finale);
}

}  // namespace corvane
