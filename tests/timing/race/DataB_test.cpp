// The timing program's database module on a real race database file.
#include "tests/timing/race/DataBFixture.h"

#include "manager/core/db/Impostazioni.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Instance.h"
#include "platform/Lang.h"
#include "platform/db/Backup.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QTcpServer>

namespace corvane::test {
namespace {

using timing::TDataB;
using timing::TimeTrovato;

// Each call opens its own connection for a single plain INSERT, so the module sees the row only
// through the database file. A second call with the same key adds a second row and does not
// replace the first; RaceParametersAreConverted relies on that.
void Imposta(const QString &campo, const QString &valore) {
    DatabaseTest::Esegui(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:Pc, :Pv)"),
                         {{QStringLiteral("Pc"), campo}, {QStringLiteral("Pv"), valore}});
}

// A module whose remote connections fail at once, recording what they would reach.
class ModuloSenzaRete : public TDataB {
public:
    // Copy of the remote settings at the moment of the attempt; it means something only once
    // remotaTentata is true.
    db::RemoteSettings tentato;
    bool remotaTentata = false;

protected:
    // The settings are copied before the throw, because the failed start leaves the test nothing
    // else to inspect. The exception text comes back as the last line of the error box. A local
    // session still opens through the base class.
    void ApriSessione() override {
        if (SessioneRemota()) {
            tentato = remoto;
            remotaTentata = true;
            throw db::DbError(QStringLiteral("server not reachable"));
        }
        TDataB::ApriSessione();
    }
};

class DataBTest : public DatabaseTest {};

// --------------------------------------------------------------- where the database is

struct CasoRemoto {
    // Picks the registry value that counts: with true the location comes from DBPathL2, with false
    // from serverDati. The other text is a decoy in the rows that fill both.
    bool loop2;
    const char *dbPathL2;
    const char *serverDati;
    const char *address;  // expected remote address
    const char *host;     // expected remote host
};

// Runs the whole start-up with a connection that fails at once, then checks what it would have
// reached. A numeric location must land in address and a name in host, with the other field left
// empty. For example "pcgara:12010" gives host "pcgara" and an empty address.
TEST_F(DataBTest, RemoteLocationTakesAddressOrHostAndNeverThePort) {
    const CasoRemoto casi[] = {
        {true, "192.168.1.20:12010", "", "192.168.1.20", ""},
        {true, "pcgara:12010", "10.0.0.9", "", "pcgara"},
        {false, "192.168.1.20", "10.0.0.7:999", "10.0.0.7", ""},
        {false, "", "server-gara", "", "server-gara"},
    };
    for (const CasoRemoto &c : casi) {
        SCOPED_TRACE((c.dbPathL2 + QByteArray(" / ") + c.serverDati).toStdString());
        // Every row writes its own values, so the leftovers of the previous row have to go first.
        PulisciRegistro();
        messages().clear();
        const RegKey time = RegKey::Sub(QStringLiteral("Time"));
        time.WriteBool(QStringLiteral("loop2"), c.loop2);
        time.WriteString(QStringLiteral("DBPathL2"), QLatin1String(c.dbPathL2));
        RegKey::Common().WriteString(QStringLiteral("serverDati"), QLatin1String(c.serverDati));
        // The second answer is used only in the rows with loop2 set. Answering no keeps the stored
        // settings, which the last two checks of the loop depend on.
        messages().answers = {mrOk, mrNo};  // the error box, the reset question of the second loop

        ModuloSenzaRete d;
        EXPECT_FALSE(d.DataBCreate());
        EXPECT_EQ(d.ExitCode(), 1);
        // Without an attempt tentato would still hold its initial values and the comparisons below
        // would say nothing, so the test stops here.
        ASSERT_TRUE(d.remotaTentata);
        EXPECT_EQ(d.tentato.address, QLatin1String(c.address));
        EXPECT_EQ(d.tentato.host, QLatin1String(c.host));
        // A port written in the setting has no effect: the rows with ":12010" and ":999" still end
        // on the default port.
        EXPECT_EQ(d.tentato.port, db::kDefaultServerPort);
        EXPECT_TRUE(d.SessioneRemota());
        EXPECT_EQ(d.Loop2(), c.loop2);
        const QString dove = QLatin1String(*c.address ? c.address : c.host);
        ASSERT_GE(messages().shown.size(), 1);
        EXPECT_EQ(messages().shown[0].text,
                  QStringLiteral("Database reading error!!\n'%1'\nserver not reachable").arg(dove));
        EXPECT_EQ(messages().shown[0].type, MsgType::Error);
        // only the second loop searches the network and asks
        EXPECT_EQ(messages().shown.size(), c.loop2 ? 2 : 1);
        // the setting keeps its text
        EXPECT_EQ(time.ReadString(QStringLiteral("DBPathL2")), QLatin1String(c.dbPathL2));
        EXPECT_TRUE(time.ReadBool(QStringLiteral("loop2"), false) == c.loop2);
    }
}

struct CasoSuggerimento {
    // What the search callback returns; when false, the other search fields are left empty.
    bool trovato;
    // Chooses between the two addresses: 1 suggests dbsa, 0 suggests ip even when dbsa is filled,
    // as in the third row.
    int dbs;
    const char *ip;
    const char *dbsa;
    const char *suggerimento;  // "" = none: the reset question
    MsgResult risposta;
};

// Fails the connection of a second loop and feeds the module a made-up search result. The second
// message box then takes one of two forms: a warning offering the found address, or a question
// about resetting the setting. The answer decides what is left in the registry.
TEST_F(DataBTest, SecondLoopFailureSuggestsTheFoundDatabaseOrAsksToReset) {
    const CasoSuggerimento casi[] = {
        {true, 1, "10.0.0.2", "10.0.0.3", "10.0.0.3", mrYes},  // the found program uses a server
        {true, 0, "10.0.0.2", "", "10.0.0.2", mrYes},          // it serves its own database
        {true, 0, "10.0.0.2", "10.0.0.3", "10.0.0.2", mrNo},
        {true, 1, "10.0.0.2", "", "", mrYes},                  // a server without address: none
        {false, 0, "", "", "", mrYes},                         // nobody answered
        {false, 0, "", "", "", mrNo},
    };
    for (const CasoSuggerimento &c : casi) {
        SCOPED_TRACE((QByteArray::number(c.dbs) + " " + c.ip + " " + c.dbsa).toStdString());
        PulisciRegistro();
        messages().clear();
        const RegKey time = RegKey::Sub(QStringLiteral("Time"));
        time.WriteBool(QStringLiteral("loop2"), true);
        // This address differs from every suggestion in the table, so an overwritten setting can
        // be told from an untouched one.
        time.WriteString(QStringLiteral("DBPathL2"), QStringLiteral("10.9.9.9"));
        messages().answers = {mrOk, c.risposta};  // the error box, then the question

        ModuloSenzaRete d;
        int cercato = 0;
        // Takes the place of the network search: it fills the found program's data and reports
        // whether anybody answered. The counter shows that one failed start searches exactly once.
        d.ImpostaCercaTime([&](TimeTrovato &t) {
            ++cercato;
            t.dbs = c.dbs;
            t.ip = QLatin1String(c.ip);
            t.dbsa = QLatin1String(c.dbsa);
            return c.trovato;
        });
        EXPECT_FALSE(d.DataBCreate());
        EXPECT_EQ(cercato, 1);
        ASSERT_EQ(messages().shown.size(), 2);
        const MessageRequest &q = messages().shown[1];
        EXPECT_EQ(q.buttons, MsgButtons::YesNo);
        const bool conSuggerimento = *c.suggerimento != 0;
        if (conSuggerimento) {
            EXPECT_EQ(q.type, MsgType::Warning);
            EXPECT_EQ(q.text, QLatin1String(c.suggerimento) +
                                  QStringLiteral("\nTrovato un collegamento Database di Corvane!\nRiavviare il "
                                                 "programma con la nuova impostazione?\n"));
        } else {
            EXPECT_EQ(q.type, MsgType::Question);
            EXPECT_EQ(q.text, QStringLiteral("Confermi il reset dell'impostazione?\nIl programma ripartirà in modo "
                                             "normale\n"));
        }
        const bool si = c.risposta == mrYes;
        EXPECT_EQ(time.ReadString(QStringLiteral("DBPathL2")),
                  conSuggerimento && si ? QLatin1String(c.suggerimento) : QStringLiteral("10.9.9.9"));
        // The second loop is switched off only by a yes to the reset question. In the fourth row
        // there is no suggestion and the answer is yes, so both operands are false and loop2 must
        // read false. Accepting a suggestion keeps the loop on, since the program is to restart
        // with the new address.
        EXPECT_EQ(time.ReadBool(QStringLiteral("loop2"), false), conSuggerimento || !si);
    }
}

// --------------------------------------------------------------- race parameters

TEST_F(DataBTest, RaceParametersFallBackToTheirDefaults) {
    auto d = ModuloAperto();
    s_impo &i = Impo();
    // Every field set here starts from a value other than its default. With an empty settings
    // table, a field that the reading skipped would keep its 9, 7, "old" or true and be caught
    // below.
    i.start = 9;
    i.titolo = QStringLiteral("old");
    i.primoMeglio = i.tempiDiff = i.ordinaBL = i.motonautica = i.noPrimoGiro = true;
    i.giriGara = i.startOrder = i.nGiriCons = i.hideDecoder = 7;
    d->LeggiParametriGara();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(i.start, 0);
    EXPECT_EQ(i.titolo, QString());
    EXPECT_EQ(i.titolo2, QString());
    EXPECT_FALSE(i.primoMeglio);
    EXPECT_FALSE(i.tempiDiff);
    EXPECT_FALSE(i.ordinaBL);
    EXPECT_FALSE(i.motonautica);
    EXPECT_FALSE(i.noPrimoGiro);
    EXPECT_EQ(i.startOrder, 0);
    EXPECT_EQ(i.giriGara, 0);
    EXPECT_EQ(i.nGiriCons, 0);
    EXPECT_EQ(i.hideDecoder, 0);
    // The race and minimum times have defaults other than zero: five minutes and six seconds. The
    // flying start time falls back to zero.
    EXPECT_EQ(ToMs(i.tempoGara), 5 * 60000);
    EXPECT_EQ(ToMs(i.tempoMinimo), 6000);
    EXPECT_EQ(ToMs(i.tempoFlyingS), 0);
}

// Stores one row per parameter as text and checks the typed value each one becomes. The rows cover
// the odd inputs too: a key in another case, an empty switch, a number that is not one, a time
// with a date in front and a repeated key.
TEST_F(DataBTest, RaceParametersAreConverted) {
    Imposta(QStringLiteral("START"), QStringLiteral("1"));  // keys ignore case
    Imposta(QStringLiteral("titolo"), QStringLiteral("Gran Premio"));
    Imposta(QStringLiteral("titolo2"), QStringLiteral("Round 2"));
    Imposta(QStringLiteral("primoMeglio"), QString());  // an empty switch reads as on
    // Text that is no number gives 0 and raises no error, unlike a malformed time, which stops the
    // reading with a message.
    Imposta(QStringLiteral("startOrder"), QStringLiteral("abc"));
    Imposta(QStringLiteral("tempiDiff"), QStringLiteral("1"));
    // The date part is dropped and the time of day counts: 8 minutes and 30 seconds, that is
    // 510000 ms.
    Imposta(QStringLiteral("tempoGara"), QStringLiteral("30/12/1899 00:08:30"));
    Imposta(QStringLiteral("giriGara"), QStringLiteral("12"));
    Imposta(QStringLiteral("tempoMinimo"), QStringLiteral("00:00:20"));
    Imposta(QStringLiteral("tempoFlyingS"), QStringLiteral("00:01:05"));
    Imposta(QStringLiteral("ordinaBL"), QStringLiteral("0"));
    // The key and the field have different names: this row fills nGiriCons.
    Imposta(QStringLiteral("ordinaGiriC"), QStringLiteral("3"));
    Imposta(QStringLiteral("hideDecoder"), QStringLiteral("4"));
    // A switch is on for a number other than 1 as well: "2" must read as true.
    Imposta(QStringLiteral("motonautica"), QStringLiteral("2"));
    Imposta(QStringLiteral("noPrimoGiro"), QStringLiteral("0"));
    Imposta(QStringLiteral("giriGara"), QStringLiteral("99"));  // a second row of a key is not read
    auto d = ModuloAperto();
    d->LeggiParametriGara();
    EXPECT_TRUE(messages().shown.isEmpty());
    const s_impo &i = Impo();
    EXPECT_EQ(i.start, 1);
    EXPECT_EQ(i.titolo, QStringLiteral("Gran Premio"));
    EXPECT_EQ(i.titolo2, QStringLiteral("Round 2"));
    EXPECT_TRUE(i.primoMeglio);
    EXPECT_EQ(i.startOrder, 0);
    EXPECT_TRUE(i.tempiDiff);
    EXPECT_EQ(ToMs(i.tempoGara), 8 * 60000 + 30000);
    EXPECT_EQ(i.giriGara, 12);
    EXPECT_EQ(ToMs(i.tempoMinimo), 20000);
    EXPECT_EQ(ToMs(i.tempoFlyingS), 65000);
    EXPECT_FALSE(i.ordinaBL);
    EXPECT_EQ(i.nGiriCons, 3);
    EXPECT_EQ(i.hideDecoder, 4);
    EXPECT_TRUE(i.motonautica);
    EXPECT_FALSE(i.noPrimoGiro);
}

// Shows that the parameters are read in a fixed order and that the first malformed time ends the
// reading. What was read before it stays applied, and the fields after it keep what they held, so
// the record can end up partly updated.
TEST_F(DataBTest, MalformedParameterShowsErrParametriAndKeepsTheRest) {
    Imposta(QStringLiteral("giriGara"), QStringLiteral("15"));
    Imposta(QStringLiteral("tempoMinimo"), QStringLiteral("sei secondi"));
    Imposta(QStringLiteral("ordinaBL"), QStringLiteral("0"));
    // These two values differ from both the stored rows and the defaults, so the checks can tell a
    // field left alone from one that was read or reset.
    Impo().ordinaBL = true;
    Impo().tempoMinimo = EncodeTime(0, 0, 9, 0);
    auto d = ModuloAperto();
    d->LeggiParametriGara();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().shown[0].text,
              QStringLiteral("Errore nel caricamento dei parametri!\n('sei secondi' is not a valid time)"));
    EXPECT_EQ(Impo().giriGara, 15);                    // read before the error
    EXPECT_EQ(ToMs(Impo().tempoMinimo), 9000);         // the malformed one keeps its value
    EXPECT_TRUE(Impo().ordinaBL);                      // not read after it

    // a database without settings table: every read is empty, the date is malformed
    messages().clear();
    // The table is dropped through another connection while d keeps its own session open, so the
    // same module meets the missing table on its next read.
    Esegui(QStringLiteral("DROP TABLE imposta"));
    Lang().SetActive(kEnglish);
    d->LeggiParametriGara();
    // Italian is set again before the ASSERT below, which would leave the test at once on a
    // failure and carry English into the tests that follow.
    Lang().SetActive(kItaliano);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Error loading parameters!\n(")));
}

TEST_F(DataBTest, SoundNamesFollowTheLanguage) {
    auto d = ModuloAperto();
    struct {
        int lingua;
        const char *lettera;
    } casi[] = {{kItaliano, "I"}, {kEnglish, "E"}};
    for (const auto &c : casi) {
        Lang().SetActive(c.lingua);
        // The names are rebuilt by this call, so it has to follow each change of language.
        d->ImpostaSuoni();
        const QString L = QLatin1String(c.lettera);
        const auto &s = Audio().suono;
        EXPECT_EQ(s[0], QStringLiteral("auto3m_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[4], QStringLiteral("auto10s_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[5], QStringLiteral("starto_") + L + QStringLiteral(".wav"));
        // The names with %d are patterns, completed with a number when the file is needed. Entries
        // without a language letter, such as "lap.wav", are the same in both languages.
        EXPECT_EQ(s[6], QStringLiteral("%d_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[7], QStringLiteral("stop%d_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[8], QStringLiteral("resta%d_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[9], QStringLiteral("%d_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[10], QStringLiteral("lap.wav"));
        EXPECT_EQ(s[13], QStringLiteral("wloop2.wav"));
        EXPECT_EQ(s[14], QStringLiteral("pistaAperta_") + L + QStringLiteral(".wav"));
        EXPECT_EQ(s[15], QStringLiteral("fineGara_") + L + QStringLiteral(".wav"));
        // every pattern names a sound file that ships
        for (const QString &nome : s) {
            // Puts 10 in the place of the number to get a real file name: "stop%d_I.wav" becomes
            // "stop10_I.wav". Names without %d pass through unchanged.
            const QString file = QString(nome).replace(QStringLiteral("%d"), QStringLiteral("10"));
            EXPECT_TRUE(QFile::exists(QStringLiteral(CORVANE_SOURCE_DIR "/timing/race/sounds/") + file)) << file.toStdString();
        }
    }
    Lang().SetActive(kItaliano);
}

// --------------------------------------------------------------- services

TEST_F(DataBTest, ContaGiriCountsTheCurrentRunOnly) {
    const QString ins = QStringLiteral("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota) VALUES (:b, :p, :f, 1, 1)");
    // Columns are batteria, prova and finale. The first three rows belong to the run 3/2/0; each
    // of the others differs from it in exactly one column, so a filter missing from the count
    // would give 4 instead of 3.
    const int righe[][3] = {{3, 2, 0}, {3, 2, 0}, {3, 2, 0}, {3, 1, 0}, {3, 2, 1}, {4, 2, 0}};
    for (const auto &r : righe)
        Esegui(ins, {{QStringLiteral("b"), r[0]}, {QStringLiteral("p"), r[1]}, {QStringLiteral("f"), r[2]}});
    auto d = ModuloAperto();
    Gara().batteria = 3;
    // The manche of the race record is matched against the column prova.
    Gara().manche = 2;
    Gara().finale = 0;
    EXPECT_EQ(d->ContaGiri(), 3);
    Gara().manche = 5;
    // A run without laps gives 0, while -1 is kept for a count that could not be made: a missing
    // table, or a module that has no session. Callers must not treat the two alike.
    EXPECT_EQ(d->ContaGiri(), 0);
    Esegui(QStringLiteral("DROP TABLE giri"));
    EXPECT_EQ(d->ContaGiri(), -1);
    TDataB senza;
    EXPECT_EQ(senza.ContaGiri(), -1);
}

// A second loop stores its laps in giri2: the count reads that table, whatever the first
// loop has stored of the same run (here 7 rows, or none).
TEST_F(DataBTest, ContaGiriOfASecondLoopCountsItsOwnTable) {
    auto d = ModuloAperto();
    Gara().batteria = 3;
    Gara().manche = 2;
    Gara().finale = 0;
    // The second loop always has 9 rows, and the first has 7 or none. The counts never coincide,
    // so reading the wrong table cannot pass unnoticed.
    for (int primoLoop : {7, 0}) {
        SCOPED_TRACE(primoLoop);
        Esegui(QStringLiteral("DELETE FROM giri"));
        Esegui(QStringLiteral("DELETE FROM giri2"));
        for (int g = 1; g <= primoLoop; ++g)
            Esegui(QStringLiteral("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota) VALUES (3, 2, 0, :g, 1)"),
                   {{QStringLiteral("g"), g}});
        for (int g = 1; g <= 9; ++g)
            Esegui(QStringLiteral("INSERT INTO giri2 (batteria, prova, finale, nGiro, idxPilota) VALUES (3, 2, 0, :g, 1)"),
                   {{QStringLiteral("g"), g}});
        // The switch takes effect on the next count of the same module, with no need to reopen the
        // session.
        d->ImpostaLoop2(true);
        EXPECT_EQ(d->ContaGiri(), 9);
        d->ImpostaLoop2(false);
        EXPECT_EQ(d->ContaGiri(), primoLoop);
    }
}

// A tick of 0 is replaced by 1, so callers can use 0 as a value that no reading returns. All other
// ticks pass unchanged, up to the largest 32-bit value.
TEST_F(DataBTest, TempoMsNeverReturnsZero) {
    TestClock clock(0);
    SetClock(&clock);
    TDataB d;
    EXPECT_EQ(d.TempoMs(), 1u);
    clock.Set(0xFFFFFFFFu);
    EXPECT_EQ(d.TempoMs(), 0xFFFFFFFFu);
    clock.Advance(1);  // wraps to 0
    EXPECT_EQ(d.TempoMs(), 1u);
    clock.Advance(1);
    // The clock now really stands at 1, so two successive ticks give the same result. Around the
    // wrap the difference between two readings can therefore be one millisecond short.
    EXPECT_EQ(d.TempoMs(), 1u);
    clock.Set(123456);
    EXPECT_EQ(d.TempoMs(), 123456u);
    // The clock is a local object, so it has to be taken out before the test returns, or the
    // program would keep a dangling pointer. The loop below then runs without it.
    SetClock(nullptr);
    for (int k = 0; k < 1000; ++k) ASSERT_NE(d.TempoMs(), 0u);
}

TEST_F(DataBTest, LogFileIsLoadedOnlyWhenWanted) {
    TDataB d;
    // Must come first: it sets dirDocumenti, from which NomeFileLog builds the path, and the
    // folder has to exist before the file is written.
    d.CartellaDocumenti();
    ASSERT_TRUE(QFileInfo(d.dirDocumenti).isDir());
    EXPECT_EQ(d.NomeFileLog(), d.dirDocumenti + QStringLiteral("logTime.log"));
    QFile::remove(d.NomeFileLog());
    d.flLog = true;
    d.CaricaLog();  // no file: nothing, no error
    EXPECT_TRUE(d.righeLog.isEmpty());

    QFile f(d.NomeFileLog());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte E8 is "è" in the Windows ANSI code page and is not valid UTF-8 here, so the check
    // below fails if the file is decoded as UTF-8. The space after it also ends the hex escape in
    // the literal. The final line break must not produce a fourth, empty line.
    f.write(QByteArray("prima riga\r\nsecondo giro \xE8 buono\r\nterza\r\n"));
    f.close();
    // The file now exists, so the empty list that follows is due to the flag alone.
    d.flLog = false;
    d.CaricaLog();
    EXPECT_TRUE(d.righeLog.isEmpty());
    d.flLog = true;
    d.CaricaLog();
    EXPECT_EQ(d.righeLog, (QStringList{QStringLiteral("prima riga"), QStringLiteral("secondo giro è buono"),
                                       QStringLiteral("terza")}));
    QFile::remove(d.NomeFileLog());
}

TEST_F(DataBTest, ServerAttivoTellsWhetherAConnectionSucceeds) {
    QTcpServer server;
    // Port 0 lets the system choose a free port. The number is read while the server is listening,
    // because it is needed again after close, when the same port must refuse the connection.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int porta = server.serverPort();
    EXPECT_TRUE(TDataB::ServerAttivo(porta, QStringLiteral("127.0.0.1")));
    server.close();
    EXPECT_FALSE(TDataB::ServerAttivo(porta, QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(TDataB::ServerAttivo(0, QStringLiteral("127.0.0.1")));
}

TEST_F(DataBTest, SecondStartIsRefused) {
    const ProgramProfile prima = CurrentProfile();
    SetCurrentProfile(ProgramProfile::Time());
    // another process holds the lock: a lock file of this process stands in for it
    QLockFile altro(PrivateTempDir() + QStringLiteral("CorvaneTime.lock"));
    ASSERT_TRUE(altro.tryLock(0));
    EXPECT_FALSE(TDataB::LMDOneInstance1Custom());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("CorvaneTime was already started..."));
    altro.unlock();
    EXPECT_TRUE(TDataB::LMDOneInstance1Custom());
    EXPECT_EQ(messages().shown.size(), 1);
    // The successful start holds the lock beyond the call, so it is given back here for later
    // tests in this process. The profile is restored for the same reason.
    ReleaseSingleInstance(QStringLiteral("CorvaneTime"));
    SetCurrentProfile(prima);
}

TEST_F(DataBTest, BackupGaraWritesAutobackupLocally) {
    // The three rows are linked: lap to heat 2 and round 3, heat to category 4. The backup
    // description is put together from them and from the title in memory.
    Esegui(QStringLiteral("INSERT INTO cat (num, descriz) VALUES (4, 'Buggy')"));
    Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat) VALUES (2, 'Batteria 2', 0, 4)"));
    Esegui(QStringLiteral("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (2, 3, 0, 1, 8, 0.0004)"));
    Impo().titolo = QStringLiteral("Campionato");
    auto d = ModuloAperto();
    // The start-up normally fills this list; ModuloAperto skips it, so the test supplies the
    // tables to save.
    d->tabelleBackup = {QStringLiteral("nomi"), QStringLiteral("cat"), QStringLiteral("batt"), QStringLiteral("giri")};
    QFile::remove(d->FileBackup());
    // The returned name and the file written are two different things: the name follows the
    // pattern B….bkp, while the data always goes to autobackup.bkp in the data folder.
    const QString nome = d->BackupGara(2, 3, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^B[0-9A-Za-z]+\\.bkp$")).match(nome).hasMatch()) << nome.toStdString();
    EXPECT_EQ(d->FileBackup(), CartellaDati() + QStringLiteral("autobackup.bkp"));
    ASSERT_TRUE(QFile::exists(d->FileBackup()));
    db::BackupInfo info;
    ASSERT_TRUE(db::ReadBackupInfo(d->FileBackup(), info));
    EXPECT_EQ(info.description, QStringLiteral("Campionato - [Buggy] Batteria 2 r.3"));
    EXPECT_TRUE(info.tables.contains(QStringLiteral("giri")));

    // a remote session makes no backup
    QFile::remove(d->FileBackup());
    // The connection is still the local file; the second argument alone marks the session as
    // remote. The file was removed just before, so its absence proves that nothing was written.
    d->ImpostaSessione(Connessione(), true);
    EXPECT_EQ(d->BackupGara(2, 3, 0), QString());
    EXPECT_FALSE(QFile::exists(d->FileBackup()));
    // an error gives an empty name
    auto e = ModuloAperto();
    e->dirDatabase = CartellaDati() + QStringLiteral("manca/del/tutto/");
    EXPECT_EQ(e->BackupGara(2, 3, 0), QString());
}

// --------------------------------------------------------------- start-up on the local folder

// These start the module as the program does; its probe of the database server's fixed
// port runs inside a network namespace of the test.
class DataBStartNetns : public DatabaseTest {};

TEST_F(DataBStartNetns, LocalStartOpensTheRaceDatabase) {
    // Taken before the start, to compare with the list at the end: the start must leave the schema
    // as it found it.
    const QStringList tabelle = db::UserTables(*Connessione());
    TDataB d;
    ASSERT_TRUE(d.DataBCreate()) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(d.ExitCode(), 0);
    EXPECT_TRUE(d.Connesso());
    EXPECT_FALSE(d.SessioneRemota());
    EXPECT_FALSE(d.Loop2());
    EXPECT_EQ(d.dirDatabase, CartellaDati());
    EXPECT_TRUE(QFileInfo(d.dirDocumenti).isDir());
    EXPECT_EQ(d.dirDocumenti, DocumentsDir());
    EXPECT_EQ(d.tipiClient, (QStringList{"-", "NET", "Loop2", "SB", "LT"}));
    EXPECT_EQ(d.tabelleBackup.size(), 13);
    EXPECT_NE(d.tickAvvio, 0u);
    EXPECT_FALSE(d.pcname.isEmpty());
    EXPECT_TRUE(d.flLog);
    EXPECT_EQ(d.IndirizzoServer(), QStringLiteral("127.0.0.1"));
    // the module reads the management program's settings
    Imposta(QStringLiteral("titolo"), QStringLiteral("Gara sociale"));
    EXPECT_EQ(d.LeggiImpo(QStringLiteral("TITOLO"), QStringLiteral("x")), QStringLiteral("Gara sociale"));
    EXPECT_EQ(d.LeggiImpo(QStringLiteral("manca"), QStringLiteral("x")), QStringLiteral("x"));
    // it created and changed no table
    EXPECT_EQ(db::UserTables(d.DBDatabase1()), tabelle);
}

// The module's own database server fails in two ways, by configuration and by port. In both the
// start must succeed with a single error box, and the module goes on with its local file without
// accepting connections.
TEST_F(DataBStartNetns, DatabaseServerFailureIsReportedAndTheLocalStartGoesOn) {
    struct Caso {
        const char *nome;
        bool configurazioneRotta;  // a "dbsrvr" that cannot be read
        bool portaOccupata;        // port 12005 held on another loopback address
        const char *messaggio;     // part of the error text after the fixed beginning
    };
    const Caso casi[] = {
        {"configuration", true, false, "is not valid"},
        {"port", false, true, "cannot listen on port 12005"},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        messages().clear();
        const QString config = CartellaDati() + QStringLiteral("dbsrvr");
        QFile::remove(config);
        if (c.configurazioneRotta) {
            QFile f(config);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{ rotto");
        }
        QTcpServer altro;
        if (c.portaOccupata) ASSERT_TRUE(altro.listen(QHostAddress(QStringLiteral("127.0.0.2")), db::kDefaultServerPort));
        {
            // The inner block destroys the module before its configuration file is removed and
            // before the next case starts.
            TDataB d;
            ASSERT_TRUE(d.DataBCreate()) << messages().texts().join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(messages().shown.size(), 1);
            EXPECT_EQ(messages().shown[0].type, MsgType::Error);
            EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Local serverDB error!!\n")))
                << messages().shown[0].text.toStdString();
            EXPECT_TRUE(messages().shown[0].text.contains(QLatin1String(c.messaggio)))
                << messages().shown[0].text.toStdString();
            // the program works on its local database and serves nothing
            EXPECT_FALSE(d.ServerLocale());
            EXPECT_FALSE(d.SessioneRemota());
            EXPECT_TRUE(d.Connesso());
            EXPECT_EQ(d.ConnessioniServer(), 0);
            EXPECT_FALSE(TDataB::ServerAttivo(db::kDefaultServerPort, QStringLiteral("127.0.0.1")));
            EXPECT_FALSE(db::UserTables(d.DBDatabase1()).isEmpty());
        }
        QFile::remove(config);
    }
}

TEST_F(DataBStartNetns, EmptyDatabaseIsReportedAndTheStartGoesOn) {
    // With the file gone, SQLite creates an empty one when the session opens. The connection
    // therefore succeeds, and it is the missing tables that bring up the message.
    CancellaDatabase();
    // Set before the start, which reads it; without this value the flag comes out true, as in
    // LocalStartOpensTheRaceDatabase.
    RegKey::Common().WriteBool(QStringLiteral("flLog"), false);
    TDataB d;
    EXPECT_TRUE(d.DataBCreate());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Database reading error!\n'") + CartellaDati() +
                                            QStringLiteral("'\nCheck settings configuration!"));
    EXPECT_FALSE(d.flLog);
    // the timing program creates no table
    EXPECT_TRUE(db::UserTables(d.DBDatabase1()).isEmpty());
}

TEST_F(DataBStartNetns, UnreadableDatabaseEndsTheProgram) {
    CancellaDatabase();
    // SQLite cannot open a folder as a database, so here the opening itself fails. Unlike an empty
    // database, this makes DataBCreate return false with exit code 1.
    ASSERT_TRUE(QDir().mkpath(FileDati()));  // a folder where the file should be
    TDataB d;
    EXPECT_FALSE(d.DataBCreate());
    EXPECT_EQ(d.ExitCode(), 1);
    ASSERT_EQ(messages().shown.size(), 1);  // no second-loop question
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Database reading error!!\n'127.0.0.1'\n")))
        << messages().shown[0].text.toStdString();
    // CancellaDatabase removes files and not folders, so a folder left here would keep the next
    // test from creating its database.
    QDir().rmdir(FileDati());
}

}  // namespace
}  // namespace corvane::test
