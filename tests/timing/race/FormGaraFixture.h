/*
 * Builds a race window over a temporary database and lets tests drive it with no decoder and no
 * operator. Set-up creates the database module, the race rows module and the window in that order,
 * each built on or handed the one before, and teardown releases them in reverse. Helpers write
 * heats, drivers, timetable and results straight into the tables, so a test fills these first and
 * then has the window load the heat. Passings and clock readings reach the window as decoder
 * messages, and its outgoing links append to one shared list.
 */
#pragma once
// Race window on a real race database: the timing program's database module and race
// rows on a temporary SQLite file, the test clock, recorded sounds, answered boxes and
// recording stand-ins for the links of other parts.
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "tests/timing/race/DataBFixture.h"
#include "timing/race/DMGara.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormStop.h"

#include <QCoreApplication>
#include <QStringList>
#include <memory>

namespace corvane::test {

class FormGaraTest : public DatabaseTest {
protected:
    // Base set-up comes first because the modules need the database. A derived fixture that wants
    // another decoder type sets tipoDecoder before calling this, since the value is written to the
    // registry here, ahead of the modules.
    void SetUp() override {
        DatabaseTest::SetUp();
        SetAudioRecording(true);
        SetClock(&clock);
        RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), tipoDecoder);
        RegKey::Program().WriteString(QStringLiteral("port1"), QString());
        dataB = ModuloAperto();
        // The folder comes from a compile-time macro joined to the literal, so the sounds are
        // found whatever the working directory is.
        dataB->dirProgramma = QStringLiteral(CORVANE_SOURCE_DIR "/timing/race/sounds/");
        dm = std::make_unique<timing::TDM_gara>(*dataB);
        ImpostaDefault();
        form = std::make_unique<timing::TFormGara>(nullptr, Peers());
        // The window gets a plain pointer and dm keeps ownership, so dm has to outlive the window.
        form->ImpostaRighe(dm.get());
        form->Suoni().ImpostaCartella(QStringLiteral(CORVANE_SOURCE_DIR "/timing/race/sounds/"));
        // Timers are stopped and messages cleared last, so a test starts with a still window and
        // sees only the boxes it causes itself.
        FermaTimer();
        messages().clear();
    }
    // The window goes first because it points at dm, and dm goes before dataB, which it was built
    // on. The clock is detached because it is a member of this fixture and would be left dangling
    // for the next test.
    void TearDown() override {
        form.reset();
        dm.reset();
        dataB.reset();
        SetClock(nullptr);
        SetAudioRecording(false);
        DatabaseTest::TearDown();
    }

    // Registry defaults of the settings dialog.
    void ImpostaDefault() {
        // These settings live outside the fixture, so a test that changed them would affect the
        // next one if they were not set again here. Fields not listed are left as they were.
        s_impo &i = Impo();
        i.suoni = true;
        i.sndTimerCD = true;
        i.sndStop = true;
        i.wndStop = true;
        i.segnaleTransp = true;
        i.flagNaz = true;
        i.posNum = 1;
        Audio().didPiloti = 0;
        Audio().didInterno = 0;
    }

    void FermaTimer() {
        // The search covers nested children too. A timer that the window starts later runs again.
        for (QTimer *t : form->findChildren<QTimer *>()) t->stop();
    }

    // Each link captures the fixture and appends one line to inviati, so the list keeps the order
    // of the calls across all links.
    timing::RaceWindowPeers Peers() {
        timing::RaceWindowPeers p;
        p.InviaNuovoGiro = [this] { inviati << QStringLiteral("NUOVO_GIRO"); };
        p.InviaNuovaGara = [this] { inviati << QStringLiteral("NUOVA_GARA"); };
        p.InviaDurataGara = [this] { inviati << QStringLiteral("DATI_DURATA_GARA"); };
        p.InviaStatoGara = [this](TDateTime r, TDateTime t) {
            inviati << QStringLiteral("STATO_GARA %1 %2").arg(ToMs(r)).arg(ToMs(t));
        };
        p.InviaCountDown = [this](int s, bool a, bool on) {
            // Flags are written as 0 or 1: a call with 10, false, true gives "COUNT_DOWN 10 0 1".
            inviati << QStringLiteral("COUNT_DOWN %1 %2 %3").arg(s).arg(a).arg(on);
        };
        p.InviaBackup = [this](int b, int m, int f) { inviati << QStringLiteral("DB_BACKUP %1 %2 %3").arg(b).arg(m).arg(f); };
        p.StampaGara = [this](bool a, int b, int m, int f) {
            inviati << QStringLiteral("%1 %2 %3 %4").arg(a ? "STAMPA_GARA_AUTO" : "STAMPA_GARA").arg(b).arg(m).arg(f);
        };
        // The member is read at each call, so a test can change it after the window is built.
        p.AltreConnessioni = [this] { return altreConnessioni; };
        return p;
    }

    // A category, drivers and a heat with those drivers in the given places.
    struct Pilota {
        QString cognome, nome, naz;
        int transp;
        // Place in the heat, counted from 1. Place 4 is therefore slot 3 of Gara().piloti.
        int nPilota;
    };
    int CreaCategoria(const QString &descriz) {
        Esegui(QStringLiteral("INSERT INTO cat (descriz) VALUES (:d)"), {{QStringLiteral("d"), descriz}});
        // The key is read back as the highest number, which relies on new rows being numbered
        // upwards and on nothing else inserting in between.
        return Esegui(QStringLiteral("SELECT MAX(num) AS n FROM cat")).Value(QStringLiteral("n")).toInt();
    }
    void CreaBatteria(int num, int finale, int cat, const QString &descriz, const QList<Pilota> &piloti,
                      int nFinale = 0, const QString &codFinale = QString()) {
        Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                              "VALUES (:n, :d, :f, :c, :nf, :cf, 0)"),
               {{QStringLiteral("n"), num}, {QStringLiteral("d"), descriz}, {QStringLiteral("f"), finale},
                {QStringLiteral("c"), cat}, {QStringLiteral("nf"), nFinale}, {QStringLiteral("cf"), codFinale}});
        // Each driver gets a new name row, even if the same person is already in another heat, and
        // is then linked to this heat by the key just read back.
        for (const Pilota &p : piloti) {
            Esegui(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                  "VALUES (:n, :c, :z, 27.145, 1, :t, 0, :cat)"),
                   {{QStringLiteral("n"), p.nome}, {QStringLiteral("c"), p.cognome}, {QStringLiteral("z"), p.naz},
                    {QStringLiteral("t"), p.transp}, {QStringLiteral("cat"), cat}});
            const int id = Esegui(QStringLiteral("SELECT MAX(idx) AS n FROM nomi")).Value(QStringLiteral("n")).toInt();
            Esegui(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :p, :i)"),
                   {{QStringLiteral("b"), num}, {QStringLiteral("f"), finale}, {QStringLiteral("p"), p.nPilota},
                    {QStringLiteral("i"), id}});
        }
    }
    void Orario(int batteria, int finale, TDateTime orario) {
        // Each call adds one row. Several rows for one heat are the times of its successive runs.
        Esegui(QStringLiteral("INSERT INTO orari (batteria, finale, orario) VALUES (:b, :f, :o)"),
               {{QStringLiteral("b"), batteria}, {QStringLiteral("f"), finale}, {QStringLiteral("o"), orario}});
    }
    void Imposta(const QString &campo, const QString &valore) {
        // The old row is deleted first, so a setting never ends up with two values.
        Esegui(QStringLiteral("DELETE FROM imposta WHERE campo = :c"), {{QStringLiteral("c"), campo}});
        Esegui(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:c, :v)"),
               {{QStringLiteral("c"), campo}, {QStringLiteral("v"), valore}});
    }
    // A result row of a run, as an earlier timing left it.
    void Risultato(int batteria, int prova, int finale, int pilota, int nomeid, int giri) {
        Esegui(QStringLiteral("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz) "
                              "VALUES (:b, :p, :f, :pi, :n, :g, 1)"),
               {{QStringLiteral("b"), batteria}, {QStringLiteral("p"), prova}, {QStringLiteral("f"), finale},
                {QStringLiteral("pi"), pilota}, {QStringLiteral("n"), nomeid}, {QStringLiteral("g"), giri}});
    }
    // The standard heat: heat 1 of category "Buggy" with three drivers in places 1, 2 and 4.
    void HeatStandard() {
        // Place 3 stays free, so slots 0, 1 and 3 have drivers and slot 2 is a gap in the middle.
        const int cat = CreaCategoria(QStringLiteral("Buggy"));
        CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"),
                     {{QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("ITA"), 1234567, 1},
                      {QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("GBR"), 2345678, 2},
                      {QStringLiteral("Dupont"), QStringLiteral("Luc"), QStringLiteral("FRA"), 3456789, 4}});
    }

    // A passing typed as the keyboard does, at a race time of `ms` after the start.
    void Passa(int slot, uint32_t ms) {
        // The race must have been started, since ms counts from its start tick. The clock is set,
        // not advanced, so successive calls need rising values: 20000 and then 40000 are 20
        // seconds apart.
        clock.Set(Gara().tickAvvio + ms);
        TDatiPassaggio d = form->Control().PassaggioTastiera(slot, clock.TickMs());
        SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, d);
    }
    // The decoder clock: elapsed time.
    void Orologio(uint32_t ms) {
        TDatiPassaggio d;
        // Splits the time into fields and drops the part below a second: 3725000 ms becomes 1
        // hour, 2 minutes, 5 seconds.
        d.ore = static_cast<uint16_t>(ms / 3600000);
        d.minuti = static_cast<uint16_t>(ms / 60000 % 60);
        d.secondi = static_cast<uint16_t>(ms / 1000 % 60);
        SendMessage(form.get(), WM_DECODER, kDecOrologio, 0, d);
    }
    // The row is the one on screen, not the driver's slot; a driver's row is ordPartenza - 1.
    QString Testo(int riga, int colonna) const { return form->righe[riga].l[colonna]->text(); }
    QColor Colore(QWidget *w) const { return w->palette().color(QPalette::WindowText); }

    TestClock clock{100000};
    // 0 means the keyboard acts as decoder.
    int tipoDecoder = 0;
    bool altreConnessioni = false;
    QStringList inviati;
    std::unique_ptr<timing::TDataB> dataB;
    std::unique_ptr<timing::TDM_gara> dm;
    std::unique_ptr<timing::TFormGara> form;
};

}  // namespace corvane::test
