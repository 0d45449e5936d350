// The ".xls" reader's child process: freexl only for a container that our own reading has
// read whole.
#include "platform/fogli/Fogli.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QString Fixture(const char *nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome); }

}  // namespace

// A container whose directory cannot be read (from an outside fuzzing run; freexl 1.0.6
// underflows a stack buffer while opening it) is refused as damaged by our own reading of
// the container: freexl never opens it, so the child neither stops nor reports.
TEST(FogliXlsFiglio, ContainerThatCannotBeReadIsRefusedWithoutFreexl) {
    const QString file = Fixture("xls-broken-directory.xls");
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartella(file, c, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << err.testo.toStdString();
    // our reading's reason, not that of a child that stopped
    EXPECT_TRUE(err.testo.startsWith(QStringLiteral("damaged Excel file: "))) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
}
