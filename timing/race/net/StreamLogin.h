#pragma once
// Log-in of the race stream (TCP 6634), shared by the server (TDataNet) and its clients
// (the timing program's TNetTime, the display program).
//
// The client sends "<CLIENT_LOGIN><client=%d><pcname="%s"><login=%.9f><END_CLIENT_LOGIN>":
// its kind (position in kTipiClient), its computer name and its current local date-time
// (days since 30/12/1899) multiplied by the factor of its kind. The server divides the
// value by the factor of the kind the client claimed and accepts it when it lies within
// kTolleranzaLogin of the server's own clock at the connection. Client and server take
// the factors from FattoreLogin alone: a value scaled by another kind's factor is refused.
//
// The check only refuses clients whose clock is far off or that send no date-time; it
// guards nothing secret.
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane {

// Client kinds, by number: "-" a timing program not in second-loop mode, "NET" the display
// program, "Loop2" a timing program in second-loop mode, "SB" and "LT" (no program of the
// system logs in with them).
const QStringList &TipiClient();
constexpr int kClientNessuno = 0;  // "-"
constexpr int kClientNET = 1;
constexpr int kClientLoop2 = 2;
constexpr int kClientSB = 3;
constexpr int kClientLT = 4;

// Connection states below 0 (tipoClient).
constexpr int kClientConnesso = -1;       // connected, not logged in
constexpr int kClientRifiutato = -2;      // clock check failed
constexpr int kClientLoop2Rifiutato = -3; // another connection holds the Loop2 kind

// Answer codes of the RO item.
constexpr int kLoginOk = 0;
constexpr int kLoginErrore = 101;         // "LOGIN ERROR"
constexpr int kLoginLoop2Presente = 102;  // "LOOP2 ALREADY IN: %s"

// Factor by which a client of kind `tipoClient` scales its clock: "-" (and a connection
// that has not named its kind) 2, "NET" 3, "Loop2" 5, "SB" 7, "LT" 11, any other kind 1.
double FattoreLogin(int tipoClient);
// Largest accepted difference between the client's and the server's clock: 3 hours, so
// that a computer set to a neighbouring time zone or without daylight saving still logs in.
constexpr TDateTime kTolleranzaLogin = 3.0 / 24.0;

// The client's log-in text (without the end byte), with `ora` its current date-time.
QByteArray TestoLogin(int tipoClient, const QString &pcname, TDateTime ora);
// Server side: the client's clock from the value it sent, unscaled.
TDateTime OraLogin(double valore, int tipoClient);
// True when `oraLogin` lies within the tolerance of `oraConnessione`.
bool OraLoginValida(TDateTime oraLogin, TDateTime oraConnessione);
// Server side: the clock check of a log-in value. `oraLogin` becomes the client's clock,
// unscaled by the factor of the kind it claimed; true when it lies within the tolerance.
bool VerificaOraLogin(double valore, int tipoClient, TDateTime oraConnessione, TDateTime &oraLogin);

}  // namespace corvane
