#pragma once
// Protected settings (passwords): AES-256-GCM under a random key of the current user, kept in
// a key file of its own (mode 0600) beside the settings file. The value's name is bound to the
// stored text, so a protected value copied under another name does not open. A value stored
// in clear earlier is still read as it stands.
#include "platform/Registry.h"

#include <QString>
#include <optional>

namespace corvane {

class SecretStore {
public:
    // "<configuration folder>/Ostrabel/Corvane5.key" (beside the settings file).
    static QString KeyFilePath();

    // Whether a stored text is in the protected form.
    static bool IsProtected(const QString &stored);
    // The protected form of `plain` for the value `name`; nullopt when the key cannot be had
    // (a key file that cannot be created or read, or holds no key of ours).
    static std::optional<QString> Protect(const QString &name, const QString &plain);
    // The plain text of a stored value: a protected one is opened, any other text is a value
    // stored in clear earlier and is returned as it is. Nullopt when a protected value does not
    // open (another key, another name, a changed text).
    static std::optional<QString> Reveal(const QString &name, const QString &stored);
};

// Reads a protected setting: a missing value, or one that does not open, gives `def`.
QString ReadSecret(const RegKey &reg, const QString &name, const QString &def = QString());
// Writes a setting in the protected form; false, with nothing written, when it cannot be
// protected (the value is never written in clear).
bool WriteSecret(const RegKey &reg, const QString &name, const QString &value);
// Re-stores a value found in clear in the protected form; true when the value is protected
// (or missing) afterwards.
bool ProtectStoredSecret(const RegKey &reg, const QString &name);

}  // namespace corvane
