// The race office on one computer: the timing program's start-up in this process (decoder on
// 127.0.0.1, race window, management link, race stream, database server) and the built
// management program as a program of its own, working on the database the timing program
// serves. With the real-time ranking on, the end of a run reaches the management program,
// which sends the ranking back to the timing program, which passes it on to a display of the
// race stream, and then prints the run on its automatic printer (mapped to a PDF file). In a network
// namespace of its own: the ports of the link (6630), the stream (6634), the decoder (5403)
// and the database server are fixed.
#include "manager/core/db/DataB.h"
#include "platform/Framing.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "tests/e2e/AvvioTiming.h"
#include "platform/Audio.h"
#include "platform/Instance.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/race/RaceTypes.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/pdftools.h"
#include "tests/support/testenv.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/net/StreamLogin.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr uint64_t kInizio = 5'000'000'000ull;  // decoder clock at each start, microseconds
constexpr int kAttesa = 10000;
constexpr int kAvvio = 90000;  // the management program's start-up under the sanitizers

struct Iscritto {
    const char *cognome, *nome;
    int transp, nPilota;
};
const Iscritto kPiloti[] = {{"Rossi", "Mario", 1234567, 1}, {"Smith", "John", 2345678, 2}, {"Dupré", "Luc", 3456789, 4}};

// The management program, started from its build with folders of its own; it reaches the
// race database through the server of the timing program and prints on "Podio", a printer
// mapped to a PDF file.
class Manager : public Child {
public:
    explicit Manager(const QString &root) : Child(QStringLiteral("CorvaneManager"), root), root_(root) {
        QSettings ini(ConfigDir() + QStringLiteral("/Ostrabel/Corvane5.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Corvane5/serverDati"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Corvane5/Manager/StampantiFile/sys_Podio"), Stampa());
        ini.setValue(QStringLiteral("Corvane5/Manager/CHB_autoEnabled"), QStringLiteral("1"));
    }
    bool Avvia() {
        Proc().start();
        return Proc().waitForStarted(10000);
    }
    QString Stampa() const { return root_ + QStringLiteral("/Podio.pdf"); }

private:
    QString root_;
};

// A display of the race stream with a plain socket.
class Display {
public:
    Display() {
        QObject::connect(&sock, &QTcpSocket::readyRead, [this] { testi += framer.Feed(sock.readAll()); });
    }
    bool Login() {
        sock.connectToHost(QHostAddress::LocalHost, 6634);
        if (!waitFor([this] { return sock.state() == QAbstractSocket::ConnectedState; }, kAttesa)) return false;
        sock.write(Byte3Framer::Frame(TestoLogin(kClientNET, QStringLiteral("OFFICE-DISPLAY"), Now())));
        return waitFor([this] { return testi.size() >= 3; }, kAttesa);
    }
    QList<QByteArray> Blocchi(const char *nome) const {
        QList<QByteArray> out;
        for (const QByteArray &t : testi)
            if (t.startsWith(QByteArray("<") + nome + ">")) out << t;
        return out;
    }
    QTcpSocket sock;
    Byte3Framer framer;
    QList<QByteArray> testi;
};

class RaceOfficeNetns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(binPath(QStringLiteral("CorvaneManager")))) GTEST_SKIP() << "CorvaneManager not built";
        PreparaTiming(clock_);
    }
    void TearDown() override {
        manager_.reset();
        display_.reset();
        ChiudiTimingAvviato(sequenza_);
        sim_.reset();
    }

    static QString FileDati() { return timing::TDataB::FileDatabase(CommonDataDir()); }
    static db::Result Leggi(const QString &sql) {
        db::LocalSession s;
        s.Open(FileDati());
        return s.Execute(sql);
    }

    // Category "Buggy" with heat 1 and final 1 ("Finale A") of the three drivers, races of
    // two laps, the points 25, 20, 16, one automatic printer "Podio" and the real-time
    // ranking on.
    void CreaDatabase() {
        const std::unique_ptr<manager::TDataB> dati = CreaDatabaseGara();
        manager::TDataB &m = *dati;
        m.ScriviImpo(QStringLiteral("tempoGara"), QStringLiteral("00:05:00"));
        m.ScriviImpo(QStringLiteral("giriGara"), QStringLiteral("2"));
        m.ScriviImpo(QStringLiteral("start"), QStringLiteral("0"));
        m.ScriviImpo(QStringLiteral("tempoMinimo"), QStringLiteral("00:00:06"));
        m.ScriviImpo(QStringLiteral("classRealt"), QStringLiteral("1"));
        db::Session &d = m.DBDatabase1();
        d.Execute(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                                 "VALUES (1, 'Batteria 1', 0, 1, 0, '', 0), (1, 'Finale A', 1, 1, 1, 'A', 0)"));
        for (const Iscritto &p : kPiloti) {
            d.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                     "VALUES (:n, :c, 'ITA', 27.145, 1, :t, 0, 1)"),
                      {{QStringLiteral("n"), QString::fromUtf8(p.nome)}, {QStringLiteral("c"), QString::fromUtf8(p.cognome)},
                       {QStringLiteral("t"), p.transp}});
            const int id = d.Execute(QStringLiteral("SELECT MAX(idx) AS n FROM nomi")).Value(QStringLiteral("n")).toInt();
            ids_ << id;
            for (int finale : {0, 1})
                d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, :f, :p, :i)"),
                          {{QStringLiteral("f"), finale}, {QStringLiteral("p"), p.nPilota}, {QStringLiteral("i"), id}});
        }
        d.Execute(QStringLiteral("DELETE FROM impostaPunti"));
        d.Execute(QStringLiteral("DELETE FROM impostaPuntiT"));
        d.Execute(QStringLiteral("INSERT INTO impostaPuntiT (idx, descriz, inUso) VALUES (1, 'Podio', true)"));
        const int punti[] = {25, 20, 16};
        for (int i = 0; i < 3; ++i)
            d.Execute(QStringLiteral("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) VALUES (:i, 1, :p, -1)"),
                      {{QStringLiteral("i"), i + 1}, {QStringLiteral("p"), punti[i]}});
        d.Execute(QStringLiteral("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES ('sys_Podio', 'Podio', 1, 1, 1)"));
    }

    // The timing program's start-up as its main() runs it, the decoder, a display, and the
    // management program connected on the link ("Stampe NON attive!" goes).
    void AvviaUfficio() {
        SimulatoreP3::Opzioni o;
        o.udp = false;
        sim_ = std::make_unique<SimulatoreP3>(o);
        ASSERT_TRUE(sim_->Avvia());
        sim_->ImpostaOrologio(kInizio, false);
        ASSERT_NO_FATAL_FAILURE(AvviaTiming(clock_, sequenza_, gara_, kAttesa));
        ASSERT_TRUE(waitFor([this] { return gara_->Decoder() && gara_->Decoder()->Attivo(); }, kAttesa));
        ASSERT_FALSE(gara_->LAB_errore->isHidden());  // no management program yet
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Login());

        manager_ = std::make_unique<Manager>(tempDir() + QStringLiteral("/manager"));
        ASSERT_TRUE(manager_->Avvia());
        ASSERT_TRUE(waitFor([this] { return gara_->LAB_errore->isHidden() || manager_->Proc().state() != QProcess::Running; },
                            kAvvio))
            << manager_->Err().toStdString();
        ASSERT_EQ(manager_->Proc().state(), QProcess::Running) << manager_->Err().toStdString();
    }

    // Runs run 1 of heat or final 1: two laps each, the third driver first, the first second.
    void Corsa(int finale) {
        gara_->CaricaBatteria(1, 1, finale);
        ASSERT_TRUE(Gara().battCaricata);
        sim_->ImpostaOrologio(kInizio, false);
        gara_->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        const int ordine[] = {2, 0, 1};
        for (int giro = 1; giro <= 2; ++giro)
            for (int k = 0; k < 3; ++k) {
                SimulatoreP3::Passaggio p;
                p.transponder = static_cast<uint32_t>(kPiloti[ordine[k]].transp);
                p.tempo = kInizio + static_cast<uint64_t>(giro * 20000 + k * 1000) * 1000;
                sim_->InviaPassaggio(p);
            }
        ASSERT_TRUE(waitFor([] { return Gara().fineGara; }, kAttesa));
        ASSERT_TRUE(waitFor(
            [&] {
                return Leggi(QStringLiteral("SELECT COUNT(*) AS n FROM gara WHERE finale = %1").arg(finale)).Value(QStringLiteral("n")).toInt() == 3;
            },
            kAttesa));
    }

    // Text of the printed PDF once it holds `atteso`.
    QString Stampato(const QString &atteso) {
        QString testo;
        waitFor(
            [&] {
                if (!QFileInfo::exists(manager_->Stampa())) return false;
                testo = pdfText(manager_->Stampa());
                return testo.contains(atteso);
            },
            30000);
        return testo;
    }

    static void Ordine(const QString &testo, const QStringList &nomi) {
        qsizetype da = -1;
        for (const QString &n : nomi) {
            const qsizetype i = testo.indexOf(n);
            EXPECT_GT(i, da) << n.toStdString() << " in\n" << testo.toStdString();
            da = i;
        }
    }

    TestClock clock_{50000};
    std::unique_ptr<SimulatoreP3> sim_;
    std::unique_ptr<StartSequence> sequenza_;
    timing::TFormGara *gara_ = nullptr;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Manager> manager_;
    QList<int> ids_;
};

}  // namespace

// The real-time ranking on: after the heat run the display gets the ranking of the category
// byte for byte (Windows-1252 on the wire), then the run is printed; after the final the
// ranking is empty and the final is printed.
TEST_F(RaceOfficeNetns, RankingOfAHeatRunReachesTheDisplayThenThePrint) {
    CreaDatabase();
    AvviaUfficio();
    if (HasFatalFailure()) return;
    Corsa(0);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([this] { return !display_->Blocchi("CLASSIFICA_REALTIME").isEmpty(); }, 30000))
        << manager_->Err().toStdString();
    QByteArray atteso = "<CLASSIFICA_REALTIME>";
    const int posto[] = {2, 0, 1};
    const int punti[] = {25, 20, 16};
    for (int k = 0; k < 3; ++k) {
        const Iscritto &p = kPiloti[posto[k]];
        atteso += QStringLiteral("<pos=%1,%2,\"%3\",\"%4\",\"%5\">\r\n")
                      .arg(k + 1)
                      .arg(ids_[posto[k]])
                      .arg(QString::fromUtf8(p.cognome), QString::fromUtf8(p.nome))
                      .arg(punti[k])
                      .toLatin1();
    }
    atteso += "<END_CLASSIFICA_REALTIME>";
    EXPECT_EQ(display_->Blocchi("CLASSIFICA_REALTIME"), QList<QByteArray>{atteso});
    // the race window shows the leader
    EXPECT_TRUE(gara_->testoClassifica.contains(QStringLiteral("Dupré"))) << gara_->testoClassifica.toStdString();
    const QString testo = Stampato(QStringLiteral("Smith John"));
    Ordine(testo, {QStringLiteral("Dupré Luc"), QStringLiteral("Rossi Mario"), QStringLiteral("Smith John")});
    // the ranking is stored under its key: category 1, heats, run 1, one valid, method 0
    const db::Result c = Leggi(QStringLiteral("SELECT nomeid, posiz, punti FROM classif WHERE categ = 1 AND finale = 0 "
                                              "AND prove = 1 AND valide = 1 AND tipo = 0 ORDER BY posiz"));
    ASSERT_EQ(c.rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.Value(QStringLiteral("nomeid"), k).toInt(), ids_[posto[k]]);
        EXPECT_EQ(c.Value(QStringLiteral("punti"), k).toInt(), punti[k]);
    }

    QFile::remove(manager_->Stampa());
    Corsa(1);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([this] { return display_->Blocchi("CLASSIFICA_REALTIME").size() == 2; }, 30000))
        << manager_->Err().toStdString();
    EXPECT_EQ(display_->Blocchi("CLASSIFICA_REALTIME").last(), "<CLASSIFICA_REALTIME><END_CLASSIFICA_REALTIME>");
    const QString finale = Stampato(QStringLiteral("Smith John"));
    EXPECT_TRUE(finale.contains(QStringLiteral("Finale A"))) << finale.toStdString();
    Ordine(finale, {QStringLiteral("Dupré Luc"), QStringLiteral("Rossi Mario"), QStringLiteral("Smith John")});
    EXPECT_EQ(manager_->Proc().state(), QProcess::Running) << manager_->Err().toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}
