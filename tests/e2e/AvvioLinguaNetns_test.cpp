// The timing program's start-up on an Italian and on an English meeting: the race window is
// made before the settings dialog sets the meeting's language, and its labels read in that
// language once it is shown. In a network namespace of its own: the fixed ports of the start-up.
#include "platform/Lang.h"
#include "tests/e2e/AvvioTiming.h"
#include "timing/race/FormGara.h"

#include <QFile>
#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QString Semplice(const QString &html) {
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

class AvvioLinguaNetns : public ::testing::Test {
protected:
    void TearDown() override {
        ChiudiTimingAvviato(sequenza_);
        Lang().SetActive(kItaliano);
    }
    TestClock clock_;
    std::unique_ptr<StartSequence> sequenza_;
    timing::TFormGara *gara_ = nullptr;
};

}  // namespace

TEST_F(AvvioLinguaNetns, RaceWindowLabelsReadInTheMeetingsLanguage) {
    struct Caso {
        int lingua;
        const char *distacco, *stampe;
    };
    for (const Caso &c : {Caso{kEnglish, "Gap", "Printing NOT active!"}, Caso{kItaliano, "Distacco", "Stampe NON attive!"}}) {
        SCOPED_TRACE(c.distacco);
        PreparaTiming(clock_);
        QFile::remove(timing::TDataB::FileDatabase(CommonDataDir()));
        CreaDatabaseGara()->ScriviImpo(QStringLiteral("lingua"), QString::number(c.lingua));
        ASSERT_NO_FATAL_FAILURE(AvviaTiming(clock_, sequenza_, gara_, 10000));
        EXPECT_EQ(Lang().Active(), c.lingua);
        EXPECT_EQ(gara_->LAB_tit[7]->text(), QString::fromUtf8(c.distacco));
        EXPECT_EQ(Semplice(gara_->LAB_errore->text()), QStringLiteral("ERROR!\n") + QString::fromUtf8(c.stampe));
        // "Best Lap" and "Leader" are the same in both
        EXPECT_EQ(gara_->LAB_tit[6]->text(), QStringLiteral("Best Lap"));
        ChiudiTimingAvviato(sequenza_);
    }
}
