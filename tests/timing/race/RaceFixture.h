/*
 * Drives a real race core in tests and records what it sends out. A test usually loads a heat,
 * starts it and sends passings, either as decoder messages or straight to the lap recording; the
 * core then changes the shared race record and calls the sinks, whose lists and counters the test
 * reads. Loading resets the race data, so it comes before the start and before any change to a
 * driver's slot. The race time of a passing and the test clock are independent, and a test that
 * depends on ticks must move the clock itself.
 */
#pragma once
// Race core under test with recording sinks.
#include "platform/Clock.h"
#include "timing/race/RaceCore.h"

#include <gtest/gtest.h>

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::test {

// Filled by position from the arguments of ScriviGiro(), so the fields must keep that order. Two
// swapped int32_t fields would still compile and make tests compare the wrong values.
struct RigaGiro {
    int32_t batteria, prova, finale, nGiro, idxPilota;
    TDateTime tempo;
    int16_t tipo, hits, strength;
    float trVolt, trTemp;
    int16_t trCarId;
};

struct RigaDecoder {
    int32_t batteria, prova, finale, firstPass;
    int64_t tStartPass;
};

class RigheRegistrate : public IRaceRows {
public:
    void ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota,
                    TDateTime tempo, int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp,
                    int16_t trCarId) override {
        // A failing write stores no row and leaves its text in errore, which stays there even if
        // fallisci is switched off again.
        if (fallisci) {
            errore = "disk I/O error";
            return;
        }
        giri.append({batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId});
    }
    // Not touched by fallisci: only lap rows can be made to fail.
    void ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass,
                       int64_t tStartPass) override {
        decoder.append({batteria, prova, finale, firstPass, tStartPass});
    }
    QString UltimoErrore() const override { return errore; }

    QList<RigaGiro> giri;
    QList<RigaDecoder> decoder;
    bool fallisci = false;
    QString errore;
};

class FinestraRegistrata : public IRaceWindow {
public:
    void FineGara() override { ++fineGara; }
    void MostraPosizioni() override { ++posizioni; }
    void MostraPosizione(int slot) override { posizione.append(slot); }
    void MostraGiro(int slot) override {
        giro.append(slot);
        // Runs after the slot is noted, so a hook already finds it in giro.
        if (quandoGiro) quandoGiro();
    }
    void MostraErrore(const QString &testo, const QString &hint, int tag) override {
        // Joins the three arguments so that one comparison covers them all, for example
        // "Salvataggio giri!|disk I/O error|2".
        errori.append(testo + "|" + hint + "|" + QString::number(tag));
    }
    void MostraCollegamento(bool collegato) override { collegamento.append(collegato); }
    void DisattivaDebug() override { ++debugSpento; }

    int fineGara = 0;
    int posizioni = 0;
    QList<int> posizione, giro;
    QStringList errori;
    QList<bool> collegamento;
    int debugSpento = 0;
    std::function<void()> quandoGiro;  // called as the race screen is asked to show a slot's laps
};

class LogRegistrato : public IRaceLog {
public:
    void AggiungiRiga(const QString &riga, int pendenti) override {
        righe.append(riga);
        // Both lists grow by one in each call, so equal indices belong to the same log line. The
        // parameter hides the member, hence this->.
        this->pendenti.append(pendenti);
    }
    // The value -999 marks a call without a record, so it can't be mistaken for a usual noise
    // value.
    void MostraStato(const TDatiPassaggio *stato) override { stati.append(stato ? stato->rumore : -999); }

    QStringList righe;
    QList<int> pendenti;
    QList<int> stati;
};

class StreamRegistrato : public IRaceStream {
public:
    void InviaNuovoGiro() override {
        ++nuoviGiri;
        if (quandoGiro) quandoGiro();
    }
    int nuoviGiri = 0;
    std::function<void()> quandoGiro;  // called as each lap text is queued
};

// A TDateTime counts days, so Sec(6) is 6 / 86400.
inline TDateTime Sec(double s) { return s / 86400.0; }

// Time parts of a race time given in milliseconds.
struct Ora {
    uint16_t h, m, s, ms;
};
// 61234 ms gives 0 h, 1 min, 1 s and 234 ms. The hours are not cut at 24, so times beyond a day
// keep their full count. The time must not be negative.
inline Ora DaMs(int64_t ms) {
    return {uint16_t(ms / 3600000), uint16_t(ms / 60000 % 60), uint16_t(ms / 1000 % 60), uint16_t(ms % 1000)};
}

class RaceTest : public ::testing::Test {
protected:
    RaceTest() : core(gara, impo, clock) {
        core.ImpostaRighe(&righe);
        core.ImpostaFinestra(&finestra);
        core.ImpostaLog(&log);
        core.ImpostaStream(&stream);
        // Type 4 does not read an unmatched number as a start number, so small unknown numbers
        // such as 20 or 31 stay unknown unless a test changes the type.
        impo.tipoTransponder = 4;
        impo.sndLap = 1;
    }

    // A heat of `n` drivers; slot s has driver id 100 + s and transponder 1000 + s.
    void Carica(int n, TDateTime tempoGara = Sec(300), int giriGara = 0, uint8_t tipoStart = 0,
                TDateTime tempoMinimo = Sec(6)) {
        // Has to come first, as a later reset would undo the values set below. Slots from n on
        // stay empty; n may be at most 20, the number of slots.
        core.AzzeraDatiGara();
        for (int s = 0; s < n; ++s) {
            gara.piloti[s].nomeid = 100 + s;
            gara.piloti[s].ordPartenza = s + 1;
            gara.piloti[s].transp[0] = 1000 + s;
        }
        gara.batteria = 3;
        gara.manche = 2;
        gara.finale = 0;
        gara.tempoGara = tempoGara;
        gara.giriGara = giriGara;
        gara.tipoStart = tipoStart;
        gara.tempoMinimo = tempoMinimo;
        gara.battCaricata = true;
    }

    void Avvia(int64_t tStartPass = 5000) { core.AvviaStatoGara(tStartPass); }

    // Lap recording directly, at a race time in milliseconds.
    bool Passa(int slot, int64_t ms, bool manuale = false, int32_t nPass = 0, bool tardivo = false) {
        // Takes the lap path without the transponder lookup and returns the core's own answer.
        const Ora o = DaMs(ms);
        return core.RegistraPassaggio(slot, o.h, o.m, o.s, o.ms, manuale, nPass, tardivo);
    }

    // A decoder passing of a transponder (or slot, with modo 0) through MsgDecoder.
    void Decoder(int32_t numero, int64_t ms, int32_t modo = 1, int32_t nPass = 0) {
        TDatiPassaggio d;
        const Ora o = DaMs(ms);
        d.modo = modo;
        d.numero = numero;
        d.ore = o.h;
        d.minuti = o.m;
        d.secondi = o.s;
        d.millesimi = o.ms;
        d.nPassaggio = nPass;
        d.hits = 12;
        d.forza = 80;
        d.tensioneTransp = 3.5f;
        d.temperaturaTransp = 21.0f;
        // The record lives only during this call, so a passing that has to wait must be copied by
        // the core.
        core.MsgDecoder(kDecPassaggio, &d);
    }

    // The record, the settings and the clock are declared before the core because its constructor
    // receives them, and members are built in this order.
    s_gara gara;
    s_impo impo;
    TestClock clock{50000};
    RaceCore core;
    RigheRegistrate righe;
    FinestraRegistrata finestra;
    LogRegistrato log;
    StreamRegistrato stream;
};

}  // namespace corvane::test
