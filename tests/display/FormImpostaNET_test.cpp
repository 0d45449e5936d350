// The settings dialog in the display program: its pages, its own language value, showing
// without decoder search or port tree, and OK writing under the display's key only.
#include "tests/display/DisplayFixture.h"
#include "timing/frame/FORM_imposta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using timing::TFORM_imposta;

namespace {

// Gives each test an open database module and an empty key of the timing program, so that a value
// found under that key later was written during the test.
class FormImpostaNETTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A fatal failure here keeps the test body from running, so no dialog is made without the
        // database module.
        ASSERT_TRUE(dataB.DataBCreate());
        SvuotaChiave(RegKey::Sub(ProgramProfile::Time().key));
    }
    bool Pagina(TFORM_imposta &d, QWidget *pagina) {
        // Tab visibility is asked by index. A widget that is not a page gives -1, which also reads
        // as not visible.
        return d.PGC_impostazioni->isTabVisible(d.PGC_impostazioni->indexOf(pagina));
    }
    display::TDataBNET dataB;
};

}  // namespace

TEST_F(FormImpostaNETTest, CreationHidesTheTimingPagesAndReadsItsOwnLanguage) {
    struct Caso {
        const char *language;
        // The language active before the dialog is made, and the one expected after it. A missing
        // value or "abc" gives 1 even when 2 was active; a number out of range, "7" or "0", leaves
        // the active one as it was.
        int prima, dopo;
    } casi[] = {{nullptr, 2, 1}, {"2", 1, 2}, {"1", 2, 1}, {"abc", 2, 1}, {"7", 2, 2}, {"0", 1, 1}};
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.language ? c.language : "missing");
        if (c.language)
            RegKey::Program().WriteString(QStringLiteral("language"), QLatin1String(c.language));
        else
            RegKey::Program().DeleteValue(QStringLiteral("language"));
        // Has to come before the dialog, whose constructor reads the stored value and switches the
        // language.
        Lang().SetActive(c.prima);
        TFORM_imposta d;
        EXPECT_EQ(Lang().Active(), c.dopo);
        // The box counts from 0 and the languages from 1, so language 2 is index 1.
        EXPECT_EQ(d.CBX_lingua->currentIndex(), c.dopo - 1);
        EXPECT_FALSE(d.CBX_lingua->isHidden());
        EXPECT_TRUE(Pagina(d, d.TAB_generale));
        EXPECT_TRUE(Pagina(d, d.TAB_audio));
        EXPECT_FALSE(Pagina(d, d.TAB_transponder));
        EXPECT_FALSE(Pagina(d, d.TAB_loop2));
        EXPECT_FALSE(Pagina(d, d.TAB_video));
        EXPECT_EQ(d.DecoderProprio(), nullptr);
    }
}

// The keyboard walks the shown pages only: Ctrl+Tab and Ctrl+Shift+Tab never open a hidden one.
TEST_F(FormImpostaNETTest, KeyboardReachesNoHiddenPage) {
    TFORM_imposta d;
    d.show();
    QTabWidget *t = d.PGC_impostazioni;
    t->setCurrentWidget(d.TAB_generale);
    for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        QStringList visti;
        // Twice the page count is enough to go round past the last page and back to the first,
        // even if all pages were shown.
        for (int i = 0; i < 2 * t->count(); ++i) {
            // Qt reports Shift+Tab as the key Backtab, so the backward round must send that key
            // along with the modifiers.
            QTest::keyClick(t, m & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, m);
            visti << t->tabText(t->currentIndex());
            EXPECT_TRUE(t->isTabVisible(t->currentIndex())) << visti.join(QLatin1Char(' ')).toStdString();
        }
        // Without this check the test would also pass if the keys never left the first page.
        EXPECT_TRUE(visti.contains(t->tabText(t->indexOf(d.TAB_audio)))) << visti.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(FormImpostaNETTest, ChosenLanguageIsStoredAndShownAtTheNextStart) {
    {
        TFORM_imposta d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Impostazione parametri"));
        d.CBX_lingua->setCurrentIndex(1);
        // Index 1 is stored as "2", while the active language and the title stay Italian until
        // another dialog is made.
        d.CBX_linguaChange();
        EXPECT_EQ(RegKey::Program().ReadString(QStringLiteral("language")), QStringLiteral("2"));
        EXPECT_EQ(Lang().Active(), kItaliano);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Impostazione parametri"));
    }
    // Made after the first dialog is gone, so the language can only come from the stored value.
    TFORM_imposta dopo;  // the next start
    EXPECT_EQ(Lang().Active(), kEnglish);
    EXPECT_EQ(dopo.windowTitle(), QStringLiteral("Setup parameters"));
    EXPECT_EQ(dopo.CBX_lingua->currentIndex(), 1);
    EXPECT_TRUE(RegKey::Sub(ProgramProfile::Time().key).ValueNames().isEmpty());
}

TEST_F(FormImpostaNETTest, ShowingSearchesNoDecoderAndOkWritesUnderTheDisplayKey) {
    RegKey::Program().WriteString(QStringLiteral("addrTime"), QStringLiteral("192.168.1.20"));
    // The "4" is there to be overwritten with "0" by OK, while the address above has to come
    // through unchanged.
    RegKey::Program().WriteString(QStringLiteral("tipoTransponder"), QStringLiteral("4"));
    TFORM_imposta d;
    d.show();
    EXPECT_TRUE(d.GBX_npos->isHidden());
    EXPECT_EQ(d.TRV_comm->topLevelItemCount(), 0);
    EXPECT_TRUE(d.NodiComm().isEmpty());
    EXPECT_FALSE(d.CHB_autoStart->isEnabled());
    EXPECT_FALSE(d.CHB_countdownStart->isEnabled());
    EXPECT_EQ(d.CBX_audioInterno->itemText(0), QString());
    d.BUT_trovaClick();
    EXPECT_TRUE(d.NodiTrova().isEmpty());
    d.CHB_stop->setChecked(false);
    d.CHB_flagNaz->setChecked(false);
    d.BBT_okClick();
    const RegKey net = RegKey::Program();
    EXPECT_EQ(net.ReadString(QStringLiteral("wndStop")), QStringLiteral("0"));
    EXPECT_EQ(net.ReadString(QStringLiteral("flagNaz")), QStringLiteral("0"));
    EXPECT_EQ(net.ReadString(QStringLiteral("suoni")), QStringLiteral("1"));
    EXPECT_EQ(net.ReadString(QStringLiteral("addrTime")), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(net.ReadString(QStringLiteral("tipoTransponder")), QStringLiteral("0"));  // no decoder here
    // OK changes the settings in memory as well as the key.
    EXPECT_FALSE(Impo().wndStop);
    EXPECT_TRUE(RegKey::Sub(ProgramProfile::Time().key).ValueNames().isEmpty());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}
