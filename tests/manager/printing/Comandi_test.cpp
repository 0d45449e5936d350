// The printing window in the management program: reached from the main window's "Stampe"
// entry, its customising commands in the main window's section, and its boxes and button
// reached from the keyboard by their accelerators in both languages.
#include "manager/core/db/DataB.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/StampeAvvio.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/Acceleratori.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;

namespace {

class ComandiStampe : public test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Parti({RegistraStampe});
    }
    // The top node of print kind `tipo`, made current from the keyboard (Home, then Down).
    void Seleziona(int tipo) {
        QTreeWidget *t = FormStampe->TRV_dati;
        t->setFocus();
        QTest::keyClick(t, Qt::Key_Home);
        for (int i = 1; i < tipo; ++i) QTest::keyClick(t, Qt::Key_Down);
        ASSERT_EQ(t->currentItem(), t->topLevelItem(tipo - 1));
    }
};

}  // namespace

TEST_F(ComandiStampe, PageFromTheMainMenuWithItsCustomisingCommands) {
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(FormStampe);
    FormMain->ITM_stampe->trigger();
    ASSERT_TRUE(test::waitFor([] { return FormStampe->isVisible(); }));
    EXPECT_EQ(FormStampe->TRV_dati->topLevelItemCount(), 10);
    // every command of the section is a button that takes the keyboard focus
    TSezioneExplorer *s = FormMain->SEC_personalizza;
    ASSERT_TRUE(s->isVisible());
    EXPECT_EQ(s->Azioni(), FormStampe->AzioniPersonalizza());
    s->Collassa(false);
    QToolButton *pdf = nullptr;
    for (QToolButton *b : s->Corpo()->findChildren<QToolButton *>()) {
        EXPECT_NE(b->focusPolicy() & Qt::TabFocus, 0) << b->text().toStdString();
        if (b->defaultAction() == FormStampe->Action_autoPDFpath) pdf = b;
    }
    ASSERT_TRUE(pdf);
    // the PDF directory command asks for the folder
    test::messages().fileAnswers << QString();
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_Space);
    ASSERT_EQ(test::messages().files.size(), 1);
    EXPECT_EQ(test::messages().files[0].kind, FileChoice::Directory);
}

TEST_F(ComandiStampe, AcceleratorsAreUniqueAndWorkInBothLanguages) {
    ASSERT_TRUE(Avvia());
    FormMain->ITM_stampe->trigger();
    ASSERT_TRUE(test::waitFor([] { return FormStampe->isVisible(); }));
    QWidget *finestra = FormStampe->window();
    finestra->activateWindow();
    ASSERT_TRUE(test::waitFor([finestra] { return finestra->isActiveWindow(); }));
    for (int lingua : {kItaliano, kEnglish}) {
        SCOPED_TRACE(lingua);
        Lang().SetActive(lingua);
        EXPECT_EQ(test::AcceleratoriDoppi(FormStampe).join(QStringLiteral(" | ")).toStdString(), "");
        for (QAbstractButton *b : FormStampe->findChildren<QAbstractButton *>())
            if (b->window() == FormStampe->window() && (qobject_cast<QCheckBox *>(b) || qobject_cast<QPushButton *>(b)))
                EXPECT_FALSE(test::Acceleratore(b->text()).isNull()) << b->objectName().toStdString();
        // on the entry list node the nation box is enabled: its accelerator ticks it
        Seleziona(5);
        ASSERT_TRUE(FormStampe->CHB_sortNaz->isEnabled());
        const bool prima = FormStampe->CHB_sortNaz->isChecked();
        const QChar c = test::Acceleratore(FormStampe->CHB_sortNaz->text());
        QTest::keyClick(FormStampe->TRV_dati, static_cast<Qt::Key>(Qt::Key_A + (c.unicode() - 'a')), Qt::AltModifier);
        EXPECT_TRUE(test::waitFor([&] { return FormStampe->CHB_sortNaz->isChecked() != prima; }));  // an animated click
        FormStampe->CHB_sortNaz->setChecked(prima);
    }
    Lang().SetActive(kItaliano);
}
