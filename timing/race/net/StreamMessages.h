#pragma once
// Texts of the race stream (TCP 6634), built from the race record as Windows-1252 bytes
// without the end byte 3. Items written by the server carry one blank after "="; times
// are day fractions with "%.10lf", always with "." whatever the locale.
#include "platform/DateTime.h"
#include "timing/race/RaceTypes.h"

#include <QByteArray>
#include <QString>

namespace corvane {

// printf's "%.<decimals>f" with "." as decimal point, whatever the locale.
void AppendFixed(QByteArray &out, double value, int decimals);

// "<STATO_GARA>": the two times are passed by the caller.
QByteArray TestoStatoGara(const s_gara &gara, TDateTime resta, TDateTime trascorso);
// "<NUOVO_GIRO>": the standings of all 20 slots.
QByteArray TestoNuovoGiro(const s_gara &gara);
// "<NUOVA_GARA>": the loaded heat; tempoFlyingS and nGiriCons come from the settings.
QByteArray TestoNuovaGara(const s_gara &gara, const s_impo &impo);
// "<DATI_DURATA_GARA>".
QByteArray TestoDurataGara(const s_gara &gara);
// "<DATI_TRANSPONDER>": one item per non-zero transponder, slots and positions in order.
QByteArray TestoTransponder(const s_gara &gara);
// "<COUNT_DOWN>".
QByteArray TestoCountDown(int secondi, bool autoStart, bool inCorso);
// "<CLASSIFICA_REALTIME>" around the ranking text as the management program sent it.
QByteArray TestoClassifica(const QByteArray &classifica);
// "<DB_BACKUP>": the file bytes escaped into a whole-quoted value.
QByteArray TestoBackup(const QString &nomeFile, const QByteArray &dati);
// "<NET_RACE_RESULT>": heat, run, final and per slot id, laps with correction, total time.
QByteArray TestoRisultatoRete(const s_gara &gara);

// Log-in answers: the item "<RO=%d,"text">", the "<MSG_ERROR>" block for a second Loop2
// client, and the block that carries either back to the client.
QByteArray RispostaLogin(int codice, const QString &testo);
QByteArray MsgErroreLoop2(const QString &indirizzo);
QByteArray BloccoLogin(const QByteArray &risposta);

// Finds block `nome` ("NUOVO_GIRO"): true when "<nome>" and "<END_nome>" both occur in the
// line. `interno` becomes the text from the length of the opening tag, counted from the
// start of the line, up to the closing tag (empty when the closing tag comes earlier).
bool TrovaBlocco(const QByteArray &linea, const char *nome, QByteArray *interno = nullptr);
bool TrovaBlocco(const QString &linea, const char *nome, QString *interno = nullptr);

// Reads the inner text of "<NET_RACE_RESULT>" into `risultato` (a separate, empty race
// record): batteria, manche, finale and per driverK item (K 1..20) N, G and T. Stops at
// the first value that is no number; false then, with what was read so far kept.
bool LeggiRisultatoRete(const QByteArray &interno, s_gara &risultato);

}  // namespace corvane
