#pragma once
// TFindTime: finds a timing program on the local network. Cerca broadcasts "Corvane?" and
// byte 3 from UDP port 6640 to port 6641 of the broadcast address (the common setting
// "broadcast", default 255.255.255.255) and waits up to 3000 ms, processing events, for the
// first datagram; a timing program answers with
// "<CORVANE_TIME><VER="…"><IP="…"><NET=1><DBS=…><DBSA="…"><END_CORVANE_TIME>".
// The first datagram ends the wait, whether or not it is a valid answer.
#include "timing/race/DataB.h"

#include <QObject>
#include <QString>

class QUdpSocket;

namespace corvane {

class TFindTime : public QObject {
public:
    struct Opzioni {
        quint16 portaLocale = 6640;
        quint16 portaRemota = 6641;
        QString indirizzo;      // empty: the "broadcast" setting
        int attesaMs = 3000;
    };

    explicit TFindTime(QObject *parent = nullptr);
    explicit TFindTime(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TFindTime() override;

    // Returns the address found (empty when none); the other values are those of the last
    // answer this module read. A call while another search waits returns "" at once.
    QString Cerca(QString &versione, QString &dbsa, bool &net, bool &dbs);
    QString CercaIndirizzo();
    // The search as the database module and the settings dialog take it.
    bool Cerca(timing::TimeTrovato &trovato);

    void WSK_udpDataAvailable();

private:
    Opzioni opzioni_;
    QUdpSocket *WSK_udp = nullptr;
    bool trovato_ = false;
    QString versione_, ip_, dbsa_;
    bool net_ = false, dbs_ = false;
};

// The program's instance (set while one lives).
extern TFindTime *FindTime;

// The search through the program's instance, or a module of its own when there is none
// yet (the database module searches before the start-up creates it).
bool CercaTimeRete(timing::TimeTrovato &trovato);

}  // namespace corvane
