// Dialog buttons read in the meeting's language, as the message boxes do: the timing program's
// input boxes and its own dialogs, in Italian and in English, and an open dialog after a switch.
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "tests/support/testenv.h"
#include "tests/timing/frame/FormImpostaFixture.h"
#include "timing/frame/DLG_cambioIP.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QString Testo(const QAbstractButton *b) { return b ? b->text().remove(QLatin1Char('&')) : QStringLiteral("<none>"); }

class PulsantiDialoghi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm")))
            << "Qt's Italian translation (Debian package qt6-translations-l10n) is not installed";
        // Qt's texts follow this dispatcher as the programs' follow Lang()
        ASSERT_TRUE(FollowQtTranslations(qt_));
    }
    void TearDown() override {
        qt_.SetActive(kEnglish);  // Qt's own texts again
        Lang().SetActive(kItaliano);
        SetInputHandler(nullptr);
        answerDialogsFromLog();
    }
    // A failed ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void Lingua(int lingua) {
        ASSERT_TRUE(Lang().SetActive(lingua));
        ASSERT_TRUE(qt_.SetActive(lingua));
    }
    // The buttons of the interactive input box, read from inside its loop; then cancelled.
    QStringList PulsantiInput() {
        // Without a handler InputQuery opens its real dialog, whose buttons can then be read; the
        // logging handler is put back before returning.
        SetInputHandler(nullptr);
        QStringList visti;
        // Has to be armed before InputQuery, which blocks in its own loop. The reject inside the
        // callback is what lets that call return, with false.
        AlProssimoModale([&](QDialog *d) {
            if (auto *box = d->findChild<QDialogButtonBox *>())
                visti << Testo(box->button(QDialogButtonBox::Ok)) << Testo(box->button(QDialogButtonBox::Cancel));
            d->reject();
        });
        QString v = QStringLiteral("127.0.0.1");
        EXPECT_FALSE(InputQuery(QStringLiteral("CorvaneTIME Address"), QStringLiteral("?"), v));
        answerDialogsFromLog();
        return visti;
    }

    LangDispatcher qt_{2};
};

}  // namespace

TEST_F(PulsantiDialoghi, InputBoxAndOwnDialogsReadInTheMeetingsLanguageLikeMessageBoxes) {
    struct Caso {
        int lingua;
        const char *annulla, *si;
    };
    for (const Caso &c : {Caso{kItaliano, "Annulla", "Sì"}, Caso{kEnglish, "Cancel", "Yes"}}) {
        SCOPED_TRACE(c.annulla);
        ASSERT_NO_FATAL_FAILURE(Lingua(c.lingua));
        // Built anew after each switch and never shown: the captions are there as soon as the
        // buttons are created.
        QMessageBox m(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::Cancel);
        EXPECT_EQ(Testo(m.button(QMessageBox::Yes)), QString::fromUtf8(c.si));
        EXPECT_EQ(Testo(m.button(QMessageBox::Cancel)), QString::fromUtf8(c.annulla));

        EXPECT_EQ(PulsantiInput(), QStringList({QStringLiteral("OK"), QString::fromUtf8(c.annulla)}));

        timing::TDLG_cambioIP ip;
        EXPECT_EQ(Testo(ip.OKBtn), QStringLiteral("OK"));
        EXPECT_EQ(Testo(ip.CancelBtn), QString::fromUtf8(c.annulla));
        EXPECT_EQ(StandardButtonText(mrCancel).remove(QLatin1Char('&')), QString::fromUtf8(c.annulla));
    }
}

TEST_F(PulsantiDialoghi, OpenDialogFollowsASwitchInEachDirection) {
    ASSERT_NO_FATAL_FAILURE(Lingua(kEnglish));
    timing::TDLG_cambioIP ip;
    ip.show();
    EXPECT_EQ(Testo(ip.CancelBtn), QStringLiteral("Cancel"));
    ASSERT_NO_FATAL_FAILURE(Lingua(kItaliano));
    // Polled rather than read once, so a caption that changes only when the event loop delivers
    // the language change still counts.
    EXPECT_TRUE(waitFor([&] { return Testo(ip.CancelBtn) == QStringLiteral("Annulla"); })) << Testo(ip.CancelBtn).toStdString();
    ASSERT_NO_FATAL_FAILURE(Lingua(kEnglish));
    EXPECT_TRUE(waitFor([&] { return Testo(ip.CancelBtn) == QStringLiteral("Cancel"); })) << Testo(ip.CancelBtn).toStdString();
}
