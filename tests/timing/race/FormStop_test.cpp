// The splash and about picture: the program's name is drawn whole inside the rounded box.
#include "platform/Registry.h"
#include "timing/race/FormStop.h"

#include <QImage>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// Columns of the name's row (y 90..150) that hold white ink.
std::pair<int, int> InchiostroNome(const QImage &img) {
    int primo = img.width(), ultimo = -1;
    for (int y = 90; y < 150; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0 && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                primo = std::min(primo, x);
                ultimo = std::max(ultimo, x);
            }
        }
    return {primo, ultimo};
}

class SplashTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { SetCurrentProfile(ProgramProfile::Manager()); }
};

TEST_P(SplashTest, TheProgramNameIsNotClipped) {
    SetCurrentProfile(GetParam() == 0 ? ProgramProfile::Manager() : ProgramProfile::Time());
    const QImage img = timing::TfStartApp::Immagine();
    const auto [primo, ultimo] = InchiostroNome(img);
    ASSERT_GE(ultimo, 0) << "no name drawn";
    // whole and clear of the edges: the letters start and end inside the box
    EXPECT_GE(primo, 10);
    EXPECT_LE(ultimo, img.width() - 11);
    // and still large: at least half the width of the box
    EXPECT_GE(ultimo - primo, img.width() / 2);
}

INSTANTIATE_TEST_SUITE_P(Programmi, SplashTest, ::testing::Values(0, 1),
                         [](const auto &i) { return i.param == 0 ? std::string("Manager") : std::string("Time"); });

}  // namespace
}  // namespace corvane::test
