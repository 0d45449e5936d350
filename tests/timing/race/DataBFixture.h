#pragma once
// Race database for the tests of the timing program's database module and race rows:
// a real SQLite file in the data folder of the test process with the schema the
// management program creates, and a timing TDataB on it.
#include "manager/core/db/DataB.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceTypes.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>

namespace corvane::test {

inline QString CartellaDati() { return CommonDataDir(); }
inline QString FileDati() { return timing::TDataB::FileDatabase(CartellaDati()); }

inline void CancellaDatabase() {
    for (const char *suffisso : {"", "-wal", "-shm"}) QFile::remove(FileDati() + QLatin1String(suffisso));
}

// Creates the race database as the management program does at its start.
inline void CreaSchema() {
    ForceDirectories(CartellaDati());
    auto s = std::make_unique<db::LocalSession>();
    s->Open(FileDati());
    manager::TDataB m;
    m.ImpostaSessione(std::move(s));
    m.CreaTabelle();
}

// A second connection on the test database, for checks and test data.
inline std::unique_ptr<db::LocalSession> Connessione() {
    auto s = std::make_unique<db::LocalSession>();
    s->Open(FileDati());
    return s;
}

// Registry values the module reads or writes.
inline void PulisciRegistro() {
    const RegKey time = RegKey::Sub(ProgramProfile::Time().key);
    for (const char *v : {"loop2", "DBPathL2", "firstPass", "tStartPass"}) time.DeleteValue(QLatin1String(v));
    for (const char *v : {"serverDati", "flLog"}) RegKey::Common().DeleteValue(QLatin1String(v));
}

// Installs a message answerer for the duration of a scope; restores the test log's.
class Risponditore {
public:
    explicit Risponditore(std::function<MsgResult(const MessageRequest &)> f) {
        SetMessageHandler([f = std::move(f)](const MessageRequest &r) {
            messages().shown.append(r);
            return f(r);
        });
    }
    ~Risponditore() {
        SetMessageHandler([](const MessageRequest &r) {
            auto &log = messages();
            log.shown.append(r);
            if (!log.answers.isEmpty()) return log.answers.takeFirst();
            return r.defaultButton;
        });
    }
};

// Clean race records and a fresh database with its schema.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        PulisciRegistro();
        Gara() = s_gara{};
        Impo() = s_impo{};
        Audio() = type_audio{};
        CancellaDatabase();
        CreaSchema();
        messages().clear();
    }
    void TearDown() override {
        Gara() = s_gara{};
        Impo() = s_impo{};
    }

    // The module on the test database, without the start-up (no server probe).
    std::unique_ptr<timing::TDataB> ModuloAperto(bool loop2 = false) {
        auto d = std::make_unique<timing::TDataB>();
        d->dirDatabase = CartellaDati();
        d->ImpostaSessione(Connessione());
        d->ImpostaLoop2(loop2);
        return d;
    }

public:
    static db::Result Esegui(const QString &sql, const db::Params &p = {}) { return Connessione()->Execute(sql, p); }
    static int Conta(const QString &tabella) {
        return Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM ") + tabella).Value(QStringLiteral("n")).toInt();
    }
};

}  // namespace corvane::test
