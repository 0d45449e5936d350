/*
 * Encrypts single settings into text that fits the string store, and opens them again. Protect
 * gets the user's key, making it on first use, and packs the IV, the ciphertext and the tag into
 * base64 behind a prefix; Reveal checks the prefix, unpacks the same layout and returns text only
 * if the tag verifies. The free functions join this to a RegKey, with the value's name passed both
 * as the place to store it and as the authenticated data. The key file is the shared state:
 * without it no protected value opens.
 */
#include "platform/SecretStore.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvane {

namespace {

constexpr int kKeyBytes = 32;  // AES-256
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;
const QLatin1String kPrefix("$cv1$");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Frees the cipher context on every return path, including the early ones after a failed OpenSSL
// call.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

std::optional<QByteArray> ReadKey(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than a key is asked for, so a file that is too long gives 33 bytes and is
    // refused instead of being cut to a key. A short file fails the same test.
    const QByteArray key = f.read(kKeyBytes + 1);
    if (key.size() != kKeyBytes) return std::nullopt;
    // the key is the user's alone
    if (f.permissions() & kOthers) f.setPermissions(kOwnerOnly);
    return key;
}

// The user's key: read from its file, or (`crea`) made and stored when there is none. A key
// file that exists is never replaced (the values protected with it would no longer open).
std::optional<QByteArray> Key(bool crea) {
    const QString path = SecretStore::KeyFilePath();
    // An existing file is final even when ReadKey refuses it: the caller then gets nullopt, not a
    // new key.
    if (QFileInfo::exists(path) || !crea) return ReadKey(path);
    if (!ForceDirectories(QFileInfo(path).absolutePath())) return std::nullopt;

    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1) return std::nullopt;
    // The key is written in full to a temporary file in the same folder and then renamed, so
    // another program does not find a half-written key under the final name. On an early return
    // the temporary file removes itself.
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open() || !tmp.setPermissions(kOwnerOnly)) return std::nullopt;
    if (tmp.write(key) != kKeyBytes || !tmp.flush()) return std::nullopt;
#ifdef Q_OS_UNIX
    ::fsync(tmp.handle());
#endif
    // renaming never overwrites: when another program made the key first, that one is used
    if (tmp.rename(path)) {
        tmp.setAutoRemove(false);  // the file is the key file now
        return key;
    }
    return ReadKey(path);
}

}  // namespace

QString SecretStore::KeyFilePath() {
    return QFileInfo(RegistryFilePath()).absolutePath() + QStringLiteral("/Corvane5.key");
}

bool SecretStore::IsProtected(const QString &stored) { return stored.startsWith(kPrefix); }

std::optional<QString> SecretStore::Protect(const QString &name, const QString &plain) {
    const auto key = Key(true);
    if (!key) return std::nullopt;
    const QByteArray aad = name.toUtf8();
    const QByteArray in = plain.toUtf8();
    // Layout: 12 bytes of IV, the ciphertext (as long as the UTF-8 text), 16 bytes of tag. A
    // 5-byte text gives 33 bytes, which is 44 base64 characters and 49 with the prefix. Reveal
    // relies on the same offsets.
    QByteArray out(kIvBytes + in.size() + kTagBytes, '\0');
    auto *iv = reinterpret_cast<unsigned char *>(out.data());
    auto *ct = iv + kIvBytes;
    // GCM must not use an IV twice under one key, so each call draws a new one; protecting the
    // same text twice therefore gives different results.
    if (RAND_bytes(iv, kIvBytes) != 1) return std::nullopt;

    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0, fine = 0;
    // The order matters: the cipher first, then the IV length, then key and IV, then the name as
    // authenticated data (null output), then the text. The tag can be fetched only after the final
    // call, which adds no bytes in GCM.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key->constData()),
                           iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(aad.constData()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), ct, &n, reinterpret_cast<const unsigned char *>(in.constData()),
                          static_cast<int>(in.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), ct + n, &fine) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, ct + in.size()) != 1)
        return std::nullopt;
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretStore::Reveal(const QString &name, const QString &stored) {
    if (!IsProtected(stored)) return stored;
    const auto testo = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    // At least 28 bytes are needed for the IV and the tag, which keeps `lunghezza` from going
    // negative; exactly 28 is a protected empty text.
    if (!testo || testo.decoded.size() < kIvBytes + kTagBytes) return std::nullopt;
    // No key is made here: a new one could not open a value protected earlier.
    const auto key = Key(false);
    if (!key) return std::nullopt;
    QByteArray tutto = testo.decoded;
    const int lunghezza = static_cast<int>(tutto.size()) - kIvBytes - kTagBytes;
    auto *iv = reinterpret_cast<unsigned char *>(tutto.data());
    auto *ct = iv + kIvBytes;
    auto *tag = ct + lunghezza;
    const QByteArray aad = name.toUtf8();
    QByteArray plain(lunghezza, '\0');
    auto *pt = reinterpret_cast<unsigned char *>(plain.data());

    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0, fine = 0;
    // Mirrors the calls in Protect, with the tag handed over before the final call that checks it.
    // What DecryptUpdate puts in `plain` is unverified until then, so it must not be used earlier.
    // The name must have the same letter case as when the value was protected, though the settings
    // store ignores case.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key->constData()),
                           iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(aad.constData()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), pt, &n, ct, lunghezza) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), pt + n, &fine) != 1)
        return std::nullopt;  // the tag does not match
    return QString::fromUtf8(plain);
}

QString ReadSecret(const RegKey &reg, const QString &name, const QString &def) {
    if (!reg.ValueExists(name)) return def;
    const auto v = SecretStore::Reveal(name, reg.ReadString(name));
    return v ? *v : def;
}

bool WriteSecret(const RegKey &reg, const QString &name, const QString &value) {
    const auto protetto = SecretStore::Protect(name, value);
    // Returning before the write leaves the value stored earlier as it was.
    if (!protetto) return false;
    reg.WriteString(name, *protetto);
    return true;
}

bool ProtectStoredSecret(const RegKey &reg, const QString &name) {
    if (!reg.ValueExists(name)) return true;
    const QString stored = reg.ReadString(name);
    // Text already protected is left alone, so this can be called at each start; encrypting it
    // again would wrap it twice.
    if (SecretStore::IsProtected(stored)) return true;
    return WriteSecret(reg, name, stored);
}

}  // namespace corvane
