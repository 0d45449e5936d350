#pragma once
// The whole management program on a meeting as a race office would type it, in the language
// of the test's parameter: the fixture of the whole-window tests.
#include "apps/manager/ProgrammaManager.h"
#include "platform/Lang.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/manager/core/RiunioneNomiLunghi.h"

#include <gtest/gtest.h>

namespace corvane::test {

class ProgrammaFixture : public FrameFixture, public ::testing::WithParamInterface<int> {
protected:
    void Registra(manager::ModuliAvvio &m) override { manager::RegistraProgramma(m); }
    void TearDown() override {
        FrameFixture::TearDown();
        Lang().SetActive(kItaliano);
    }
    void Riunione(int lingua) {
        ASSERT_TRUE(Start());
        RiunioneNomiLunghi(S(), lingua);
        dataB.reset();
    }
};

}  // namespace corvane::test
