#include "timing/race/net/StreamReaders.h"

#include "tests/support/testenv.h"
#include "timing/race/net/StreamMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Readers run under an Italian locale too: the wire always has ".".
class StreamReaders : public testing::TestWithParam<const char *> {
protected:
    // Keeps the default locale so that TearDown can restore it, as it is shared by the whole
    // process.
    void SetUp() override {
        prima = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(prima); }
    QLocale prima;
};

// Cuts out the inside of a block, which is what the readers expect. EXPECT is used because gtest's
// ASSERT macros need a void function; on failure the result may be empty.
QByteArray Interno(const QByteArray &testo, const char *blocco) {
    QByteArray interno;
    EXPECT_TRUE(TrovaBlocco(testo, blocco, &interno)) << blocco;
    return interno;
}

TEST_P(StreamReaders, NewRaceFillsTheRecordAndShortNames) {
    s_gara m;
    s_impo mi;
    m.tempoGara = 5.0 / 1440;
    m.giriGara = 0;
    m.tempoMinimo = 6.0 / 86400;
    mi.tempoFlyingS = 3.0 / 86400;
    m.descGara = QStringLiteral("[Buggy] Batteria 1");
    m.batteria = 4;
    m.manche = 2;
    m.finale = 1;
    m.tipoStart = 1;
    mi.nGiriCons = 3;
    m.tipoOrdina = 1;
    m.piloti[0] = {};
    m.piloti[0].nomeid = 12;
    m.piloti[0].nome = QStringLiteral("Rossi Mario");
    m.piloti[0].ordPartenza = 7;
    m.piloti[0].freq = 27.145f;
    m.piloti[0].naz = QStringLiteral("ITA");
    m.piloti[1].nomeid = 13;
    // With no blank there is no first name to shorten, so the short name is simply the first ten
    // letters.
    m.piloti[1].nome = QStringLiteral("Abcdefghijklmno");  // 15 letters, no blank
    m.piloti[1].ordPartenza = 1;
    m.piloti[2].nomeid = 14;
    m.piloti[2].nome = QStringLiteral("Dupont, Luc");  // a comma inside the quotes
    m.piloti[2].ordPartenza = 2;
    m.piloti[2].naz = QStringLiteral("FRA");

    s_gara g;
    s_impo gi;
    // A leftover from an earlier heat, which loading a new one must reset to zero.
    g.tPrimo = 0.5;
    QList<int> bandiere;
    ASSERT_TRUE(LeggiNuovaGara(Interno(TestoNuovaGara(m, mi), "NUOVA_GARA"), g, gi,
                               [&](int slot, const QString &) { bandiere << slot; }));
    EXPECT_EQ(g.tPrimo, 0.0);
    EXPECT_NEAR(g.tempoGara, m.tempoGara, 1e-10);
    EXPECT_NEAR(g.tempoMinimo, m.tempoMinimo, 1e-10);
    EXPECT_NEAR(gi.tempoFlyingS, mi.tempoFlyingS, 1e-10);
    EXPECT_EQ(g.descGara, m.descGara);
    EXPECT_EQ(g.batteria, 4);
    EXPECT_EQ(g.manche, 2);
    EXPECT_EQ(g.finale, 1);
    EXPECT_EQ(g.tipoStart, 1);
    EXPECT_EQ(gi.nGiriCons, 3);
    EXPECT_EQ(g.tipoOrdina, 1);
    EXPECT_EQ(g.piloti[0].nomeid, 12);
    EXPECT_EQ(g.piloti[0].nome, QStringLiteral("Rossi Mario"));
    // The surname stays whole and the first name shrinks to its initial and a dot.
    EXPECT_EQ(g.piloti[0].nomeBreve, QStringLiteral("Rossi M."));
    EXPECT_EQ(g.piloti[0].ordPartenza, 7);
    // Until laps arrive, the position shown is the starting order, here 7.
    EXPECT_EQ(g.piloti[0].posiz, 7);
    EXPECT_NEAR(g.piloti[0].freq, 27.145, 1e-4);
    EXPECT_EQ(g.piloti[0].naz, QStringLiteral("ITA"));
    EXPECT_EQ(g.piloti[1].nomeBreve, QStringLiteral("Abcdefghij"));
    EXPECT_EQ(g.piloti[2].nome, QStringLiteral("Dupont, Luc"));
    EXPECT_EQ(g.piloti[2].ordPartenza, 2);
    EXPECT_EQ(g.piloti[2].naz, QStringLiteral("FRA"));
    EXPECT_EQ(g.piloti[3].nomeid, 0);
    EXPECT_EQ(bandiere.size(), kSlotPiloti);  // every slot's nation is taken
}

TEST_P(StreamReaders, NewRaceStopsAtTheFirstBadItemAndIgnoresDriver21) {
    s_gara g;
    s_impo i;
    // There are twenty slots, so driver21 is skipped and reading goes on, whereas "manche= x" ends
    // it. The heat number and driver 1 come before that point and stay stored.
    EXPECT_FALSE(LeggiNuovaGara("<batteria= 3><driver21= N9,D\"X\",S1><driver1= N5,D\"A B\",S1><manche= x>"
                                "<finale= 1>",
                                g, i));
    EXPECT_EQ(g.batteria, 3);
    EXPECT_EQ(g.piloti[0].nomeid, 5);
    EXPECT_EQ(g.finale, 0);  // after the bad item
    for (const s_piloti &p : g.piloti) EXPECT_NE(p.nomeid, 9);
}

TEST_P(StreamReaders, NewLapTakesTheStandings) {
    s_gara m;
    m.fastPilota = 2;
    m.tPrimo = 1.25 / 86400;
    s_piloti &p = m.piloti[6];
    p.nomeid = 3;
    p.arrivato = true;
    p.posiz = 2;
    p.giri = 9;
    p.corrGiri = 1;
    p.nMeglio = 4;
    p.cambioLeader = true;
    p.giroCorto = true;
    p.tTotale = 300.5 / 86400;
    p.tMeglio = 20.125 / 86400;
    p.tUltimoGiro = 21.5 / 86400;
    p.tPartenza = 0.75 / 86400;
    p.distLeader = 11;
    p.distPrec = 0.5 / 86400;
    p.hits = 30;
    p.strength = 120;
    p.trTemp = 31.5f;
    p.trVolt = 3.25f;
    p.tGiriCons = 61.0 / 86400;
    p.tPrevisto = 320.0 / 86400;
    p.giriPrevisti = 11;
    p.posizPrevista = 1;

    s_gara g;
    g.piloti[6].segnoProve = true;
    // A stale correction. The laps received already include theirs, 9 + 1 = 10, so this must drop
    // to 0 or it would count on top.
    g.piloti[6].corrGiri = 3;
    // The last argument is the tick to stamp on a driver whose laps changed. The result is -2 for
    // standings that name no idp.
    EXPECT_EQ(LeggiNuovoGiro(Interno(TestoNuovoGiro(m), "NUOVO_GIRO"), g, 4242), -2);
    const s_piloti &q = g.piloti[6];
    EXPECT_EQ(g.fastPilota, 2);
    EXPECT_NEAR(g.tPrimo, m.tPrimo, 1e-10);
    EXPECT_TRUE(q.arrivato);
    EXPECT_EQ(q.posiz, 2);
    EXPECT_EQ(q.giri, 10);  // with the correction
    EXPECT_EQ(q.corrGiri, 0);
    EXPECT_TRUE(q.giriCorretti);
    EXPECT_EQ(q.tickPassaggio, 4242u);  // the laps changed
    // The mark set above is cleared because the lap count moved from 0 to 10.
    EXPECT_FALSE(q.segnoProve);
    EXPECT_EQ(q.nMeglio, 4);
    EXPECT_TRUE(q.cambioLeader);
    EXPECT_TRUE(q.giroCorto);
    EXPECT_NEAR(q.tTotale, p.tTotale, 1e-10);
    EXPECT_NEAR(q.tMeglio, p.tMeglio, 1e-10);
    EXPECT_NEAR(q.tUltimoGiro, p.tUltimoGiro, 1e-10);
    EXPECT_NEAR(q.tPartenza, p.tPartenza, 1e-10);
    EXPECT_NEAR(q.distLeader, 11, 1e-10);
    EXPECT_NEAR(q.distPrec, p.distPrec, 1e-10);
    EXPECT_EQ(q.hits, 30);
    EXPECT_EQ(q.strength, 120);
    EXPECT_FLOAT_EQ(q.trTemp, 31.5f);
    EXPECT_FLOAT_EQ(q.trVolt, 3.25f);
    EXPECT_NEAR(q.tGiriCons, p.tGiriCons, 1e-10);
    EXPECT_NEAR(q.tPrevisto, p.tPrevisto, 1e-10);
    EXPECT_EQ(q.giriPrevisti, 11);
    EXPECT_EQ(q.posizPrevista, 1);

    // the same laps again: no new stamp, the slow sign stays
    g.piloti[6].segnoProve = true;
    // Laps are compared with the stored total, 10 against 10, so tick 5000 is not taken.
    EXPECT_EQ(LeggiNuovoGiro(Interno(TestoNuovoGiro(m), "NUOVO_GIRO"), g, 5000), -2);
    EXPECT_EQ(g.piloti[6].tickPassaggio, 4242u);
    EXPECT_TRUE(g.piloti[6].segnoProve);
    // A0: no correction reported
    EXPECT_EQ(LeggiNuovoGiro("<driver7= G10;A0>", g, 1), -2);
    EXPECT_FALSE(g.piloti[6].giriCorretti);
}

TEST_P(StreamReaders, NewLapIgnoresDriver21AndStopsAtABadValue) {
    s_gara g;
    // With no usable driver item the result is -1, the same as for an empty text.
    EXPECT_EQ(LeggiNuovoGiro("<driver21= N1;P3;G7>", g, 1), -1);
    for (const s_piloti &p : g.piloti) EXPECT_EQ(p.giri, 0);
    // The idp value is returned even though a bad lap count stops the read. P3 came before it and
    // is kept; B2 and driver 6 come after it and are lost.
    EXPECT_EQ(LeggiNuovoGiro("<idp= 4><driver5= P3;Gx;B2><driver6= P4>", g, 1), 4);
    EXPECT_EQ(g.piloti[4].posiz, 3);
    EXPECT_EQ(g.piloti[4].nMeglio, 0);  // after the bad value
    EXPECT_EQ(g.piloti[5].posiz, 0);
    EXPECT_EQ(LeggiNuovoGiro("", g, 1), -1);
}

TEST_P(StreamReaders, DurationAndTransponders) {
    s_gara m;
    m.tempoGara = 8.0 / 1440;
    m.giriGara = 12;
    m.tempoMinimo = 5.5 / 86400;
    m.tipoStart = 1;
    s_gara g;
    ASSERT_TRUE(LeggiDurataGara(Interno(TestoDurataGara(m), "DATI_DURATA_GARA"), g));
    EXPECT_NEAR(g.tempoGara, m.tempoGara, 1e-10);
    EXPECT_EQ(g.giriGara, 12);
    EXPECT_NEAR(g.tempoMinimo, m.tempoMinimo, 1e-10);
    EXPECT_EQ(g.tipoStart, 1);
    // a start kind that is no whole number is left
    ASSERT_TRUE(LeggiDurataGara("<tipoStart= 0.5><giriGara= 3>", g));
    EXPECT_EQ(g.tipoStart, 1);
    EXPECT_EQ(g.giriGara, 3);
    EXPECT_FALSE(LeggiDurataGara("<giriGara= x><tempoMinimo= 0.1>", g));
    EXPECT_NEAR(g.tempoMinimo, m.tempoMinimo, 1e-10);

    s_gara t;
    t.piloti[2].nomeid = 8;
    t.piloti[2].transp = {111, 0, 333};
    t.piloti[5].nomeid = 9;
    t.piloti[5].transp[8] = 999;
    s_gara r;
    r.piloti[2].nomeid = 8;
    // The id in the item must match the driver in the slot. The text names 9 for slot 6 but 4 is
    // there, so its transponder is dropped instead of going to the wrong driver.
    r.piloti[5].nomeid = 4;  // another driver in that slot
    ASSERT_TRUE(LeggiTransponder(Interno(TestoTransponder(t), "DATI_TRANSPONDER"), r));
    EXPECT_EQ(r.piloti[2].transp[0], 111);
    EXPECT_EQ(r.piloti[2].transp[2], 333);
    EXPECT_EQ(r.piloti[5].transp[8], 0);
    // Index 10 and slot 21 are both out of range. They are ignored and the read still succeeds.
    EXPECT_TRUE(LeggiTransponder("<driver3= N8,I10,T5><driver21= N8,I1,T6>", r));
    for (int k = 0; k < kTranspPilota; ++k) EXPECT_NE(r.piloti[2].transp[k], 5);
}

TEST_P(StreamReaders, NumbersOutOfRangeStopTheReadAndKeepTheRecord) {
    // a new heat: frequencies and times must be finite and fit
    for (const char *bad : {"<driver1= N5,Finf><batteria= 2>", "<driver1= N5,F1e300><batteria= 2>",
                            "<tempoFlyingS= nan><batteria= 2>", "<tempoMinimo= 1e10><batteria= 2>"}) {
        s_gara g;
        s_impo i;
        // A nonzero start value shows that "nan" leaves the old time alone rather than clearing
        // it.
        i.tempoFlyingS = 0.25;
        EXPECT_FALSE(LeggiNuovaGara(bad, g, i)) << bad;
        EXPECT_EQ(g.batteria, 0) << bad;
        EXPECT_EQ(g.piloti[0].freq, 0.0f) << bad;
        EXPECT_EQ(g.tempoMinimo, 0) << bad;
        EXPECT_EQ(i.tempoFlyingS, 0.25) << bad;
    }
    // a second loop's result: a total time beyond any date stops it
    for (const char *bad : {"<driver1= N5,G3,T1e300><finale= 2>", "<driver1= N5,G3,T-1e300><finale= 2>"}) {
        s_gara r;
        EXPECT_FALSE(LeggiRisultatoRete(bad, r)) << bad;
        EXPECT_EQ(r.piloti[0].tTotale, 0) << bad;
        EXPECT_EQ(r.finale, 0) << bad;
    }
    s_gara r;
    // An ordinary total, 300 seconds as a fraction of a day, passes the same range check and the
    // item after it is read.
    ASSERT_TRUE(LeggiRisultatoRete("<driver1= N5,G3,T0.0034722222><finale= 2>", r));
    EXPECT_NEAR(r.piloti[0].tTotale, 0.0034722222, 1e-12);
    EXPECT_EQ(r.finale, 2);
}

INSTANTIATE_TEST_SUITE_P(Locales, StreamReaders, testing::Values("C", "it_IT"));

// ---------------------------------------------------------------- race state

struct Follower {
    s_gara g;
    bool master = false;
    // Names of the callbacks in the order they ran, which the tests compare as a list.
    QStringList fatti;
    StatoGaraFollower f;
    // The defaults let a second loop start at once: armed, allowed by the network setting and up
    // for 20 seconds.
    explicit Follower(bool loop2) {
        f.loop2 = loop2;
        f.startArmato = true;
        f.startNetL2 = true;
        f.msDaAvvio = 20000;
        // The callbacks and this pointer refer to the object itself, so a Follower must not be
        // copied or moved.
        f.masterInCorso = &master;
        // Acts as the real program would: the race runs and the start is used up, so a second one
        // needs arming again.
        f.avvia = [this] {
            fatti << QStringLiteral("start");
            g.inCorso = true;
            f.startArmato = false;
        };
        f.ferma = [this] {
            fatti << QStringLiteral("stop");
            g.inCorso = false;
        };
        f.fineTest = [this] { fatti << QStringLiteral("fineTest"); };
        f.timerVis = [this] { fatti << QStringLiteral("vis"); };
    }
    // Sends a whole state message in which only the running flag and the pause values vary.
    void Stato(int inCorso, const QByteArray &pausa = "0,0,0,0") {
        LeggiStatoGara("<trascorso= 0.0010416667><resta= 0.0><laps= 3><inTest= 0><inCorso= " +
                           QByteArray::number(inCorso) + "><fineGara= 0><pausa= " + pausa + ">",
                       g, f);
    }
};

TEST(StreamStato, SecondLoopStartsOnceAfterItsFirstTenSeconds) {
    Follower l(true);
    // One second short of the ten needed. The master's state is still recorded, and this matters
    // for the next message.
    l.f.msDaAvvio = 9000;
    l.Stato(1);  // the master runs, but this program only just started
    EXPECT_TRUE(l.fatti.isEmpty());
    EXPECT_TRUE(l.master);
    // Uptime is no longer the obstacle, but a start needs the master to change from stopped to
    // running, and it was already seen running.
    l.f.msDaAvvio = 30000;
    l.Stato(1);  // that race already ran when this program came up
    EXPECT_TRUE(l.fatti.isEmpty());
    l.Stato(0);
    EXPECT_FALSE(l.master);
    // The first message after the stop is the change that starts the race; the repeat finds the
    // master running and adds nothing.
    l.Stato(1);
    l.Stato(1);
    EXPECT_EQ(l.fatti, QStringList{QStringLiteral("start")});
    l.Stato(0);
    EXPECT_EQ(l.fatti, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    // only inCorso and pausa count on the second loop
    EXPECT_EQ(l.g.laps, 0);
    EXPECT_EQ(l.g.trascorso, 0.0);
}

TEST(StreamStato, SecondLoopGuards) {
    // Each round removes one condition for starting. The master's state is tracked either way.
    for (int caso = 0; caso < 2; ++caso) {
        Follower l(true);
        if (caso == 0) l.f.startNetL2 = false;
        if (caso == 1) l.f.startArmato = false;
        l.Stato(1);
        EXPECT_TRUE(l.fatti.isEmpty()) << caso;
        EXPECT_TRUE(l.master) << caso;
    }
}

TEST(StreamStato, SecondLoopPause) {
    Follower l(true);
    // Differs from the 100 and 900 in the message, to show that the pause start comes from the
    // local clock; only the total paused is copied.
    l.g.tempoCorrente = 777;
    l.g.piloti[3].fermoPausa = true;
    l.Stato(0, "1,100,2500,900");
    EXPECT_TRUE(l.g.pausa);
    EXPECT_EQ(l.g.pausaInizio, 777);  // the local clock's last tick
    EXPECT_EQ(l.g.pausaTotale, 2500);
    EXPECT_TRUE(l.g.piloti[3].fermoPausa);
    // The end of the pause releases the drivers held by it and takes the new total.
    l.Stato(0, "0,0,4000,950");
    EXPECT_FALSE(l.g.pausa);
    EXPECT_EQ(l.g.pausaTotale, 4000);
    EXPECT_FALSE(l.g.piloti[3].fermoPausa);
}

TEST(StreamStato, DisplayTakesTheStateAndEndsItsTestRun) {
    Follower d(false);
    // A display has no clock of its own to protect, so it takes every value as sent, pause start
    // and current tick included.
    d.Stato(1, "1,100,2500,900");
    EXPECT_TRUE(d.g.inCorso);
    EXPECT_EQ(d.g.laps, 3);
    EXPECT_NEAR(d.g.trascorso, 90.0 / 86400, 1e-9);
    EXPECT_TRUE(d.g.pausa);
    EXPECT_EQ(d.g.pausaInizio, 100);
    EXPECT_EQ(d.g.pausaTotale, 2500);
    EXPECT_EQ(d.g.tempoCorrente, 900);
    EXPECT_EQ(d.fatti, QStringList{QStringLiteral("vis")});
    d.fatti.clear();
    d.g.inCorso = false;
    LeggiStatoGara("<inTest= 1>", d.g, d.f);
    EXPECT_EQ(d.fatti, QStringList{QStringLiteral("vis")});
    d.fatti.clear();
    // The end of a test is reported only on the change from 1 to 0. The first message also had
    // inTest 0, but no test was running then and just the display timer was called.
    LeggiStatoGara("<inTest= 0>", d.g, d.f);
    EXPECT_EQ(d.fatti, QStringList{QStringLiteral("fineTest")});
    // a bad item stops the reading
    d.g.laps = 0;
    // Laps come before the bad flag and are stored; the finish flag after it is not.
    EXPECT_FALSE(LeggiStatoGara("<laps= 5><inCorso= no><fineGara= 1>", d.g, d.f));
    EXPECT_EQ(d.g.laps, 5);
    EXPECT_FALSE(d.g.fineGara);
}

// ---------------------------------------------------------------- backups

class BackupRete : public testing::Test {
protected:
    void SetUp() override {
        dir = test::tempDir() + QStringLiteral("/backup-rete");
        // Clears what an earlier test left, as these tests compare the complete folder listing.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    QByteArray Testo(const QString &nome, const QByteArray &dati) {
        QByteArray interno;
        TrovaBlocco(TestoBackup(nome, dati), "DB_BACKUP", &interno);
        return interno;
    }
    // Makes a file whose modification time lies the given number of seconds back, so a larger
    // number means an older backup. The time is set while the file is open, as Qt requires.
    void Crea(const QString &nome, int secondiFa) {
        QFile f(dir + QLatin1Char('/') + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.setFileTime(QDateTime::currentDateTime().addSecs(-secondiFa), QFileDevice::FileModificationTime);
    }
    // Names sort with capitals first, so "Bnote.txt" comes before "autobackup.bkp". Folders are
    // left out.
    QStringList Elenco() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    QString dir;
};

TEST_F(BackupRete, EveryByteArrives) {
    QByteArray dati;
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 256; ++b) dati.append(char(b));
    const QString p = SalvaBackupRete(Testo(QStringLiteral("B16122026101530.bkp"), dati), dir);
    ASSERT_FALSE(p.isEmpty());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), dati);
    EXPECT_EQ(Elenco(), QStringList{QStringLiteral("B16122026101530.bkp")});  // no temporary left
}

TEST_F(BackupRete, FiveNewestStay) {
    // Ages run from 990 seconds for B1 down to 930 for B7. Saving B99 makes eight backups, so the
    // three oldest, B1 to B3, go.
    for (int i = 1; i <= 7; ++i) Crea(QStringLiteral("B%1.bkp").arg(i), 1000 - i * 10);  // B7 newest
    // This file and the next are older than all the others but do not match the backup name
    // pattern, so the clean-up must neither count nor delete them.
    Crea(QStringLiteral("autobackup.bkp"), 5000);
    Crea(QStringLiteral("Bnote.txt"), 5000);
    ASSERT_FALSE(SalvaBackupRete(Testo(QStringLiteral("B99.bkp"), "new"), dir).isEmpty());
    EXPECT_EQ(Elenco(), (QStringList{"B4.bkp", "B5.bkp", "B6.bkp", "B7.bkp", "B99.bkp", "Bnote.txt",
                                     "autobackup.bkp"}));
}

TEST_F(BackupRete, UnsafeNamesAreRefused) {
    // The folder has to exist, or "x/B1.bkp" would fail for want of a directory and not because
    // its name was refused.
    QDir().mkpath(dir + QStringLiteral("/x"));
    for (const char *nome : {"../B1.bkp", "x/B1.bkp", "B1.exe", "", "B.bkp", "B1.bkp.exe", "b1.bkp", "B 1.bkp"}) {
        QString errore;
        EXPECT_TRUE(SalvaBackupRete(Testo(QString::fromLatin1(nome), "x"), dir, &errore).isEmpty()) << nome;
        EXPECT_FALSE(errore.isEmpty()) << nome;
    }
    EXPECT_EQ(Elenco(), QStringList{});
    // Looks one level up, where "../B1.bkp" would have landed.
    EXPECT_FALSE(QFile::exists(test::tempDir() + QStringLiteral("/B1.bkp")));
    EXPECT_TRUE(QDir(dir + QStringLiteral("/x")).isEmpty());
}

TEST_F(BackupRete, AFailedWriteKeepsTheOlderBackups) {
    // Six files are one more than the five that are kept, so a clean-up run despite the failed
    // save would show in the count.
    for (int i = 1; i <= 6; ++i) Crea(QStringLiteral("B%1.bkp").arg(i), 1000 - i * 10);
    // The subfolder keeps B9.bkp from being empty, so it cannot simply be replaced by a file.
    QDir().mkpath(dir + QStringLiteral("/B9.bkp/inside"));  // the name is taken by a folder
    QString errore;
    EXPECT_TRUE(SalvaBackupRete(Testo(QStringLiteral("B9.bkp"), "x"), dir, &errore).isEmpty());
    EXPECT_FALSE(errore.isEmpty());
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("B*.bkp")}, QDir::Files).size(), 6);
}

}  // namespace
