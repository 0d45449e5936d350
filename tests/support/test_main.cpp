// Test main: a private folder tree per process, the offscreen platform, message boxes
// answered by the test log, and a private network namespace for suites named *Netns.
#include "tests/support/testenv.h"

#include "platform/Media.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {
// Defined in testenv.cpp and left out of testenv.h, so tests including that header see just the
// getters.
void setTempDirInternal(const QString &dir);
void setNetnsInternal(bool v);
}  // namespace corvane::test

namespace {

// Opens without O_CREAT because the /proc files exist already. The kernel wants an id map in a
// single write, so a short write counts as failure instead of being continued.
bool WriteFile(const char *path, const std::string &text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool LoopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

// Enters a new network namespace (as root directly, else through a user namespace).
bool EnterNetns() {
    if (unshare(CLONE_NEWNET) != 0) {
        // Read before unshare: inside the new user namespace the ids are unmapped and would come
        // back as the overflow id.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        // Without root, the kernel accepts gid_map only after setgroups is denied. A map such as
        // "0 1000 1" makes outside user 1000 root inside, which lets programs started later, such
        // as ip, keep their capabilities across exec.
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return LoopbackUp();
}

// Reads the raw arguments because the namespace is needed before gtest parses them.
// "--gtest_filter=FooNetns.Bar" gives the suite "FooNetns" and true; a filter with ':' or '*'
// gives false, since it can select several tests, perhaps of suites that expect the normal
// network.
bool WantsNetns(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--gtest_filter=", 0) == 0) {
            const std::string f = a.substr(15);
            const auto dot = f.find('.');
            const std::string suite = dot == std::string::npos ? f : f.substr(0, dot);
            return suite.size() >= 5 && suite.compare(suite.size() - 5, 5, "Netns") == 0 &&
                   f.find(':') == std::string::npos && f.find('*') == std::string::npos;
        }
    }
    return false;
}

class NetnsGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &info) override {
        const std::string suite = info.test_suite_name();
        const bool wants = suite.size() >= 5 && suite.compare(suite.size() - 5, 5, "Netns") == 0;
        // Skipping at test start keeps the test body from running, so a run of the whole program
        // reports these tests as skipped rather than failed.
        if (wants && !corvane::test::inOwnNetns())
            GTEST_SKIP_("runs only in its own network namespace (run it alone with --gtest_filter)");
    }
};

}  // namespace

int main(int argc, char **argv) {
    // Comes first because unshare refuses a new user namespace to a process with several threads,
    // and QApplication may start some.
    const bool netns = WantsNetns(argc, argv) && EnterNetns();
    if (WantsNetns(argc, argv) && !netns) std::fprintf(stderr, "could not enter a network namespace\n");
    corvane::test::setNetnsInternal(netns);

    // Declared before the application object, so the folder is removed after that object is gone.
    // A non-empty CORVANE_KEEP_TEMP leaves it on disk.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/corvane-test-XXXXXX"));
    temp.setAutoRemove(qEnvironmentVariableIsEmpty("CORVANE_KEEP_TEMP"));
    const QString root = temp.path();
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/config"));
    QDir().mkpath(root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    // Qt complains about a runtime directory that others can access, so it gets owner-only
    // permissions.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A platform chosen from outside wins, which is how Xvfb::Run gets xcb. It has to be set
    // before QApplication is built, as that is when Qt reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CORVANE_SOURCE_DIR "/tests/support/schermi/1920x1200.json");
    corvane::test::setTempDirInternal(root);

    corvane::SelezionaBackendMedia();
    QApplication app(argc, argv);
    corvane::test::answerDialogsFromLog();

    testing::InitGoogleTest(&argc, argv);
    // gtest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new NetnsGuard);
    return RUN_ALL_TESTS();
}
