#pragma once
// Serial port numbers and device paths: the one mapping between the port number of the settings
// ("Com n") and the device that is opened.
//
// A setting "COM<n>" in the key "PorteCom" of the common settings maps port n to any device path
// (tests map numbers to pseudo-terminals). Without it: on Windows "\\.\COM<n>"; elsewhere
// /dev/ttyS<k> is port k+1, /dev/ttyUSB<k> port 101+k, /dev/ttyACM<k> port 201+k and
// /dev/ttyAMA<k> port 301+k.
#include <QString>
#include <QStringList>

namespace corvane {

// Device path of port `numero`; empty for numbers that name no device.
QString PercorsoPorta(int numero);
// Port number of a device path (0 when no number leads to it).
int NumeroDaPercorso(const QString &percorso);
// Stores or removes (empty path) the setting that maps `numero` to `percorso`.
void MappaPorta(int numero, const QString &percorso);

// USB decoder devices: the value "USB<n>" in the key "PorteUsb" of the common settings maps the
// interface index n (0 for the first device) to a byte device path. An index without a mapping
// names no device.
QString PercorsoUsb(int indice);
void MappaUsb(int indice, const QString &percorso);

#ifndef Q_OS_WIN
// Writes all of `dati` to a non-blocking descriptor, waiting for room at most `timeoutMs`.
bool ScriviDispositivo(int fd, const QByteArray &dati, int timeoutMs = 1000);
#endif

// Adds one line "%d;%s" for each serial port of the computer that has a number, and for each
// mapped port whose device exists: the port number and a friendly name that names the port and
// its device, "COM<n>[ - <description>] (<device path>)".
void ElencaPorteCom(QStringList &lista);
// The friendly name of port `numero` on device `percorso`.
QString NomePorta(int numero, const QString &percorso, const QString &descrizione);

}  // namespace corvane
