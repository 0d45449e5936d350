// Print tree of the printing window: nodes, options, printing a node and the PDF batch.
#include "manager/printing/SceltaStampante.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

// Works the print tree on the base meeting plus a second category, "Pista", that has one final
// with one run, and a second-loop run in the first category. Each test starts with the form
// already shown and moves through the tree by selecting nodes, as it is the selection that loads
// the children.
class AlberoTest : public test::PrintFixture {
protected:
    // The rows have to be stored before show(), because showing the form already reads the
    // categories under the first node.
    void SetUp() override {
        PrintFixture::SetUp();
        Meeting();
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (2, 'Pista', 2)"));
        Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale) VALUES (7, 'Finale A', 1, 2, 1)"));
        Driver(21, QStringLiteral("Gialli"), QStringLiteral("Sara"), 2);
        Result("gara", "giri", 7, 1, 1, 0, 21, {20, 21});
        // a second-loop run found by a row of a slot other than 0
        Result("gara2", "giri2", 1, 2, 0, 3, 12, {31, 32});
        form->show();
    }
    // Takes the kind counted from 1, the same number Dati() gives back in tipo. Pointers to nodes
    // below it must not be kept, since the form deletes children when it rebuilds or leaves a top
    // node.
    QTreeWidgetItem *Top(int tipo) { return form->TRV_dati->topLevelItem(tipo - 1); }
    void Select(QTreeWidgetItem *n) { form->TRV_dati->setCurrentItem(n); }
    QStringList Children(QTreeWidgetItem *n) {
        QStringList l;
        for (int i = 0; i < n->childCount(); ++i) l << n->child(i)->text(0);
        return l;
    }
    // Names of the enabled option boxes, leaving out those that begin with CHB_auto. They are
    // sorted so that expected lists can be written alphabetically, whatever order the boxes were
    // created in.
    QStringList Enabled() {
        QStringList l;
        for (QCheckBox *b : form->findChildren<QCheckBox *>())
            if (b->objectName().startsWith(QLatin1String("CHB_")) && !b->objectName().startsWith(QLatin1String("CHB_auto")) && b->isEnabled())
                l << b->objectName();
        l.sort();
        return l;
    }
};

TEST_F(AlberoTest, NodesAndOptions) {
    ASSERT_EQ(form->TRV_dati->topLevelItemCount(), 10);
    EXPECT_EQ(Top(1)->text(0), QStringLiteral("RISULTATI GARA"));
    EXPECT_EQ(Top(10)->text(0), QStringLiteral("Tutti i risultati PDF"));

    Select(Top(1));
    EXPECT_EQ(Children(Top(1)), (QStringList{QStringLiteral("Buggy"), QStringLiteral("Pista")}));
    Select(Top(1)->child(0));
    EXPECT_EQ(Children(Top(1)->child(0)), (QStringList{QStringLiteral("Batteria 1 -Manche 2"), QStringLiteral("<Loop2> Batteria 1 -Manche 2")}));
    TFormStampe::TdatiBatt d;
    // Dati() has to succeed before d is read. The run has the same race and prova as its sibling,
    // so secondoLoop is what tells the two apart.
    ASSERT_TRUE(TFormStampe::Dati(Top(1)->child(0)->child(1), d));
    EXPECT_EQ(d.batteria, 1);
    EXPECT_EQ(d.prova, 2);
    EXPECT_TRUE(d.secondoLoop);
    EXPECT_EQ(d.categoria, 1);
    EXPECT_EQ(d.tipo, 1);
    Select(Top(1)->child(1));
    EXPECT_EQ(Children(Top(1)->child(1)), QStringList{QStringLiteral("Finale A -Manche 1")});
    // CHB_giriCons and CHB_sommaTempi depend on this box: with it cleared they are missing from
    // the list below, and checking it again enables them without a new selection.
    form->CHB_tempi->setChecked(false);
    Select(Top(1)->child(1)->child(0));
    EXPECT_EQ(Enabled(), (QStringList{QStringLiteral("CHB_sorted"), QStringLiteral("CHB_tempi")}));
    form->CHB_tempi->setChecked(true);
    EXPECT_EQ(Enabled(), (QStringList{QStringLiteral("CHB_giriCons"), QStringLiteral("CHB_sommaTempi"), QStringLiteral("CHB_sorted"),
                                      QStringLiteral("CHB_tempi")}));

    // another top node: only one top node keeps children
    Select(Top(3));
    EXPECT_EQ(Top(1)->childCount(), 0);
    EXPECT_EQ(Children(Top(3)), QStringList{QStringLiteral("Buggy")});
    EXPECT_EQ(Enabled(), QStringList{QStringLiteral("CHB_noFreq")});
    Select(Top(3)->child(0));
    EXPECT_EQ(Children(Top(3)->child(0)), QStringList{QStringLiteral("Batteria 1")});
    Select(Top(5));
    EXPECT_EQ(Children(Top(5)), (QStringList{QStringLiteral("Buggy"), QStringLiteral("Pista")}));
    EXPECT_EQ(Enabled().size(), 7);
    Select(Top(5)->child(0));
    // Under this top node the categories are the last level, unlike under nodes 1, 3 and 9.
    EXPECT_EQ(Top(5)->child(0)->childCount(), 0);
    Select(Top(7));
    EXPECT_TRUE(Enabled().isEmpty());
    EXPECT_EQ(Top(7)->childCount(), 0);
    Select(Top(9));
    Select(Top(9)->child(1));
    EXPECT_EQ(Children(Top(9)->child(1)), QStringList{QStringLiteral("Finale A")});

    // F5 rebuilds: a new run shows up
    Select(Top(1));
    Select(Top(1)->child(1));
    EXPECT_EQ(Top(1)->child(1)->childCount(), 1);
    // The run is stored behind the form's back, so the tree can't know of it until the category is
    // read again.
    Result("gara", "giri", 7, 2, 1, 0, 21, {22});
    Select(Top(1)->child(0));
    Select(Top(1)->child(1));  // its children are there: nothing is rebuilt
    EXPECT_EQ(Top(1)->child(1)->childCount(), 1);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // sendEvent delivers the key directly, so the tree has been rebuilt when it returns, and the
    // event can live on the stack.
    QCoreApplication::sendEvent(form->TRV_dati, &f5);
    EXPECT_EQ(Children(Top(1)->child(1)), (QStringList{QStringLiteral("Finale A -Manche 1"), QStringLiteral("Finale A -Manche 2")}));

    // English titles
    Lang().SetActive(kEnglish);
    // The titles are written when the tree is loaded, so a change of language needs a reload to
    // show.
    form->CaricaAlbero();
    EXPECT_EQ(Top(10)->text(0), QStringLiteral("All results in PDF"));
}

TEST_F(AlberoTest, ShowingThePageFillsTheFirstNodeAsChoosingItDoes) {
    // what showing gives, then what choosing the node gives
    struct Stato {
        QTreeWidgetItem *corrente;
        bool scelto, aperto;
        QStringList figli, opzioni;
    };
    auto stato = [&] {
        QTreeWidgetItem *c = form->TRV_dati->currentItem();
        // The current item can be null, so it is tested before isSelected().
        return Stato{c, c && c->isSelected(), Top(1)->isExpanded(), Children(Top(1)), Enabled()};
    };
    // The first pass looks at the form as SetUp showed it, the second after the hide and show at
    // the end of the first pass. Both must give the same state.
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta == 0 ? "shown" : "shown again");
        const Stato mostrato = stato();
        EXPECT_EQ(mostrato.corrente, Top(1));
        EXPECT_TRUE(mostrato.scelto);
        EXPECT_TRUE(mostrato.aperto);
        EXPECT_EQ(mostrato.figli, (QStringList{QStringLiteral("Buggy"), QStringLiteral("Pista")}));
        // Going to another top node empties the first one, so coming back fills it again through
        // the selection and gives something to compare with.
        Select(Top(3));
        Select(Top(1));
        const Stato scelto = stato();
        EXPECT_EQ(mostrato.figli, scelto.figli);
        EXPECT_EQ(mostrato.aperto, scelto.aperto);
        EXPECT_EQ(mostrato.opzioni, scelto.opzioni);
        form->hide();
        form->show();
    }
}

TEST_F(AlberoTest, F5OnARunRebuildsItsCategoryAndTheChosenNodeIsNeverAFreedOne) {
    Select(Top(1));
    Select(Top(1)->child(0));
    Select(Top(1)->child(0)->child(0));
    // The current node is one of those F5 is about to delete.
    ASSERT_EQ(form->NodoCorrente(), Top(1)->child(0)->child(0));
    Result("gara", "giri", 1, 3, 0, 0, 11, {30});
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(form->TRV_dati, &f5);
    // the run's category is read again and stays the chosen node
    EXPECT_EQ(Children(Top(1)->child(0)), (QStringList{QStringLiteral("Batteria 1 -Manche 2"), QStringLiteral("Batteria 1 -Manche 3"),
                                                       QStringLiteral("<Loop2> Batteria 1 -Manche 2")}));
    // The node of the run is gone after the rebuild, so the choice has to move up to its category,
    // which survives.
    EXPECT_EQ(form->NodoCorrente(), Top(1)->child(0));
    messages().clear();
    form->BUT_stampaClick();  // a category prints nothing
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(AlberoTest, DoubleClickPrintsOnlyRuns) {
    int dialogs = 0;
    // Takes the user's place in the printer dialog: enters a path, presses OK and returns the
    // result. The count shows whether a print was started at all.
    SetGestoreModale([&](QDialog &d) {
        ++dialogs;
        auto *s = qobject_cast<TformSceltaStampante *>(&d);
        s->editPath->setText(out + QStringLiteral("/tree"));
        s->btnOkClick();
        return s->result();
    });
    Select(Top(1));
    Select(Top(1)->child(0));
    form->TRV_datiDblClick();  // a category: nothing
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(messages().shown.isEmpty());
    // This is the second-loop run, so the PDF must name its driver and not one who ran only in the
    // other loop. The path was entered without an ending; the file is read back with .pdf.
    Select(Top(1)->child(0)->child(1));
    form->BUT_stampaClick();
    EXPECT_EQ(dialogs, 1);
    const QString text = test::pdfText(out + QStringLiteral("/tree.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Bianchi Luca")));
    EXPECT_FALSE(text.contains(QStringLiteral("Neri Paolo")));  // second loop
}

TEST_F(AlberoTest, PdfBatch) {
    // Without the folder the batch has to ask for one.
    QDir(form->PercorsoPDF()).removeRecursively();
    int chosen = 0;
    SetFileHandler([&](const FileRequest &r) {
        ++chosen;
        EXPECT_EQ(r.kind, FileChoice::Directory);
        // An empty name stands for a cancelled choice, after which the batch gives its message and
        // stops.
        return QString();
    });
    Select(Top(10));
    messages().clear();
    form->TRV_datiDblClick();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Percorso di stampa PDF non valido!")});
    EXPECT_EQ(chosen, 1);

    QDir().mkpath(form->PercorsoPDF());
    messages().clear();
    // The folder exists now, so the batch gets as far as its question; the refusal must leave the
    // folder empty.
    messages().answers << mrNo;
    form->TRV_datiDblClick();
    EXPECT_TRUE(QDir(form->PercorsoPDF()).entryList(QDir::Files).isEmpty());

    messages().clear();
    messages().answers << mrYes;
    form->TRV_datiDblClick();
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Confermi la stampa di tutte le gare in PDF?"), QStringLiteral("Fine stampa PDF")}));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd_"));
    QStringList files = QDir(form->PercorsoPDF()).entryList(QDir::Files, QDir::Name);
    // One file for each first-loop run: the second-loop run of Buggy is in the tree but not in the
    // batch.
    EXPECT_EQ(files, (QStringList{day + QStringLiteral("Buggy_Batteria 1 _Manche 2.pdf"), day + QStringLiteral("Pista_Finale A _Manche 1.pdf")}));
    // PercorsoPDF() is joined straight to the file name, so it has to end with a separator.
    // value() gives an empty name if a file is missing, where an index would be out of range.
    const QString heat = test::pdfText(form->PercorsoPDF() + files.value(0));
    EXPECT_TRUE(heat.contains(QStringLiteral("Rossi Mario")));
    EXPECT_FALSE(heat.contains(QStringLiteral("Gialli Sara")));
    EXPECT_TRUE(test::pdfText(form->PercorsoPDF() + files.value(1)).contains(QStringLiteral("Gialli Sara")));

    // a failing print stops the batch with the error
    QFile f(Docs() + QStringLiteral("Rgara.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<report format=\"corvane-report\"><band><text>[nothing]</text></band></report>");
    f.close();
    messages().clear();
    messages().answers << mrYes;
    form->TRV_datiDblClick();
    // The question and the error, and nothing else: the closing "Fine stampa PDF" must not follow
    // a failed print.
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_TRUE(messages().shown[1].text.startsWith(QStringLiteral("Errore durante la stampa PDF!\n")));
    EXPECT_TRUE(messages().shown[1].text.contains(QStringLiteral("[nothing]")));
}
