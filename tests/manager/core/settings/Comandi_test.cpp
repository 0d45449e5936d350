// The clean-up commands of the settings dialog: new meeting, delete the runs, release the
// rented second transponders.
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/WinMsg.h"
#include "platform/db/Backup.h"
#include "tests/manager/core/settings/SettingsFixture.h"

#include <QAction>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Tables a new meeting empties. SetUp gives each of them a row, so a count of 0 shows the command
// worked and a count of 1 shows it left the table alone.
const QStringList kSvuotate{"giri", "giri2", "gara", "gara2", "batt", "linkBatt", "orari", "decoder", "decoder2",
                            "toWeb", "classProva", "classif"};
// The part of kSvuotate that deleting the runs empties; the heats, their times and the rankings
// stay.
const QStringList kProve{"giri", "giri2", "gara", "gara2", "decoder", "decoder2"};
// Tables a new meeting must leave as they are, checked against the counts saved in prima.
const QStringList kTenute{"cat", "impostaPunti", "stampanti", "piste", "pisteXY", "impostaTranspGen", "linkTransp",
                          "nomiImg"};

// Opens the settings dialog on a small meeting with a row in the race tables, one rented and one
// owned transponder, an automatic and a manual backup and a video, and records the WM_ORARI
// messages the commands post.
class ComandiTest : public SettingsFixture {
protected:
    // The order matters: the data and the settings are written first, then read into memory, and
    // only then is the dialog shown, so that its fields start from the stored meeting.
    void SetUp() override {
        SettingsFixture::SetUp();
        for (const QString &t : kSvuotate + QStringList{"cat", "piste", "impostaTranspGen", "linkTransp", "nomiImg"})
            S().Execute(QString("INSERT INTO %1 DEFAULT VALUES").arg(t));
        S().Execute("INSERT INTO pisteXY (idx, inc) VALUES (1, 1)");
        S().Execute("INSERT INTO stampanti (stampante, nome, inUso) VALUES ('Laser', 'L', 1)");
        // Counted after the seeding, so rows the base fixture may have put there are included and
        // the later comparison still holds.
        for (const QString &t : kTenute) prima[t] = Righe(t);
        S().Execute("INSERT INTO transpRic (numero, descriz) VALUES (500, ' 1 Rosso')");
        // 500 is listed in transpRic and so is rented, while 900 is the driver's own. The commands
        // have to tell them apart by that list.
        S().Execute("INSERT INTO nomi (cognome, pres, pagato, numerato, transp2) VALUES ('Noleggio', 1, 1, 1, 500), "
                    "('Proprio', 1, 1, 2, 900)");
        ScriviImpo(S(), "titolo", "Trofeo");
        ScriviImpo(S(), "titolo2", "Seconda prova");
        ScriviImpo(S(), "webStato", "1");
        ScriviImpo(S(), "webId", "77");
        // Brings the title just written into s_impo, which the failing script test expects to find
        // unchanged.
        dataB->LeggiParametriGara();
        cartella = GestioneBackup(*dataB).Cartella();
        db::BackupTables(S(), cartella + "A2512202490503.bkp", {"cat"}, "auto");
        db::BackupTables(S(), cartella + "2512202490503.bkp", {"cat"}, "manual");
        video = FileVideo(1, 1, 0);
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("clip");
        f.close();
        // Keeps the lParam of each WM_ORARI, so a test can check both how many came and which
        // value they carried.
        ricevitore = std::make_unique<FunctionReceiver>([this](const WinMessage &m) {
            if (m.msg == WM_ORARI) orari << int(m.lParam);
            return intptr_t(0);
        });
        Mostra();
        form->principale = ricevitore.get();
    }
    // The table name is put into the text because SQL cannot bind an identifier; pass only names
    // from the lists here.
    int Righe(const QString &t) { return Count(QString("SELECT COUNT(*) FROM %1").arg(t)); }
    // Waits for the first message, since it is posted and not there yet when the command returns.
    bool Posta() { return waitFor([this] { return !orari.isEmpty(); }); }

    QString cartella, video;
    QHash<QString, int> prima;
    QList<int> orari;
    std::unique_ptr<FunctionReceiver> ricevitore;
};

TEST_F(ComandiTest, NewMeetingEmptiesTheRaceAndKeepsTheMeeting) {
    messages().answers = {mrYes};
    form->LAB_nuovaGara->click();
    // Stops the test before shown[0] is read from an empty list; the exact count further down then
    // shows that no error followed the question.
    ASSERT_GE(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Azzerare tutti gli archivi per una nuova gara?");
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    EXPECT_EQ(messages().shown.size(), 1) << messages().texts().join("|").toStdString();
    for (const QString &t : kSvuotate) EXPECT_EQ(Righe(t), 0) << t.toStdString();
    for (const QString &t : kTenute) EXPECT_EQ(Righe(t), prima[t]) << t.toStdString();
    // This table is in neither list: whatever it held before, one row is expected after the reset.
    EXPECT_EQ(Righe("impostaPuntiT"), 1);
    // The OR counts a driver with even one flag still set, so zero means that all three were
    // cleared for everyone.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres OR pagato OR numerato"), 0);
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'Noleggio'"), 0);
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'Proprio'"), 900);
    EXPECT_EQ(Impo("titolo"), "");
    EXPECT_EQ(Impo("titolo2"), "");
    EXPECT_EQ(Impo("webStato"), "0");
    EXPECT_EQ(Impo("webId"), "0");
    EXPECT_EQ(Impo("nPilotiGara"), "10");  // the dialog's OK saved every setting
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    EXPECT_EQ(form->EDI_titolo->text(), "");
    EXPECT_FALSE(QFile::exists(cartella + "A2512202490503.bkp"));
    EXPECT_TRUE(QFile::exists(cartella + "2512202490503.bkp"));
    EXPECT_FALSE(QFile::exists(video));
    ASSERT_TRUE(Posta());
    // Exactly one message with value 2, not one for each table or setting changed.
    EXPECT_EQ(orari, QList<int>{2});
}

// Refusing leaves tables, settings, backups and video alone, yet the same WM_ORARI is posted as
// after a yes.
TEST_F(ComandiTest, AnsweringNoChangesNothingButStillRebuildsTheLists) {
    messages().answers = {mrNo};
    form->ACT_nuovaGara->trigger();
    for (const QString &t : kSvuotate) EXPECT_EQ(Righe(t), 1) << t.toStdString();
    EXPECT_EQ(Impo("titolo"), "Trofeo");
    EXPECT_EQ(Impo("webStato"), "1");
    EXPECT_TRUE(QFile::exists(cartella + "A2512202490503.bkp"));
    EXPECT_TRUE(QFile::exists(video));
    ASSERT_TRUE(Posta());
    EXPECT_EQ(orari, QList<int>{2});
}

TEST_F(ComandiTest, AFailingScriptKeepsTheMeetingItsSettingsAndVideos) {
    // The missing table makes the script fail, so whatever it had already emptied has to come back
    // with the rollback.
    S().Execute("DROP TABLE decoder2");
    messages().answers = {mrYes};
    form->ACT_nuovaGara->trigger();
    // The question and then the error, whose text must name the table that failed.
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[1].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[1].text.contains("decoder2")) << messages().shown[1].text.toStdString();
    EXPECT_EQ(Righe("giri"), 1);
    EXPECT_EQ(Righe("batt"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres"), 2);
    // the settings are stored with the script or not at all
    EXPECT_EQ(Impo("titolo"), "Trofeo");
    EXPECT_EQ(Impo("titolo2"), "Seconda prova");
    EXPECT_EQ(Impo("webStato"), "1");
    EXPECT_EQ(Impo("webId"), "77");
    // The copy in memory and the field on the dialog must agree with the database after the
    // failure, or a later OK would store an empty title.
    EXPECT_EQ(s_impo.titolo, "Trofeo");
    EXPECT_EQ(form->EDI_titolo->text(), "Trofeo");
    // the automatic backups go before the reset is tried
    EXPECT_FALSE(QFile::exists(cartella + "A2512202490503.bkp"));
    EXPECT_TRUE(QFile::exists(cartella + "2512202490503.bkp"));
    // Files cannot be rolled back, so the videos may go only once the script has succeeded.
    EXPECT_TRUE(QFile::exists(video));
    ASSERT_TRUE(Posta());
}

TEST_F(ComandiTest, DeleteRunsEmptiesTheRunTablesAndTheVideosOnly) {
    messages().answers = {mrYes};
    form->LAB_delProve->click();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Cancellare le prove già cronometrate?");
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    for (const QString &t : kProve) EXPECT_EQ(Righe(t), 0) << t.toStdString();
    for (const char *t : {"batt", "linkBatt", "orari", "classif", "classProva", "toWeb"}) EXPECT_EQ(Righe(t), 1) << t;
    EXPECT_FALSE(QFile::exists(video));
    EXPECT_TRUE(QFile::exists(cartella + "A2512202490503.bkp"));
    ASSERT_TRUE(Posta());
    EXPECT_EQ(orari, QList<int>{2});
    // No: nothing
    orari.clear();
    // The yes above left the table empty, so a new row is needed to show that a no deletes
    // nothing.
    S().Execute("INSERT INTO giri DEFAULT VALUES");
    messages().answers = {mrNo};
    form->ACT_cancellaProve->trigger();
    EXPECT_EQ(Righe("giri"), 1);
}

// Only a second transponder found among the rented ones is set to 0: 500 is released and 900
// stays, as do the presence flags.
TEST_F(ComandiTest, ReleaseRentedSecondTransponders) {
    messages().answers = {mrYes};
    form->LAB_delTransp->click();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Confemi la cancellazione di tutti i transponder 2?");
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'Noleggio'"), 0);
    EXPECT_EQ(Count("SELECT transp2 FROM nomi WHERE cognome = 'Proprio'"), 900);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres"), 2);
    // Lets a posted message arrive first; without this the list would be empty even if the command
    // had posted one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(orari.isEmpty());
}

TEST_F(ComandiTest, CommandLabelsUnderlineWhileHoveredAndShowTheSeries) {
    EXPECT_EQ(form->LAB_nuovaGara->text(), "Nuova Gara");
    EXPECT_EQ(form->LAB_impostaTransp->text(), "Imposta Transp");
    EXPECT_EQ(form->LAB_delProve->text(), "Cancella Prove");
    EXPECT_EQ(form->LAB_delTransp->text(), "Cancella Transp2");
    EXPECT_EQ(form->LAB_nuovaGara->parentWidget(), form->PAN_comandi);
    // The hover is made with hand-built enter and leave events, so the test does not depend on
    // where the real pointer is.
    QEnterEvent in(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(form->LAB_delProve, &in);
    EXPECT_TRUE(form->LAB_delProve->font().underline());
    QEvent out(QEvent::Leave);
    QApplication::sendEvent(form->LAB_delProve, &out);
    EXPECT_FALSE(form->LAB_delProve->font().underline());
    int mostrata = 0;
    // A counter takes the place of the action behind the label, so the click can be checked alone.
    form->mostraSerie = [&] { ++mostrata; };
    form->LAB_impostaTransp->click();
    EXPECT_EQ(mostrata, 1);
    // The open dialog must change its labels at once, without being shown again.
    Lang().SetActive(kEnglish);
    EXPECT_EQ(form->LAB_nuovaGara->text(), "New Race");
    EXPECT_EQ(form->LAB_delTransp->text(), "Delete Transp2");
}

}  // namespace
