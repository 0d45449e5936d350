#pragma once
// Readers of the race-stream texts on the receiving side (a second loop, a display, a
// timing program connected by hand): each applies the inner text of one block to the race
// record. Widget-free: what the race window must do afterwards is reported back or done
// through the callbacks of the follower context.
//
// Every reader stops at the first item it cannot read (an item without "=", a value that
// is no number) and keeps what it applied before it.
#include "platform/DateTime.h"
#include "timing/race/RaceTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace corvane {

// "Rossi Mario" -> "Rossi M."; a name without a blank gives its first 10 characters.
QString NomeBreveRete(const QString &nome);

// "<NUOVA_GARA>": the heat, its durations and per driverK item (K 1..20) N, D, S, F, Z.
// tempoFlyingS and nGiriCons go into the settings record. `bandiera` (optional) is called
// after a slot's nation code was taken. False when the parse stopped at a bad item.
bool LeggiNuovaGara(const QByteArray &interno, s_gara &g, s_impo &impo,
                    const std::function<void(int slot, const QString &naz)> &bandiera = {});

// "<NUOVO_GIRO>": the standings. `tick` is the millisecond clock stamped into a slot whose
// laps changed. Returns the slot to redraw: the "idp" item's when given, -2 (all) when any
// driver item was read, -1 when none.
int LeggiNuovoGiro(const QByteArray &interno, s_gara &g, uint32_t tick);

// "<DATI_DURATA_GARA>": tempoGara, giriGara, tempoMinimo and tipoStart (only a whole number).
bool LeggiDurataGara(const QByteArray &interno, s_gara &g);

// "<DATI_TRANSPONDER>": for driverK items, N (must equal the slot's driver), I (position
// 1..9), T (the number stored at that position).
bool LeggiTransponder(const QByteArray &interno, s_gara &g);

// What "<STATO_GARA>" may make the race window do, and what it reads.
struct StatoGaraFollower {
    bool loop2 = false;            // second-loop follower
    bool startArmato = false;      // the start image's tag is set
    bool startNetL2 = false;       // setting: the second loop starts with the master
    uint32_t msDaAvvio = 0;        // milliseconds since the program started
    bool *masterInCorso = nullptr; // the master's race running, as last received
    std::function<void()> avvia, ferma, fineTest, timerVis;
};
// "<STATO_GARA>". In second-loop mode only inCorso (start and stop with the master) and
// pausa count; elsewhere the state items are taken over.
bool LeggiStatoGara(const QByteArray &interno, s_gara &g, const StatoGaraFollower &f);

// Milliseconds a second loop waits after its start before it follows a running master.
constexpr uint32_t kAttesaAvvioLoop2 = 10000;

// "<DB_BACKUP>": stores the backup in `cartella` under its nomeFile, then keeps only the 5
// newest "B*.bkp" files there. The name must be "B", letters and digits, ".bkp"; anything
// else is refused. The file is written under a temporary name and renamed. Returns the
// stored path, empty when nothing was stored (`errore` then tells why).
QString SalvaBackupRete(const QByteArray &interno, const QString &cartella, QString *errore = nullptr);
// True for a name the second loop stores.
bool NomeBackupValido(const QString &nome);
constexpr int kBackupTenuti = 5;

}  // namespace corvane
