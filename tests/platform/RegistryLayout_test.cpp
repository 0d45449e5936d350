// The settings file read the same whatever its layout: the sections the program writes, or
// sections written by hand as the README shows them.
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

class RegistryLayout : public ::testing::Test {
protected:
    void SetUp() override {
        path = RegistryFilePath();
        QDir().mkpath(QFileInfo(path).path());
        if (QFile::exists(path)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            saved = f.readAll();
            had = true;
        }
    }
    void TearDown() override {
        QFile::remove(path);
        if (had) Write(saved);
    }
    void Write(const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QString path;
    QByteArray saved;
    bool had = false;
};

struct Layout {
    const char *name;
    const char *text;
};

TEST_F(RegistryLayout, EveryKeyIsFoundInTheWrittenAndTheHandWrittenLayouts) {
    const Layout layouts[] = {
        // as the program writes it: one section per top key, the rest in the key names
        {"written",
         "[Corvane5]\nManager\\StampanteDefault=sys_Podio\nManager\\StampantiFile\\sys_Podio=/tmp/podio.pdf\n"
         "serverDati=192.168.1.10\n"},
        // as the README shows it: a section per key path
        {"by hand", "[Corvane5]\nserverDati=192.168.1.10\n\n[Corvane5/Manager]\nStampanteDefault=sys_Podio\n\n"
                    "[Corvane5/Manager/StampantiFile]\nsys_Podio=/tmp/podio.pdf\n"},
        {"by hand, printers first", "[Corvane5/Manager/StampantiFile]\nsys_Podio=/tmp/podio.pdf\n\n[Corvane5/Manager]\n"
                                    "StampanteDefault=sys_Podio\n\n[Corvane5]\nserverDati=192.168.1.10\n"},
        {"by hand, CRLF", "[Corvane5]\r\nserverDati=192.168.1.10\r\n[Corvane5/Manager/StampantiFile]\r\n"
                          "sys_Podio=/tmp/podio.pdf\r\n[Corvane5/Manager]\r\nStampanteDefault=sys_Podio\r\n"},
        // a name written with other letter case is the same name, as in the registry
        {"by hand, other case", "[corvane5]\nServerDati=192.168.1.10\n[Corvane5/manager/stampantiFile]\n"
                                "sys_Podio=/tmp/podio.pdf\n[Corvane5/MANAGER]\nstampanteDefault=sys_Podio\n"},
    };
    for (const Layout &l : layouts) {
        Write(l.text);
        EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "192.168.1.10") << l.name;
        EXPECT_TRUE(RegKey::Common().ValueExists("serverDati")) << l.name;
        const RegKey map = RegKey::Sub("Manager/StampantiFile");
        EXPECT_EQ(map.ValueNames(), QStringList{"sys_Podio"}) << l.name;
        EXPECT_EQ(map.ReadString("sys_Podio"), "/tmp/podio.pdf") << l.name;
        EXPECT_EQ(RegKey::Sub("Manager").ReadString("StampanteDefault"), "sys_Podio") << l.name;
        EXPECT_EQ(RegKey::Common().ReadString("assente", "def"), "def") << l.name;

        // A value written keeps every other one, and is read back.
        RegKey::Sub("Manager").WriteString("lingua", "2");
        EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "192.168.1.10") << l.name;
        EXPECT_EQ(map.ReadString("sys_Podio"), "/tmp/podio.pdf") << l.name;
        EXPECT_EQ(RegKey::Sub("Manager").ReadString("lingua"), "2") << l.name;
        // A value written under another letter case replaces the one there.
        RegKey::Common().WriteString("serverDati", "10.0.0.2");
        EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "10.0.0.2") << l.name;
        EXPECT_EQ(RegKey::Common().ValueNames().filter("serverdati", Qt::CaseInsensitive).size(), 1) << l.name;
        RegKey::Common().DeleteValue("serverDati");
        EXPECT_FALSE(RegKey::Common().ValueExists("serverDati")) << l.name;
    }
}

}  // namespace
