#pragma once
// A fresh data folder per test, and the management program's database module on it.
#include "manager/core/db/DataB.h"
#include "platform/Instance.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace corvane::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        Lang().SetActive(kItaliano);
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                             QLatin1Char('_') +
                             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dataHome = tempDir() + QStringLiteral("/data_") + name;
        QDir(dataHome).removeRecursively();
        QDir().mkpath(dataHome);
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
        manager::s_impo = manager::TImpo();
    }
    void TearDown() override {
        dataB.reset();
        messages().clear();
        Lang().SetActive(kItaliano);
    }

    QString DbDir() const { return dataHome + QStringLiteral("/Ostrabel/Corvane5/"); }
    QString DbFile() const { return DbDir() + QStringLiteral("Corvane5.db"); }

    // Starts the module as the program does; false when the start ended the program.
    bool Start() {
        dataB = std::make_unique<manager::TDataB>();
        return dataB->DataBCreate();
    }
    // A second connection on the race database file, as another program would have.
    std::unique_ptr<db::LocalSession> Raw() {
        QDir().mkpath(DbDir());
        auto s = std::make_unique<db::LocalSession>(QStringLiteral("Raw"));
        s->Open(DbFile());
        return s;
    }
    db::Session &S() { return dataB->DBDatabase1(); }
    int Count(const QString &sql) { return S().Execute(sql).rows[0].value(0).toInt(); }

    QString dataHome;
    std::unique_ptr<manager::TDataB> dataB;
};

}  // namespace corvane::test
