// Printing window: the print tree, its options and the PDF batch.
#include "manager/core/DataB.h"
#include "manager/printing/FormStampe.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the print tree of the window and turns the chosen node into a print. Each node carries a
// TdatiBatt record, and children copy their parent's record and narrow it, so a node alone says
// what to print. Children are read from the database when a node becomes current, which also sets
// the option boxes that apply. A double click or the button sends the record to the matching
// print, while kind 10 writes each run of the run query to its own PDF. The chosen node is held in
// nodoCorrente_, which has to be moved before its branch is deleted.
Q_DECLARE_METATYPE(corvane::manager::TFormStampe::TdatiBatt)

namespace corvane::manager {

namespace {

constexpr int kRuoloDati = Qt::UserRole + 1;

// finale of the top nodes 1..10
constexpr int kFinaleTipo[11] = {0, 1, 2, 0, 1, 1, 1, 1, 1, 1, 1};

// Depth found by counting parents: a top node gives 0, a category 1, a run or race 2. A null node
// also gives 0.
int Livello(const QTreeWidgetItem *n) {
    int l = 0;
    for (const QTreeWidgetItem *p = n ? n->parent() : nullptr; p; p = p->parent()) ++l;
    return l;
}

}  // namespace

// On false, for a null node or one without a record, `dati` keeps what the caller had in it.
bool TFormStampe::Dati(const QTreeWidgetItem *nodo, TdatiBatt &dati) {
    if (!nodo) return false;
    const QVariant v = nodo->data(0, kRuoloDati);
    if (!v.canConvert<TdatiBatt>()) return false;
    dati = v.value<TdatiBatt>();
    return true;
}

void TFormStampe::CreaAlbero() {
    TRV_dati = new QTreeWidget(this);
    TRV_dati->setObjectName(QStringLiteral("TRV_dati"));
    TRV_dati->setHeaderHidden(true);
    TRV_dati->header()->setStretchLastSection(false);
    TRV_dati->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);  // scrolls rather than cuts
    // A double click prints the node, so it must not open or close the branch as well.
    TRV_dati->setExpandsOnDoubleClick(false);
    TRV_dati->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TRV_dati->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette pal = TRV_dati->palette();
    pal.setColor(QPalette::Highlight, QColor(192, 220, 192));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    // The inactive colours repeat the active ones, so the selection looks the same when the focus
    // is elsewhere.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(192, 220, 192));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    TRV_dati->setPalette(pal);
    TRV_dati->installEventFilter(this);
    // Qt delivers mouse events of an item view to its viewport and key events to the view itself,
    // so the filter is needed on both.
    TRV_dati->viewport()->installEventFilter(this);
    // Choosing a node, by mouse or keyboard, is what loads its children; the current item can be
    // null when the tree empties.
    connect(TRV_dati, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) {
        if (n) CaricaNodi(n, false);
    });
    connect(TRV_dati, &QTreeWidget::itemDoubleClicked, this, [this] { TRV_datiDblClick(); });
    BUT_stampa = new QPushButton(this);
    testi_.Bind(BUT_stampa, "text", QStringLiteral("BUT_stampa"));
    connect(BUT_stampa, &QPushButton::clicked, this, &TFormStampe::BUT_stampaClick);
    auto *col = new QVBoxLayout;
    col->addWidget(TRV_dati);
    col->addWidget(BUT_stampa);
    // The window's horizontal layout must be in place before this call, since the column is
    // inserted into it as the first, stretching element.
    if (auto *lay = qobject_cast<QHBoxLayout *>(layout())) lay->insertLayout(0, col, 1);
}

QTreeWidgetItem *TFormStampe::NuovoNodo(QTreeWidgetItem *padre, const QString &testo, const TdatiBatt &d) {
    auto *n = padre ? new QTreeWidgetItem(padre) : new QTreeWidgetItem(TRV_dati);
    n->setText(0, testo);
    n->setData(0, kRuoloDati, QVariant::fromValue(d));
    return n;
}

void TFormStampe::SvuotaFigli(QTreeWidgetItem *nodo) {
    if (!nodo) return;
    // The chosen node goes with its branch: the emptied node takes its place.
    QTreeWidgetItem *corrente = nodoCorrente_.Nodo();
    // Walks up from the chosen node; if `nodo` is one of its ancestors the choice moves to `nodo`.
    // This has to come before the deletion below, while the parent links are still valid.
    for (QTreeWidgetItem *p = corrente ? corrente->parent() : nullptr; p; p = p->parent())
        if (p == nodo) nodoCorrente_.Imposta(TRV_dati, nodo);
    // takeChildren detaches the children first and hands over their ownership, so they have to be
    // deleted here.
    qDeleteAll(nodo->takeChildren());
    // The background marks a loaded category, so an emptied one loses it.
    nodo->setBackground(0, QBrush());
}

void TFormStampe::CaricaAlbero() {
    // Clearing the tree would otherwise signal a change of current item and start loading nodes.
    const QSignalBlocker block(TRV_dati);
    TRV_dati->clear();
    nodoCorrente_.Azzera();
    const QStringList titoli = Testo(QStringLiteral("printTitles")).split(QLatin1Char('\n'));
    for (int tipo = 1; tipo <= 10; ++tipo) {
        TdatiBatt d;
        d.tipo = tipo;
        d.finale = kFinaleTipo[tipo];
        const QString t = titoli.value(tipo - 1).trimmed();
        NuovoNodo(nullptr, t.isEmpty() ? QStringLiteral("error") : t, d);
    }
    AbilitaOpzioni(nullptr);
}

// Holds back expansion while a double click may still be under way, so rows don't shift between
// its two presses. With an interval of 400 ms, a press 150 ms ago gives false and one 401 ms ago
// gives true.
bool TFormStampe::espansioneConsentita() const {
    return QDateTime::currentMSecsSinceEpoch() - ultimaPressione_ > QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// Makes `nodo` the chosen node and loads its children if it has none. With `aggiorna` the branch
// is emptied first, so that it is read again.
void TFormStampe::CaricaNodi(QTreeWidgetItem *nodo, bool aggiorna) {
    if (!nodo) return;
    nodoCorrente_.Imposta(TRV_dati, nodo);
    try {
        QTreeWidgetItem *n = nodo;
        {
            // Emptying may delete the chosen node (F5 on a run): no choice runs meanwhile.
            const QSignalBlocker blocca(TRV_dati);
            if (aggiorna && Livello(n) > 0) {
                // A run or race has no children of its own, so refreshing it means reloading its
                // category.
                if (Livello(n) >= 2) n = n->parent();
                QTreeWidgetItem *padre = n->parent();
                // Empties this category and those after it; earlier siblings keep their children.
                // Only the category in `n` is reloaded now, the others when they are next chosen.
                for (int i = padre->indexOfChild(n); i < padre->childCount(); ++i) SvuotaFigli(padre->child(i));
            }
            if (Livello(n) == 0) {
                for (int i = 0; i < TRV_dati->topLevelItemCount(); ++i) {
                    QTreeWidgetItem *t = TRV_dati->topLevelItem(i);
                    // Choosing a top node empties the other top branches; its own is emptied only
                    // on a refresh.
                    if (t != n || aggiorna) SvuotaFigli(t);
                }
            }
        }
        TdatiBatt d;
        // A branch already loaded is not read again, which would duplicate its nodes.
        if (!Dati(n, d) || n->childCount() > 0) {
            AbilitaOpzioni(nodoCorrente_.Nodo());
            return;
        }
        const int livello = Livello(n);
        auto categorie = [&](db::Query &q) {
            q.Open();
            for (; !q.Eof(); q.Next()) {
                const int num = q.FieldByName(QStringLiteral("num")).AsInteger();
                // Numbers of 0 or below are skipped; -1 in a record stands for no category chosen.
                if (num <= 0) continue;
                TdatiBatt c = d;
                c.categoria = num;
                c.batteria = -1;
                c.prova = -1;
                NuovoNodo(n, q.FieldByName(QStringLiteral("descriz")).AsString().trimmed(), c);
            }
            q.Close();
        };
        auto gare = [&](int finale) {
            db::Query &q = dm_.Q_gare;
            q.SetParam(QStringLiteral("Pfinale"), finale).SetParam(QStringLiteral("Pcat"), d.categoria);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                TdatiBatt c = d;
                c.batteria = q.FieldByName(QStringLiteral("num")).AsInteger();
                // The races take the `finale` asked for, which need not be that of the parent
                // record.
                c.finale = finale;
                NuovoNodo(n, q.FieldByName(QStringLiteral("descriz")).AsString().trimmed(), c);
            }
            q.Close();
        };
        auto prove = [&](db::Query &q, bool loop2) {
            q.SetParam(QStringLiteral("Pcat"), d.categoria);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                TdatiBatt c = d;
                c.batteria = q.FieldByName(QStringLiteral("batteria")).AsInteger();
                c.prova = q.FieldByName(QStringLiteral("prova")).AsInteger();
                // Here `finale` comes from the row, as one category can hold runs of different
                // values; it is passed on to the print and picks the icon below.
                c.finale = q.FieldByName(QStringLiteral("finale")).AsInteger();
                c.secondoLoop = loop2;
                QString t = QStringLiteral("%1 -%2 %3").arg(q.FieldByName(QStringLiteral("descriz")).AsString().trimmed(),
                                                           Testo(QStringLiteral("manche")))
                                .arg(c.prova);
                if (loop2) t.prepend(QStringLiteral("<Loop2> "));
                QTreeWidgetItem *r = NuovoNodo(n, t, c);
                r->setIcon(0, style()->standardIcon(c.finale == 1 ? QStyle::SP_DialogYesButton
                                                                   : (c.finale == 2 ? QStyle::SP_FileIcon : QStyle::SP_ArrowRight)));
            }
            q.Close();
        };
        if (livello == 0) {
            switch (d.tipo) {
            case 1:
            case 8:
                categorie(dm_.Q_catRisultati);
                break;
            case 2:
            case 3:
            case 4:
                // Kinds 2, 3 and 4 share one query and differ only in `finale`: 1, 2 and 0 from
                // kFinaleTipo.
                dm_.Q_catGare.SetParam(QStringLiteral("Pfinale"), d.finale);
                categorie(dm_.Q_catGare);
                break;
            case 5:
            case 6:
            case 9:
                categorie(dm_.Q_catPresenti);
                break;
            default:
                break;
            }
        } else if (livello == 1) {
            switch (d.tipo) {
            case 1:
                prove(dm_.Q_prove, false);
                // Second-loop runs follow the others under the same category, told apart by the
                // "<Loop2> " prefix and the flag in their record.
                prove(dm_.Q_prove2, true);
                break;
            case 2:
            case 3:
            case 4:
                gare(d.finale);
                break;
            case 9:
                gare(1);
                break;
            default:
                break;
            }
        }
        if (n->childCount() > 0) {
            if (livello == 1) n->setBackground(0, QColor(245, 233, 245));
            if (espansioneConsentita()) n->setExpanded(true);
        }
    } catch (const db::DbError &) {
        // the tree stays as it is
    }
    // Reads the choice again instead of using `nodo`, which a refresh may have deleted. It also
    // runs after a database error, so the boxes still match the chosen node.
    AbilitaOpzioni(nodoCorrente_.Nodo());
}

// Disables every box, then enables those the kind of the node uses; a null node leaves them all
// disabled.
void TFormStampe::AbilitaOpzioni(QTreeWidgetItem *nodo) {
    for (QCheckBox *b : {CHB_sorted, CHB_sorted2, CHB_sorted3, CHB_sortNaz, CHB_xNote, CHB_freq, CHB_noFreq, CHB_estesa,
                         CHB_tempi, CHB_sommaTempi, CHB_giriCons})
        b->setEnabled(false);
    TdatiBatt d;
    if (!Dati(nodo, d)) return;
    switch (d.tipo) {
    case 1:
    case 10:
        CHB_sorted->setEnabled(true);
        CHB_tempi->setEnabled(true);
        // These two depend on the lap times box, so they open only while it is checked.
        CHB_sommaTempi->setEnabled(CHB_tempi->isChecked());
        CHB_giriCons->setEnabled(CHB_tempi->isChecked());
        break;
    case 2:
    case 3:
    case 4:
    case 6:
        CHB_noFreq->setEnabled(true);
        break;
    case 5:
        for (QCheckBox *b : {CHB_sorted2, CHB_sorted3, CHB_sortNaz, CHB_xNote, CHB_freq, CHB_noFreq, CHB_estesa}) b->setEnabled(true);
        break;
    default:
        break;
    }
}

// Falls back on the remembered node when the tree has no current item.
void TFormStampe::TRV_datiDblClick() { StampaNodo(TRV_dati->currentItem() ? TRV_dati->currentItem() : nodoCorrente_.Nodo()); }

void TFormStampe::StampaNodo(QTreeWidgetItem *nodo) {
    TdatiBatt d;
    if (!Dati(nodo, d)) return;
    TPrintOptions o;
    try {
        if (d.tipo == 10) {
            StampePDF();
            return;
        }
        if (d.tipo == 1) {
            // The top node and the categories of kind 1 still hold -1 here, so they print nothing
            // and no printer is asked for.
            if (d.batteria == -1 || d.prova == -1) return;
            if (!ScegliStampante(true, o)) return;
            StampaGara(d.batteria, d.prova, o, d.finale, CHB_tempi->isChecked(), CHB_sorted->isChecked(), d.secondoLoop,
                       CHB_sommaTempi->isChecked());
            return;
        }
        if (!ScegliStampante(true, o)) return;
        if (d.tipo >= 2 && d.tipo <= 4) {
            // On a top or category node the -1 values go through unchanged and widen the print: a
            // category node prints all its races.
            StampaBatterie(d.categoria, d.batteria, o, d.finale);
        } else if (d.tipo == 5) {
            StampaConcorrenti(d.categoria, o);
        } else if (d.tipo == 6) {
            StampaFrequenze(d.categoria, o);
        } else if (d.tipo == 7) {
            StampaTranspUguali(o);
        } else if (d.tipo == 8) {
            StampaTimetable(d.categoria, o);
        } else if (d.tipo == 9) {
            StampaLotteria(d.categoria, d.batteria, o);
        } else if (stampeNodo[d.tipo]) {
            stampeNodo[d.tipo](d, o);
        } else {
            throw report::ReportError(QStringLiteral("Print %1 not available").arg(d.tipo));
        }
    } catch (...) {
        ErroreStampa(600, QStringLiteral("Failed to print data!"));
    }
}

void TFormStampe::StampePDF() {
    // With no valid directory the operator is asked for one and the batch ends; it has to be
    // started again.
    if (!QDir(percorsoPDF_).exists()) {
        ShowError(Testo(QStringLiteral("invalidPath")));
        Action_autoPDFpathExecute();
        return;
    }
    if (ShowMessage({Testo(QStringLiteral("stampePDF")), QString(), MsgType::Question, MsgButtons::YesNo, mrNo, this}) != mrYes)
        return;
    struct Prova {
        int batteria, prova, finale;
        QString nome;
    };
    // All runs are copied here and the query is closed before the first print, so no print runs
    // while Q_prove is being read.
    std::vector<Prova> prove;
    try {
        db::Query &q = dm_.Q_prove;
        q.SetParam(QStringLiteral("Pcat"), -1);
        q.Open();
        const QString data = QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd_"));
        for (; !q.Eof(); q.Next()) {
            Prova p{q.FieldByName(QStringLiteral("batteria")).AsInteger(), q.FieldByName(QStringLiteral("prova")).AsInteger(),
                    q.FieldByName(QStringLiteral("finale")).AsInteger(), QString()};
            // After the date prefix, category "A", race "Heat 2", run 3 and a "manche" text of
            // "Run" give "A_Heat 2 -Run 3".
            p.nome = data + q.FieldByName(QStringLiteral("categ")).AsString().trimmed() + QLatin1Char('_') +
                     q.FieldByName(QStringLiteral("descriz")).AsString().trimmed() + QStringLiteral(" -") +
                     Testo(QStringLiteral("manche")) + QLatin1Char(' ') + QString::number(p.prova);
            // Only the bare name is cleaned, before the directory and extension are added, so
            // their separators are not touched.
            PulisciNome(p.nome, QStringLiteral("_"), false);
            prove.push_back(p);
        }
        q.Close();
        for (const Prova &p : prove) {
            TPrintOptions o;
            o.pdf = true;
            // The directory is joined as it stands, so percorsoPDF_ has to end with a separator.
            o.filePDF = percorsoPDF_ + p.nome + QStringLiteral(".pdf");
            // The second-loop flag is fixed at false because the list comes from Q_prove alone,
            // not from Q_prove2.
            StampaGara(p.batteria, p.prova, o, p.finale, CHB_tempi->isChecked(), CHB_sorted->isChecked(), false,
                       CHB_sommaTempi->isChecked());
        }
    } catch (const std::exception &e) {
        // The first failure ends the whole batch; files written before it stay. The two known
        // error types supply their own message, anything else its what() text.
        const auto *re = dynamic_cast<const report::ReportError *>(&e);
        const auto *de = dynamic_cast<const db::DbError *>(&e);
        ShowError(Testo(QStringLiteral("errorePDF")) + QLatin1Char('\n') +
                  (re ? re->message() : de ? de->message() : QString::fromUtf8(e.what())));
        return;
    }
    // Reached only when no print threw, which includes an empty list of runs.
    ShowInfo(Testo(QStringLiteral("fineStampePDF")));
}

}  // namespace corvane::manager
