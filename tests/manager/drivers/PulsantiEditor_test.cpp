// The driver editor's Cancel button reads in the meeting's language, as every dialog's
// buttons and message boxes do, and follows a switch while the editor is open.
#include "manager/drivers/FormImpoNomi.h"
#include "platform/Lang.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImpoNomi;

namespace {

// Qt marks a button's shortcut letter with '&', so it is stripped before the texts are compared.
QString Testo(const QAbstractButton *b) { return b->text().remove(QLatin1Char('&')); }

class PulsantiEditor : public DriversFixture {
protected:
    void SetUp() override {
        // Stops here with the cause named; otherwise a missing file would show up later as a
        // puzzling wrong button text.
        ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm")))
            << "Qt's Italian translation (Debian package qt6-translations-l10n) is not installed";
        DriversFixture::SetUp();
        ASSERT_TRUE(FollowQtTranslations(qt_));  // as the program's Qt texts follow Lang()
    }
    void TearDown() override {
        qt_.SetActive(kEnglish);
        Lang().SetActive(kItaliano);
        DriversFixture::TearDown();
    }
    // The two dispatchers are switched together. An ASSERT only leaves this helper, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Lingua(int lingua) {
        ASSERT_TRUE(Lang().SetActive(lingua));
        ASSERT_TRUE(qt_.SetActive(lingua));
    }
    LangDispatcher qt_{2};
};

}  // namespace

TEST_F(PulsantiEditor, CancelReadsInTheMeetingsLanguageAndFollowsASwitch) {
    for (int lingua : {kItaliano, kEnglish}) {
        ASSERT_NO_FATAL_FAILURE(Lingua(lingua));
        // A new form per language checks the text at creation as well as after the switch, in both
        // directions.
        TFormImpoNomi form(*dm);
        form.modo = 3;
        form.show();
        EXPECT_EQ(Testo(form.BBT_cancel), lingua == kItaliano ? QStringLiteral("Annulla") : QStringLiteral("Cancel"));
        EXPECT_EQ(Testo(form.BBT_ok), QStringLiteral("Ok"));
        const int altra = lingua == kItaliano ? kEnglish : kItaliano;
        ASSERT_NO_FATAL_FAILURE(Lingua(altra));
        const QString attesa = altra == kItaliano ? QStringLiteral("Annulla") : QStringLiteral("Cancel");
        // Polled rather than read once, so a text updated through the event loop still counts.
        EXPECT_TRUE(waitFor([&] { return Testo(form.BBT_cancel) == attesa; })) << Testo(form.BBT_cancel).toStdString();
    }
}
