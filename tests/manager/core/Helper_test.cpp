/*
 * Checks the manager's helpers for tag parsing, time texts, process lookup and enabling of groups.
 * Tags and widgets are built in memory, while the lookup is tried on real processes: a copy of
 * /bin/sleep under a name of its own, and a zombie. The tag test is one chain of calls on the same
 * buffer, so its order matters.
 */
#include "manager/core/Helper.h"
#include "platform/Instance.h"

#include "tests/manager/core/Zombie.h"
#include "tests/support/testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Each call takes the next tag off the front of text, a refused one included. False is returned
// both for a tag without "=" and when no tag is left, so it does not by itself mean the end.
TEST(ManagerHelper, EstraiTagOfTheManagementBuild) {
    QByteArray text = "<STAMPA_GARA><batteria=3><prova=1><a=><RO=0,\"OK\"><x=a;b>";
    QString name;
    QStringList values;
    ASSERT_FALSE(manager::EstraiTag(text, name, values));  // the block tag has no "="
    ASSERT_TRUE(manager::EstraiTag(text, name, values));
    EXPECT_EQ(name, QStringLiteral("batteria"));
    EXPECT_EQ(values, QStringList{"3"});
    ASSERT_TRUE(manager::EstraiTag(text, name, values));
    ASSERT_TRUE(manager::EstraiTag(text, name, values));
    EXPECT_EQ(values, QStringList{""});  // an empty list gets one empty value
    ASSERT_TRUE(manager::EstraiTag(text, name, values));
    // Commas separate values and quotes are stripped; the semicolon in the next tag separates
    // nothing.
    EXPECT_EQ(values, (QStringList{"0", "OK"}));
    ASSERT_TRUE(manager::EstraiTag(text, name, values));
    EXPECT_EQ(values, QStringList{"a;b"});
    EXPECT_FALSE(manager::EstraiTag(text, name, values));
    EXPECT_TRUE(values.isEmpty());
}

TEST(ManagerHelper, SharedTimeTexts) {
    // Times are fractions of a day, hence the 86400. Hundredths are cut, not rounded: 75.256 s
    // gives 15.25, not 15.26.
    EXPECT_EQ(FormattaTempo(false, true, 75.256 / 86400.0), QStringLiteral("1:15.25"));
    EXPECT_EQ(FormattaTempo(false, false, 75.256 / 86400.0), QStringLiteral("1:15.256"));
}

class ProcessoAttivoTest : public testing::Test {
protected:
    void SetUp() override {
        exe_ = test::tempDir() + QStringLiteral("/CvProbeSleep");
        // QFile::copy does not overwrite, so a copy left by an earlier run would make it fail.
        QFile::remove(exe_);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe_));
        QFile::setPermissions(exe_, QFile::permissions(exe_) | QFileDevice::ExeOwner);
    }
    // Also ends the process when a failed ASSERT has left the test early.
    void TearDown() override {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
        QFile::remove(exe_);
    }
    QString exe_;
    QProcess proc_;
};

TEST_F(ProcessoAttivoTest, FindsARunningProcessByFileNameIgnoringCase) {
    // The file exists by now, but only a running process counts.
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("cvprobesleep")));
    proc_.start(exe_, {QStringLiteral("30")});
    ASSERT_TRUE(proc_.waitForStarted(5000));
    EXPECT_TRUE(test::waitFor([] { return ProcessoAttivo(QByteArray("cvprobesleep")); }, 5000));
    EXPECT_TRUE(ProcessoAttivo(QStringLiteral("CVPROBESLEEP")));
    EXPECT_TRUE(ProcessoAttivo(QStringLiteral("CvProbeSleep")));
    // a name with a path never matches
    EXPECT_FALSE(ProcessoAttivo(exe_));
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("bin\\CvProbeSleep")));
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("CvProbe")));
    proc_.kill();
    // Waiting also reaps the child, so no zombie is left for the next check.
    ASSERT_TRUE(proc_.waitForFinished(5000));
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("cvprobesleep")));
}

TEST(ManagerHelper, AZombieIsNoRunningProcess) {
    test::Zombie z(QStringLiteral("CvProbeZombie"));
    // Without a zombie really there, the two checks below would pass for a process that doesn't
    // exist.
    ASSERT_TRUE(z.Pronto());
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("CvProbeZombie")));
    EXPECT_FALSE(ProcessRunning(QStringLiteral("cvprobezombie")));
}

TEST(ManagerHelper, AbilitaGruppoLeavesNestedControlsAlone) {
    QGroupBox box;
    auto *layout = new QVBoxLayout(&box);
    auto *check = new QCheckBox(&box);
    auto *edit = new QLineEdit(&box);
    auto *panel = new QFrame(&box);
    auto *inner = new QLineEdit(panel);
    auto *innerOff = new QLineEdit(panel);
    layout->addWidget(check);
    layout->addWidget(edit);
    layout->addWidget(panel);
    innerOff->setEnabled(false);

    AbilitaGruppo(&box, false);
    EXPECT_FALSE(box.isEnabled());
    // Qt sets WA_ForceDisabled on a widget disabled by its own call, not on one greyed through its
    // parent. It thus tells the group's direct children from the deeper ones.
    for (QWidget *w : {static_cast<QWidget *>(check), static_cast<QWidget *>(edit), static_cast<QWidget *>(panel)})
        EXPECT_TRUE(w->testAttribute(Qt::WA_ForceDisabled));  // disabled in their own right
    EXPECT_FALSE(inner->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(inner->isEnabledTo(panel));
    EXPECT_FALSE(inner->isEnabled());  // greyed through its panel

    innerOff->setEnabled(false);
    AbilitaGruppo(&box, true);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_FALSE(innerOff->isEnabled());  // nested deeper: keeps its own state

    AbilitaGruppo(nullptr, true);  // no group: nothing happens
}

}  // namespace
