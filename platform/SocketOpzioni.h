#pragma once
// Options of TCP sockets shared by the links: keep-alive probes with their timing, and
// sending without coalescing for links where each text must leave at once.
class QAbstractSocket;

namespace corvane {

// Keep-alive on, first probe after `inattivoMs` of silence, then every `intervalloMs`
// (the timing where the system allows it to be set).
void ImpostaKeepAlive(QAbstractSocket &socket, int inattivoMs, int intervalloMs);
// No send coalescing (Nagle's algorithm off).
void ImpostaBassaLatenza(QAbstractSocket &socket);

}  // namespace corvane
