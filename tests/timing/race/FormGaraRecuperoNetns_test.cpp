// Recovery of a timed run from the network decoder's memory (the simulator on TCP 5403, in
// the test's own network namespace) and from a ".p3" file.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/race/DecoderGara.h"

#include <QFile>

namespace corvane::test {
namespace {

// That is 5000 seconds, a value too large for 32 bits, so times cut to 32 bits would show up in
// these tests.
constexpr uint64_t kOrologio = 5000000000ull;  // decoder clock at the start, microseconds

// Runs the window with decoder type 4 on the local address, where each test decides whether a
// simulator answers.
class FormGaraRecuperoNetns : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        // Checked before anything listens, because the simulator's port is fixed and could clash
        // with another process outside a private namespace.
        ASSERT_TRUE(inOwnNetns());
        // Written after the base set-up, which stores its own type and port. The setting in memory
        // is changed as well, because the window already exists by now.
        RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
        RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("127.0.0.1"));
        Impo().tipoTransponder = 4;
    }
    void TearDown() override {
        // The decoder is held outside the fixture, so it is released here, before the base
        // teardown destroys the window.
        timing::DecoderGara().reset();
        FormGaraTest::TearDown();
    }
    SimulatoreP3::Passaggio P(uint32_t transponder, uint64_t ms) {
        SimulatoreP3::Passaggio p;
        p.transponder = transponder;
        // Milliseconds of race time become microseconds of decoder time: 20000 gives 5020000000.
        p.tempo = kOrologio + ms * 1000;
        return p;
    }
    int Giri(int prova) {
        return Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM giri WHERE batteria = 1 AND prova = :p"),
                      {{QStringLiteral("p"), prova}})
            .Value(QStringLiteral("n"))
            .toInt();
    }
};

TEST_F(FormGaraRecuperoNetns, RecuperoDallaMemoriaDelDecoder) {
    SimulatoreP3 sim;
    sim.ImpostaOrologio(kOrologio, false);
    ASSERT_TRUE(sim.Avvia());
    ASSERT_TRUE(form->CreaDecoder());
    // The connection is made in the background, so the test waits until it is active before it
    // goes on.
    ASSERT_TRUE(waitFor([&] { return form->Decoder()->Attivo(); }));
    HeatStandard();

    // run 1 timed with the decoder
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    // The three passings get record numbers 41, 42 and 43. The run must remember 41 as its first,
    // since recovery starts from there.
    sim.ProssimoNumero(41);
    sim.InviaPassaggio(P(1234567, 20000));
    sim.InviaPassaggio(P(2345678, 21000));
    sim.InviaPassaggio(P(1234567, 40000));
    // The passings arrive over the network, so stopping before both counts are reached would lose
    // laps.
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[0].giri == 2 && Gara().piloti[1].giri == 1; }));
    messages().answers << mrYes;
    form->IMG_stopClick(true);
    ASSERT_EQ(Giri(1), 3);
    ASSERT_EQ(Esegui(QStringLiteral("SELECT firstPass FROM decoder WHERE batteria = 1 AND prova = 1"))
                  .Value(QStringLiteral("firstPass"))
                  .toInt(),
              41);
    // the laps of the run are lost here; the decoder still has its passings, one more too
    Esegui(QStringLiteral("DELETE FROM giri"));
    // This passing goes only into the decoder's memory, for the driver in place 4. It shows that
    // recovery reads the memory and does not just restore what was timed.
    sim.MemorizzaPassaggio(P(3456789, 45000));

    // Run 2 is loaded while run 1 is recovered, so the window has to switch back to the run that
    // was typed.
    form->CaricaBatteria(1, 2, 0);
    ASSERT_TRUE(Gara().battCaricata);
    messages().clear();
    messages().inputAnswers << QStringLiteral("1");
    messages().answers << mrYes;
    form->ACT_recuperoGiriExecute();
    ASSERT_EQ(messages().inputs.size(), 1);
    EXPECT_EQ(messages().inputs[0].caption, QStringLiteral("Inserimento n. prova"));
    EXPECT_EQ(messages().inputs[0].prompt, QStringLiteral("Quale prova va recuperata?"));
    ASSERT_GE(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Confermi il recupero della gara a partire dal giro\nn.: 41?"));
    // The file box opens but has no queued answer, so no file is chosen and the laps come from the
    // decoder.
    EXPECT_EQ(messages().files.size(), 1);
    EXPECT_EQ(messages().files.value(0).filter, QStringLiteral("Decoder RC3/4|*.p3"));
    EXPECT_EQ(Gara().manche, 1);
    EXPECT_EQ(form->LAB_prova->text(), QStringLiteral("1"));
    // the run's rows are gone, its decoder row kept
    EXPECT_EQ(Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM decoder WHERE batteria = 1 AND prova = 1"))
                  .Value(QStringLiteral("n"))
                  .toInt(),
              1);

    // The stored passings are fetched in the background and the closing message marks the end.
    // Only then are the counts final.
    ASSERT_TRUE(waitFor([&] { return messages().texts().contains(QStringLiteral("Recupero terminato!")); }))
        << messages().texts().join('|').toStdString();
    // Three timed laps plus the one found only in the memory.
    EXPECT_EQ(Giri(1), 4);
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_FALSE(Gara().recupero);
    EXPECT_EQ(Gara().piloti[0].giri, 2);
    EXPECT_EQ(Gara().piloti[3].giri, 1);
    // One result row for each of the three drivers, and still a single decoder row, so a second
    // recovery could start from the same record.
    EXPECT_EQ(Conta(QStringLiteral("gara")), 3);
    EXPECT_EQ(Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM decoder")).Value(QStringLiteral("n")).toInt(), 1);
}

QByteArray Record(uint32_t numero, uint32_t transponder, uint64_t tempo) {
    // Builds one framed passing as a recorded file holds it. Number, transponder and time are
    // written low byte first, in 4, 4 and 8 bytes.
    return p3::Incornicia(p3::Corpo(p3::kPassaggio, {{1, p3::ByteLE(numero, 4)},
                                                     {3, p3::ByteLE(transponder, 4)},
                                                     {4, p3::ByteLE(tempo, 8)},
                                                     {5, p3::ByteLE(70, 2)},
                                                     {6, p3::ByteLE(30, 2)},
                                                     {8, p3::ByteLE(0, 2)}}));
}

TEST_F(FormGaraRecuperoNetns, RecuperoDaFileSenzaDecoder) {
    form->CreaDecoder();  // no decoder listens
    ASSERT_NE(form->Decoder(), nullptr);
    EXPECT_FALSE(form->Decoder()->Attivo());
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    // Stands in for a run that was timed earlier: its first record is number 7, at the decoder's
    // start time.
    timing::DM_gara->ScriviDecoder(1, 1, 0, 7, static_cast<int64_t>(kOrologio));
    const QString percorso = CartellaDati() + QStringLiteral("/gara.p3");
    {
        // The inner block closes the file, so all its bytes are on disk before the window reads
        // it.
        QFile f(percorso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Record 6 lies a second before the start and below the first number, so it must be left
        // out. Records 7 and 9 give place 1 two laps and record 8 gives place 2 one.
        f.write(Record(6, 1234567, kOrologio - 1000000) + Record(7, 1234567, kOrologio + 20000000) +
                Record(8, 2345678, kOrologio + 22000000) + Record(9, 1234567, kOrologio + 41000000));
    }
    // a file that cannot be read: reported, nothing deleted
    Risultato(1, 1, 0, 0, 1, 2);
    messages().clear();
    messages().inputAnswers << QStringLiteral("1");
    messages().answers << mrYes;
    messages().fileAnswers << CartellaDati() + QStringLiteral("/manca.p3");
    form->ACT_recuperoGiriExecute();
    // Two boxes: the confirmation and the report about the unreadable file. The result row written
    // above must still be there, so nothing is deleted until the file has been read.
    EXPECT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 1);
    EXPECT_FALSE(Gara().inCorso);

    messages().clear();
    messages().inputAnswers << QStringLiteral("1");
    messages().answers << mrYes;
    messages().fileAnswers << percorso;
    form->ACT_recuperoGiriExecute();
    EXPECT_EQ(messages().texts().value(0),
              QStringLiteral("Confermi il recupero della gara a partire dal giro\nn.: 7?"));
    // With a readable file the old result row is gone as soon as the command returns, while the
    // laps come in afterwards.
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[0].giri == 2 && Gara().piloti[1].giri == 1; }));
    // At this point the laps are counted but the race is still marked as running and in recovery.
    EXPECT_TRUE(Gara().inCorso);
    EXPECT_TRUE(Gara().recupero);
    EXPECT_EQ(Giri(1), 3);
}

TEST_F(FormGaraRecuperoNetns, SenzaDatiDelDecoderUsaLUltimaGaraPartita) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    const RegKey reg = dataB->REG_all();
    // nothing stored: nothing to recover
    reg.DeleteValue(QStringLiteral("firstPass"));
    reg.DeleteValue(QStringLiteral("tStartPass"));
    messages().clear();
    messages().inputAnswers << QStringLiteral("1");
    form->ACT_recuperoGiriExecute();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Non ci sono dati per recuperare questa prova!")});
    // the last race started: asked first; No stops
    reg.WriteString(QStringLiteral("firstPass"), QStringLiteral("12"));
    reg.WriteString(QStringLiteral("tStartPass"), QStringLiteral("987654321"));
    messages().clear();
    messages().inputAnswers << QStringLiteral("1");
    messages().answers << mrNo;
    form->ACT_recuperoGiriExecute();
    EXPECT_EQ(messages().texts(),
              QStringList{QStringLiteral("Dati mancanti!\nConfermi il recupero dell'ultima gara partita?")});
    // The No ends the command before the file box opens.
    EXPECT_TRUE(messages().files.isEmpty());
    // a run number that is no number
    for (const QString &cattivo : {QStringLiteral("0"), QStringLiteral("uno"), QStringLiteral("")}) {
        // Zero is a number but is refused like the word and the empty text, with a single message
        // and no further question.
        messages().clear();
        messages().inputAnswers << cattivo;
        form->ACT_recuperoGiriExecute();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Valore non valido!")}) << cattivo.toStdString();
    }
}

}  // namespace
}  // namespace corvane::test
