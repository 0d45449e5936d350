// Protected settings: AES-256-GCM under the user's key file, values stored in clear earlier,
// values that do not open, and the key file itself.
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/db/RemoteSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace corvane;

namespace {

// Starts each test with no key file and neither of the two names stored. The first use of the
// store then makes a fresh key, and values protected in one test do not open in the next.
class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SecretStore::KeyFilePath());
        reg.DeleteValue("segreto");
        reg.DeleteValue("altro");
    }
    // The last test of the suite leaves a 5-byte key file, under which nothing can be protected;
    // left in place, it would make later tests that store a secret fail.
    void TearDown() override { QFile::remove(SecretStore::KeyFilePath()); }

    // Reads the raw bytes of the settings file, not through RegKey, so a test can tell whether a
    // plain text really reached the disk. A file that does not open gives an empty array.
    static QByteArray FileImpostazioni() {
        QFile f(RegistryFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Chiave() {
        QFile f(SecretStore::KeyFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const RegKey reg = RegKey::Sub("SecretStoreTest");
};

}  // namespace

TEST_F(SecretStoreTest, ProtectedValueOpensOnlyUnderItsNameAndNeverHoldsThePlainText) {
    // The empty text must also give a protected value that opens to an empty text, distinct from
    // the nullopt of a failure.
    for (const QString plain : {QString("quvol"), QString(), QString("pàss wörd; \"x\" \u20AC"), QString(500, 'z')}) {
        const auto a = SecretStore::Protect("segreto", plain);
        const auto b = SecretStore::Protect("segreto", plain);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(SecretStore::IsProtected(*a));
        EXPECT_NE(*a, *b);  // a fresh nonce each time
        // Every text contains the empty one, so the check would fail for that case; the length
        // condition leaves it out.
        if (plain.size() > 3) EXPECT_FALSE(a->contains(plain));
        EXPECT_EQ(SecretStore::Reveal("segreto", *a), plain);
        EXPECT_EQ(SecretStore::Reveal("segreto", *b), plain);
        EXPECT_EQ(SecretStore::Reveal("altro", *a), std::nullopt);  // copied under another name
    }
}

TEST_F(SecretStoreTest, KeyFileIsMadeOnceForTheUserAloneAndNeverReplaced) {
    EXPECT_FALSE(QFileInfo::exists(SecretStore::KeyFilePath()));
    const auto a = SecretStore::Protect("segreto", "uno");
    ASSERT_TRUE(a);
    const QFileInfo info(SecretStore::KeyFilePath());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.absolutePath(), QFileInfo(RegistryFilePath()).absolutePath());
    // 32 bytes are the 256 bits of an AES-256 key.
    EXPECT_EQ(info.size(), 32);
    // Qt reports the rights of the current user beside those of the owner. The user bits are
    // masked out so that the comparison covers owner, group and others.
    EXPECT_EQ(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray chiave = Chiave();
    ASSERT_TRUE(SecretStore::Protect("segreto", "due"));
    EXPECT_EQ(Chiave(), chiave);
    EXPECT_EQ(SecretStore::Reveal("segreto", *a), "uno");

    // a key file that others may read is closed to them again
    QFile(SecretStore::KeyFilePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Opening a value is enough to close the file again: Reveal has to read the key, and the
    // rights are put right along the way, with the key bytes unchanged.
    EXPECT_EQ(SecretStore::Reveal("segreto", *a), "uno");
    EXPECT_FALSE(QFileInfo(SecretStore::KeyFilePath()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(Chiave(), chiave);
}

TEST_F(SecretStoreTest, ProgramsMakingTheKeyAtOnceAllUseTheOneThatWasStored) {
    // Each round removes the key, so eight threads race to make it again. A thread that used a key
    // of its own instead of the stored one would return a value that fails to open below. Each
    // thread writes just its own element, so the vector needs no lock.
    for (int giro = 0; giro < 5; ++giro) {
        QFile::remove(SecretStore::KeyFilePath());
        std::vector<std::optional<QString>> protetti(8);
        std::vector<std::thread> fili;
        for (size_t i = 0; i < protetti.size(); ++i)
            fili.emplace_back([&, i] { protetti[i] = SecretStore::Protect("segreto", QString::number(i)); });
        // All threads must be done before the results are read and before the next round removes
        // the key.
        for (std::thread &t : fili) t.join();
        for (size_t i = 0; i < protetti.size(); ++i) {
            ASSERT_TRUE(protetti[i]) << i;
            EXPECT_EQ(SecretStore::Reveal("segreto", *protetti[i]), QString::number(i)) << i;
        }
        // no half-made key file is left behind
        const QFileInfo chiave(SecretStore::KeyFilePath());
        // The pattern takes in names that begin with the key file's name, hidden ones too, so a
        // leftover temporary file beside it would show as a second entry.
        EXPECT_EQ(QDir(chiave.absolutePath()).entryList({chiave.fileName() + "*"}, QDir::Files | QDir::Hidden),
                  QStringList({chiave.fileName()}));
    }
}

TEST_F(SecretStoreTest, ValueThatDoesNotOpenGivesTheDefault) {
    ASSERT_TRUE(WriteSecret(reg, "segreto", "giusta"));
    const QString stored = reg.ReadString("segreto");
    ASSERT_TRUE(SecretStore::IsProtected(stored));
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "giusta");

    QString cambiato = stored;
    // Swapping between A and B makes sure the character really changes. The sixth from the end
    // lies before any base64 padding, so the change hits encoded data and the authentication must
    // fail.
    cambiato[cambiato.size() - 6] = cambiato[cambiato.size() - 6] == 'A' ? 'B' : 'A';
    struct Caso {
        const char *nome;
        QString testo;
    } casi[] = {
        {"changed text", cambiato},
        {"cut short", stored.left(12)},
        {"not base64", QStringLiteral("$cv1$***")},
        {"prefix only", QStringLiteral("$cv1$")},
    };
    // Damaged text is not handed back as though it were a clear value: its prefix marks it as
    // protected, so failing to open gives the default.
    for (const Caso &c : casi) {
        reg.WriteString("segreto", c.testo);
        EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "def") << c.nome;
    }
    reg.DeleteValue("segreto");
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "def");  // missing

    // another user's key (the key file replaced): what was protected before does not open
    reg.WriteString("segreto", stored);
    // The intact value was put back first, so the lost key is the one reason it does not open now.
    QFile::remove(SecretStore::KeyFilePath());
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "def");
}

TEST_F(SecretStoreTest, ValueStoredInClearEarlierIsReadAndStoredProtectedOnRequest) {
    // Written straight through RegKey, without WriteSecret, to get a clear value into the file.
    reg.WriteString("segreto", "inchiaro");
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "inchiaro");
    // Reading alone does not convert the value. This also shows that the search finds the text
    // while it is there, which gives the opposite check after the conversion its meaning.
    EXPECT_TRUE(FileImpostazioni().contains("inchiaro"));
    ASSERT_TRUE(ProtectStoredSecret(reg, "segreto"));
    EXPECT_FALSE(FileImpostazioni().contains("inchiaro"));
    EXPECT_TRUE(SecretStore::IsProtected(reg.ReadString("segreto")));
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "inchiaro");
    // Protecting again would use a new nonce and give another text, so an equal text proves that
    // the value was not touched.
    const QString protetto = reg.ReadString("segreto");
    ASSERT_TRUE(ProtectStoredSecret(reg, "segreto"));  // already protected: left alone
    EXPECT_EQ(reg.ReadString("segreto"), protetto);
    EXPECT_TRUE(ProtectStoredSecret(reg, "altro"));  // missing: nothing to do
    EXPECT_FALSE(reg.ValueExists("altro"));
}

TEST_F(SecretStoreTest, WithoutAUsableKeyNothingIsWrittenInClear) {
    // a key file that holds no key of ours
    QDir().mkpath(QFileInfo(SecretStore::KeyFilePath()).path());
    QFile f(SecretStore::KeyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    // A key file of the wrong length is an error, not a reason to make a new key, which would lose
    // whatever an older key had protected.
    EXPECT_EQ(SecretStore::Protect("segreto", "x"), std::nullopt);
    EXPECT_FALSE(WriteSecret(reg, "segreto", "nuovasegreta"));
    // The failed write leaves no value at all, neither protected nor clear.
    EXPECT_FALSE(reg.ValueExists("segreto"));
    EXPECT_FALSE(FileImpostazioni().contains("nuovasegreta"));
    reg.WriteString("segreto", "vecchia");
    // Failure is reported, but the old clear value stays, so the setting is not lost while no key
    // can be used.
    EXPECT_FALSE(ProtectStoredSecret(reg, "segreto"));
    EXPECT_EQ(ReadSecret(reg, "segreto", "def"), "vecchia");  // still read as it was
    EXPECT_EQ(QFile(SecretStore::KeyFilePath()).size(), 5);  // and the file is left as it is
}

// Each credential is resolved by itself: the built-in default when nothing is stored, the text as
// it stands when it is clear, the opened text when it is protected. The first two checks need both
// values to be absent.
TEST(SecretStoreDb, DatabaseCredentialsReadProtectedAndClearValues) {
    const RegKey common = RegKey::Common();
    EXPECT_EQ(db::RemoteSettingsFromRegistry().password, QStringLiteral("c"));
    EXPECT_EQ(db::RemoteSettingsFromRegistry().encryptionPassword, QStringLiteral("plumarisket"));
    common.WriteString(QStringLiteral("dbPassword"), QStringLiteral("in clear"));
    ASSERT_TRUE(WriteSecret(common, QStringLiteral("dbEncryption"), QStringLiteral("segreta")));
    EXPECT_FALSE(common.ReadString(QStringLiteral("dbEncryption")).contains(QStringLiteral("segreta")));
    const db::RemoteSettings s = db::RemoteSettingsFromRegistry();
    EXPECT_EQ(s.password, QStringLiteral("in clear"));
    EXPECT_EQ(s.encryptionPassword, QStringLiteral("segreta"));
    // Both values are shared settings, so they are removed to bring the defaults back for whatever
    // reads them next.
    common.DeleteValue(QStringLiteral("dbPassword"));
    common.DeleteValue(QStringLiteral("dbEncryption"));
}
