// The settings dialog offscreen: loading at creation, showing, OK and Cancel, the audio and
// second-loop pages, and the transponder page with its trees.
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/decoders/PorteCom.h"
#include "timing/frame/DLG_cambioIP.h"
#include "timing/race/ImpostaDati.h"

#include <QCheckBox>
#include <QSettings>
#include <QTest>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <pty.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::timing;

namespace {

// Tests TFORM_imposta through its own controls. A test usually stores values in the program key,
// sets the run-time records, shows the dialog with Mostra, works the controls and presses OK or
// Cancel; then it compares the key, Impo() and the recorded messages. Serial ports are
// pseudo-terminals mapped to a number, and found decoders are lists of text lines sent to the
// dialog as a message. Stored values, mapped ports and the hook for the race window's decoder have
// to be in place before the dialog is shown, because it loads its pages from them then.
const QStringList kRisposta = {
    QStringLiteral("MAC: 00-04-B7-12-34-56; Desc: \"RC4 Decoder\"; Ver: \"4.2\"; Rel: 2019-05-01"),
    QStringLiteral("MAC: 00-04-B7-12-34-56; Name: \"Finish\"; Index: 3"),
    QStringLiteral("MAC: 00-04-B7-12-34-56; Active IP: 192.168.1.20; Active Subnet: 255.255.255.0; Obtained: Static"),
    QStringLiteral("MAC: 00-04-B7-AA-BB-CC; Desc: \"Far\"; Ver: \"1\"; Rel: 2020-01-01"),
    QStringLiteral("MAC: 00-04-B7-AA-BB-CC; Active IP: 10.9.9.9; Active Subnet: 255.255.255.0; Obtained: Static"),
    QStringLiteral("MAC: 00-04-B7-00-00-07; Desc: \"Auto\"; Ver: \"1\"; Rel: 2020-01-01"),
    QStringLiteral("MAC: 00-04-B7-00-00-07; Active IP: 192.168.1.30; Active Subnet: 255.255.255.0; Obtained: DHCP"),
};

void Adattatore() {
    ImpostaFonteAdattatori([](IndirizziAdattatori &a) {
        a.indirizzi = {QStringLiteral("192.168.1.3")};
        a.maschere = {QStringLiteral("255.255.255.0")};
        return true;
    });
}

QTreeWidgetItem *Nodo(QTreeWidget *t, int i) { return t->topLevelItem(i); }

// A pseudo-terminal mapped to a port number for the serial port list.
class PortaFinta {
public:
    // If openpty fails, the path stays empty and no port is mapped; a test that needs the terminal
    // can tell by Percorso().
    explicit PortaFinta(int numero) : numero_(numero) {
        char nome[128] = {};
        if (openpty(&m_, &s_, nome, nullptr, nullptr) == 0) {
            percorso_ = QString::fromLocal8Bit(nome);
            MappaPorta(numero, percorso_);
        }
    }
    const QString &Percorso() const { return percorso_; }
    ~PortaFinta() {
        // The mapping goes first, so the number does not point to a terminal that is already
        // closed.
        MappaPorta(numero_, QString());
        if (m_ >= 0) close(m_);
        if (s_ >= 0) close(s_);
    }

private:
    int numero_;
    // -1 means not open, and the destructor closes only descriptors from 0 up.
    int m_ = -1, s_ = -1;
    QString percorso_;
};

}  // namespace

TEST_F(FormImpostaTest, CreationLoadsStoredValuesIntoTheRunTimeRecords) {
    const RegKey reg = RegKey::Program();
    reg.WriteString("wndStop", "0");
    reg.WriteString("sndLap", "2");
    reg.WriteString("posNum", "6");
    reg.WriteString("didInterno", "-1");
    reg.WriteString("noSalvaDB", "1");
    // Built without Mostra: the constructor alone has to load the stored values.
    TFORM_imposta f;
    EXPECT_EQ(FORM_imposta, &f);
    EXPECT_FALSE(Impo().wndStop);
    EXPECT_EQ(Impo().sndLap, 2);
    EXPECT_EQ(Impo().posNum, 6);
    EXPECT_TRUE(Impo().noSalvaDB);
    EXPECT_TRUE(Impo().suoni);  // default
    EXPECT_EQ(Audio().didInterno, -1);
    // The row number is the decoder type, so the nine rows are types 0 to 8 and row 4 is the type
    // the network search tests use.
    EXPECT_EQ(f.CBX_transponder->count(), 9);
    EXPECT_EQ(f.CBX_transponder->itemText(4), "MyLAPS RC3/4 (p3)");
    EXPECT_TRUE(f.CBX_lingua->isHidden());  // the timing program follows the race database's language
}

TEST_F(FormImpostaTest, OkOnAFreshConfigurationWritesEveryValueWithItsDefault) {
    auto f = Mostra();
    f->BBT_ok->click();
    EXPECT_EQ(f->result(), QDialog::Accepted);
    const char *attesi[][2] = {
        {"suoni", "1"},          {"sndResta", "0"},       {"sndStartO", "0"},      {"sndLap", "0"},
        {"sndCallStart", "0"},   {"sndTimerCD", "1"},     {"snd10secCD", "0"},     {"sndPistaAperta", "0"},
        {"sndFineGara", "0"},    {"sndStop", "1"},        {"wndStop", "1"},        {"autoStart", "0"},
        {"countdownStart", "0"}, {"posNum", "1"},         {"segnaleTransp", "1"},  {"flagNaz", "1"},
        {"startNetL2", "0"},     {"autoTestTimer", "0"},  {"video", "0"},          {"noSalvaDB", "0"},
        {"didPiloti", "0"},      {"didInterno", "0"},     {"port1", "1"},          {"tipoTransponder", "0"},
        {"tipoPorta", "0"},      {"addrTime", ""},        {"DBPathL2", ""},        {"loop2", "0"},
    };
    // Reg gives "<missing>" for a name that is not in the key, so the empty strings expected for
    // addrTime and DBPathL2 pass only if OK really wrote them.
    for (const auto &a : attesi) EXPECT_EQ(Reg(a[0]), a[1]) << a[0];
    // 28 is the number of pairs in the table, so a value written beyond them fails here. A new
    // stored setting needs both a row above and a higher count.
    EXPECT_EQ(RegKey::Program().ValueNames().size(), 28);
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(FormImpostaTest, CancelWritesNothingAndKeepsTheRunTimeSettings) {
    auto f = Mostra();
    f->CHB_stop->click();
    f->CHB_suoni->click();
    f->EDI_chiamata->setValue(1200);
    f->BBT_annulla->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);
    // The key was empty before the dialog opened, so this also proves that creating and showing
    // the dialog stores nothing.
    EXPECT_TRUE(RegKey::Program().ValueNames().isEmpty());
    // The clicks changed the controls only; the records still hold what the constructor loaded.
    EXPECT_TRUE(Impo().wndStop);
    EXPECT_TRUE(Impo().suoni);
    EXPECT_EQ(Impo().sndCallStart, 0);
}

TEST_F(FormImpostaTest, ControlsGoBackIntoTheRunTimeSettingsOnOk) {
    auto f = Mostra();
    f->CHB_stop->click();
    f->CHB_flagNaz->click();
    f->CHB_video->click();
    f->EDI_chiamata->setValue(2500);
    // The buttons count from 0 and the stored position from 1, so R[7] gives posNum 8.
    f->R[7]->click();
    f->BBT_ok->click();
    EXPECT_FALSE(Impo().wndStop);
    EXPECT_FALSE(Impo().flagNaz);
    EXPECT_TRUE(Impo().video);
    EXPECT_EQ(Impo().sndCallStart, 2500);
    EXPECT_EQ(Impo().posNum, 8);
    EXPECT_EQ(Reg("wndStop"), "0");
    EXPECT_EQ(Reg("video"), "1");
    EXPECT_EQ(Reg("sndCallStart"), "2500");
    EXPECT_EQ(Reg("posNum"), "8");
    EXPECT_EQ(f->EDI_chiamata->maximum(), 4000);
}

TEST_F(FormImpostaTest, LapSoundChoiceIsEncodedAsNoneStandardOrDifferentiated) {
    // One row is one round: stored is sndLap before the dialog opens, the two flags are the state
    // expected on opening, fare works the controls and scritto is what OK has to write.
    struct Caso {
        const char *stored;
        bool lapChecked, diffChecked;
        std::function<void(TFORM_imposta &)> fare;
        const char *scritto;
    } casi[] = {
        {"2", true, true, [](TFORM_imposta &) {}, "2"},
        {"2", true, true, [](TFORM_imposta &f) { f.CHB_sndLap->click(); }, "0"},
        {"1", true, false, [](TFORM_imposta &f) { f.RAB_sndlapDIFF->click(); }, "2"},
        {"0", false, false, [](TFORM_imposta &f) { f.CHB_sndLap->click(); }, "1"},  // STD becomes checked
    };
    // Two controls share one value: 0 when the box is off, 1 for the standard sound and 2 for the
    // differentiated one. In the second row a stored 2 becomes 0 as soon as the box is cleared, so
    // the kind of sound is not kept in the key.
    for (const Caso &c : casi) {
        // The OK of the round before has filled the key, so each round starts from an empty one
        // with just its own value.
        SvuotaChiave(RegKey::Program());
        RegKey::Program().WriteString("sndLap", c.stored);
        auto f = Mostra();
        EXPECT_EQ(f->CHB_sndLap->isChecked(), c.lapChecked) << c.stored;
        EXPECT_EQ(f->RAB_sndlapDIFF->isChecked(), c.diffChecked) << c.stored;
        // The kind of sound can be chosen only while the lap sound itself is on.
        EXPECT_EQ(f->RAB_sndlapSTD->isEnabled(), c.lapChecked) << c.stored;
        c.fare(*f);
        f->BBT_ok->click();
        EXPECT_EQ(Reg("sndLap"), c.scritto) << c.stored;
    }
}

TEST_F(FormImpostaTest, WithSoundsOffEveryAudioControlButEnabledIsDisabled) {
    RegKey::Program().WriteString("suoni", "0");
    RegKey::Program().WriteString("sndLap", "1");
    auto f = Mostra();
    EXPECT_TRUE(f->CHB_suoni->isEnabled());
    for (QWidget *w : f->TAB_audio->findChildren<QWidget *>()) {
        // && binds tighter than ||, so a widget is skipped if it is the main box or if its name
        // has none of the five prefixes. Labels and the inner parts Qt creates itself, such as the
        // line edit of a spin box, are passed over that way.
        if (w == f->CHB_suoni || !w->objectName().startsWith(QLatin1String("CHB_")) &&
                                     !w->objectName().startsWith(QLatin1String("RAB_")) &&
                                     !w->objectName().startsWith(QLatin1String("CBX_")) &&
                                     !w->objectName().startsWith(QLatin1String("EDI_")) &&
                                     !w->objectName().startsWith(QLatin1String("SpeedButton")))
            continue;
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    // The stored lap sound is 1, so with the sounds on again its two choices have to become usable
    // without any other click.
    f->CHB_suoni->click();
    EXPECT_TRUE(f->RAB_sndlapSTD->isEnabled());
    EXPECT_TRUE(f->CHB_snd10secCD->isEnabled());  // follows the countdown sounds, which are on
    f->CHB_sndTimerCD->click();
    EXPECT_FALSE(f->CHB_snd10secCD->isEnabled());
}

TEST_F(FormImpostaTest, EmptySignalEntryIsMinusOneAndAnEmptyDeviceListKeepsTheDevice) {
    // The list for the internal signals starts with an empty entry, so its row is the device
    // number plus one and row 0 stands for -1. The list for the drivers has no such entry.
    RegKey::Program().WriteString("didInterno", "-1");
    RegKey::Program().WriteString("didPiloti", "2");
    auto f = Mostra();
    EXPECT_EQ(f->CBX_audioInterno->currentIndex(), 0);
    EXPECT_EQ(f->CBX_audioInterno->itemText(0), "");
    f->BBT_ok->click();
    EXPECT_EQ(Reg("didInterno"), "-1");
    EXPECT_EQ(Reg("didPiloti"), "2");  // this computer lists fewer devices: nothing is chosen
}

TEST_F(FormImpostaTest, TestButtonsPlayLapWavOnTheChosenDevice) {
    // Braces are needed: with parentheses this line would declare a function and not an object.
    // The null language means that no row is inserted in the database.
    DataBConLingua db{QString()};
    // The buttons look for the sound in this folder, so it has to be set before the first click.
    db.dataB.dirProgramma = tempDir() + QStringLiteral("/prog/");
    ForceDirectories(db.dataB.dirProgramma);
    auto f = Mostra();
    f->CBX_audioPiloti->addItems({"Speakers", "Headphones"});
    f->CBX_audioInterno->addItems({"Speakers", "Headphones"});
    f->CBX_audioPiloti->setCurrentIndex(1);
    f->SpeedButton1->click();
    EXPECT_TRUE(RecordedAudio().isEmpty());  // no "lap.wav" in the program folder
    QFile wav(db.dataB.dirProgramma + "lap.wav");
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // Four bytes are enough, because the fixture records the request with file and device, and the
    // test looks at nothing else.
    wav.write("RIFF");
    wav.close();
    f->SpeedButton1->click();
    ASSERT_EQ(RecordedAudio().size(), 1);
    EXPECT_EQ(RecordedAudio()[0].file, db.dataB.dirProgramma + "lap.wav");
    EXPECT_EQ(RecordedAudio()[0].device, 1);
    FinishAudio();
    f->CBX_audioInterno->setCurrentIndex(0);  // the empty entry plays nothing
    f->SpeedButton2->click();
    EXPECT_EQ(RecordedAudio().size(), 1);
    // Row 1 is the first real device after the empty entry, so device 0 is expected. In the list
    // for the drivers row 1 gave device 1.
    f->CBX_audioInterno->setCurrentIndex(1);
    f->SpeedButton2->click();
    ASSERT_EQ(RecordedAudio().size(), 2);
    EXPECT_EQ(RecordedAudio()[1].device, 0);
    FinishAudio();
}

TEST_F(FormImpostaTest, NumberPositionOutsideOneToNineChecksNoneAndStaysUnchanged) {
    // 12 matches none of the nine buttons, and with no button checked OK has to keep the stored
    // number and not replace it with a default.
    RegKey::Program().WriteString("posNum", "12");
    auto f = Mostra();
    for (QRadioButton *r : f->R) EXPECT_FALSE(r->isChecked());
    f->BBT_ok->click();
    EXPECT_EQ(Reg("posNum"), "12");
    SvuotaChiave(RegKey::Program());
    RegKey::Program().WriteString("posNum", "3");
    auto g = Mostra();
    // Position 3 is the third button, index 2.
    EXPECT_TRUE(g->R[2]->isChecked());
}

TEST_F(FormImpostaTest, LanguageFollowsTheRaceDatabase) {
    // prima is the language active before the dialog is created and attiva the one expected after.
    // Where a fallback or no change is expected, prima is 2, so falling back to 1 can be told from
    // leaving the language alone: "x" ends at 1 and "7" stays at 2.
    struct Caso {
        QString lingua;
        int prima, attiva;
    } casi[] = {
        {QStringLiteral("2"), 1, 2},
        {QString(), 2, 1},              // no row: language 1
        {QStringLiteral("x"), 2, 1},    // not a number: language 1
        {QStringLiteral("7"), 2, 2},    // above the number of languages: unchanged
        {QStringLiteral("0"), 2, 2},
    };
    for (const Caso &c : casi) {
        Lang().SetActive(c.prima);
        // The database has to exist before the dialog, whose constructor takes the language from
        // it.
        DataBConLingua db(c.lingua);
        TFORM_imposta f;
        EXPECT_EQ(Lang().Active(), c.attiva) << c.lingua.toStdString();
        // Languages count from 1 and rows from 0, so language 2 is row 1.
        EXPECT_EQ(f.CBX_lingua->currentIndex(), c.attiva - 1);
        EXPECT_EQ(f.windowTitle(), c.attiva == 2 ? "Setup parameters" : "Impostazione parametri");
        // the sound names follow the active language
        EXPECT_EQ(Audio().suono[0], c.attiva == 2 ? "auto3m_E.wav" : "auto3m_I.wav");
    }
}

TEST_F(FormImpostaTest, SecondLoopBoxShowsTheStoredChoiceAndWarnsOfARestart) {
    // stored is the value of loop2 before the dialog opens, null for none; fare works the controls
    // and avviso tells whether OK has to ask for a restart.
    struct Caso {
        const char *stored;
        std::function<void(TFORM_imposta &)> fare;
        bool avviso;
    } casi[] = {
        {nullptr, [](TFORM_imposta &) {}, false},
        {nullptr, [](TFORM_imposta &f) { f.CHB_loop2->click(); }, true},
        {nullptr, [](TFORM_imposta &f) { f.CHB_loop2->click(); f.CHB_loop2->click(); }, false},
        {"1", [](TFORM_imposta &) {}, true},  // stored on, running off: the restart is still due
        {"1", [](TFORM_imposta &f) { f.CHB_loop2->click(); }, false},
        {nullptr, [](TFORM_imposta &f) { f.EDI_archivi->setText("10.0.0.1"); }, true},
    };
    int i = 0;
    for (const Caso &c : casi) {
        SvuotaChiave(RegKey::Program());
        // Recorded messages add up over the rounds, so a warning from the row before would
        // otherwise be counted again.
        messages().clear();
        if (c.stored) RegKey::Program().WriteString("loop2", c.stored);
        auto f = Mostra();
        EXPECT_EQ(f->CHB_loop2->isChecked(), c.stored != nullptr) << i;
        // The dependent fields follow the box on opening, and the checks after fare show that they
        // follow it again after each change.
        EXPECT_EQ(f->EDI_archivi->isEnabled(), f->CHB_loop2->isChecked()) << i;
        c.fare(*f);
        EXPECT_EQ(f->EDI_ipTime->isEnabled(), f->CHB_loop2->isChecked()) << i;
        EXPECT_EQ(f->CHB_startNetL2->isEnabled(), f->CHB_loop2->isChecked()) << i;
        f->BBT_ok->click();
        // The warning depends on how the choice at OK differs from the running state, not on
        // clicks: two clicks cancel out and give none, while a stored "1" left alone gives one
        // because the loop is not running. A new address in EDI_archivi is enough too, even with
        // the box off.
        EXPECT_EQ(messages().texts(),
                  c.avviso ? QStringList({"Riavviare il programma per attivare le modifiche!"}) : QStringList())
            << i;
        EXPECT_EQ(Reg("loop2"), f->CHB_loop2->isChecked() ? "1" : "0");
        ++i;
    }
}

TEST_F(FormImpostaTest, DoubleClicksSearchForATimingProgram) {
    // t is the answer the replaced search gives. archivi and ipTime are the texts expected in the
    // two fields, with "keep" for a field that must not change, and avvisoArchivi is null where
    // the first double click gives no message.
    struct Caso {
        bool trovato;
        TimeTrovato t;
        const char *archivi, *ipTime, *avvisoArchivi;
    } casi[] = {
        {true, {"5.5", "10.0.0.4", 1, 1, "10.0.0.200"}, "10.0.0.200", "10.0.0.4", nullptr},
        {true, {"5.5", "10.0.0.4", 1, 0, ""}, "10.0.0.4", "10.0.0.4", nullptr},  // it serves the database itself
        {true, {"5.5", "10.0.0.4", 1, 1, ""}, "keep", "10.0.0.4", "Nessun collegamento Database di Corvane trovato!"},
        {false, {}, "keep", "keep", "Nessun collegamento Database di Corvane trovato!"},
    };
    for (const Caso &c : casi) {
        messages().clear();
        RegKey::Program().WriteString("loop2", "1");
        auto f = Mostra();
        // The row is captured by copy, so the function kept by the dialog does not depend on the
        // loop variable.
        f->ImpostaCercaTime([c](TimeTrovato &t) {
            t = c.t;
            return c.trovato;
        });
        f->EDI_archivi->setText("keep");
        f->EDI_ipTime->setText("keep");
        f->EDI_archiviDblClick();
        EXPECT_EQ(f->EDI_archivi->text(), c.archivi);
        // This field needs only the program's own address, so it is filled even in the third row,
        // where the first double click failed.
        f->EDI_ipTimeDblClick();
        EXPECT_EQ(f->EDI_ipTime->text(), c.ipTime);
        QStringList avvisi;
        if (c.avvisoArchivi) avvisi << c.avvisoArchivi;
        // With no answer at all both double clicks complain, the database message first because
        // that field was clicked first.
        if (!c.trovato) avvisi << "Nessun collegamento Corvane trovato!";
        EXPECT_EQ(messages().texts(), avvisi);
        // Whatever cursor the search sets has to be taken back, also when nothing is found.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FormImpostaTest, DecoderTypeShowsItsPortKinds) {
    auto f = Mostra();
    // com, usb and tcp tell which of the three port buttons the page has to offer for the decoder
    // type.
    struct Caso {
        int tipo;
        bool com, usb, tcp;
    } casi[] = {{0, false, false, false}, {1, true, false, false}, {3, true, true, false},
                {4, true, false, true},  {6, true, false, false}, {8, true, false, false}};
    for (const Caso &c : casi) {
        // TCP is checked before each change of type, so finding COM checked afterwards proves that
        // the change resets the choice, even for type 4, which offers TCP.
        f->RAB_tcp->setChecked(true);
        f->CBX_transponder->setCurrentIndex(c.tipo);
        f->CBX_transponderChange();
        // isHidden asks for the widget's own state. isVisible would also be false here, because
        // the dialog opens on another tab.
        EXPECT_EQ(!f->RAB_com->isHidden(), c.com) << c.tipo;
        EXPECT_EQ(!f->RAB_usb->isHidden(), c.usb) << c.tipo;
        EXPECT_EQ(!f->RAB_tcp->isHidden(), c.tcp) << c.tipo;
        EXPECT_TRUE(f->RAB_com->isChecked()) << c.tipo;
        EXPECT_EQ(f->TipoPortaScelto(), kPortaCom);
        EXPECT_EQ(!f->TRV_comm->isHidden(), c.tipo != 0) << c.tipo;
        EXPECT_EQ(!f->LAB_comm->isHidden(), c.tipo != 0) << c.tipo;
        for (QWidget *w : std::initializer_list<QWidget *>{f->EDI_tcp, f->TRV_trova, f->LAB_trova, f->BUT_trova})
            EXPECT_TRUE(w->isHidden()) << c.tipo;
    }
    // The loop ended with type 8, which hides this button, but click() also works on a hidden
    // button as long as it is enabled. The page then swaps the serial tree for the address field
    // and the search tree.
    f->RAB_tcp->click();
    EXPECT_EQ(f->TipoPortaScelto(), kPortaTcp);
    for (QWidget *w : std::initializer_list<QWidget *>{f->EDI_tcp, f->TRV_trova, f->LAB_trova, f->BUT_trova})
        EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(f->TRV_comm->isHidden());
    EXPECT_EQ(f->EDI_tcp->text(), "0.0.0.0");
}

TEST_F(FormImpostaTest, PortChoiceIsStoredByKind) {
    // Mapped before any dialog is shown, so that port 21 is in the serial tree when the third row
    // looks for it.
    PortaFinta porta(21);
    // port1 changes its meaning with tipoPorta: a port number for 0, the word "usb" for 1 and an
    // address for 2.
    struct Caso {
        int tipo;
        std::function<void(TFORM_imposta &)> fare;
        const char *port1, *tipoPorta;
    } casi[] = {
        {3, [](TFORM_imposta &f) { f.RAB_usb->click(); }, "usb", "1"},
        {4, [](TFORM_imposta &f) { f.RAB_tcp->click(); f.EDI_tcp->setText("192.168.1.50"); }, "192.168.1.50", "2"},
        {1,
         [](TFORM_imposta &f) {
             // The rows of the tree and NodiComm() run in parallel, so the index found in the list
             // also selects the row.
             for (int i = 0; i < f.TRV_comm->topLevelItemCount(); ++i)
                 if (f.NodiComm()[i].numero == 21) f.TRV_comm->setCurrentItem(Nodo(f.TRV_comm, i));
         },
         "21", "0"},
    };
    for (const Caso &c : casi) {
        SvuotaChiave(RegKey::Program());
        auto f = Mostra();
        f->CBX_transponder->setCurrentIndex(c.tipo);
        f->CBX_transponderChange();
        c.fare(*f);
        f->BBT_ok->click();
        EXPECT_EQ(Reg("port1"), c.port1);
        EXPECT_EQ(Reg("tipoPorta"), c.tipoPorta);
        EXPECT_EQ(Reg("tipoTransponder"), QString::number(c.tipo));
        EXPECT_EQ(Impo().tipoTransponder, c.tipo);
    }
}

TEST_F(FormImpostaTest, StoredChoiceIsShownWhenTheDialogOpens) {
    RegKey::Program().WriteString("tipoTransponder", "4");
    RegKey::Program().WriteString("tipoPorta", "2");
    RegKey::Program().WriteString("port1", "10.0.0.9");
    Impo().tipoTransponder = 4;  // the race window read it at its creation
    auto f = Mostra();
    EXPECT_EQ(f->CBX_transponder->currentText(), "MyLAPS RC3/4 (p3)");
    EXPECT_TRUE(f->RAB_tcp->isChecked());
    EXPECT_FALSE(f->RAB_tcp->isHidden());
    EXPECT_TRUE(f->RAB_usb->isHidden());
    EXPECT_EQ(f->EDI_tcp->text(), "10.0.0.9");
    EXPECT_FALSE(f->TRV_trova->isHidden());
    EXPECT_TRUE(f->TRV_comm->isHidden());
    // Nothing was touched, so OK has to write back the same address and not a default.
    f->BBT_ok->click();
    EXPECT_EQ(Reg("port1"), "10.0.0.9");

    SvuotaChiave(RegKey::Program());
    Impo().tipoTransponder = 0;
    auto g = Mostra();  // keyboard: no port controls at all
    EXPECT_EQ(g->CBX_transponder->currentIndex(), 0);
    for (QWidget *w : std::initializer_list<QWidget *>{g->RAB_com, g->RAB_usb, g->RAB_tcp, g->EDI_tcp, g->TRV_comm,
                                                      g->LAB_comm, g->TRV_trova, g->LAB_trova, g->BUT_trova})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(FormImpostaTest, SerialTreeListsPortsAsTextAndKeepsAMissingStoredPort) {
    // Port 57 gets no terminal, so it stands for a stored port whose device has gone.
    PortaFinta p21(21), p3(3);
    RegKey::Program().WriteString("port1", "57");
    Impo().tipoTransponder = 1;
    auto f = Mostra();
    // without a race window decoder front the chosen port is 1
    EXPECT_EQ(f->PortaScelta(), 1);
    TFORM_imposta::ImpostaDecoderGaraProgramma([] { return true; });  // the race window has one
    // The stored port is read when the dialog is shown, so it has to be hidden and shown again
    // before the new hook has an effect.
    f->hide();
    f->show();
    EXPECT_EQ(f->PortaScelta(), 57);
    TFORM_imposta::ImpostaDecoderGaraProgramma(nullptr);
    // From here the hook belongs to this dialog and the one for the whole program is gone again,
    // with port 57 still chosen.
    f->ImpostaDecoderGara([] { return true; });
    int i21 = -1, i3 = -1;
    for (int i = 0; i < f->NodiComm().size(); ++i) {
        if (f->NodiComm()[i].numero == 21) i21 = i;
        if (f->NodiComm()[i].numero == 3) i3 = i;
    }
    ASSERT_GE(i21, 0);
    ASSERT_GE(i3, 0);
    EXPECT_LT(i21, i3);  // "21;..." sorts before "3;..."
    EXPECT_TRUE(f->ElencoPorte().join('\n').contains("21;"));
    // The port that is not there is added after the sorted ones, so it is looked for in the last
    // row.
    const int ultimo = f->TRV_comm->topLevelItemCount() - 1;
    EXPECT_EQ(Nodo(f->TRV_comm, ultimo)->text(0), "?? Com57 non presente!");
    EXPECT_EQ(f->TRV_comm->currentItem(), Nodo(f->TRV_comm, ultimo));
    f->BBT_ok->click();
    EXPECT_EQ(Reg("port1"), "57");  // stays chosen
}

TEST_F(FormImpostaTest, UsbOrTcpKeepsTheChosenSerialPortAndOnlyTcpFillsTheAddressField) {
    PortaFinta p21(21);
    TFORM_imposta::ImpostaDecoderGaraProgramma([] { return true; });
    // USB at the first showing: no serial port is chosen, so none is added as missing
    RegKey::Program().WriteString("tipoTransponder", "3");
    RegKey::Program().WriteString("tipoPorta", "1");
    RegKey::Program().WriteString("port1", "usb");
    Impo().tipoTransponder = 3;
    auto f = Mostra();
    EXPECT_TRUE(f->RAB_usb->isChecked());
    EXPECT_EQ(f->PortaScelta(), 0);
    EXPECT_EQ(f->TRV_comm->currentItem(), nullptr);
    for (const TDatiComm &d : f->NodiComm()) EXPECT_FALSE(d.nome.startsWith("??")) << d.nome.toStdString();
    EXPECT_EQ(f->EDI_tcp->text(), "0.0.0.0");

    // a serial port chosen on the page stays chosen while USB or TCP is stored
    for (int i = 0; i < f->TRV_comm->topLevelItemCount(); ++i)
        if (f->NodiComm()[i].numero == 21) f->TRV_comm->setCurrentItem(Nodo(f->TRV_comm, i));
    // The same dialog is hidden and shown several times below, and this choice has to survive
    // although the key never stores it before the last showing.
    ASSERT_EQ(f->PortaScelta(), 21);
    // Cancel stores nothing, so the text can come back later only because the field itself is left
    // alone.
    f->EDI_tcp->setText("10.0.0.8");
    f->BBT_annulla->click();
    f->hide();
    f->show();
    EXPECT_TRUE(f->RAB_usb->isChecked());
    EXPECT_EQ(f->PortaScelta(), 21);
    ASSERT_NE(f->TRV_comm->currentItem(), nullptr);
    EXPECT_EQ(f->NodiComm()[f->TRV_comm->indexOfTopLevelItem(f->TRV_comm->currentItem())].numero, 21);
    EXPECT_EQ(f->EDI_tcp->text(), "10.0.0.8");  // only a stored TCP choice fills the address field

    // With TCP stored, port1 is an address: it goes into the field, and the serial choice must not
    // be read from it.
    RegKey::Program().WriteString("tipoPorta", "2");
    RegKey::Program().WriteString("port1", "10.0.0.9");
    f->hide();
    f->show();
    EXPECT_TRUE(f->RAB_tcp->isChecked());
    EXPECT_EQ(f->PortaScelta(), 21);
    EXPECT_EQ(f->EDI_tcp->text(), "10.0.0.9");

    RegKey::Program().WriteString("tipoPorta", "0");
    RegKey::Program().WriteString("port1", "21");
    // The opposite case: with a serial port stored, port1 is "21" and the typed address has to
    // stay.
    f->EDI_tcp->setText("10.0.0.7");
    f->hide();
    f->show();
    EXPECT_TRUE(f->RAB_com->isChecked());
    EXPECT_EQ(f->EDI_tcp->text(), "10.0.0.7");
}

TEST_F(FormImpostaTest, FoundDecodersFillTheTreeAndCanBeTakenIntoUse) {
    Adattatore();
    RegKey::Program().WriteString("tipoPorta", "2");
    // This is the address of the third decoder in the answer, which is why that one gets picture 0
    // below.
    RegKey::Program().WriteString("port1", "192.168.1.30");
    Impo().tipoTransponder = 4;
    auto f = Mostra();
    // The seven lines name three MACs, in groups of three, two and two, and the lines of one MAC
    // are gathered into one node. The tree is checked right after, so the message has to be
    // handled before SendMessage returns.
    SendMessage(f.get(), WM_DECODER, kDecLista, 0, kRisposta);
    ASSERT_EQ(f->TRV_trova->topLevelItemCount(), 3);
    ASSERT_EQ(f->NodiTrova().size(), 3);
    EXPECT_EQ(f->NodiTrova()[0].Caption(),
              "<BODY bgcolor=\"clLime\" bgcolorto=\"clGreen\" dir=\"v\"><B>\"RC4 Decoder\"</B> - IP:192.168.1.20");
    EXPECT_EQ(Nodo(f->TRV_trova, 0)->childCount(), 8);
    EXPECT_TRUE(Nodo(f->TRV_trova, 0)->isExpanded());
    EXPECT_EQ(Nodo(f->TRV_trova, 0)->child(3)->text(0), "Name: \t\t\"Finish\"");
    EXPECT_TRUE(f->NodiTrova()[1].dati.irraggiungibile);
    EXPECT_EQ(f->NodiTrova()[1].immagine, 1);
    EXPECT_EQ(f->NodiTrova()[2].immagine, 0);  // the address already in EDI_tcp

    // a child of a reachable decoder selects its decoder
    f->TRV_trova->setCurrentItem(Nodo(f->TRV_trova, 0)->child(5));
    f->POP_comandiPopup();
    EXPECT_TRUE(f->ACT_usa->isEnabled());
    f->ACT_usa->trigger();
    EXPECT_EQ(f->EDI_tcp->text(), "192.168.1.20");
    // an unreachable one cannot be selected
    f->TRV_trova->setCurrentItem(Nodo(f->TRV_trova, 1));
    f->POP_comandiPopup();
    EXPECT_FALSE(f->ACT_usa->isEnabled());
    // Called directly, past the disabled action, so the method has to refuse by itself and leave
    // the address chosen before.
    f->ACT_usaExecute();
    EXPECT_EQ(f->EDI_tcp->text(), "192.168.1.20");
    // kinds other than 4 are ignored; a new list replaces the tree
    SendMessage(f.get(), WM_DECODER, kDecStato, 0, TDatiPassaggio{});
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 3);
    // These three lines share one MAC, so the new list gives a single node; more than one would
    // mean that the old nodes had stayed.
    SendMessage(f.get(), WM_DECODER, kDecLista, 0, QStringList(kRisposta.mid(0, 3)));
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 1);
    // A search starts by emptying the tree. The fixture's front creates no decoder, so no answer
    // can fill it again before the check.
    f->BUT_trovaClick();
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 0);
    f->ACT_usaExecute();  // nothing selected: nothing happens
    EXPECT_EQ(f->EDI_tcp->text(), "192.168.1.20");
}

TEST_F(FormImpostaTest, ChangeOfAddressIsRefusedForAutomaticAddressesAndAsksFirst) {
    Adattatore();
    auto f = Mostra();
    SendMessage(f.get(), WM_DECODER, kDecLista, 0, kRisposta);
    // automatic address: refused before the dialog
    f->TRV_trova->setCurrentItem(Nodo(f->TRV_trova, 2));
    f->ACT_cambiaIPExecute();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith("Attenzione!\nIl decoder è impostato per l'indirizzo automatico!"));
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 3);

    // the dialog shows the decoder's address; Cancel stops
    messages().clear();
    // A child line is selected on purpose: the action has to find the decoder it belongs to.
    f->TRV_trova->setCurrentItem(Nodo(f->TRV_trova, 0)->child(1));
    QString mostrato, maschera;
    // The handler runs inside ACT_cambiaIPExecute, which returns after the dialog has closed, so
    // the two local strings can be captured by reference.
    AlProssimoModale([&](QDialog *d) {
        auto *dlg = qobject_cast<TDLG_cambioIP *>(d);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Change Decoder Parameters");
        mostrato = dlg->EDI_tcp->text();
        maschera = dlg->EDI_mask->text();
        dlg->reject();
    });
    f->ACT_cambiaIPExecute();
    EXPECT_EQ(mostrato, "192.168.1.20");
    EXPECT_EQ(maschera, "255.255.255.0");
    // Cancel ends the action before the question about the restart is asked.
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 3);

    // OK, then No to the question: nothing changes
    AlProssimoModale([](QDialog *d) {
        qobject_cast<TDLG_cambioIP *>(d)->EDI_tcp->setText("192.168.1.21");
        d->accept();
    });
    // Queued beforehand, because the question comes up within the call on the next line.
    messages().answers = {mrNo};
    f->ACT_cambiaIPExecute();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text,
              "Attenzione!\nIl cambio dei parametri comporta il riavvio del Decoder.\nContinuare?\n");
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 3);

    // Yes: the change goes out and the tree is cleared
    AlProssimoModale([](QDialog *d) { d->accept(); });
    messages().answers = {mrYes};
    f->ACT_cambiaIPExecute();
    EXPECT_EQ(f->TRV_trova->topLevelItemCount(), 0);
}

TEST_F(FormImpostaTest, TextsFollowTheLanguageSwitch) {
    auto f = Mostra();
    EXPECT_EQ(f->CHB_stop->text(), "Finestra di stop");
    EXPECT_EQ(f->PGC_impostazioni->tabText(0), "Generale");
    EXPECT_EQ(f->BBT_annulla->text(), "&Annulla");
    // The dialog stays open during the switch, so its texts have to change in place, without being
    // created again.
    Lang().SetActive(kEnglish);
    EXPECT_EQ(f->CHB_stop->text(), "Stop windows");
    EXPECT_EQ(f->PGC_impostazioni->tabText(0), "General");
    EXPECT_EQ(f->BBT_annulla->text(), "&Cancel");
    EXPECT_EQ(f->ACT_cambiaIP->text(), "Change Address Decoder");
    EXPECT_EQ(f->Testi().Text("IDS_1"), "?? Com%d not present!");
}

namespace {

// A value of the timing program's key as the settings file holds it.
QString ValoreNelFile(const char *nome) {
    // Reads the file apart from RegKey, with the group written out, so it also checks where the
    // value is filed. An absent value gives "<missing>" and cannot be taken for an empty one.
    QSettings s(RegistryFilePath(), QSettings::IniFormat);
    return s.value(QStringLiteral("Corvane5/Time/") + QLatin1String(nome), QStringLiteral("<missing>")).toString();
}

// Clicks the row of port `numero` of the serial port tree as a person does.
void CliccaPorta(TFORM_imposta &f, int numero) {
    for (int i = 0; i < f.NodiComm().size(); ++i)
        if (f.NodiComm()[i].numero == numero) {
            const QRect r = f.TRV_comm->visualItemRect(Nodo(f.TRV_comm, i));
            // An item that is not shown has an empty rectangle, and a click at its centre would
            // hit no row.
            ASSERT_FALSE(r.isEmpty());
            // An item view receives the mouse on its viewport, and visualItemRect is in the
            // viewport's coordinates, so the click has to go there and not to the tree itself.
            QTest::mouseClick(f.TRV_comm->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            return;
        }
    FAIL() << "no row for port " << numero;
}

}  // namespace

TEST_F(FormImpostaTest, APortClickedWithTheMouseIsTheOneStored) {
    PortaFinta p5(5), p7(7);
    TFORM_imposta::ImpostaDecoderGaraProgramma([] { return true; });
    RegKey::Program().WriteString("tipoTransponder", "1");
    RegKey::Program().WriteString("tipoPorta", "0");
    RegKey::Program().WriteString("port1", "5");
    Impo().tipoTransponder = 1;
    auto f = Mostra();
    // The tab has to be the current one and the window exposed before the rows can be clicked.
    f->PGC_impostazioni->setCurrentWidget(f->TAB_transponder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    ASSERT_FALSE(f->TRV_comm->isHidden());
    CliccaPorta(*f, 7);
    QTest::mouseClick(f->BBT_ok, Qt::LeftButton);
    EXPECT_EQ(ValoreNelFile("port1"), "7");
    EXPECT_EQ(ValoreNelFile("tipoPorta"), "0");

    // and back with the keyboard: the arrow moves the choice as well
    auto g = Mostra();
    g->PGC_impostazioni->setCurrentWidget(g->TAB_transponder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    // Clicked again so that the arrow key starts from the row of port 7.
    CliccaPorta(*g, 7);
    int i5 = -1, i7 = -1;
    for (int i = 0; i < g->NodiComm().size(); ++i) {
        if (g->NodiComm()[i].numero == 5) i5 = i;
        if (g->NodiComm()[i].numero == 7) i7 = i;
    }
    ASSERT_GE(i5, 0);
    ASSERT_GE(i7, 0);
    g->TRV_comm->setFocus();
    // Rows are sorted as text and other ports may be listed, so the direction is worked out from
    // the two rows found: up if port 5 is above port 7, otherwise down.
    QTest::keyClick(g->TRV_comm, i5 < i7 ? Qt::Key_Up : Qt::Key_Down);
    QTest::mouseClick(g->BBT_ok, Qt::LeftButton);
    // One key press moves one row, so port 5 is reached only if the two rows are neighbours. With
    // another port between them the result is not checked.
    if (std::abs(i5 - i7) == 1) EXPECT_EQ(ValoreNelFile("port1"), "5");
}

TEST_F(FormImpostaTest, PortRowsNameTheirNumberAndTheirDevice) {
    PortaFinta a(5), b(7);
    // Without both terminals the rows looked for below could not exist, so the test stops here.
    ASSERT_FALSE(a.Percorso().isEmpty() || b.Percorso().isEmpty());
    Impo().tipoTransponder = 1;
    auto f = Mostra();
    QStringList righe;
    for (int i = 0; i < f->TRV_comm->topLevelItemCount(); ++i) righe << Nodo(f->TRV_comm, i)->text(0);
    EXPECT_TRUE(righe.contains(QStringLiteral("COM5 (%1)").arg(a.Percorso()))) << righe.join('|').toStdString();
    EXPECT_TRUE(righe.contains(QStringLiteral("COM7 (%1)").arg(b.Percorso()))) << righe.join('|').toStdString();
    // Covers the computer's own ports as well: a row without text could not be told from the
    // others.
    for (const QString &r : righe) EXPECT_FALSE(r.trimmed().isEmpty());
}
