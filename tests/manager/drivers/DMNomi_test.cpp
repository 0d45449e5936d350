// Operations of the drivers data module on a real race database.
#include "manager/core/db/Country.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QColor>
#include <QFile>
#include <QImage>

using namespace corvane;
using namespace corvane::test;

namespace {

// GoogleTest builds a new fixture object for each test, so drivers and categories made in one test
// are not shared with the next.
class DMNomiTest : public DriversFixture {};

TEST_F(DMNomiTest, FreshDatabaseHasCountriesWithFlags) {
    EXPECT_EQ(Count("SELECT COUNT(*) FROM country WHERE id = 0 AND iso = '' AND iso3 = ''"), 1);
    EXPECT_GT(Count("SELECT COUNT(*) FROM country"), 240);
    // ids follow without gaps, the countries by name
    EXPECT_EQ(Count("SELECT MAX(id) + 1 - COUNT(*) FROM country"), 0);
    // Id 0 is the blank country with empty codes, so 1 and 2 are the first real ones; ORDER BY
    // puts id 1 in rows[0].
    const db::Result r = S().Execute("SELECT country FROM country WHERE id IN (1, 2) ORDER BY id");
    EXPECT_EQ(r.rows[0][0].toString(), "Afghanistan");
    QList<QImage> flags;
    ASSERT_TRUE(dm->CaricaBandiere(flags));
    // The index serves both as a position in flags and as a country id, which works only because
    // the ids run from 0 without gaps. Lookup ignores case, and an unknown code such as XYZ falls
    // back to 0, the blank country.
    const int ita = dm->IndiceBandiera("ITA");
    EXPECT_GT(ita, 0);
    EXPECT_EQ(dm->IndiceBandiera("ita"), ita);
    EXPECT_EQ(dm->IndiceBandiera("XYZ"), 0);
    EXPECT_EQ(S().Execute("SELECT country FROM country WHERE id = :i", {{"i", ita}}).Value("country").toString(), "Italy");
    // Italy's flag: green on the left, red on the right
    const QImage &f = flags[ita];
    ASSERT_EQ(f.size(), QSize(24, 24));
    // In a 24-pixel-wide flag x = 4 lies in the left third and x = 19 in the right one, both away
    // from the stripe edges. Margins of 40 and 80 are compared instead of exact colours, so the
    // precise shade does not matter.
    EXPECT_GT(QColor(f.pixel(4, 12)).green(), QColor(f.pixel(4, 12)).red() + 40);
    EXPECT_GT(QColor(f.pixel(19, 12)).red(), QColor(f.pixel(19, 12)).green() + 80);
}

TEST_F(DMNomiTest, ExistingCountryTableIsKept) {
    // Rows 0 and 1 survive. CreaCountry must see that the table exists and leave it alone;
    // refilling it would bring the count back above 2.
    S().Execute("DELETE FROM country WHERE id > 1");
    manager::CreaCountry(S());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM country"), 2);
}

TEST_F(DMNomiTest, FlagsRewrittenFromPictureFiles) {
    const QString dir = dataHome + "/flags";
    QDir().mkpath(dir);
    QImage img(24, 24, QImage::Format_RGB888);
    img.fill(Qt::blue);
    // The file name is the two-letter code, and one name is upper case and one lower case to show
    // that both are found.
    img.save(dir + "/IT.png");
    img.save(dir + "/fr.png");
    messages().clear();
    const int mancanti = dm->AggiornaBandiere(dir);
    const int totale = Count("SELECT COUNT(*) FROM country");
    // The return value counts the countries left without a picture. Two files were supplied, so it
    // is the total less 2, with the blank country of id 0 among the missing.
    EXPECT_EQ(mancanti, totale - 2);
    EXPECT_EQ(messages().texts(), QStringList{QString("Non trovati: %1").arg(totale - 2)});
    QImage letta;
    letta.loadFromData(S().Execute("SELECT flag24 FROM country WHERE iso3 = 'ITA'").Value("flag24").toByteArray());
    // The picture is one flat colour, so any pixel would do; exact equality also shows that
    // storing it did not alter the colour.
    EXPECT_EQ(QColor(letta.pixel(5, 5)), QColor(Qt::blue));
}

TEST_F(DMNomiTest, FindMatchesSurnamePrefixesWithoutRegardToCase) {
    const int c = Categoria("Touring");
    const int rossi = Pilota("Rossi", "Mario", c);
    Pilota("Ferro", "Luca", c);
    const int romano = Pilota("ROMANO", "Anna", c);
    const int eta = Pilota("Étienne", "Jean", c);
    dm->ApriNomi();
    // "Ferro" contains "ro" but does not begin with it, so it stays out. The hits come in the
    // order the drivers were added, not by name, and "ét" finding "Étienne" needs case folding
    // beyond ASCII.
    EXPECT_EQ(dm->Trova("ro"), (QList<int>{rossi, romano}));
    EXPECT_EQ(dm->Trova("ét"), (QList<int>{eta}));
    EXPECT_EQ(dm->Trova("%"), QList<int>{});  // no wildcard
}

TEST_F(DMNomiTest, SameNameCheckFoldsAccentsAndMatchesDriversWithoutCategory) {
    const int c = Categoria("Touring"), d = Categoria("Buggy");
    const int a = Pilota("Rossi", "Nicolò", c);
    const int b = Pilota("Verdi", "Paolo", 0);
    const int n = Pilota("Neri", QString(), c);
    // Writes a real NULL whatever the helper bound for a null QString; VerNomi must treat it as
    // equal to an empty name, yet different from "x".
    S().Execute("UPDATE nomi SET nome = NULL WHERE idx = :i", {{"i", n}});
    // The trailing space, the case and the accent are all ignored. The category still counts: the
    // same name asked for in Buggy finds nothing, while Verdi, stored with category 0, matches in
    // any category asked for here.
    EXPECT_EQ(dm->VerNomi("rossi ", "NICOLÒ", c), QList<int>{a});
    EXPECT_EQ(dm->VerNomi("Rossi", "Nicolò", d), QList<int>{});
    EXPECT_EQ(dm->VerNomi("verdi", "paolo", d), QList<int>{b});
    EXPECT_EQ(dm->VerNomi("Neri", "", c), QList<int>{n});
    EXPECT_EQ(dm->VerNomi("Neri", "x", c), QList<int>{});
}

TEST_F(DMNomiTest, AbsentWithHeatPlacesAsksAndRemovesThemInOneStep) {
    const int c = Categoria("Touring");
    const int p = Pilota("Rossi", "Mario", c, {{"pres", true}});
    // Two heats, so that a Yes has to remove both places and not just the first one found.
    Batteria(1, 0, c, "Batteria 1", {p});
    Batteria(2, 0, c, "Batteria 2", {p});
    bool cambiato = true;
    messages().answers = {mrNo};
    // False means the user refused, and then neither pres nor the heat places may have changed.
    EXPECT_FALSE(dm->ImpostaPresenza(p, false, cambiato));
    EXPECT_EQ(messages().texts(), QStringList{"Concorrente inserito in batteria!!\nContinuare?"});
    EXPECT_TRUE(Col(p, "pres").toBool());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 2);
    messages().answers = {mrYes};
    EXPECT_TRUE(dm->ImpostaPresenza(p, false, cambiato));
    EXPECT_TRUE(cambiato);
    EXPECT_FALSE(Col(p, "pres").toBool());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 0);
    // present never asks; a second time changes nothing
    messages().clear();
    EXPECT_TRUE(dm->ImpostaPresenza(p, true, cambiato));
    EXPECT_TRUE(cambiato);
    // The result says that the request stands, cambiato whether the stored value really changed,
    // so repeating it gives true with cambiato false.
    EXPECT_TRUE(dm->ImpostaPresenza(p, true, cambiato));
    EXPECT_FALSE(cambiato);
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(DMNomiTest, DeleteTakesTheDriversOtherRowsAndFailsAsAWhole) {
    const int c = Categoria("Touring");
    const int p = Pilota("Rossi", "Mario", c);
    const int q = Pilota("Verdi", "Paolo", c);
    Batteria(1, 0, c, "B1", {p, q});
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:p, 11), (:p, 12), (:q, 13)", {{"p", p}, {"q", q}});
    S().Execute("INSERT INTO nomiImg (idNome, immagine) VALUES (:p, x'00')", {{"p", p}});
    SessioneGuasta g(S());
    // Only the picture delete fails. Driver and transponder rows must all still be there
    // afterwards, which holds only if the deletes share one transaction that is rolled back.
    g.guasto = "DELETE FROM nomiImg";
    dm->Collega(&g);
    EXPECT_THROW(dm->CancellaPilota(p), db::DbError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp"), 3);
    // The module goes back to the real session before the retry, and also because g is a local
    // that is destroyed before TearDown runs.
    dm->Collega(&S());
    dm->CancellaPilota(p);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkTransp"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomiImg"), 0);
}

TEST_F(DMNomiTest, HintsOfTransponderAndHeatCells) {
    const int c = Categoria("Touring");
    const int p = Pilota("Rossi", "Mario", c);
    const int q = Pilota("Verdi", "Paolo", c);
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:p, 3001), (:p, 3002)", {{"p", p}});
    // The extra transponders are numbered from 3. A driver without any gives an empty text,
    // whereas one without heats gives " - ".
    EXPECT_EQ(dm->HintTransp(p), " +Transponders: \n 3- 3001 \n 4- 3002 ");
    EXPECT_EQ(dm->HintTransp(q), "");
    EXPECT_EQ(dm->HintBatterie(q), " - ");
    Batteria(1, 1, c, "Finale A", {q}, 1);
    Batteria(3, 0, c, "Batteria 3", {p, q});
    Batteria(2, 1, c, "Semifinale", {p, p, q}, 2);
    // The number after n. is the driver's place in the list passed to Batteria: Verdi is second,
    // third (Rossi fills two places) and first. Batteria 3, with finale 0, precedes both finals,
    // and nFinale 2 comes before 1.
    EXPECT_EQ(dm->HintBatterie(q), "Batteria 3 - n.2  \nSemifinale - n.3  \nFinale A - n.1  ");
    EXPECT_EQ(manager::TDM_nomi::HintTransp2(0), "");
    EXPECT_EQ(manager::TDM_nomi::HintTransp2(7), "7");
}

TEST_F(DMNomiTest, CategoryLimitsCountPresentDrivers) {
    const int t = Categoria("Touring", 20), b = Categoria("Buggy");
    for (int i = 0; i < 12; ++i) Pilota(QString("T%1").arg(i), "x", t, {{"pres", true}});
    // The thirteenth Touring driver is not present, so he must not raise the count of 12 or the
    // total of 24.
    Pilota("Tx", "assente", t);
    for (int i = 0; i < 12; ++i) Pilota(QString("B%1").arg(i), "x", b, {{"pres", true}});
    const auto l = dm->LimitiCategorie();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].Testo(), "Touring (12");
    EXPECT_EQ(l[0].limite, 20);
    EXPECT_EQ(l[1].Testo(), "Buggy (12");
    EXPECT_EQ(dm->HintLimite(l[1]), "12");
    EXPECT_EQ(dm->TotalePresenti(), 24);
}

}  // namespace
