#pragma once
// The display program's stand-ins for the timing program's servers and race rows: it runs no
// management link and no race stream server, answers no discovery and writes no race rows.
#include "platform/DateTime.h"
#include "timing/race/RaceCore.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace corvane::display {

// Management link: nothing listens.
class TNetManagerNET : public QObject {
public:
    bool Attivo() const { return false; }
    int NumClient() const { return 0; }
};

// Race stream: nothing listens and every send returns at once.
class TDataNetNET : public QObject {
public:
    bool Attivo() const { return false; }
    void AggiornaRete() {}
    void InviaStatoGara(TDateTime, TDateTime) {}
    void InviaNuovoGiro() {}
    void InviaNuovaGara() {}
    void InviaClassifica(const QString &) {}
    void InviaBackup(int, int, int) {}
    void InviaDurataGara() {}
    void InviaTransponder() {}
};

// Race rows: nothing is written.
class TDM_garaNET : public RigheGaraNulle {};

}  // namespace corvane::display
