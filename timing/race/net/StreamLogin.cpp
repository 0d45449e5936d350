/*
 * Writes and checks the clock value of a log-in: TestoLogin scales it, and VerificaOraLogin chains
 * OraLogin, which undoes the scaling, with the tolerance test of OraLoginValida.
 */
#include "timing/race/net/StreamLogin.h"

#include "platform/Ansi.h"
#include "timing/race/net/StreamMessages.h"

#include <cmath>

namespace corvane {

const QStringList &TipiClient() {
    // The order must match the kClient constants, since a kind's number is its index here.
    static const QStringList tipi{QStringLiteral("-"), QStringLiteral("NET"), QStringLiteral("Loop2"),
                                  QStringLiteral("SB"), QStringLiteral("LT")};
    return tipi;
}

double FattoreLogin(int tipoClient) {
    switch (tipoClient) {
    case kClientConnesso:
    case kClientNessuno:
        return 2.0;
    case kClientNET:
        return 3.0;
    case kClientLoop2:
        return 5.0;
    case kClientSB:
        return 7.0;
    case kClientLT:
        return 11.0;
    default:
        return 1.0;
    }
}

QByteArray TestoLogin(int tipoClient, const QString &pcname, TDateTime ora) {
    QByteArray t = "<CLIENT_LOGIN><client=";
    t += QByteArray::number(tipoClient);
    t += "><pcname=\"";
    t += ToAnsi(pcname);
    t += "\"><login=";
    AppendFixed(t, ora * FattoreLogin(tipoClient), 9);
    t += "><END_CLIENT_LOGIN>";
    return t;
}

// A clock of 45000.5 sent as NET travels as 135001.5 and comes back as 45000.5; read as Loop2 it
// gives 27000.3, far outside the tolerance of 0.125 days.
TDateTime OraLogin(double valore, int tipoClient) { return valore / FattoreLogin(tipoClient); }

bool OraLoginValida(TDateTime oraLogin, TDateTime oraConnessione) {
    const double diff = std::fabs(oraLogin - oraConnessione);
    // The finite test refuses an infinite or NaN difference explicitly.
    return std::isfinite(diff) && diff <= kTolleranzaLogin;
}

bool VerificaOraLogin(double valore, int tipoClient, TDateTime oraConnessione, TDateTime &oraLogin) {
    oraLogin = OraLogin(valore, tipoClient);
    return OraLoginValida(oraLogin, oraConnessione);
}

}  // namespace corvane
