// The transponder check window on the loaded heat: validity by decoder type, edits stored in
// the database, series completion, closing and what the race window sees afterwards.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/FormTransponder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace corvane::test {
namespace {

using timing::TForm_nTransponder;

class TransponderTest : public FormGaraTest {
protected:
    void TearDown() override {
        w.reset();
        FormGaraTest::TearDown();
    }
    void Carica(int tipo, int primo = 1234567) {
        Impo().tipoTransponder = tipo;
        const int cat = CreaCategoria(QStringLiteral("Buggy"));
        CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"),
                     {{QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("ITA"), primo, 1},
                      {QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("GBR"), 2345678, 2},
                      {QStringLiteral("Dupont"), QStringLiteral("Luc"), QStringLiteral("FRA"), 0, 4}});
        messages().answers << mrOk << mrOk;  // warnings about invalid numbers while loading
        form->CaricaBatteria(1, 1, 0);
        ASSERT_TRUE(Gara().battCaricata);
        messages().clear();
        w = std::make_unique<TForm_nTransponder>(form.get());
        w->InviaTransponder = [this] { inviati << QStringLiteral("DATI_TRANSPONDER"); };
        w->AssegnaPendenti = [this] { ++assegnazioni; };
    }
    int Transp(const char *colonna, int idx) {
        return Esegui(QStringLiteral("SELECT %1 AS t FROM nomi WHERE idx = :i").arg(QLatin1String(colonna)),
                      {{QStringLiteral("i"), idx}})
            .Value(QStringLiteral("t"))
            .toInt();
    }
    std::unique_ptr<TForm_nTransponder> w;
    int assegnazioni = 0;
};

TEST_F(TransponderTest, ValiditaPerTipoDiDecoder) {
    struct Caso {
        int tipo;
        int64_t numero;
        bool valido;
    } casi[] = {{4, 123456, false}, {4, 1000000, true}, {4, 9999999, true}, {4, 10000000, false}, {3, 0, false},
                {2, 21, false},    {2, 20, true},       {1, 0, false},       {6, 0, true},        {6, 123, true}};
    for (const Caso &c : casi)
        EXPECT_EQ(TForm_nTransponder::NumeroValido(c.tipo, c.numero), c.valido) << c.tipo << " " << c.numero;
}

TEST_F(TransponderTest, NumeroCortoRossoEChiusuraChiede) {
    Carica(4, 123456);
    Gara().piloti[3].transp[0] = 3456789;
    w->FormShow();
    EXPECT_EQ(w->STG_transp->columnCount(), 4);
    EXPECT_EQ(w->STG_transp->columnWidth(3), 236);
    EXPECT_EQ(w->STG_transp->item(0, 1)->text(), QStringLiteral("123456"));
    EXPECT_EQ(w->STG_transp->item(0, 3)->text(), QStringLiteral("Rossi Mario"));
    EXPECT_TRUE(w->CellaRossa(0, 1));
    EXPECT_FALSE(w->CellaRossa(1, 1));
    EXPECT_EQ(w->STG_transp->item(0, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(w->STG_transp->item(2, 1)->text().isEmpty());  // empty slot
    messages().answers << mrNo;
    EXPECT_FALSE(w->FormCloseQuery());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("N. transponder non valido!\nUscire ugualmente?"));
    // a seven-digit linked number makes the slot valid, column 1 stays red
    Gara().piloti[0].transp[4] = 7654321;
    messages().clear();
    EXPECT_TRUE(w->FormCloseQuery());
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_TRUE(w->CellaRossa(0, 1));

    // decoder type 6: never red, never asked
    Impo().tipoTransponder = 6;
    Gara().piloti[0].transp.fill(0);
    w->MostraTransponder();
    EXPECT_FALSE(w->CellaRossa(0, 1));
    EXPECT_TRUE(w->FormCloseQuery());
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(TransponderTest, ModificheSalvateEInviateAllaChiusura) {
    Carica(4);
    const int idRossi = Gara().piloti[0].nomeid;
    w->FormShow();
    // an edit asks, then stores only the edited column
    messages().answers << mrYes;
    w->CellaModificata(0, 2, QStringLiteral("7777777"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Confermi il salvataggio permanente del transponder?")});
    EXPECT_EQ(Transp("transp2", idRossi), 7777777);
    EXPECT_EQ(Transp("transp", idRossi), 1234567);
    EXPECT_TRUE(w->daInviare);
    // both cells emptied: the slot's nine numbers go for this race, the database keeps the other column
    Gara().piloti[0].transp[5] = 5555555;
    messages().answers << mrYes << mrYes;
    w->CellaModificata(0, 1, QStringLiteral("0"));
    w->CellaModificata(0, 2, QString());
    for (int32_t t : Gara().piloti[0].transp) EXPECT_EQ(t, 0);
    EXPECT_EQ(Transp("transp", idRossi), 0);
    EXPECT_EQ(Transp("transp2", idRossi), 0);

    // a number waiting from the receive log is placed by a click, with the question
    w->daAssegnare = 3456789;
    messages().clear();
    w->ClickCella(2, 1);  // an empty row: the number keeps waiting
    EXPECT_EQ(w->daAssegnare, 3456789);
    EXPECT_TRUE(w->STG_transp->item(2, 1)->text().isEmpty());
    messages().answers << mrYes;
    w->ClickCella(0, 1);
    EXPECT_EQ(w->daAssegnare, 0);
    EXPECT_EQ(w->STG_transp->item(0, 1)->text(), QStringLiteral("3456789"));
    EXPECT_EQ(Transp("transp", idRossi), 3456789);

    // closing copies the cells into the slots and sends the assignments once hidden
    inviati.clear();
    messages().answers << mrYes;  // Dupont has no number
    EXPECT_TRUE(w->FormCloseQuery());
    EXPECT_EQ(Gara().piloti[0].transp[0], 3456789);
    EXPECT_FALSE(w->cambiato);  // no race runs
    w->FormHide();
    EXPECT_EQ(inviati, QStringList{QStringLiteral("DATI_TRANSPONDER")});
    EXPECT_EQ(assegnazioni, 1);
}

TEST_F(TransponderTest, CompletaDaUnaSerieSoloChiNonHaNumeri) {
    Carica(4);
    Imposta(QStringLiteral("colorTransp2"), QStringLiteral("Blu"));
    for (int k = 1; k <= 4; ++k)
        Esegui(QStringLiteral("INSERT INTO impostaTranspGen (idx, serie1, serie2) VALUES (:i, :a, :b)"),
               {{QStringLiteral("i"), k}, {QStringLiteral("a"), 1000000 + k}, {QStringLiteral("b"), 2000000 + k}});
    w->FormShow();
    EXPECT_EQ(w->LAB_serie[1]->text(), QStringLiteral("Blu"));
    w->RB_serie[1]->setChecked(true);
    messages().answers << mrYes;
    w->BUT_completaClick();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Conferma:\r\nserie2 Blu?"));
    EXPECT_EQ(messages().shown[0].caption, QStringLiteral("Attenzione!"));
    EXPECT_EQ(w->STG_transp->item(0, 1)->text(), QStringLiteral("1234567"));  // kept
    EXPECT_EQ(w->STG_transp->item(3, 1)->text(), QStringLiteral("2000004"));  // Dupont, slot 3: row 4
    EXPECT_TRUE(w->daInviare);
    EXPECT_EQ(Conta(QStringLiteral("nomi WHERE transp = 2000004")), 0);  // not stored
}

// F2 in column 2 opens the list of pool transponders nobody has; a pick stores its number,
// a typed number is kept as typed.
TEST_F(TransponderTest, ElencoDeiTransponderConF2) {
    Carica(4);
    const int idSmith = Gara().piloti[1].nomeid;
    Esegui(QStringLiteral("INSERT INTO nomi (nome, cognome, transp, transp2) VALUES ('Ugo', 'Neri', 4444444, NULL)"));
    Esegui(QStringLiteral("UPDATE nomi SET transp2 = 9000002 WHERE cognome = 'Dupont'"));
    const QList<QPair<int, const char *>> pool = {
        {9000001, "Blu 1"}, {9000002, "Blu 2"}, {9000003, "Blu 3"}, {1234567, "Rosso"}, {0, "vuoto"}};
    for (const auto &[n, d] : pool)
        Esegui(QStringLiteral("INSERT INTO transpRic (numero, descriz) VALUES (:n, :d)"),
               {{QStringLiteral("n"), n}, {QStringLiteral("d"), QString::fromLatin1(d)}});
    Gara().piloti[1].transp[0] = 9000003;  // the number to keep: his entry 0, no longer in column 1
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->isVisible(); }));
    w->STG_transp->item(1, 1)->setText(QStringLiteral("2345678"));

    // rented to Dupont (9000002), in column 1 (1234567) and 0 are left out; the kept one is marked
    w->STG_transp->setCurrentCell(1, 2);
    w->ClickCella(1, 2);
    EXPECT_EQ(w->VociElenco(), (QStringList{QStringLiteral("Blu 1"), QStringLiteral("->Blu 3")}));
    EXPECT_EQ(w->sceltaElenco, -1);
    EXPECT_EQ(w->HintCella(1, 1), QString());
    w->STG_transp->setFocus();
    QTest::keyClick(w->STG_transp, Qt::Key_F2);
    auto *c = w->STG_transp->findChild<QComboBox *>();
    ASSERT_NE(c, nullptr) << "F2 opens the list";
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->currentIndex(), 1);
    EXPECT_EQ(c->currentText(), QString());  // the cell's text
    c->hidePopup();
    c->setCurrentIndex(0);
    emit c->activated(0);
    EXPECT_EQ(w->sceltaElenco, 0);
    messages().answers << mrYes;
    emit w->STG_transp->itemDelegate()->commitData(c);
    emit w->STG_transp->itemDelegate()->closeEditor(c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->STG_transp->item(1, 2)->text(), QStringLiteral("9000001"));
    EXPECT_EQ(Transp("transp2", idSmith), 9000001);
    EXPECT_EQ(w->sceltaElenco, -1);
    EXPECT_EQ(w->HintCella(1, 2), QStringLiteral("Blu 1"));

    // another key opens the digit editor; what is typed is stored
    w->STG_transp->setCurrentCell(1, 2);
    w->sceltaElenco = 1;  // a pick left from an earlier list
    w->STG_transp->setFocus();
    QTest::keyClicks(w->STG_transp, QStringLiteral("7"));
    auto *e = w->STG_transp->findChild<QLineEdit *>();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(w->conElenco);
    QTest::keyClicks(e, QStringLiteral("000007x"));
    EXPECT_EQ(e->text(), QStringLiteral("7000007"));
    messages().answers << mrYes;
    emit w->STG_transp->itemDelegate()->commitData(e);
    emit w->STG_transp->itemDelegate()->closeEditor(e);
    EXPECT_EQ(w->STG_transp->item(1, 2)->text(), QStringLiteral("7000007"));
    EXPECT_EQ(Transp("transp2", idSmith), 7000007);
    messages().answers << mrYes;
    w->close();
}

TEST_F(TransponderTest, DuranteLaGaraComandiSpentiEIconaDelCambio) {
    form->show();  // showing clears the race data: before the heat is loaded
    Carica(4);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    Passa(0, 20000);
    form->Peers().MostraTransponder = [this](bool inGara) {
        TForm_nTransponder f(form.get());
        f.solaLettura = inGara;
        QTimer::singleShot(0, &f, [&f] {
            EXPECT_FALSE(f.BUT_ricarica->isEnabled());
            EXPECT_FALSE(f.BUT_completa->isEnabled());
            EXPECT_FALSE(f.RB_serie[0]->isEnabled());
            // Smith has no lap yet: his cells are yellow
            EXPECT_EQ(f.STG_transp->item(1, 1)->background().color(), QColor(255, 255, 0));
            EXPECT_NE(f.STG_transp->item(0, 1)->background().color(), QColor(255, 255, 0));
            messages().answers << mrYes;
            f.CellaModificata(1, 1, QStringLiteral("2345679"));
            messages().answers << mrYes;  // Dupont has no number
            f.close();
        });
        f.exec();
        return f.cambiato;
    };
    EXPECT_TRUE(form->IMG_chTransp->isHidden());
    form->IMG_autoClick();
    EXPECT_FALSE(form->IMG_chTransp->isHidden());
    EXPECT_EQ(Gara().piloti[1].transp[0], 2345679) << messages().texts().join("|").toStdString();
}

}  // namespace
}  // namespace corvane::test
