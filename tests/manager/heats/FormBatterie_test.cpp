/*
 * Drives the heats page through its two trees, with mouse events, actions and keys, and checks the
 * outcome in the database rows, in the texts and icons of the nodes, and in the messages sent to
 * the main window. The usual path is to insert categories, drivers and races, call Mostra to draw
 * them, act on nodes found with Nodo or Nome, and read the places back with Letti. Rows written
 * after Mostra need a refresh before the trees show them. TFormDatiBatt::esecutore takes over the
 * running of the race data dialog, and answers to message boxes are queued before the command that
 * asks.
 */
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormDatiBatt.h"

#include "tests/manager/heats/HeatsFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;

namespace {

// Argument orders differ: Nodo takes the kind and then the number, while Gara, Posto and Letti
// take the number first. Kinds are 0 for heats, 1 for finals and 2 for practice, but the top nodes
// of the heats tree stand in the order practice, heats, finals. Places count from 1 in Posto and
// from 0 in Letti and in child(), so place 3 is child(2).
class FormBatterieTest : public test::HeatsFixture {
protected:
    void SetUp() override {
        HeatsFixture::SetUp();
        dati = std::make_unique<TFormDatiBatt>(*dmBatt);
        form = std::make_unique<TFormBatterie>(*dmBatt);
        // The page gets plain pointers to the dialog and, below, to the receiver; both have to
        // outlive it.
        form->formDati = dati.get();
        principale = std::make_unique<FunctionReceiver>([this](const WinMessage &m) {
            ricevuti.push_back(m);
            return 0;
        });
        form->principale = principale.get();
        form->resize(900, 700);
    }
    // The order matters. esecutore is static and its lambdas refer to locals of the finished test,
    // so it is cleared at once. The page goes before the dialog and the receiver it points to, and
    // all three go before the base class takes down what they work on. Left to the members,
    // destruction would come after the base TearDown and would take the receiver before the page.
    void TearDown() override {
        TFormDatiBatt::esecutore = nullptr;
        form.reset();
        dati.reset();
        principale.reset();
        HeatsFixture::TearDown();
    }
    // Shows the page and waits for its deferred refresh.
    void Mostra() {
        form->show();
        // Three top nodes mean that the tree has been drawn. An ASSERT in a helper leaves the
        // helper alone, so after a failed wait the body of the test still goes on.
        ASSERT_TRUE(test::waitFor([&] { return form->TRV_batt->topLevelItemCount() == 3; }));
        QCoreApplication::processEvents();
    }
    // Returns null if the race is not drawn, which some tests check for. The level is tested
    // first, so DatiBatt is read on race nodes alone. A redraw may replace the nodes, so look the
    // race up again after a command instead of keeping the pointer.
    QTreeWidgetItem *Nodo(int finale, int num) {
        for (QTreeWidgetItemIterator it(form->TRV_batt); *it; ++it)
            if (TFormBatterie::Livello(*it) == 2 && TFormBatterie::DatiBatt(*it)->num == num &&
                TFormBatterie::DatiBatt(*it)->finale == finale)
                return *it;
        return nullptr;
    }
    // Drivers stand on level 1, below the header of their category, with their frequencies one
    // level further down. Null means that the driver is not listed, for example because of the
    // filter in force.
    QTreeWidgetItem *Nome(int id) {
        for (QTreeWidgetItemIterator it(form->TRV_nomi); *it; ++it)
            if (TFormBatterie::Livello(*it) == 1 && TFormBatterie::DatiNomi(*it)->idPilota == id) return *it;
        return nullptr;
    }
    QTreeWidgetItem *Intestazione(int cat) {
        for (int i = 0; i < form->TRV_nomi->topLevelItemCount(); ++i)
            if (TFormBatterie::DatiNomi(form->TRV_nomi->topLevelItem(i))->cat == cat) return form->TRV_nomi->topLevelItem(i);
        return nullptr;
    }
    // A node below a closed parent has no rectangle, so the parents are opened first, and the
    // scroll brings the node into the viewport. The point is in viewport coordinates and goes
    // stale once the tree scrolls or is redrawn.
    QPoint Punto(QTreeWidget *t, QTreeWidgetItem *it) {
        for (QTreeWidgetItem *p = it->parent(); p; p = p->parent()) p->setExpanded(true);
        t->scrollToItem(it);
        return t->visualItemRect(it).center();
    }
    // b is the button that changed and bs the buttons still held: a move passes NoButton with the
    // left button in bs, a release passes the left button with none held. sendEvent delivers at
    // once, without going through the event queue.
    static void Mouse(QWidget *w, QEvent::Type t, const QPoint &p, Qt::MouseButton b, Qt::MouseButtons bs,
                      Qt::KeyboardModifiers m) {
        QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b, bs, m);
        QApplication::sendEvent(w, &e);
    }
    // A drag with real mouse events, from a node of one tree to a node of the heats tree.
    void Trascina(QTreeWidget *da, QTreeWidgetItem *sorgente, QTreeWidgetItem *bersaglio, Qt::KeyboardModifiers mod = {}) {
        // The source point is taken before the target is scrolled to. Within one tree both nodes
        // therefore have to fit into the view together, or p0 would point at another row.
        const QPoint p0 = Punto(da, sorgente);
        // While a button is down, the widget that was pressed goes on receiving the mouse. The
        // target is therefore translated into the coordinates of the source viewport, even if it
        // lies in the other tree.
        const QPoint dest = da->viewport()->mapFromGlobal(form->TRV_batt->viewport()->mapToGlobal(Punto(form->TRV_batt, bersaglio)));
        Mouse(da->viewport(), QEvent::MouseButtonPress, p0, Qt::LeftButton, Qt::LeftButton, {});
        // A short step comes before the jump to the target, so that the drag starts near the
        // source. The modifiers are passed with the last move and the release, not with the press.
        Mouse(da->viewport(), QEvent::MouseMove, p0 + QPoint(8, 0), Qt::NoButton, Qt::LeftButton, {});
        Mouse(da->viewport(), QEvent::MouseMove, dest, Qt::NoButton, Qt::LeftButton, mod);
        Mouse(da->viewport(), QEvent::MouseButtonRelease, dest, Qt::LeftButton, Qt::NoButton, mod);
        QCoreApplication::processEvents();
    }
    // Changing the current node is what makes the page enable or disable its actions, and a
    // disabled QAction ignores trigger(). A command has to be preceded by the right selection, or
    // nothing happens.
    void Seleziona(QTreeWidgetItem *n) {
        for (QTreeWidgetItem *p = n->parent(); p; p = p->parent()) p->setExpanded(true);
        n->treeWidget()->setCurrentItem(n);
    }
    // Runs the event loop first, so that messages still queued are counted. The list is not
    // emptied here: a test clears ricevuti before the step it wants to measure, and a second call
    // returns the same messages again.
    QList<WinMessage> Orari() {
        QCoreApplication::processEvents();
        QList<WinMessage> l;
        for (const auto &m : ricevuti)
            if (m.msg == WM_ORARI) l << m;
        return l;
    }

    std::unique_ptr<TFormDatiBatt> dati;
    std::unique_ptr<TFormBatterie> form;
    std::unique_ptr<FunctionReceiver> principale;
    std::vector<WinMessage> ricevuti;
};

}  // namespace

TEST_F(FormBatterieTest, RacesWithoutAndWithAbsentDrivers) {
    const int a = Categoria("ELE");
    const int p1 = Pilota({"Rossi", a, 27.145, 27.145});
    // The false at the end makes the driver absent. He can still hold a row in linkBatt, and the
    // page has to cope with it.
    const int assente = Pilota({"Bianchi", a, 0, 0, 0, 0, false});
    const int solo = Pilota({"Verdi", a, 0, 0, 0, 0, false});
    Gara(1, 0, a, "Batteria n.1");
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 1, p1);
    Posto(2, 0, 4, assente);
    Gara(3, 0, a, "Batteria n.3");
    Posto(3, 0, 1, solo);
    Mostra();
    // A race without rows is drawn with 20 empty places, whereas race 3, whose one driver is
    // absent, is not drawn at all.
    QTreeWidgetItem *vuota = Nodo(0, 1);
    ASSERT_TRUE(vuota);
    EXPECT_EQ(vuota->text(0), QStringLiteral("Batteria n.1 (0)"));
    ASSERT_EQ(vuota->childCount(), 20);
    EXPECT_EQ(vuota->child(0)->text(0), QStringLiteral("01 -"));
    EXPECT_EQ(vuota->child(19)->text(0), QStringLiteral("20 -"));
    EXPECT_FALSE(Nodo(0, 3));  // only absent drivers

    QTreeWidgetItem *due = Nodo(0, 2);
    ASSERT_TRUE(due);
    // The count covers present drivers: race 2 has two rows, one of them for an absent driver, so
    // it shows (1), and his place 4 reads as empty.
    EXPECT_EQ(due->text(0), QStringLiteral("Batteria n.2 (1)"));
    EXPECT_TRUE(due->child(0)->text(0).startsWith(QStringLiteral("01 [")));
    EXPECT_EQ(due->child(0)->childCount(), 3);
    EXPECT_EQ(TFormBatterie::Icona(due->child(0)->child(0)), kIconaInUso);
    EXPECT_EQ(due->child(3)->text(0), QStringLiteral("04 -"));
    EXPECT_EQ(due->parent()->text(0), QStringLiteral("________Categoria: ELE"));
    EXPECT_TRUE(form->TRV_batt->topLevelItem(0)->text(0).contains(QStringLiteral("LIBERE")));
    EXPECT_TRUE(form->TRV_batt->topLevelItem(1)->text(0).contains(QStringLiteral("BATTERIE")));
    // The next save drops the absent driver's row.
    form->SalvaBatteria(due);
    EXPECT_EQ(Letti(2, 0)[3], 0);
    EXPECT_EQ(Letti(2, 0)[0], p1);
}

TEST_F(FormBatterieTest, DropsFromTheDriversTree) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int pa = Pilota({"Alfa", a});
    Gara(1, 0, b, "Batteria n.1");
    Gara(1, 1, b, "Gara Singola", 0);
    Gara(2, 1, b, "Finale A", 1, "A");
    Gara(2, 0, a, "Batteria n.2");
    Mostra();
    // A driver of category A is refused by a heat and by a lettered final of category B. The
    // single race, created with level 0, accepts him.
    Trascina(form->TRV_nomi, Nome(pa), Nodo(0, 1)->child(0));
    EXPECT_EQ(Occupati(Letti(1, 0)), 0);
    Trascina(form->TRV_nomi, Nome(pa), Nodo(1, 2)->child(0));
    EXPECT_EQ(Occupati(Letti(2, 1)), 0);
    Trascina(form->TRV_nomi, Nome(pa), Nodo(1, 1));
    EXPECT_EQ(Letti(1, 1)[0], pa);

    // Onto place 3 of a heat of his category: the row, and WM_ORARI 3 naming the race.
    ricevuti.clear();
    Trascina(form->TRV_nomi, Nome(pa), Nodo(0, 2)->child(2));
    EXPECT_EQ(Letti(2, 0)[2], pa);
    // A drop leaves numerato at 0, unlike the double-click, after which it is still 1.
    EXPECT_EQ(Numerato(pa), 0);
    const auto orari = Orari();
    ASSERT_EQ(orari.size(), 1);
    EXPECT_EQ(orari[0].lParam, 3);
    const auto g = std::any_cast<TDatiMainBatt>(orari[0].data);
    EXPECT_EQ(g.num, 2);
    EXPECT_EQ(g.finale, 0);
    EXPECT_EQ(Nodo(0, 2)->text(0), QStringLiteral("Batteria n.2 (1)"));
    // Already in it.
    Trascina(form->TRV_nomi, Nome(pa), Nodo(0, 2));
    EXPECT_EQ(Occupati(Letti(2, 0)), 1);
}

TEST_F(FormBatterieTest, FilteredListLosesThePlacedDriver) {
    const int a = Categoria("A");
    QList<int> ids;
    for (int i = 0; i < 12; ++i) ids << Pilota({QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), a});
    Gara(1, 0, a, "Batteria n.1");
    Gara(1, 1, a, "Finale", 1, "A");
    Mostra();
    // The drivers tree now lists those without a heat. A final does not count as one, which is why
    // ids[0] vanishes after his drop and ids[1] does not.
    form->RAB_noBatt->click();
    QTreeWidgetItem *h = Intestazione(a);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(0), QStringLiteral("Categoria: \"A\" (12)"));
    Trascina(form->TRV_nomi, Nome(ids[0]), Nodo(0, 1));
    EXPECT_EQ(Intestazione(a)->text(0), QStringLiteral("Categoria: \"A\" (11)"));
    EXPECT_FALSE(Nome(ids[0]));
    // Into a final he stays listed.
    Trascina(form->TRV_nomi, Nome(ids[1]), Nodo(1, 1));
    EXPECT_TRUE(Nome(ids[1]));
    EXPECT_EQ(Letti(1, 1)[0], ids[1]);
}

TEST_F(FormBatterieTest, DragsWithinTheHeatsTree) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    const int p3 = Pilota({"Tre", a});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 3, p1);
    Posto(1, 0, 7, p2);
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 1, p3);
    Mostra();
    // 3 onto 7 swaps; with Ctrl it is refused.
    Trascina(form->TRV_batt, Nodo(0, 1)->child(2), Nodo(0, 1)->child(6), Qt::ControlModifier);
    EXPECT_EQ(Letti(1, 0)[2], p1);
    // child(2) and child(6) are places 3 and 7: p1 goes to place 7 and p2 to place 3.
    Trascina(form->TRV_batt, Nodo(0, 1)->child(2), Nodo(0, 1)->child(6));
    EXPECT_EQ(Letti(1, 0)[2], p2);
    EXPECT_EQ(Letti(1, 0)[6], p1);
    // An empty place onto another race that has an empty place: refused, also onto its driver.
    Trascina(form->TRV_batt, Nodo(0, 1)->child(0), Nodo(0, 2)->child(0));
    EXPECT_EQ(Letti(2, 0)[0], p3);
    EXPECT_EQ(Letti(1, 0)[0], 0);
    // Ctrl into another race of the same kind and category: the driver stands in both.
    ricevuti.clear();
    Trascina(form->TRV_batt, Nodo(0, 1)->child(6), Nodo(0, 2)->child(5), Qt::ControlModifier);
    EXPECT_EQ(Letti(2, 0)[5], p1);
    EXPECT_EQ(Letti(1, 0)[6], p1);
    const auto orari = Orari();
    ASSERT_EQ(orari.size(), 1);
    // The message names heat 1, where the drag began, although the new row is in heat 2.
    EXPECT_EQ(std::any_cast<TDatiMainBatt>(orari[0].data).num, 1);
    // A swap that would put p1 twice into heat 2 is refused.
    test::messages().clear();
    // Heat 1 now has p1 in place 7; heat 2 has p3 in place 1 and p1 in place 6. Exchanging place 1
    // of heat 2 with place 7 of heat 1 would bring p1 into heat 2 a second time.
    Trascina(form->TRV_batt, Nodo(0, 2)->child(0), Nodo(0, 1)->child(6));
    EXPECT_EQ(test::messages().texts(), QStringList{QStringLiteral("Concorrente già inserito!!")});
    EXPECT_EQ(Letti(1, 0)[6], p1);
    EXPECT_EQ(Letti(2, 0)[0], p3);
}

TEST_F(FormBatterieTest, FrequencyAndTransponderIcons) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145});
    const int p2 = Pilota({"Due", a, 27.145, 27.145});
    const int p3 = Pilota({"Tre", a, 27.145, 27.145});
    // 27.150 is 0.005 away from 27.145: not equal, yet near enough for the icon of a close
    // frequency.
    const int p4 = Pilota({"Quattro", a, 27.150, 27.150});
    // p5 and p6 share both the frequency and the transponder 500, so heat 3 shows which of the two
    // clashes takes precedence.
    const int p5 = Pilota({"Cinque", a, 99.999, 99.999, 0, 0, true, 500});
    const int p6 = Pilota({"Sei", a, 99.999, 99.999, 0, 0, true, 500});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Posto(1, 0, 2, p2);
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 1, p3);
    Posto(2, 0, 2, p4);
    Gara(3, 0, a, "Batteria n.3");
    Posto(3, 0, 1, p5);
    Posto(3, 0, 2, p6);
    Gara(4, 0, a, "Batteria n.4");
    // p1 also stands in heat 1, where he clashes. Icons are worked out race by race, so his place
    // in heat 4 brings no clash along.
    Posto(4, 0, 1, p1);
    Posto(4, 0, 2, p5);
    Mostra();
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)->child(0)), kIconaStessa);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)->child(1)), kIconaStessa);
    // The race node repeats the clash of its places, so that it can be seen while the race is
    // closed.
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)), kIconaStessa);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 2)->child(0)), kIconaVicina);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 2)->child(1)), kIconaVicina);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 4)->child(1)), kIconaNessuna);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 4)), kIconaNessuna);
    // Transponder clash: race icon 0, the places keep 0, no frequency icons.
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 3)), kIconaTransp);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 3)->child(0)), kIconaTransp);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 3)->child(2)), kIconaNessuna);
}

TEST_F(FormBatterieTest, NewRaceDialog) {
    const int a = Categoria("A");
    Pilota({"Uno", a});
    for (int n = 1; n <= 3; ++n) Gara(n, 0, a, QStringLiteral("Batteria n.%1").arg(n));
    Gara(1, 1, a, "Finale A", 1, "A");
    Mostra();
    // Starts as true, so that the EXPECT_FALSE after the command also fails if the dialog code
    // below never ran.
    bool okAbilitato = true;
    TFormDatiBatt::esecutore = [&](TFormDatiBatt &d) {
        EXPECT_EQ(d.EDI_descriz->text(), QStringLiteral("Batteria n.4"));
        EXPECT_FALSE(d.CBX_finali->isEnabled());
        EXPECT_FALSE(d.CBX_codFinale->isEnabled());
        EXPECT_TRUE(d.DBL_cat->isEnabled());
        okAbilitato = d.BBT_ok->isEnabled();
        // The selected node is a kind, not a category, so the dialog opens without one and OK
        // stays disabled until a category is picked.
        d.DBL_cat->setCurrentIndex(d.DBL_cat->findData(a));
        EXPECT_TRUE(d.BBT_ok->isEnabled());
        d.BBT_okClick();
        return true;
    };
    Seleziona(form->TRV_batt->topLevelItem(1));
    ricevuti.clear();
    form->ACT_nuova->trigger();
    EXPECT_FALSE(okAbilitato);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE num = 4 AND finale = 0 AND nFinale = 0 AND codFinale = '' AND "
                    "descriz = 'Batteria n.4'"),
              1);
    ASSERT_TRUE(Nodo(0, 4));
    EXPECT_EQ(Nodo(0, 4)->text(0), QStringLiteral("Batteria n.4 (0)"));
    // Creating a race sends one message with lParam 2; placing a driver by drag sends 3.
    EXPECT_EQ(Orari().size(), 1);
    EXPECT_EQ(Orari()[0].lParam, 2);

    // On a finals category node: "Nuova Finale", "Finale", "A", category locked.
    TFormDatiBatt::esecutore = [&](TFormDatiBatt &d) {
        EXPECT_EQ(d.EDI_descriz->text(), QStringLiteral("Nuova Finale"));
        EXPECT_EQ(d.CBX_finali->currentText(), QStringLiteral("Finale"));
        EXPECT_EQ(d.CBX_codFinale->currentText(), QStringLiteral("A"));
        EXPECT_FALSE(d.DBL_cat->isEnabled());
        EXPECT_TRUE(d.BBT_ok->isEnabled());
        // "Gara Singola" empties and disables the letter; "Semifinale" enables it.
        d.CBX_finali->setCurrentIndex(1);
        // The change handler is called directly after the index is set, so the checks on the
        // letter box do not depend on which signal reaches it.
        d.CBX_finaliChange();
        EXPECT_FALSE(d.CBX_codFinale->isEnabled());
        EXPECT_EQ(d.CBX_codFinale->currentText(), QString());
        // Entry 3 is stored as nFinale 2, one less than its index. In the same way the single race
        // at index 1 is stored as 0.
        d.CBX_finali->setCurrentIndex(3);
        d.CBX_finaliChange();
        EXPECT_TRUE(d.CBX_codFinale->isEnabled());
        d.CBX_codFinale->setCurrentText(QStringLiteral("B"));
        d.BBT_okClick();
        return true;
    };
    // Numbers run separately for each kind: one final exists, so the new one becomes 2 although
    // there are four heats by now.
    Seleziona(Nodo(1, 1)->parent());
    form->ACT_nuova->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE num = 2 AND finale = 1 AND nFinale = 2 AND codFinale = 'B'"), 1);
    ASSERT_TRUE(Nodo(1, 2));
    EXPECT_EQ(Nodo(1, 2)->text(0), QStringLiteral("[Semifinale B] Nuova Finale (0)"));

    // Cancel: nothing.
    TFormDatiBatt::esecutore = [](TFormDatiBatt &) { return false; };
    // Messages still queued from the previous command are delivered and dropped first, so that the
    // empty list at the end speaks for the cancelled dialog alone.
    QCoreApplication::processEvents();
    ricevuti.clear();
    Seleziona(form->TRV_batt->topLevelItem(0));
    form->ACT_nuova->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 2"), 0);
    EXPECT_TRUE(Orari().isEmpty());
}

TEST_F(FormBatterieTest, DeleteAsksOnceOrTwice) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    Gara(1, 0, a, "Batteria n.1");
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 1, p1);
    // This gara row makes race 2 count as run and brings up the second question. Race 3 has a
    // driver but no such row and gets one question.
    S().Execute("INSERT INTO gara (batteria, finale, prova) VALUES (2, 0, 1)");
    Gara(3, 0, a, "Batteria n.3");
    Posto(3, 0, 1, p1);
    Mostra();
    // Empty: no question.
    Seleziona(Nodo(0, 1));
    form->ACT_elimina->trigger();
    EXPECT_TRUE(test::messages().shown.isEmpty());
    EXPECT_FALSE(Nodo(0, 1));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE num = 1"), 0);
    // With drivers and results: two questions; No to the second deletes nothing.
    test::messages().answers = {mrYes, mrNo};
    Seleziona(Nodo(0, 2));
    form->ACT_elimina->trigger();
    ASSERT_EQ(test::messages().shown.size(), 2);
    EXPECT_EQ(test::messages().shown[0].text,
              QStringLiteral("[A] \"Batteria n.2\"\nConfermi la cancellazione della batteria?"));
    EXPECT_TRUE(test::messages().shown[1].text.startsWith(QStringLiteral("Questa operazione")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE num = 2"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara"), 1);
    // One question for drivers without results; the last race takes its category node along.
    test::messages().clear();
    test::messages().answers = {mrYes, mrYes};
    Seleziona(Nodo(0, 2));
    form->ACT_elimina->trigger();
    // Replacing the answers does not clear the boxes already shown: two for race 2 and one for
    // race 3 give the three counted below.
    test::messages().answers = {mrYes};
    Seleziona(Nodo(0, 3));
    form->ACT_elimina->trigger();
    EXPECT_EQ(test::messages().shown.size(), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 0);
    EXPECT_EQ(form->TRV_batt->topLevelItem(1)->childCount(), 0);
}

TEST_F(FormBatterieTest, DeleteDriversAnsweredNoStillQueuesItsNotice) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    // Set before the page is shown, because this test counts the notices written to toWeb.
    dataB->ScriviImpo("webStato", "1");
    Gara(5, 1, a, "Finale A", 1, "A");
    Posto(5, 1, 1, p1);
    Mostra();
    test::messages().answers = {mrNo};
    Seleziona(Nodo(1, 5)->child(0));
    // The selected node is a place, but the command works on its whole race. With No the driver
    // stays while the notice is written all the same, so a row in toWeb does not prove that
    // anything changed.
    form->ACT_eliminaPiloti->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toWeb WHERE tabella = 'batt' AND batteria = 5 AND finale = 1"), 1);
    test::messages().answers = {mrYes};
    // No new selection is made here: after the No the place is still selected and the action still
    // enabled.
    form->ACT_eliminaPiloti->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 1);
    EXPECT_EQ(Nodo(1, 5)->childCount(), 20);
    EXPECT_EQ(Nodo(1, 5)->text(0), QStringLiteral("[Finale A] Finale A (0)"));
}

TEST_F(FormBatterieTest, ConfirmAbsentUnderNotInHeat) {
    const int a = Categoria("A");
    const int inBatt = Pilota({"Uno", a});
    const int fuori1 = Pilota({"Due", a});
    const int fuori2 = Pilota({"Tre", a});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, inBatt);
    Mostra();
    // The command takes the drivers listed under the header, so the filter decides who is made
    // absent. Uno stands in a heat, is not listed and stays present; the other two go, and the
    // header with them.
    form->RAB_noBatt->click();
    Seleziona(Intestazione(a));
    test::messages().answers = {mrYes};
    form->ACT_assenti->trigger();
    EXPECT_EQ(test::messages().shown.value(0).text, QStringLiteral("Confermi questi piloti assenti della categoria: A?"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE pres = true"), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT pres FROM nomi WHERE idx = %1").arg(inBatt)), 1);
    (void)fuori1;
    (void)fuori2;
    EXPECT_EQ(form->TRV_nomi->topLevelItemCount(), 0);
}

TEST_F(FormBatterieTest, ShiftAndCopy) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 2, p1);
    Posto(2, 0, 3, p2);
    Mostra();
    // The selected place is empty, which makes no difference: the command shifts the whole race,
    // not the driver on the selected place.
    Seleziona(Nodo(0, 2)->child(4));
    form->ACT_su->trigger();
    // Place 1 was empty, so no driver falls out and no question is asked; places 2 and 3 become 1
    // and 2.
    EXPECT_TRUE(test::messages().shown.isEmpty());
    EXPECT_EQ(Letti(2, 0)[0], p1);
    EXPECT_EQ(Letti(2, 0)[1], p2);
    test::messages().answers = {mrYes};
    // Now p1 stands in place 1 and would fall off the top, so the shift asks first. After the Yes
    // he is out of the race and p2 has moved from place 2 to place 1.
    form->ACT_su->trigger();
    EXPECT_EQ(test::messages().shown.size(), 1);
    EXPECT_EQ(Letti(2, 0)[0], p2);
    EXPECT_FALSE(Contiene(Letti(2, 0), p1));

    TFormDatiBatt::esecutore = [&](TFormDatiBatt &d) {
        EXPECT_EQ(d.EDI_descriz->text(), QStringLiteral("Pract. Batteria n.2"));
        EXPECT_EQ(d.CBX_finali->currentIndex(), 1);
        EXPECT_FALSE(d.DBL_cat->isEnabled());
        d.BBT_okClick();
        return true;
    };
    Seleziona(Nodo(0, 2));
    form->ACT_copia->trigger();
    // The copy is numbered among the finals, where none exists yet, hence 1 and not 2. Its driver
    // stays in the heat as well, as the last check shows.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 1 AND num = 1 AND nFinale = 0 AND codFinale = ''"), 1);
    EXPECT_EQ(Letti(1, 1)[0], p2);
    EXPECT_EQ(Letti(2, 0)[0], p2);
}

TEST_F(FormBatterieTest, ResolveFrequenciesOfARace) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145});
    // p2 has 27.195 as a second frequency while p1 has no alternative, so p2 is the one who can
    // move. The 1 in the message is the number of changes.
    const int p2 = Pilota({"Due", a, 27.145, 27.145, 27.195, 0});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Posto(1, 0, 2, p2);
    Mostra();
    Seleziona(Nodo(0, 1));
    form->ACT_risolviFreq->trigger();
    ASSERT_EQ(test::messages().shown.size(), 1);
    EXPECT_EQ(test::messages().shown[0].text, QStringLiteral("1\nFrequenze modificate!"));
    EXPECT_NEAR(Freq(p2), 27.195, 1e-6);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)), kIconaNessuna);
    test::messages().clear();
    // The clash is gone, so a second run changes nothing and stays silent.
    form->ACT_risolviFreq->trigger();
    EXPECT_TRUE(test::messages().shown.isEmpty());

    // Use frequency: the third node of the driver's place.
    Seleziona(Nodo(0, 1)->child(1)->child(0));
    // child(0) is the driver's first frequency: p2 goes from 27.195 back to 27.145 and clashes
    // with p1 again.
    form->ACT_usaFreq->trigger();
    EXPECT_NEAR(Freq(p2), 27.145, 1e-6);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)->child(1)), kIconaStessa);
    // Restore freq. 1 on the category.
    S().Execute(QStringLiteral("UPDATE nomi SET freq = 40.0 WHERE idx = %1").arg(p1));
    // The 40.0 was written past the page. The command sets the frequency in use from the stored
    // first one, which takes p1 back to 27.145.
    test::messages().answers = {mrYes};
    Seleziona(Nodo(0, 1)->parent());
    form->ACT_freq1->trigger();
    EXPECT_EQ(test::messages().shown.value(0).text,
              QStringLiteral("[A]\nConfermi l'utilizzo della freq. 1 per i concorrenti della categoria?"));
    EXPECT_NEAR(Freq(p1), 27.145, 1e-6);
}

TEST_F(FormBatterieTest, PrintRequestNamesTheSelectedRace) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    Gara(4, 1, a, "Finale A", 1, "A");
    Posto(4, 1, 2, p1);
    std::vector<TDatiMainBatt> richieste;
    FunctionReceiver stampa([&](const WinMessage &m) {
        EXPECT_EQ(m.msg, WM_STAMPA);
        EXPECT_EQ(m.lParam, 2);
        // The pointer form of any_cast gives null instead of throwing, so a message with another
        // payload shows up as a missing entry in the size check.
        if (const auto *g = std::any_cast<TDatiMainBatt>(&m.data)) richieste.push_back(*g);
        return 0;
    });
    form->stampe = [&] { return &stampa; };
    Mostra();
    QTreeWidgetItem *gara = Nodo(1, 4);
    ASSERT_TRUE(gara);
    // Kind node, category node, race, place (its race), frequency node of the place.
    for (QTreeWidgetItem *n : {form->TRV_batt->topLevelItem(2), gara->parent(), gara, gara->child(1), gara->child(1)->child(0)}) {
        Seleziona(n);
        form->ACT_stampa->trigger();
    }
    ASSERT_EQ(richieste.size(), 5u);
    // The columns are race number, kind and category; -1 marks what the selected node does not
    // settle. A place and a frequency node both lead to the race above them.
    const int attesi[5][3] = {{-1, 1, -1}, {-1, 1, a}, {4, 1, a}, {4, 1, a}, {4, 1, a}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(richieste[i].num, attesi[i][0]) << i;
        EXPECT_EQ(richieste[i].prova, 0) << i;
        EXPECT_EQ(richieste[i].finale, attesi[i][1]) << i;
        EXPECT_EQ(richieste[i].cat, attesi[i][2]) << i;
    }
}

TEST_F(FormBatterieTest, DropReplacesTheOccupantAndAFullRaceTakesNoOne) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    const int pb = Pilota({"Bravo", b});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 3, p1);
    Gara(2, 0, a, "Batteria n.2");
    for (int i = 1; i <= 20; ++i) Posto(2, 0, i, Pilota({QStringLiteral("Pieno%1").arg(i), a}));
    Gara(3, 0, b, "Batteria n.3");
    Mostra();
    // Under this filter a driver standing in a heat is not listed, so the drivers tree shows who
    // has gained and who has lost a place.
    form->RAB_noBatt->click();
    EXPECT_FALSE(Nome(p1));
    // p2 onto p1's place: p1 leaves the race and is listed again.
    Trascina(form->TRV_nomi, Nome(p2), Nodo(0, 1)->child(2));
    EXPECT_EQ(Letti(1, 0)[2], p2);
    EXPECT_EQ(Occupati(Letti(1, 0)), 1);
    EXPECT_FALSE(Nome(p2));
    EXPECT_TRUE(Nome(p1));
    // Onto the race node of a full race: nothing changes.
    const Posti pieno = Letti(2, 0);
    Trascina(form->TRV_nomi, Nome(p1), Nodo(0, 2));
    // All the places are compared at once, so a driver replaced by another would be noticed, which
    // a count of occupied places would miss.
    EXPECT_EQ(Letti(2, 0), pieno);
    EXPECT_TRUE(Nome(p1));
    // The last listed driver of a category placed in a heat takes the header along.
    ASSERT_TRUE(Intestazione(b));
    Trascina(form->TRV_nomi, Nome(pb), Nodo(0, 3));
    EXPECT_EQ(Letti(3, 0)[0], pb);
    EXPECT_FALSE(Intestazione(b));
    EXPECT_TRUE(Intestazione(a));
}

TEST_F(FormBatterieTest, FrequencyCommandsOnACategoryAndOnADriverInTwoRaces) {
    const int a = Categoria("A");
    QList<int> uno, due;
    for (int g = 1; g <= 3; ++g) {
        Gara(g, 0, a, QStringLiteral("Batteria n.%1").arg(g));
        // In each of the three races uno has 27.145 and nothing else, while due has 27.145 with
        // 27.195 and 27.255 in reserve. One change per race is enough, always on due.
        uno << Pilota({QStringLiteral("U%1").arg(g), a, 27.145, 27.145, 0, 0});
        due << Pilota({QStringLiteral("D%1").arg(g), a, 27.145, 27.145, 27.195, 27.255});
        Posto(g, 0, 1, uno.last());
        Posto(g, 0, 2, due.last());
    }
    // due[0] stands alone in race 4. There is no clash there, hence no fourth box when the
    // category is resolved.
    Gara(4, 0, a, "Batteria n.4");
    Posto(4, 0, 1, due[0]);
    // He uses 40.0 and his first frequency is 27.095. Being absent and in no race, he can be
    // reached through his category but not through the races.
    const int assente = Pilota({"Assente", a, 40.0, 27.095, 0, 0, false});
    Mostra();
    // Three clashing races: three boxes, each race resolved.
    Seleziona(Nodo(0, 1)->parent());
    form->ACT_risolviFreq->trigger();
    EXPECT_EQ(test::messages().texts(), QStringList(3, QStringLiteral("1\nFrequenze modificate!")));
    for (int id : due) EXPECT_NEAR(Freq(id), 27.195, 1e-6);
    for (int g = 1; g <= 3; ++g) EXPECT_EQ(TFormBatterie::Icona(Nodo(0, g)), kIconaNessuna) << g;

    // The third alternative of a driver standing in races 1 and 4: his frequency in both.
    Seleziona(Nodo(0, 1)->child(1)->child(2));
    form->ACT_usaFreq->trigger();
    EXPECT_NEAR(Freq(due[0]), 27.255, 1e-6);
    EXPECT_TRUE(Nodo(0, 1)->child(1)->text(0).endsWith(QStringLiteral("R:0")));
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 1)->child(1)->child(2)), kIconaInUso);
    // Race 4 is checked after a full redraw, when its frequency icons are built anew, while race 1
    // was checked directly after the command.
    form->DisegnaBatterie();
    Nodo(0, 4)->setExpanded(true);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 4)->child(0)->child(2)), kIconaInUso);
    EXPECT_EQ(TFormBatterie::Icona(Nodo(0, 4)->child(0)->child(1)), kIconaNessuna);

    // Restore freq. 1 of the category: absent drivers too.
    test::messages().clear();
    test::messages().answers = {mrYes};
    Seleziona(Nodo(0, 1)->parent());
    form->ACT_freq1->trigger();
    EXPECT_NEAR(Freq(assente), 27.095, 1e-6);
    // The three drivers are back on the frequency of their rivals in races 1 to 3: the restore
    // goes ahead even where it brings a clash back.
    for (int id : due) EXPECT_NEAR(Freq(id), 27.145, 1e-6);
}

TEST_F(FormBatterieTest, ChangeDataKeepsTheCategoryOfARaceWithoutPresentDrivers) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    Pilota({"Uno", a});
    // B has just an absent driver and A a present one. A category list made up from present
    // drivers would lack B, and the dialog could then save the race under A. The field has to show
    // B, stay locked and give the same category back.
    Pilota({"Assente", b, 0, 0, 0, 0, false});
    Gara(1, 0, b, "Batteria n.1");
    Mostra();
    TFormDatiBatt::esecutore = [&](TFormDatiBatt &d) {
        EXPECT_FALSE(d.DBL_cat->isEnabled());
        EXPECT_EQ(d.DBL_cat->currentText(), QStringLiteral("B"));
        EXPECT_TRUE(d.BBT_ok->isEnabled());
        d.EDI_descriz->setText(QStringLiteral("Batteria uno"));
        d.BBT_okClick();
        return true;
    };
    Seleziona(Nodo(0, 1));
    form->ACT_modificaDati->trigger();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM batt WHERE num = 1 AND finale = 0 AND cat = %1 AND descriz = 'Batteria uno'").arg(b)), 1);
    // The copy into a single race keeps it too.
    TFormDatiBatt::esecutore = [](TFormDatiBatt &d) {
        d.BBT_okClick();
        return true;
    };
    Seleziona(Nodo(0, 1));
    form->ACT_copia->trigger();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM batt WHERE num = 1 AND finale = 1 AND cat = %1").arg(b)), 1);
}

TEST_F(FormBatterieTest, CommandsFollowTheSelectedLevelAndTheTreeKeys) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 20, p1);
    Gara(2, 1, a, "Finale A", 1, "A");
    Mostra();
    QTreeWidgetItem *gara = Nodo(0, 1);
    // The nodes are collected once for the whole table. The loop below selects nodes and triggers
    // nothing, so the pointers stay usable until it ends.
    const struct {
        QTreeWidgetItem *nodo;
        QList<QAction *> attive;
    } casi[] = {
        {form->TRV_batt->topLevelItem(1), {form->ACT_nuova, form->ACT_eliminaTutte}},
        {gara->parent(), {form->ACT_nuova, form->ACT_eliminaTutte, form->ACT_risolviFreq, form->ACT_freq1}},
        {gara, {form->ACT_modificaDati, form->ACT_copia, form->ACT_elimina, form->ACT_eliminaPiloti, form->ACT_risolviFreq, form->ACT_freq1}},
        {Nodo(1, 2), {form->ACT_modificaDati, form->ACT_copia, form->ACT_elimina, form->ACT_eliminaPiloti, form->ACT_risolviFreq,
                      form->ACT_freq1, form->ACT_recupera}},
        {gara->child(19), {form->ACT_copia, form->ACT_elimina, form->ACT_eliminaPiloti, form->ACT_su, form->ACT_giu}},
        {gara->child(19)->child(0), {form->ACT_usaFreq}},
    };
    const QList<QAction *> tutte{form->ACT_modificaDati, form->ACT_nuova,     form->ACT_copia,     form->ACT_elimina,
                                 form->ACT_eliminaPiloti, form->ACT_su,       form->ACT_giu,       form->ACT_eliminaTutte,
                                 form->ACT_usaFreq,      form->ACT_risolviFreq, form->ACT_freq1, form->ACT_recupera};
    // Every action in tutte is compared, so a command that is enabled on a level where the table
    // does not list it fails as well as a missing one.
    for (const auto &c : casi) {
        Seleziona(c.nodo);
        for (QAction *a2 : tutte) EXPECT_EQ(a2->isEnabled(), c.attive.contains(a2)) << c.nodo->text(0).toStdString() << " " << a2->objectName().toStdString();
    }
    // The recovery command calls the finals' completion with the race and redraws.
    int recuperata = 0;
    // Takes the place of the real completion, so the test sees the number passed on: 2, that of
    // the selected final.
    form->completaFinale = [&](int num) {
        recuperata = num;
        return true;
    };
    Seleziona(Nodo(1, 2));
    form->ACT_recupera->trigger();
    EXPECT_EQ(recuperata, 2);

    // Ctrl+Down on a place moves the race down; the driver in place 20 is asked about.
    form->TRV_batt->setFocus();
    // child(19) is place 20, the last one. Shifting down would push its driver out, so the command
    // asks, and No leaves him where he is.
    Seleziona(Nodo(0, 1)->child(19));
    test::messages().answers = {mrNo};
    QTest::keyClick(form->TRV_batt, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("E' presente un concorrente in ultima posizione che non sarà più assegnato.\nContinuare?"));
    EXPECT_EQ(Letti(1, 0)[19], p1);
    Seleziona(Nodo(0, 1)->child(19));
    test::messages().clear();
    test::messages().answers = {mrYes};
    // The key follows the selected level: on a place it asks about the driver, not about the race.
    QTest::keyClick(form->TRV_batt, Qt::Key_Delete);
    EXPECT_TRUE(test::messages().texts().value(0).endsWith(QStringLiteral("Confermi la cancellazione del concorrente?")));
    EXPECT_EQ(Occupati(Letti(1, 0)), 0);
}

TEST_F(FormBatterieTest, DoubleClickPutsTheDriverIntoTheOneOpenRace) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145});
    Gara(1, 0, a, "Batteria n.1");
    Gara(2, 0, a, "Batteria n.2");
    Mostra();
    // Sends the four events of a real double-click: press, release, double-click, release. The
    // node and its point are looked up on each call, since the tree may have been redrawn in
    // between.
    auto doppio = [&] {
        QTreeWidgetItem *n = Nome(p1);
        const QPoint p = Punto(form->TRV_nomi, n);
        form->TRV_nomi->setCurrentItem(n);
        Mouse(form->TRV_nomi->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, {});
        Mouse(form->TRV_nomi->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, {});
        Mouse(form->TRV_nomi->viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, {});
        Mouse(form->TRV_nomi->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::processEvents();
    };
    // Two races open: nothing.
    Seleziona(Nodo(0, 1)->child(0));
    Nodo(0, 2)->setExpanded(true);
    // Race 1 is selected and open, but race 2 is open too, so there is no single target and the
    // double-click places no one.
    form->TRV_batt->setCurrentItem(Nodo(0, 1));
    ricevuti.clear();
    doppio();
    EXPECT_EQ(Occupati(Letti(1, 0)), 0);
    // One open race, selected: the first empty place, numerato kept, no message to the main window.
    Nodo(0, 2)->setExpanded(false);
    doppio();
    EXPECT_EQ(Letti(1, 0)[0], p1);
    EXPECT_EQ(Numerato(p1), 1);
    EXPECT_TRUE(Orari().isEmpty());
    // He has a child node, so he could unfold. Without one the next check would prove nothing.
    ASSERT_EQ(Nome(p1)->childCount(), 1);
    EXPECT_FALSE(Nome(p1)->isExpanded());  // the double-click does not also unfold him
    doppio();
    EXPECT_EQ(test::messages().texts(), QStringList{QStringLiteral("Concorrente già inserito!!")});
}

TEST_F(FormBatterieTest, DriversOrderAndDeleteAllPractice) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    // Zeta is stored before Alfa, so the order by number and the order by name differ and each
    // switch can be seen in the first child.
    const int zeta = Pilota({"Zeta", a});
    const int alfa = Pilota({"Alfa", a});
    Gara(1, 2, a, "Libera n.1");
    Posto(1, 2, 1, zeta);
    Gara(2, 2, b, "Libera n.2");
    S().Execute("INSERT INTO gara (batteria, finale, prova) VALUES (2, 2, 1)");
    S().Execute("INSERT INTO orari (batteria, finale) VALUES (1, 2)");
    Gara(1, 0, a, "Batteria n.1");
    Mostra();
    EXPECT_EQ(TFormBatterie::DatiNomi(Intestazione(a)->child(0))->idPilota, alfa);
    form->Num2->trigger();
    EXPECT_EQ(TFormBatterie::DatiNomi(Intestazione(a)->child(0))->idPilota, zeta);
    form->Alfa2->trigger();
    EXPECT_EQ(TFormBatterie::DatiNomi(Intestazione(a)->child(0))->idPilota, alfa);

    // "Elimina Tutte" on the practice node: every session of every category, with results.
    test::messages().answers = {mrYes, mrYes};
    // On the kind node the command covers the sessions of both categories. The gara row of session
    // 2 brings the second question, and the orari row of session 1 goes as well. The heat with
    // number 1 stays, which shows that the kind is part of the condition.
    Seleziona(form->TRV_batt->topLevelItem(0));
    form->ACT_eliminaTutte->trigger();
    EXPECT_EQ(test::messages().texts(), (QStringList{QStringLiteral("Confermi la cancellazione di tutte le LIBERE?"),
                                                     QStringLiteral("Questa operazione cancellera' anche le gare cronometrate.\nContinuare?")}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 2"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orari"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 0"), 1);
    EXPECT_EQ(form->TRV_batt->topLevelItem(0)->childCount(), 0);
}

TEST_F(FormBatterieTest, AutoScrollMovesByAQuarterOfTheDistance) {
    const int a = Categoria("A");
    for (int n = 1; n <= 8; ++n) Gara(n, 0, a, QStringLiteral("Batteria n.%1").arg(n));
    Mostra();
    form->ACT_apriNomi->trigger();
    QCoreApplication::processEvents();
    QWidget *v = form->TRV_batt->viewport();
    QScrollBar *barra = form->TRV_batt->verticalScrollBar();
    // The range has to be wide enough that the values between 50 and 60 used below are not cut off
    // at an end of the bar.
    ASSERT_GT(barra->maximum(), 100);
    // The timer handler takes no position, so the cursor itself is moved before it is called. Each
    // step starts from the value the step before it has left.
    const auto sposta = [&](QPoint p) {
        QCursor::setPos(v->mapToGlobal(p));
        form->TIM_scrollTimer();
        return barra->value();
    };
    barra->setValue(50);
    // The division is on whole numbers: 41 / 4 gives 10, so 50 becomes 60, and -22 / 4 is cut
    // towards zero to -5, so 60 becomes 55.
    EXPECT_EQ(sposta(QPoint(10, v->height() + 41)), 60);  // below: (41) / 4 nodes down
    EXPECT_EQ(sposta(QPoint(10, -22)), 55);                // above: -22 / 4 nodes up
    EXPECT_EQ(sposta(QPoint(10, v->height() / 2)), 55);    // over the tree: still
    EXPECT_EQ(sposta(QPoint(-5, v->height() + 41)), 55);   // beside it: still
}

TEST_F(FormBatterieTest, RedrawDuringADragEndsItWithoutAChange) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Mostra();
    // A place dragged while the heats tree is redrawn (F5).
    QWidget *vb = form->TRV_batt->viewport();
    const QPoint da = Punto(form->TRV_batt, Nodo(0, 1)->child(0));
    Mouse(vb, QEvent::MouseButtonPress, da, Qt::LeftButton, Qt::LeftButton, {});
    Mouse(vb, QEvent::MouseMove, da + QPoint(8, 0), Qt::NoButton, Qt::LeftButton, {});
    // The redraw falls between the start of the drag and the drop. What was noted at the press
    // belongs to the old nodes, so the moves and the release that follow must not place anyone,
    // and the target point is worked out anew.
    form->DisegnaBatterie();
    const QPoint a5 = Punto(form->TRV_batt, Nodo(0, 1)->child(4));
    Mouse(vb, QEvent::MouseMove, a5, Qt::NoButton, Qt::LeftButton, {});
    Mouse(vb, QEvent::MouseButtonRelease, a5, Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(Letti(1, 0)[0], p1);
    EXPECT_EQ(Letti(1, 0)[4], 0);
    // A driver pressed while the drivers tree is redrawn.
    QWidget *vn = form->TRV_nomi->viewport();
    const QPoint dn = Punto(form->TRV_nomi, Nome(p2));
    Mouse(vn, QEvent::MouseButtonPress, dn, Qt::LeftButton, Qt::LeftButton, {});
    // Here the button is down but no move has come yet, so the redraw arrives before the drag has
    // begun. The moves after it must not start one with the old node.
    form->DisegnaPiloti();
    const QPoint bersaglio = vn->mapFromGlobal(vb->mapToGlobal(Punto(form->TRV_batt, Nodo(0, 1)->child(2))));
    Mouse(vn, QEvent::MouseMove, dn + QPoint(8, 0), Qt::NoButton, Qt::LeftButton, {});
    Mouse(vn, QEvent::MouseMove, bersaglio, Qt::NoButton, Qt::LeftButton, {});
    Mouse(vn, QEvent::MouseButtonRelease, bersaglio, Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(Occupati(Letti(1, 0)), 1);
    // The next drag works.
    Trascina(form->TRV_nomi, Nome(p2), Nodo(0, 1)->child(2));
    EXPECT_EQ(Letti(1, 0)[2], p2);
}

TEST_F(FormBatterieTest, DriversAddedBehindThePagesBackArePlacedAfterF5AndNoDropEmptiesAPlace) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Gara(2, 0, a, "Batteria n.2");
    Posto(2, 0, 1, p2);
    Mostra();
    // Another computer adds two drivers and places one of them in heat 2; then F5.
    const int nuovo = Pilota({"Nuovo", a});
    const int altro = Pilota({"Altro", a});
    // Written straight to the database after the trees were drawn: the page shows neither of the
    // two drivers until it reads the data again.
    Posto(2, 0, 2, altro);
    form->activateWindow();
    // A shortcut is handled in the active window, so the test waits for the activation before it
    // sends F5.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->TRV_batt, Qt::Key_F5);
    ASSERT_TRUE(test::waitFor([&] { return Nome(nuovo) != nullptr; }));
    QCoreApplication::processEvents();
    test::messages().clear();
    // Onto an occupied place: he takes it.
    Trascina(form->TRV_nomi, Nome(nuovo), Nodo(0, 1)->child(0));
    EXPECT_EQ(Letti(1, 0)[0], nuovo);
    // Between heats: the two places swap, neither is emptied.
    Trascina(form->TRV_batt, Nodo(0, 2)->child(1), Nodo(0, 1)->child(0));
    EXPECT_EQ(Letti(1, 0)[0], altro);
    EXPECT_EQ(Letti(2, 0)[1], nuovo);
    EXPECT_TRUE(test::messages().shown.isEmpty());
    // A driver the lookup no longer knows (made absent elsewhere, lookup read again without a
    // redraw): each kind of drop is refused with a message and no place changes.
    S().Execute(QStringLiteral("UPDATE nomi SET pres = 0 WHERE idx = :i"), {{"i", p2}});
    // The lookup no longer has p2 while the drawn trees still show him. In this state a drop could
    // find no driver to write, and a place could end up empty.
    dmBatt->ApriNomiAll();
    const Posti prima1 = Letti(1, 0), prima2 = Letti(2, 0);
    // p2 takes a different part in each drop: from the drivers tree onto a place, from there onto
    // a race node, dragged out of heat 2, and as the occupant of the target in an exchange.
    const std::function<void()> drops[] = {
        [&] { Trascina(form->TRV_nomi, Nome(p2), Nodo(0, 1)->child(0)); },
        [&] { Trascina(form->TRV_nomi, Nome(p2), Nodo(0, 1)); },
        [&] { Trascina(form->TRV_batt, Nodo(0, 2)->child(0), Nodo(0, 1)->child(0)); },
        [&] { Trascina(form->TRV_batt, Nodo(0, 1)->child(0), Nodo(0, 2)->child(0)); },
    };
    for (size_t i = 0; i < std::size(drops); ++i) {
        SCOPED_TRACE(i);
        test::messages().clear();
        drops[i]();
        EXPECT_EQ(test::messages().texts(),
                  QStringList{QStringLiteral("Concorrente non più presente: nessun posto è stato cambiato.\nPremere F5 per aggiornare le liste.")});
        EXPECT_EQ(Letti(1, 0), prima1);
        EXPECT_EQ(Letti(2, 0), prima2);
    }
}

TEST_F(FormBatterieTest, DriversTreeCommandsNeedACategoryOrADriver) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145});
    Mostra();
    int chiamate = 0;
    // Both hooks share one counter, so it adds up the calls of the two commands whichever of them
    // was triggered.
    form->creaBatterie = form->creaLibere = [&](int, int, const QString &) {
        ++chiamate;
        return false;
    };
    const struct {
        QTreeWidgetItem *nodo;
        bool attivi;
    } casi[] = {
        {nullptr, false},
        {Intestazione(a), true},
        {Nome(p1), true},
        {Nome(p1)->child(0), false},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.nodo ? c.nodo->text(0).toStdString() : "nothing");
        if (c.nodo)
            Seleziona(c.nodo);
        else
            form->TRV_nomi->clearSelection();
        for (QAction *azione : {form->ACT_autoBatt, form->ACT_autoLibere, form->ACT_assenti}) EXPECT_EQ(azione->isEnabled(), c.attivi) << azione->objectName().toStdString();
        form->ACT_autoBatt->trigger();
        form->ACT_autoLibere->trigger();
    }
    // Two of the four cases enable the actions, and each of those triggers two commands: 2 x 2 =
    // 4. In the other cases trigger() on a disabled action does not reach the hook.
    EXPECT_EQ(chiamate, 4);
    // a redraw that leaves nothing selected disables them again
    Seleziona(Nome(p1));
    form->DisegnaPiloti();
    EXPECT_FALSE(form->ACT_autoBatt->isEnabled());
}

namespace {

// The race description: typing stops at 40 characters; a longer stored one is shown and given
// back whole unless the user edits it.
TEST_F(FormBatterieTest, RaceDataKeepsALongerStoredDescriptionUnlessEdited) {
    const QString lunga = QStringLiteral("Campionato Regionale Touring 1:10 Elettrico Modificato");  // 54
    // modifica edits the field as a user would, and attesa is what the dialog has to hand back
    // afterwards.
    struct Caso {
        const char *nome;
        QString memorizzata;
        std::function<void(QLineEdit *)> modifica;
        QString attesa;
    };
    // Of the 54 characters Backspace leaves 53, which is still above 40 and is kept. XY typed at
    // the end adds nothing, because the text is already past the limit, and typing the whole text
    // into an empty field stops at 40. end(false) drops a selection, so that a key does not
    // replace the entire text.
    const Caso casi[] = {
        {"stored, not edited", lunga, [](QLineEdit *) {}, lunga},
        {"stored, shortened", lunga, [](QLineEdit *e) { e->end(false); QTest::keyClick(e, Qt::Key_Backspace); }, lunga.chopped(1)},
        {"stored, typed at its end", lunga, [](QLineEdit *e) { e->end(false); QTest::keyClicks(e, QStringLiteral("XY")); }, lunga},
        {"typed", QString(), [&](QLineEdit *e) { QTest::keyClicks(e, lunga); }, lunga.left(40)},
    };
    for (const Caso &c : casi) {
        // The dialog is used here without the page: its fields are set, FormShow loads them into
        // the controls, and BBT_okClick writes the text back to descriz, where the last check
        // reads it.
        dati->descriz = c.memorizzata;
        dati->chiaveCat = 0;
        dati->tipo = 0;
        dati->FormShow();
        EXPECT_EQ(dati->EDI_descriz->text().toStdString(), c.memorizzata.toStdString()) << c.nome;
        c.modifica(dati->EDI_descriz);
        dati->BBT_okClick();
        EXPECT_EQ(dati->descriz.toStdString(), c.attesa.toStdString()) << c.nome;
    }
}

}  // namespace
