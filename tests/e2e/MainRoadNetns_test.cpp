// The main road of a passing, in one process: a simulated network decoder on 127.0.0.1,
// the timing program's own start-up (database module, race rows, race window, race stream
// server, wired as the program wires them), the race database made by the management
// program, and a display that logs in on the race stream with a plain socket. Each run
// sends passings from the decoder and follows them into the lap rows, the stream texts,
// the result rows and the final race state. In a network namespace of its own: the decoder
// port 5403, the stream port 6634 and the database server's port are fixed.
#include "manager/core/db/DataB.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/testenv.h"
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/race/RaceTypes.h"
#include "timing/race/net/StreamLogin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMap>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr uint64_t kInizioDecoder = 5'000'000'000ull;  // decoder clock at the race start, microseconds
constexpr int kAttesa = 10000;                         // ms for any step of the road

int64_t Ms(const QVariant &v) { return ToMs(v.toDouble()); }
int64_t Ms(const QByteArray &t) { return ToMs(t.trimmed().toDouble()); }

// A remote display with a plain socket: it logs in as "NET" and keeps every text, each
// cut at its end byte 3.
class Display {
public:
    Display() {
        QObject::connect(&sock, &QTcpSocket::readyRead, [this] {
            resto += sock.readAll();
            qsizetype fine;
            while ((fine = resto.indexOf('\x03')) >= 0) {
                testi << resto.left(fine);
                resto.remove(0, fine + 1);
            }
        });
    }
    bool Connetti() {
        sock.connectToHost(QHostAddress::LocalHost, 6634);
        return waitFor([this] { return sock.state() == QAbstractSocket::ConnectedState; }, kAttesa);
    }
    void Login() {
        sock.write(TestoLogin(kClientNET, QStringLiteral("E2E-DISPLAY"), Now()) + '\x03');
        sock.flush();
    }
    // Texts of one block, in arrival order.
    QList<QByteArray> Blocchi(const char *nome) const {
        const QByteArray apre = QByteArray("<") + nome + ">";
        QList<QByteArray> out;
        for (const QByteArray &t : testi)
            if (t.startsWith(apre)) out << t;
        return out;
    }
    bool Attendi(const char *nome, int quanti) {
        return waitFor([&] { return Blocchi(nome).size() >= quanti; }, kAttesa);
    }

    QTcpSocket sock;
    QByteArray resto;
    QList<QByteArray> testi;
};

// The value text of item `nome` of a block ("<laps= 3>" gives "3").
QByteArray Voce(const QByteArray &testo, const QByteArray &nome) {
    const QByteArray apre = "<" + nome + "=";
    const qsizetype i = testo.indexOf(apre);
    if (i < 0) return {};
    const qsizetype j = testo.indexOf('>', i);
    return testo.mid(i + apre.size(), j - i - apre.size()).trimmed();
}

// The values of a driver item of "<NUOVO_GIRO>" by their letter ("G" -> "3").
QMap<QByteArray, QByteArray> Pilota(const QByteArray &testo, int numero) {
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &v : Voce(testo, "driver" + QByteArray::number(numero)).split(';'))
        if (!v.isEmpty()) out.insert(v.left(1), v.mid(1));
    return out;
}

struct Iscritto {
    QString cognome, nome, naz;
    int transp;
    int nPilota;
};

const QList<Iscritto> kPiloti = {
    {QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("ITA"), 1234567, 1},
    {QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("GBR"), 2345678, 2},
    {QStringLiteral("Dupré"), QStringLiteral("Luc"), QStringLiteral("FRA"), 3456789, 4},
};
constexpr int kSconosciuto = 7654321;
constexpr int kSecondoTranspC = 4567890;  // a linked transponder of the third driver

// One expected lap row.
struct Giro {
    int slot;
    int nGiro;
    int64_t ms;
};
// One expected result row.
struct Risultato {
    int slot;
    int posiz;
    int giri;
    int64_t totale, meglio;
    int nMeglio;
};

class MainRoadNetns : public ::testing::Test {
protected:
    void SetUp() override {
        PreparaTiming(clock_);
    }
    void TearDown() override {
        display_.reset();
        ChiudiTimingAvviato(sequenza_);
        sim_.reset();
    }

    static QString FileDati() { return timing::TDataB::FileDatabase(CommonDataDir()); }

    // The race database as the management program creates it, its settings, and heat 1
    // of category "Buggy" with the three drivers of kPiloti.
    void CreaDatabase(const QList<QPair<QString, QString>> &impostazioni) {
        const std::unique_ptr<manager::TDataB> dati = CreaDatabaseGara();
        manager::TDataB &m = *dati;
        for (const auto &[campo, valore] : impostazioni) m.ScriviImpo(campo, valore);
        db::Session &d = m.DBDatabase1();
        d.Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES (:d)"), {{QStringLiteral("d"), QStringLiteral("Buggy")}});
        const int cat = d.Execute(QStringLiteral("SELECT MAX(num) AS n FROM cat")).Value(QStringLiteral("n")).toInt();
        d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                                 "VALUES (1, 'Batteria 1', 0, :c, 0, '', 0)"),
                  {{QStringLiteral("c"), cat}});
        for (const Iscritto &p : kPiloti) {
            d.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                     "VALUES (:n, :c, :z, 27.145, 1, :t, 0, :cat)"),
                      {{QStringLiteral("n"), p.nome}, {QStringLiteral("c"), p.cognome}, {QStringLiteral("z"), p.naz},
                       {QStringLiteral("t"), p.transp}, {QStringLiteral("cat"), cat}});
            const int id = d.Execute(QStringLiteral("SELECT MAX(idx) AS n FROM nomi")).Value(QStringLiteral("n")).toInt();
            ids_ << id;
            d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, :p, :i)"),
                      {{QStringLiteral("p"), p.nPilota}, {QStringLiteral("i"), id}});
        }
        d.Execute(QStringLiteral("INSERT INTO linkTransp (nomeid, transp) VALUES (:i, :t)"),
                  {{QStringLiteral("i"), ids_.last()}, {QStringLiteral("t"), kSecondoTranspC}});
    }

    // The decoder on 127.0.0.1:5403 with its clock standing at the race start.
    void AvviaDecoder() {
        SimulatoreP3::Opzioni o;
        o.udp = false;
        sim_ = std::make_unique<SimulatoreP3>(o);
        ASSERT_TRUE(sim_->Avvia());
        sim_->ImpostaOrologio(kInizioDecoder, false);
    }

    // The timing program's start-up as its main() runs it, up to the shown race window.
    void AvviaProgramma() {
        ASSERT_NO_FATAL_FAILURE(AvviaTiming(clock_, sequenza_, gara_, kAttesa));
        ASSERT_NE(gara_->Decoder(), nullptr);
        EXPECT_TRUE(gara_->Decoder()->Attivo());  // the decoder answered its time request
    }

    // A display logged in before the heat is loaded: the answer, the empty race, zero times.
    void CollegaDisplay() {
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Connetti());
        display_->Login();
        ASSERT_TRUE(waitFor([this] { return display_->testi.size() >= 3; }, kAttesa));
        EXPECT_EQ(display_->testi[0], "<CLIENT_LOGIN><RO=0,\"OK\"><END_CLIENT_LOGIN>");
        EXPECT_TRUE(display_->testi[1].startsWith("<NUOVA_GARA>"));
        EXPECT_TRUE(display_->testi[2].startsWith("<STATO_GARA>"));
        EXPECT_EQ(Voce(display_->testi[2], "inCorso"), "0");
        // the race window shows the client and lists it
        EXPECT_TRUE(waitFor([this] { return gara_->LAB_rete->text() == QLatin1String("1"); }, kAttesa));
        EXPECT_TRUE(waitFor([this] { return gara_->LAB_rete->toolTip() == QLatin1String("NET - 127.0.0.1 - E2E-DISPLAY"); },
                            kAttesa))
            << gara_->LAB_rete->toolTip().toStdString();
    }

    // Loads heat 1, run 1 and starts it; the display hears of both.
    void CaricaEAvvia() {
        gara_->CaricaBatteria(1, 1, 0);
        ASSERT_TRUE(Gara().battCaricata);
        EXPECT_TRUE(gara_->IMG_start->isVisible());  // armed: the decoder has been heard
        ASSERT_TRUE(display_->Attendi("NUOVA_GARA", 2));
        const QByteArray nuova = display_->Blocchi("NUOVA_GARA").last();
        EXPECT_EQ(Voce(nuova, "batteria"), "1");
        EXPECT_EQ(Voce(nuova, "manche"), "1");
        EXPECT_EQ(Voce(nuova, "descGara"), "\"[Buggy] Batteria 1\"");
        for (int k = 0; k < kPiloti.size(); ++k) {
            const Iscritto &p = kPiloti[k];
            EXPECT_EQ(Voce(nuova, "driver" + QByteArray::number(p.nPilota)),
                      QStringLiteral("N%1,D\"%2 %3\",S%4,F27.145,Z\"%5\"")
                          .arg(ids_[k])
                          .arg(p.cognome, p.nome)
                          .arg(p.nPilota)
                          .arg(p.naz)
                          .toLatin1());  // Windows-1252 on the wire
        }
        const int statiPrima = display_->Blocchi("STATO_GARA").size();
        gara_->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        EXPECT_EQ(Gara().tStartPass, static_cast<int64_t>(kInizioDecoder));  // the decoder's reference
        ASSERT_TRUE(display_->Attendi("STATO_GARA", statiPrima + 1));
        EXPECT_EQ(Voce(display_->Blocchi("STATO_GARA").last(), "inCorso"), "1");
    }

    void Passa(int transp, int64_t ms) {
        SimulatoreP3::Passaggio p;
        p.transponder = static_cast<uint32_t>(transp);
        p.tempo = kInizioDecoder + static_cast<uint64_t>(ms) * 1000;
        sim_->InviaPassaggio(p);
    }
    // A passing at the time the race window's clock shows too: the clock moves there first
    // and the decoder's clock event (whole seconds) reaches the race state.
    void PassaInOrario(int transp, int64_t ms) {
        clock_.Set(Gara().tickAvvio + static_cast<uint32_t>(ms));
        ASSERT_TRUE(waitFor([&] { return ToMs(Gara().trascorso) == ms / 1000 * 1000; }, kAttesa))
            << "elapsed " << ToMs(Gara().trascorso) << " at " << ms;
        Passa(transp, ms);
    }
    int Slot(int k) const { return kPiloti[k].nPilota - 1; }

    static db::Result Leggi(const QString &sql) {
        db::LocalSession s;
        s.Open(FileDati());
        return s.Execute(sql);
    }
    static int Conta(const QString &tabella) {
        return Leggi(QStringLiteral("SELECT COUNT(*) AS n FROM ") + tabella).Value(QStringLiteral("n")).toInt();
    }

    // The end of the road: lap rows committed and readable from another connection, the
    // stream's lap texts carrying each of them, the result rows and the final race state.
    void VerificaFine(const QList<Giro> &giri, const QList<Risultato> &risultati, TDateTime durata, int testiGiro) {
        ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("gara")) == static_cast<int>(risultati.size()); }, kAttesa))
            << "result rows: " << Conta(QStringLiteral("gara"));
        ASSERT_TRUE(waitFor(
            [&] {
                const QList<QByteArray> s = display_->Blocchi("STATO_GARA");
                return !s.isEmpty() && Voce(s.last(), "fineGara") == "1";
            },
            kAttesa));
        EXPECT_TRUE(Gara().fineGara);
        EXPECT_FALSE(Gara().inCorso);
        EXPECT_EQ(gara_->Core().NumeroPendenti(), 0);  // emptied at the end

        // lap rows, in the order they were written
        const db::Result r = Leggi(QStringLiteral(
            "SELECT batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId "
            "FROM giri ORDER BY rowid"));
        ASSERT_EQ(r.rows.size(), static_cast<size_t>(giri.size()));
        for (int i = 0; i < giri.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("lap row %1").arg(i).toStdString());
            const Giro &g = giri[i];
            EXPECT_EQ(r.Value(QStringLiteral("batteria"), i).toInt(), 1);
            EXPECT_EQ(r.Value(QStringLiteral("prova"), i).toInt(), 1);
            EXPECT_EQ(r.Value(QStringLiteral("finale"), i).toInt(), 0);
            EXPECT_EQ(r.Value(QStringLiteral("nGiro"), i).toInt(), g.nGiro);
            EXPECT_EQ(r.Value(QStringLiteral("idxPilota"), i).toInt(), IdDiSlot(g.slot));
            EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), i)), g.ms);
            EXPECT_EQ(r.Value(QStringLiteral("tipo"), i).toInt(), 0);
            EXPECT_EQ(r.Value(QStringLiteral("hits"), i).toInt(), 25);
            EXPECT_EQ(r.Value(QStringLiteral("strength"), i).toInt(), 120);
            EXPECT_EQ(r.Value(QStringLiteral("trVolt"), i).toDouble(), -1.0);
            EXPECT_EQ(r.Value(QStringLiteral("trTemp"), i).toDouble(), -1.0);
            EXPECT_EQ(r.Value(QStringLiteral("trCarId"), i).toInt(), 0);
        }

        // every lap row reached the display: a lap text with that driver's lap count and
        // last lap, in the same order as the rows
        const QList<QByteArray> testi = display_->Blocchi("NUOVO_GIRO");
        EXPECT_EQ(testi.size(), testiGiro);
        int da = 0;
        for (int i = 0; i < giri.size(); ++i) {
            const Giro &g = giri[i];
            bool trovato = false;
            for (; da < testi.size() && !trovato; ++da) {
                const auto p = Pilota(testi[da], g.slot + 1);
                trovato = p.value("G").toInt() == g.nGiro && Ms(p.value("L")) == g.ms;
            }
            EXPECT_TRUE(trovato) << "lap " << g.nGiro << " of slot " << g.slot << " not on the stream";
        }
        for (const QByteArray &t : testi) {
            EXPECT_TRUE(t.endsWith("<END_NUOVO_GIRO>"));
            for (int n = 1; n <= kSlotPiloti; ++n) EXPECT_EQ(Pilota(t, n).size(), 21) << "driver" << n;
        }

        // the last lap text and the result rows hold the same final standing
        ASSERT_FALSE(testi.isEmpty());
        const QByteArray ultimo = testi.last();
        const db::Result ris = Leggi(QStringLiteral(
            "SELECT batteria, prova, finale, nomeid, pilota, posiz, giri, giriCC, tTotale, tTotaleCC, tMeglio, nMeglio, "
            "corrTempo, corrGiri, typStart, durata, tkpausa FROM gara ORDER BY rowid"));
        ASSERT_EQ(ris.rows.size(), static_cast<size_t>(risultati.size()));
        for (int i = 0; i < risultati.size(); ++i) {
            const Risultato &e = risultati[i];
            SCOPED_TRACE(QStringLiteral("result of slot %1").arg(e.slot).toStdString());
            EXPECT_EQ(ris.Value(QStringLiteral("batteria"), i).toInt(), 1);
            EXPECT_EQ(ris.Value(QStringLiteral("prova"), i).toInt(), 1);
            EXPECT_EQ(ris.Value(QStringLiteral("finale"), i).toInt(), 0);
            EXPECT_EQ(ris.Value(QStringLiteral("nomeid"), i).toInt(), IdDiSlot(e.slot));
            EXPECT_EQ(ris.Value(QStringLiteral("pilota"), i).toInt(), e.slot);
            EXPECT_EQ(ris.Value(QStringLiteral("posiz"), i).toInt(), e.posiz);
            EXPECT_EQ(ris.Value(QStringLiteral("giri"), i).toInt(), e.giri);
            EXPECT_EQ(ris.Value(QStringLiteral("giriCC"), i).toInt(), e.giri);
            EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotale"), i)), e.totale);
            EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotaleCC"), i)), e.totale);
            EXPECT_EQ(Ms(ris.Value(QStringLiteral("tMeglio"), i)), e.meglio);
            EXPECT_EQ(ris.Value(QStringLiteral("nMeglio"), i).toInt(), e.nMeglio);
            EXPECT_EQ(ris.Value(QStringLiteral("corrTempo"), i).toString(), QString());
            EXPECT_EQ(ris.Value(QStringLiteral("corrGiri"), i).toString(), QString());
            EXPECT_EQ(ris.Value(QStringLiteral("typStart"), i).toInt(), 0);
            EXPECT_DOUBLE_EQ(ris.Value(QStringLiteral("durata"), i).toDouble(), durata);
            EXPECT_EQ(ris.Value(QStringLiteral("tkpausa"), i).toInt(), 0);

            const auto p = Pilota(ultimo, e.slot + 1);
            EXPECT_EQ(p.value("N"), "1");
            EXPECT_EQ(p.value("P").toInt(), e.posiz);
            EXPECT_EQ(p.value("G").toInt(), e.giri);
            EXPECT_EQ(Ms(p.value("T")), e.totale);
            EXPECT_EQ(Ms(p.value("M")), e.meglio);
            EXPECT_EQ(p.value("B").toInt(), e.nMeglio);
        }

        // the race screen: the row of each driver's final place shows him and his laps
        for (const Risultato &e : risultati) {
            const QString cognome = kPiloti[IndiceDiSlot(e.slot)].cognome;
            EXPECT_TRUE(waitFor(
                [&] {
                    const auto &riga = gara_->righe[e.posiz - 1];
                    return riga.l[1]->text().contains(cognome) && riga.l[2]->text() == QString::number(e.giri);
                },
                kAttesa))
                << "row " << e.posiz << ": " << gara_->righe[e.posiz - 1].l[1]->text().toStdString() << " / "
                << gara_->righe[e.posiz - 1].l[2]->text().toStdString();
        }

        // the final race state
        const QByteArray stato = display_->Blocchi("STATO_GARA").last();
        EXPECT_EQ(Voce(stato, "inCorso"), "0");
        EXPECT_EQ(Voce(stato, "fineGara"), "1");
        EXPECT_EQ(Voce(stato, "inTest"), "0");
        EXPECT_EQ(Voce(stato, "resta"), "0.0000000000");
        EXPECT_EQ(Voce(stato, "laps").toInt(), risultati.first().giri);
        EXPECT_TRUE(stato.endsWith("<END_STATO_GARA>"));

        // the other computers read the same rows through the database this program serves
        try {
            const std::unique_ptr<db::Session> remota = db::ConnectRemote(db::RemoteSettingsFromRegistry());
            EXPECT_EQ(remota->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM giri")).Value(QStringLiteral("n")).toInt(),
                      giri.size());
            EXPECT_EQ(remota->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM gara")).Value(QStringLiteral("n")).toInt(),
                      risultati.size());
        } catch (const db::DbError &e) {
            ADD_FAILURE() << "served database: " << e.message().toStdString();
        }

        // the decoder row of the run and the saved-laps label
        EXPECT_EQ(Conta(QStringLiteral("decoder")), 1);
        // the saved-laps count comes once the journal has stored the run's results
        EXPECT_TRUE(waitFor([&] { return gara_->LAB_giriSalvati->text() == QString::number(giri.size()); }, kAttesa))
            << gara_->LAB_giriSalvati->text().toStdString();
        // no box on the whole road
        EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    }

    int IndiceDiSlot(int slot) const {
        for (int k = 0; k < kPiloti.size(); ++k)
            if (Slot(k) == slot) return k;
        return -1;
    }
    int IdDiSlot(int slot) const {
        for (int k = 0; k < kPiloti.size(); ++k)
            if (Slot(k) == slot) return ids_[k];
        return -1;
    }

    TestClock clock_{50000};
    std::unique_ptr<SimulatoreP3> sim_;
    std::unique_ptr<StartSequence> sequenza_;
    timing::TFormGara *gara_ = nullptr;
    std::unique_ptr<Display> display_;
    QList<int> ids_;
};

// A race of one minute with a start block of 3 s: a passing inside the block and one of an
// unassigned transponder count nothing, a short lap is refused, every driver finishes at
// his first crossing after the minute.
TEST_F(MainRoadNetns, TimeRaceFromDecoderToResults) {
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:01:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("0")},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")},
                  {QStringLiteral("hideDecoder"), QStringLiteral("3")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    CaricaEAvvia();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Gara().tempoGara, EncodeTime(0, 1, 0, 0));
    EXPECT_EQ(Gara().giriGara, 0);

    // inside the block (the race window's clock has not moved since the start)
    Passa(kPiloti[0].transp, 1500);
    Passa(kSconosciuto, 1800);
    ASSERT_TRUE(waitFor([this] { return gara_->Core().NumeroPendenti() == 1; }, kAttesa));
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 0);
    EXPECT_TRUE(display_->Blocchi("NUOVO_GIRO").isEmpty());
    clock_.Advance(4000);  // the block is over

    PassaInOrario(kPiloti[0].transp, 20000);
    PassaInOrario(kPiloti[1].transp, 21500);
    PassaInOrario(kPiloti[2].transp, 23250);
    PassaInOrario(kPiloti[0].transp, 24000);  // 4 s after his last passing: a short lap
    ASSERT_TRUE(display_->Attendi("NUOVO_GIRO", 4));
    EXPECT_EQ(Pilota(display_->Blocchi("NUOVO_GIRO")[3], 1).value("C"), "1");
    EXPECT_EQ(Pilota(display_->Blocchi("NUOVO_GIRO")[3], 1).value("G"), "1");
    // the lap rows reach the race database through the journal, after the displays
    EXPECT_TRUE(waitFor([] { return Conta(QStringLiteral("giri")) == 3; }, kAttesa)) << Conta(QStringLiteral("giri"));
    PassaInOrario(kPiloti[0].transp, 40500);
    PassaInOrario(kPiloti[1].transp, 43000);
    PassaInOrario(kSecondoTranspC, 47000);  // his second transponder
    PassaInOrario(kPiloti[0].transp, 60700);  // past the minute: finished
    PassaInOrario(kPiloti[1].transp, 64000);
    PassaInOrario(kPiloti[2].transp, 71500);  // the last one still running: the race ends

    const int A = Slot(0), B = Slot(1), C = Slot(2);
    VerificaFine({{A, 1, 20000}, {B, 1, 21500}, {C, 1, 23250}, {A, 2, 20500}, {B, 2, 21500}, {C, 2, 23750},
                  {A, 3, 20200}, {B, 3, 21000}, {C, 3, 24500}},
                 {{A, 1, 3, 60700, 20200, 3}, {B, 2, 3, 64000, 21000, 3}, {C, 3, 3, 71500, 23750, 2}},
                 EncodeTime(0, 1, 0, 0), 11);

    // the decoder row names the first passing that counted and the decoder's start time
    const db::Result d = Leggi(QStringLiteral("SELECT firstPass, tStartPass FROM decoder"));
    EXPECT_EQ(d.Value(QStringLiteral("firstPass")).toInt(), 3);
    EXPECT_EQ(d.Value(QStringLiteral("tStartPass")).toLongLong(), static_cast<qlonglong>(kInizioDecoder));
    // gaps of the last driver: the same laps as the leader and the one ahead
    const auto ultimo = Pilota(display_->Blocchi("NUOVO_GIRO").last(), C + 1);
    EXPECT_EQ(Ms(ultimo.value("D")), 71500 - 60700);
    EXPECT_EQ(Ms(ultimo.value("R")), 71500 - 64000);
    EXPECT_EQ(Voce(display_->Blocchi("NUOVO_GIRO").last(), "fastPilota"), QByteArray::number(A));  // 20.2 s
    // the final state carries the elapsed time of the decoder's clock
    EXPECT_EQ(Ms(Voce(display_->Blocchi("STATO_GARA").last(), "trascorso")), 71000);
}

// A race of three laps: the leader finishes on his third lap, the others at their next
// crossing whatever their count.
TEST_F(MainRoadNetns, LapRaceFromDecoderToResults) {
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("3")},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    CaricaEAvvia();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Gara().giriGara, 3);

    Passa(kPiloti[0].transp, 20000);
    Passa(kPiloti[1].transp, 21500);
    Passa(kPiloti[2].transp, 23250);
    Passa(kPiloti[0].transp, 40500);
    {
        // a decoder that gives the transponder as a code text
        SimulatoreP3::Passaggio p;
        p.transponder = 999;
        p.codice = "AB-2345678";
        p.tempo = kInizioDecoder + 43000 * 1000ull;
        sim_->InviaPassaggio(p);
    }
    Passa(kPiloti[0].transp, 60700);  // third lap of the leader: finished
    Passa(kPiloti[1].transp, 64000);  // third lap too
    Passa(kPiloti[2].transp, 67000);  // his next crossing: finished on 2 laps, the race ends

    const int A = Slot(0), B = Slot(1), C = Slot(2);
    VerificaFine({{A, 1, 20000}, {B, 1, 21500}, {C, 1, 23250}, {A, 2, 20500}, {B, 2, 21500}, {A, 3, 20200},
                  {B, 3, 21000}, {C, 2, 43750}},
                 {{A, 1, 3, 60700, 20200, 3}, {B, 2, 3, 64000, 21000, 3}, {C, 3, 2, 67000, 43750, 2}}, 3.0, 9);
}

// A race that goes on through a lost decoder link, a display that joins while it runs, a
// passing typed on the keyboard and the operator's stop, under an Italian locale.
TEST_F(MainRoadNetns, StoppedRaceThroughLostLinkLateDisplayAndKeyboard) {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("0")},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    CaricaEAvvia();
    if (HasFatalFailure()) return;
    const int A = Slot(0), B = Slot(1), C = Slot(2);

    Passa(kPiloti[0].transp, 20000);
    Passa(kPiloti[1].transp, 21500);
    ASSERT_TRUE(display_->Attendi("NUOVO_GIRO", 2));

    // the decoder's connection closes; the driver comes back by itself
    sim_->ChiudiConnessioni();
    ASSERT_TRUE(waitFor([this] { return sim_->ConnessioniTotali() >= 2 && sim_->Connessioni() == 1; }, kAttesa));
    Passa(kPiloti[0].transp, 40500);
    ASSERT_TRUE(display_->Attendi("NUOVO_GIRO", 3));
    EXPECT_TRUE(waitFor([] { return Conta(QStringLiteral("giri")) == 3; }, kAttesa)) << Conta(QStringLiteral("giri"));

    // a second display logs in while the race runs: the heat, then the standing
    Display tardi;
    ASSERT_TRUE(tardi.Connetti());
    tardi.Login();
    ASSERT_TRUE(tardi.Attendi("NUOVO_GIRO", 1));
    ASSERT_GE(tardi.testi.size(), 3);
    EXPECT_EQ(tardi.testi[0], "<CLIENT_LOGIN><RO=0,\"OK\"><END_CLIENT_LOGIN>");
    EXPECT_TRUE(tardi.testi[1].startsWith("<NUOVA_GARA>"));
    EXPECT_EQ(tardi.testi[1], display_->Blocchi("NUOVA_GARA").last());  // the loaded heat
    EXPECT_TRUE(tardi.Blocchi("STATO_GARA").isEmpty());  // no zero times while the race runs
    EXPECT_EQ(Pilota(tardi.Blocchi("NUOVO_GIRO").last(), A + 1).value("G"), "2");
    ASSERT_TRUE(display_->Attendi("NUOVO_GIRO", 4));  // the first display gets the same lap text
    EXPECT_TRUE(waitFor([this] { return gara_->LAB_rete->text() == QLatin1String("2"); }, kAttesa));

    // the first display goes away without a word; the race and the other display go on
    display_->sock.abort();
    EXPECT_TRUE(waitFor([this] { return gara_->LAB_rete->text() == QLatin1String("1"); }, kAttesa));

    // a passing typed on the keyboard for the driver in place 4, 30 s after the start
    clock_.Set(Gara().tickAvvio + 30000);
    QKeyEvent tasto(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
    QApplication::sendEvent(gara_->BUT_void, &tasto);
    ASSERT_TRUE(tardi.Attendi("NUOVO_GIRO", 2));

    // the operator stops the race
    messages().answers << mrYes;
    gara_->IMG_stopClick(true);
    ASSERT_EQ(messages().shown.size(), 1);  // the stop question
    messages().clear();

    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("gara")) == 3; }, kAttesa));
    const db::Result r = Leggi(QStringLiteral("SELECT nGiro, idxPilota, tempo, tipo FROM giri ORDER BY rowid"));
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.Value(QStringLiteral("idxPilota"), 3).toInt(), IdDiSlot(C));
    EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), 3)), 30000);
    EXPECT_EQ(r.Value(QStringLiteral("tipo"), 3).toInt(), 3);  // typed
    EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), 2)), 20500);  // measured across the reconnection

    const db::Result ris = Leggi(QStringLiteral("SELECT pilota, posiz, giri, tTotale, durata FROM gara ORDER BY pilota"));
    ASSERT_EQ(ris.rows.size(), 3u);
    EXPECT_EQ(ris.Value(QStringLiteral("pilota"), 0).toInt(), A);
    EXPECT_EQ(ris.Value(QStringLiteral("posiz"), 0).toInt(), 1);
    EXPECT_EQ(ris.Value(QStringLiteral("giri"), 0).toInt(), 2);
    EXPECT_EQ(ris.Value(QStringLiteral("posiz"), 1).toInt(), 2);
    EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotale"), 1)), 21500);
    EXPECT_EQ(ris.Value(QStringLiteral("posiz"), 2).toInt(), 3);
    EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotale"), 2)), 30000);
    EXPECT_DOUBLE_EQ(ris.Value(QStringLiteral("durata"), 0).toDouble(), EncodeTime(0, 5, 0, 0));

    for (Display *d : {&tardi}) {
        ASSERT_TRUE(waitFor(
            [&] {
                const QList<QByteArray> s = d->Blocchi("STATO_GARA");
                return !s.isEmpty() && Voce(s.last(), "fineGara") == "1";
            },
            kAttesa));
        const QByteArray ultimo = d->Blocchi("NUOVO_GIRO").last();
        EXPECT_EQ(Pilota(ultimo, A + 1).value("N"), "1");
        EXPECT_EQ(Pilota(ultimo, C + 1).value("G"), "1");
        EXPECT_EQ(Pilota(ultimo, B + 1).value("P"), "2");
    }
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    QLocale::setDefault(QLocale::c());
}

// Running a run again: the question, the earlier rows deleted, the new start's decoder
// time in the decoder row, and a publication notice for each change.
TEST_F(MainRoadNetns, RepeatedRunReplacesItsRows) {
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("2")},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")},
                  {QStringLiteral("webStato"), QStringLiteral("1")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    CaricaEAvvia();
    if (HasFatalFailure()) return;
    const int A = Slot(0), B = Slot(1), C = Slot(2);

    // first timing: two laps each
    for (int k = 0; k < 3; ++k) Passa(kPiloti[k].transp, 20000 + k * 1000);
    for (int k = 0; k < 3; ++k) Passa(kPiloti[k].transp, 40000 + k * 1000);
    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("gara")) == 3; }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return Gara().fineGara; }, kAttesa));
    // the publication notice follows the results through the journal
    EXPECT_TRUE(waitFor([&] { return Conta(QStringLiteral("toWeb")) == 1; }, kAttesa)) << Conta(QStringLiteral("toWeb"));

    // the same run again, on a decoder clock that has moved on
    const uint64_t inizio2 = kInizioDecoder + 600'000'000ull;
    sim_->ImpostaOrologio(inizio2, false);
    messages().answers << mrYes;  // delete the earlier timing
    gara_->ACT_ripetiGaraExecute();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("[Buggy] Batteria 1")))
        << messages().shown[0].text.toStdString();
    messages().clear();
    ASSERT_TRUE(Gara().battCaricata);
    // the deletion reaches the race database through the journal
    EXPECT_TRUE(waitFor([&] {
        return Conta(QStringLiteral("toWeb")) == 2 && Conta(QStringLiteral("gara")) == 0 && Conta(QStringLiteral("giri")) == 0 &&
               Conta(QStringLiteral("decoder")) == 0;
    }, kAttesa));
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 0);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 2);
    EXPECT_EQ(gara_->righe[A].l[2]->text(), QStringLiteral("2"));  // the earlier laps, shown until the start
    EXPECT_TRUE(gara_->IMG_start->isVisible());

    gara_->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    EXPECT_EQ(Gara().tStartPass, static_cast<int64_t>(inizio2));
    auto passa2 = [&](int transp, int64_t ms) {
        SimulatoreP3::Passaggio p;
        p.transponder = static_cast<uint32_t>(transp);
        p.tempo = inizio2 + static_cast<uint64_t>(ms) * 1000;
        sim_->InviaPassaggio(p);
    };
    passa2(kPiloti[2].transp, 19000);
    passa2(kPiloti[0].transp, 19500);
    passa2(kPiloti[1].transp, 25000);
    passa2(kPiloti[2].transp, 38000);
    passa2(kPiloti[0].transp, 39000);
    passa2(kPiloti[1].transp, 45000);
    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("gara")) == 3; }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return Gara().fineGara; }, kAttesa));

    const db::Result r = Leggi(QStringLiteral("SELECT idxPilota, tempo FROM giri ORDER BY rowid"));
    ASSERT_EQ(r.rows.size(), 6u);
    EXPECT_EQ(r.Value(QStringLiteral("idxPilota"), 0).toInt(), IdDiSlot(C));
    EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), 0)), 19000);
    const db::Result ris = Leggi(QStringLiteral("SELECT pilota, posiz, tTotale FROM gara ORDER BY posiz"));
    ASSERT_EQ(ris.rows.size(), 3u);
    EXPECT_EQ(ris.Value(QStringLiteral("pilota"), 0).toInt(), C);
    EXPECT_EQ(ris.Value(QStringLiteral("pilota"), 1).toInt(), A);
    EXPECT_EQ(ris.Value(QStringLiteral("pilota"), 2).toInt(), B);
    EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotale"), 2)), 45000);
    const db::Result d = Leggi(QStringLiteral("SELECT firstPass, tStartPass FROM decoder"));
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.Value(QStringLiteral("tStartPass")).toLongLong(), static_cast<qlonglong>(inizio2));
    EXPECT_EQ(d.Value(QStringLiteral("firstPass")).toInt(), 7);  // the decoder counts on
    // the notice of the new results follows them through the journal
    EXPECT_TRUE(waitFor([&] { return Conta(QStringLiteral("toWeb")) == 3; }, kAttesa)) << Conta(QStringLiteral("toWeb"));
    EXPECT_EQ(RegKey::Program().ReadString(QStringLiteral("tStartPass")), QString::number(inizio2));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

// A decoder that answers its time request only after the start: the passings wait for the
// reference and are measured from the start; the decoder row carries that reference, which
// a later lap recovery needs.
TEST_F(MainRoadNetns, LateDecoderTimeAnswer) {
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("2")},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    gara_->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    sim_->RispondiTempo(false);
    gara_->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    Passa(kPiloti[0].transp, 20000);
    Passa(kPiloti[1].transp, 21500);

    // one second later the decoder answers the repeated request
    sim_->ImpostaOrologio(kInizioDecoder + 1'000'000, false);
    sim_->RispondiTempo(true);
    clock_.Advance(1000);
    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("giri")) == 2; }, kAttesa));
    const db::Result r = Leggi(QStringLiteral("SELECT tempo FROM giri ORDER BY rowid"));
    EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), 0)), 20000);
    EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), 1)), 21500);
    const db::Result d = Leggi(QStringLiteral("SELECT firstPass, tStartPass FROM decoder"));
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.Value(QStringLiteral("firstPass")).toInt(), 1);
    EXPECT_EQ(d.Value(QStringLiteral("tStartPass")).toLongLong(), static_cast<qlonglong>(kInizioDecoder));
    EXPECT_EQ(RegKey::Program().ReadString(QStringLiteral("tStartPass")), QString::number(kInizioDecoder));

    // the answer to the repeated request comes too, later still: the laps stay measured
    // from the start
    sim_->InviaGrezzo(p3::Incornicia(p3::Corpo(p3::kTempo, {{1, p3::ByteLE(kInizioDecoder + 1'300'000, 8)}})));
    Passa(kPiloti[0].transp, 40500);
    Passa(kPiloti[1].transp, 43000);
    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("giri")) == 4; }, kAttesa));
    const db::Result r2 = Leggi(QStringLiteral("SELECT tempo FROM giri ORDER BY rowid"));
    EXPECT_EQ(Ms(r2.Value(QStringLiteral("tempo"), 2)), 20500);
    EXPECT_EQ(Ms(r2.Value(QStringLiteral("tempo"), 3)), 21500);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

// A test run before the race counts laps on the stream and writes nothing; the race that
// follows has a staggered start: each driver's time runs from his own first crossing.
TEST_F(MainRoadNetns, TestRunThenStaggeredStart) {
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QStringLiteral("2")},
                  {QStringLiteral("start"), QStringLiteral("1")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    gara_->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(display_->Attendi("NUOVA_GARA", 2));
    EXPECT_EQ(Voce(display_->Blocchi("NUOVA_GARA").last(), "tipoStart"), "1");
    const int A = Slot(0), B = Slot(1), C = Slot(2);

    // the test run
    gara_->ACT_verificaExecute();
    ASSERT_TRUE(Gara().inTest);
    Passa(kPiloti[0].transp, 3000);
    Passa(kPiloti[0].transp, 4000);
    ASSERT_TRUE(display_->Attendi("NUOVO_GIRO", 2));
    EXPECT_EQ(Pilota(display_->Blocchi("NUOVO_GIRO").last(), A + 1).value("G"), "2");
    gara_->IMG_stopTestClick(false);
    EXPECT_FALSE(Gara().inTest);
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 0);

    // the race
    sim_->ImpostaOrologio(kInizioDecoder, false);
    gara_->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    EXPECT_EQ(Gara().tipoStart, 1);
    for (int k = 0; k < 3; ++k) Passa(kPiloti[k].transp, 5000 + k * 1000);  // the start crossings
    Passa(kPiloti[0].transp, 25000);
    Passa(kPiloti[1].transp, 27000);
    Passa(kPiloti[2].transp, 30000);
    Passa(kPiloti[0].transp, 45500);  // second lap of the leader: finished
    Passa(kPiloti[1].transp, 48000);
    Passa(kPiloti[2].transp, 52000);
    ASSERT_TRUE(waitFor([&] { return Conta(QStringLiteral("gara")) == 3; }, kAttesa));

    const db::Result r = Leggi(QStringLiteral("SELECT idxPilota, nGiro, tempo, tipo FROM giri ORDER BY rowid"));
    ASSERT_EQ(r.rows.size(), 6u);
    const int64_t giri[6] = {20000, 21000, 23000, 20500, 21000, 22000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Ms(r.Value(QStringLiteral("tempo"), i)), giri[i]) << "row " << i;
        EXPECT_EQ(r.Value(QStringLiteral("tipo"), i).toInt(), 0);
        EXPECT_EQ(r.Value(QStringLiteral("nGiro"), i).toInt(), i / 3 + 1);
    }
    const db::Result ris =
        Leggi(QStringLiteral("SELECT pilota, posiz, giri, tTotale, tMeglio, nMeglio, typStart FROM gara ORDER BY pilota"));
    ASSERT_EQ(ris.rows.size(), 3u);
    const int posiz[3] = {1, 2, 3};
    const int64_t totale[3] = {40500, 42000, 45000}, meglio[3] = {20000, 21000, 22000};
    const int nMeglio[3] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ris.Value(QStringLiteral("posiz"), i).toInt(), posiz[i]);
        EXPECT_EQ(ris.Value(QStringLiteral("giri"), i).toInt(), 2);
        EXPECT_EQ(Ms(ris.Value(QStringLiteral("tTotale"), i)), totale[i]);
        EXPECT_EQ(Ms(ris.Value(QStringLiteral("tMeglio"), i)), meglio[i]);
        EXPECT_EQ(ris.Value(QStringLiteral("nMeglio"), i).toInt(), nMeglio[i]);
        EXPECT_EQ(ris.Value(QStringLiteral("typStart"), i).toInt(), 1);
    }
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<QByteArray> s = display_->Blocchi("STATO_GARA");
            return !s.isEmpty() && Voce(s.last(), "fineGara") == "1";
        },
        kAttesa));
    const QByteArray ultimo = display_->Blocchi("NUOVO_GIRO").last();
    EXPECT_EQ(Ms(Pilota(ultimo, A + 1).value("S")), 5000);  // own start times
    EXPECT_EQ(Ms(Pilota(ultimo, B + 1).value("S")), 6000);
    EXPECT_EQ(Ms(Pilota(ultimo, C + 1).value("S")), 7000);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

// Fifty laps of three drivers sent by the decoder in one burst: no lap is lost between the
// decoder, the rows and the stream, and every lap text reaches the display in order.
TEST_F(MainRoadNetns, BurstOfPassingsLosesNone) {
    constexpr int kGiri = 50;
    CreaDatabase({{QStringLiteral("tempoGara"), QStringLiteral("00:05:00")},
                  {QStringLiteral("giriGara"), QString::number(kGiri)},
                  {QStringLiteral("start"), QStringLiteral("0")},
                  {QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06")}});
    AvviaDecoder();
    AvviaProgramma();
    if (HasFatalFailure()) return;
    CollegaDisplay();
    CaricaEAvvia();
    if (HasFatalFailure()) return;
    QList<Giro> giri;
    for (int n = 1; n <= kGiri; ++n)
        for (int k = 0; k < 3; ++k) {
            const int64_t ms = n * 10000 + k * 700 + (n % 3) * 10;
            Passa(kPiloti[k].transp, ms);
            const int64_t prima = (n - 1) * 10000 + k * 700 + ((n - 1) % 3) * 10;
            giri << Giro{Slot(k), n, n == 1 ? ms : ms - prima};
        }
    const int A = Slot(0), B = Slot(1), C = Slot(2);
    const auto totale = [](int k) { return int64_t{kGiri} * 10000 + k * 700 + (kGiri % 3) * 10; };
    VerificaFine(giri,
                 {{A, 1, kGiri, totale(0), 9980, 3}, {B, 2, kGiri, totale(1), 9980, 3}, {C, 3, kGiri, totale(2), 9980, 3}},
                 static_cast<TDateTime>(kGiri), 3 * kGiri + 1);
    // lap counts on the stream only grow
    QMap<int, int> visto;
    for (const QByteArray &t : display_->Blocchi("NUOVO_GIRO"))
        for (int k = 0; k < 3; ++k) {
            const int g = Pilota(t, Slot(k) + 1).value("G").toInt();
            EXPECT_GE(g, visto.value(k));
            visto[k] = g;
        }
}

}  // namespace
