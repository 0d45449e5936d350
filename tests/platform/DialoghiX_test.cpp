// Message boxes, input boxes and the programs' own dialogs as a window manager frames them on
// a 1024x768 screen: dialogs of the program's main window, with their menu and close button
// only, and their captions drawn whole.
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MenuDiSistema.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "tests/support/SchermoX.h"
#include "tests/support/testenv.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// A small dialog of a program, as the settings and choice dialogs are.
class Piccolo : public QDialog {
public:
    explicit Piccolo(const QString &titolo, Qt::WindowFlags f = {}) : QDialog(nullptr, f) {
        setWindowTitle(titolo);
        auto *v = new QVBoxLayout(this);
        v->addWidget(new QLabel(QStringLiteral("IP"), this));
    }
};

TEST(DialoghiX, BoxesAndDialogsOfEachProgramAreItsDialogsWithCaptionsWholeUnderAWindowManager) {
    SottoWindowManager(
        [] {
            DialoghiConMenuDiSistema();  // as the programs' application object does
            for (const ProgramProfile &p : {ProgramProfile::Manager(), ProgramProfile::Time(), ProgramProfile::Net()}) {
                SCOPED_TRACE(p.title.toStdString());
                SetCurrentProfile(p);
                QMainWindow *principale = nullptr;
                StartSequence avvio(p.title);
                avvio.Add({QStringLiteral("TFormMain"), [&] {
                               auto w = std::make_unique<QMainWindow>();
                               principale = w.get();
                               w->setWindowTitle(p.title);
                               return Created::Form(std::move(w));
                           }});
                // the splash time passes at once
                TestClock orologio(0);
                avvio.SetClock(&orologio);
                avvio.SetWaitTurn([&orologio] { orologio.Advance(100); });
                ASSERT_TRUE(avvio.Create());
                principale->resize(800, 600);
                principale->show();
                principale->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(principale, 10000));

                const int titolo = InchiostroTitoloIntero(p.title);
                const int backup = InchiostroTitoloIntero(QStringLiteral("Backup database"));
                const int ip = InchiostroTitoloIntero(QStringLiteral("Indirizzo IP"));
                for (int lingua : {kItaliano, kEnglish}) {
                    InLanguage l(lingua);
                    SetMessageHandler(nullptr);
                    SetInputHandler(nullptr);
                    // a box that names neither parent nor caption: the program's title
                    MentreAperto([] { ShowInfo(QStringLiteral("Tabelle valide.")); },
                                 [&](QWidget *d) { AttendiDialogo(d, principale, p.title, titolo); });
                    QString testo;
                    MentreAperto([&] { InputQuery(QStringLiteral("Backup database"), QStringLiteral("Descrizione:"), testo); },
                                 [&](QWidget *d) { AttendiDialogo(d, principale, QStringLiteral("Backup database"), backup); });
                    answerDialogsFromLog();
                    // a program's own dialog
                    Piccolo dialogo(QStringLiteral("Indirizzo IP"));
                    MentreAperto([&] { dialogo.exec(); },
                                 [&](QWidget *d) { AttendiDialogo(d, principale, QStringLiteral("Indirizzo IP"), ip); });
                }
                // one that asks for a maximise button keeps it (print preview, designer)
                Piccolo anteprima(QStringLiteral("Anteprima"), Qt::Dialog | Qt::WindowMaximizeButtonHint);
                anteprima.resize(500, 400);
                anteprima.show();
                CorniceX c;
                EXPECT_TRUE(waitFor([&] { return Cornice(&anteprima, c) && c.Puo("MAXIMIZE_HORZ"); }, 10000))
                    << c.azioni.join(' ').toStdString();
                anteprima.hide();
                principale->hide();
            }
            SetCurrentProfile(ProgramProfile::Manager());
        },
        QStringLiteral("1024x768x24"));
}

}  // namespace
}  // namespace corvane::test
