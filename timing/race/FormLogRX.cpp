/*
 * Builds a small tool window that lists incoming log lines, shows the decoder's status and looks
 * up a transponder number picked from the list. Lines arrive through AggiungiRiga and status
 * through MostraStato, while a double click runs from eventFilter through Memo1DblClick and
 * ParolaA to Cerca. Cerca leaves its outcome in esito, idCandidato, numeroCercato and the vecchio
 * fields; the context menu reads them, with PopupMenu1Popup enabling the action and
 * Assegnatransp1Click carrying it out. The std::function members tie the window to the race code
 * and, like the database session, may be empty, so they are tested before use.
 */
#include "timing/race/FormLogRX.h"

#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "timing/decoders/Decoder.h"
#include "timing/race/DataB.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace corvane::timing {

namespace {

// Built on the first call and never deleted, so the texts stay available however late in the
// program they are asked for.
LangTable &Testi() {
    static LangTable *t = [] {
        auto *l = new LangTable(QStringLiteral("TFORM_logRX"));
        l->AddFile(QStringLiteral(":/lang/FormLogRX.lang"));
        return l;
    }();
    return *t;
}
QString T(const char *k) { return Testi().Text(QString::fromLatin1(k)); }

constexpr int kMaxRighe = 50;

// A whole number of digits only that fits an int; 0 otherwise.
int32_t Numero(const QString &t) {
    if (t.isEmpty()) return 0;
    // Turns away signs, which toInt alone would accept: "-5" and "+12" both give 0.
    for (QChar c : t)
        if (!c.isDigit()) return 0;
    bool ok = false;
    // Digits alone can still exceed an int: 3000000000 makes ok false and yields 0, which Cerca
    // treats as nothing to look up.
    const int v = t.toInt(&ok);
    return ok ? v : 0;
}

// Pads n to seven digits and overwrites position j, counted from 1, with a zero. Two numbers that
// differ only at j become equal: for j = 3 both 1234567 and 1294567 give 1204567. A short number
// such as 4567 is handled as 0004567.
QString Sette(int32_t n, int j) {
    QString s = QString::asprintf("%07d", n);
    if (j - 1 < s.size()) s[j - 1] = QLatin1Char('0');
    return s;
}

// "%s", "%d" filled in order.
QString Riempi(QString t, const QStringList &valori) {
    for (const QString &v : valori) {
        // Two characters go for each value, whatever letter follows the percent sign, so "%s ->
        // %d" with 12 and 34 becomes "12 -> 34". Values left over when no placeholder remains are
        // ignored.
        const int a = t.indexOf(QLatin1Char('%'));
        if (a < 0 || a + 1 >= t.size()) break;
        t.replace(a, 2, v);
    }
    return t;
}

// Works on copies of the label's own palette and font, so only the text colour and the weight
// change.
void Colore(QLabel *l, const QColor &c, bool grassetto) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(grassetto);
    l->setFont(f);
}

}  // namespace

TFORM_logRX::TFORM_logRX(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FORM_logRX"));
    setWindowTitle(QStringLiteral("Log RX"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setToolTip(T("cerca"));
    // With this policy the edit raises customContextMenuRequested instead of opening its standard
    // menu; the connection further down answers with PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A text edit receives its mouse events on the viewport, not on the widget itself, so the
    // filter has to sit there for eventFilter to see double clicks.
    Memo1->viewport()->installEventFilter(this);
    Memo1->viewport()->setMouseTracking(true);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(11);
    Memo1->setFont(mono);
    v->addWidget(Memo1, 1);

    auto *g = new QGridLayout;
    LAB_noise = new QLabel(T("noise"), this);
    LAB_input = new QLabel(T("input"), this);
    LAB_temp = new QLabel(T("temp"), this);
    LAB_port = new QLabel(T("port"), this);
    Progress1 = new QProgressBar(this);
    // Same bounds as the clamp in MostraStato; change both together.
    Progress1->setRange(0, 200);
    Progress1->setFormat(QStringLiteral("%v"));
    LAB_input1 = new QLabel(this);
    LAB_temp1 = new QLabel(this);
    LAB_addr1 = new QLabel(this);
    IMG_sat = new QLabel(QStringLiteral("SAT"), this);
    LAB_sat1 = new QLabel(this);
    IMG_alarm = new QLabel(QStringLiteral("!"), this);
    Colore(IMG_alarm, QColor(255, 0, 0), true);
    IMG_alarm->hide();  // shown by a decoder that is not alive or has not answered
    g->addWidget(LAB_noise, 0, 0);
    g->addWidget(Progress1, 0, 1, 1, 2);
    g->addWidget(LAB_input, 1, 0);
    g->addWidget(LAB_input1, 1, 1);
    g->addWidget(IMG_sat, 1, 2);
    g->addWidget(LAB_temp, 2, 0);
    g->addWidget(LAB_temp1, 2, 1);
    g->addWidget(LAB_sat1, 2, 2);
    g->addWidget(LAB_port, 3, 0);
    g->addWidget(LAB_addr1, 3, 1);
    g->addWidget(IMG_alarm, 3, 2);
    v->addLayout(g);
    StatusBar1 = new QLabel(this);
    StatusBar1->setMinimumWidth(50);
    v->addWidget(StatusBar1);

    // A separate window rather than the widget's own tooltip, so the text stays up until the code
    // hides it.
    ElMouseHint1 = new QLabel(this, Qt::ToolTip);
    ElMouseHint1->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE1; color: black; border: 1px solid gray; padding: 3px; }"));
    ElMouseHint1->hide();

    PopupMenu1 = new QMenu(this);
    Assegnatransp1 = PopupMenu1->addAction(T("assegna"));
    connect(Assegnatransp1, &QAction::triggered, this, [this] { Assegnatransp1Click(); });
    // aboutToShow fires before the menu appears, so the action's enabled state follows the latest
    // lookup.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });

    // The width is fixed, so hideEvent stores just the height, and showEvent repeats 164 and the
    // 780 limit when it restores the size.
    setFixedWidth(164);
    setMaximumHeight(780);
    resize(164, 480);
}

// A session set from outside takes precedence; otherwise the shared database module is used, but
// only while connected. Null means no database, and Cerca then ends after searching the drivers in
// memory.
db::Session *TFORM_logRX::Sessione() const {
    if (sessione) return sessione;
    return DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr;
}

// An empty riga adds no line but still refreshes the pending count; a count of zero or less clears
// the status text. Exceptions stop here, so a display failure does not reach the caller.
void TFORM_logRX::AggiungiRiga(const QString &riga, int pendenti) {
    try {
        if (!riga.isEmpty()) {
            QFont f = Memo1->font();
            f.setBold(false);
            Memo1->setFont(f);
            QTextDocument *d = Memo1->document();
            // Makes room before appending: the oldest blocks go until 49 remain, and a one-line
            // riga brings the list back to 50. Selecting up to the next block takes the line break
            // along; removing the text alone would leave an empty line and the count unchanged.
            while (d->blockCount() >= kMaxRighe && !d->isEmpty()) {
                QTextCursor c(d->firstBlock());
                c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            }
            Memo1->appendPlainText(riga);
        }
        StatusBar1->setText(pendenti > 0 ? QStringLiteral("Laps pending: %1").arg(pendenti) : QString());
    } catch (...) {
    }
}

// Resets idCandidato along with the text, so the menu action no longer replaces the number of a
// driver found before the list was cleared.
void TFORM_logRX::Pulisci() {
    Memo1->clear();
    hint.clear();
    ElMouseHint1->hide();
    idCandidato = 0;
    StatusBar1->clear();
}

void TFORM_logRX::MostraStato(const TDatiPassaggio *s) {
    if (!Decoder || !Decoder()) return;
    try {
        // A null status and a decoder that is not alive are shown alike. The return at the end of
        // this branch keeps the code below from reading a null s.
        if (!s || !s->decoderVivo) {
            IMG_alarm->show();
            LAB_temp1->setText(QStringLiteral("-"));
            LAB_input1->setText(QStringLiteral("-"));
            Progress1->setFormat(QStringLiteral("-"));
            Progress1->setValue(0);
            IMG_sat->hide();
            LAB_sat1->clear();
            Colore(LAB_addr1, QColor(255, 0, 0), false);
            return;
        }
        IMG_alarm->hide();
        // Below 30 is green, 30 to 99 orange, from 100 red. The bar stops at 200 but its text
        // carries the unclamped figure, so a reading of 250 fills the bar and still shows as 250.
        const QColor c = s->rumore >= 100 ? QColor(255, 0, 0) : s->rumore < 30 ? QColor(0, 128, 0) : QColor(255, 128, 64);
        Progress1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(c.name()));
        Progress1->setValue(std::clamp(s->rumore, 0, 200));
        Progress1->setFormat(QString::number(s->rumore));
        // -1 leaves the label blank. Other values are rounded to tenths and a zero decimal is
        // dropped: 23.46 shows as 23.5 degrees, 23.04 as 23.
        LAB_temp1->setText(s->temperaturaDecoder == -1
                               ? QString()
                               : QString::number(std::round(s->temperaturaDecoder * 10) / 10.0, 'f',
                                                 std::fmod(std::round(s->temperaturaDecoder * 10), 10.0) == 0 ? 0 : 1) +
                                     QChar(0x00B0));
        LAB_input1->setText(s->tensioneDecoder == -1
                                ? QString()
                                : QString::number(static_cast<double>(s->tensioneDecoder), 'f', 1) + QStringLiteral(" V"));
        Colore(LAB_addr1, QColor(0, 0, 0), true);
        // Follows the gps flag of this status and so overrides the visibility FormShow chose from
        // the transponder type.
        IMG_sat->setVisible(s->gps);
        LAB_sat1->setText(s->gps ? QString::number(s->satelliti) : QString());
    } catch (...) {
    }
}

void TFORM_logRX::showEvent(QShowEvent *e) {
    // The saved place is read once, on the first show; later shows keep the window where it was.
    // Testing Left is enough, as hideEvent writes the three values together.
    if (!posizioneLetta_) {
        posizioneLetta_ = true;
        const RegKey k = RegKey::Sub(CurrentProfile().key + QStringLiteral("/FORM_logRX"));
        if (k.ValueExists(QStringLiteral("Left"))) {
            move(k.ReadInteger(QStringLiteral("Left"), x()), k.ReadInteger(QStringLiteral("Top"), y()));
            resize(164, std::min(780, k.ReadInteger(QStringLiteral("Height"), height())));
        }
    }
    QWidget::showEvent(e);
    FormShow();
}

void TFORM_logRX::hideEvent(QHideEvent *e) {
    const RegKey k = RegKey::Sub(CurrentProfile().key + QStringLiteral("/FORM_logRX"));
    k.WriteInteger(QStringLiteral("Left"), x());
    k.WriteInteger(QStringLiteral("Top"), y());
    k.WriteInteger(QStringLiteral("Height"), height());
    ElMouseHint1->hide();
    QWidget::hideEvent(e);
}

// Refreshes what depends on the decoder and the transponder type at the moment of showing. An
// inactive decoder is flagged at once, without waiting for the next MostraStato.
void TFORM_logRX::FormShow() {
    TDecoder *d = Decoder ? Decoder() : nullptr;
    if (d) {
        LAB_addr1->setText(d->DescrizionePorta());
        if (!d->Attivo()) {
            Colore(LAB_addr1, QColor(255, 0, 0), false);
            IMG_alarm->show();
        }
    }
    const int tipo = Impo().tipoTransponder;
    // Types 3, 4 and 6 show every reading, type 8 input, temperature and port, other nonzero types
    // just the port, and type 0 none of them.
    const bool tutto = tipo == 3 || tipo == 4 || tipo == 6;
    const bool valori = tutto || tipo == 8;
    LAB_noise->setVisible(tutto);
    LAB_input->setVisible(valori);
    LAB_temp->setVisible(valori);
    LAB_port->setVisible(tipo != 0);
    LAB_addr1->setVisible(tipo != 0);
    Progress1->setVisible(tutto);
    IMG_sat->setVisible(tutto);
    LAB_sat1->setVisible(tutto);
    LAB_input1->setVisible(valori);
    LAB_temp1->setVisible(valori);
}

// The base class is not called, so a key that reaches this window goes to TastoGara alone, or
// nowhere when that is not set.
void TFORM_logRX::keyPressEvent(QKeyEvent *e) {
    if (TastoGara) TastoGara(e);
}

// Grows outwards from the column to the nearest blanks or line ends. In "12:03 1234567 ok" column
// 8 gives "1234567"; a column right behind the word still finds it, and one between two blanks
// gives an empty string. A column equal to the length is valid, as the caret may stand at the end
// of the line.
QString TFORM_logRX::ParolaA(const QString &riga, int colonna) {
    if (colonna < 0 || colonna > riga.size()) return QString();
    int a = colonna, b = colonna;
    while (a > 0 && riga[a - 1] != QLatin1Char(' ')) --a;
    while (b < riga.size() && riga[b] != QLatin1Char(' ')) ++b;
    return riga.mid(a, b - a);
}

void TFORM_logRX::Memo1DblClick(int posizione) {
    const QTextBlock b = Memo1->document()->findBlock(posizione);
    if (!b.isValid()) return;
    // posizione counts from the start of the document, ParolaA from the start of the line:
    // position 57 in a block that begins at 50 is column 7.
    Cerca(ParolaA(b.text(), posizione - b.position()));
}

void TFORM_logRX::MostraHint(const QString &testo) {
    hint = testo;
    ElMouseHint1->setText(testo);
    ElMouseHint1->adjustSize();
    // The offset keeps the hint out from under the pointer, where it would cover the word and
    // could cause the Leave event that hides it.
    ElMouseHint1->move(QCursor::pos() + QPoint(12, 12));
    ElMouseHint1->show();
}

// Searches the drivers of the current race in memory, then the database, then the race again for a
// number one digit off, and stops at the first that answers. esito becomes 1 for a present driver
// with a heat, 2 for a present one without, 3 for one not present, 4 for a similar number, 5 when
// database rows gave no text and 6 for the current heat. It stays 0 for a hit in memory or no
// match.
void TFORM_logRX::Cerca(const QString &selezione) {
    // Old results go first, because the early returns below would otherwise leave the menu acting
    // on the previous candidate.
    esito = 0;
    ElMouseHint1->hide();
    hint.clear();
    idCandidato = 0;
    vecchioT1 = vecchioT2 = vecchioAltro = -1;
    numeroCercato = Numero(selezione.trimmed());
    const int32_t n = numeroCercato;
    if (n <= 0) return;
    try {
        // Has its own try, so that a clipboard failure does not stop the search.
        if (QClipboard *c = QGuiApplication::clipboard()) c->setText(selezione.trimmed());
    } catch (...) {
    }
    try {
        const s_gara &g = Gara();
        for (const s_piloti &p : g.piloti)
            for (int32_t t : p.transp)
                if (p.Usato() && t == n) {
                    MostraHint(QStringLiteral("%1 %2").arg(n).arg(p.nome));
                    return;
                }
        db::Session *s = Sessione();
        if (!s) return;
        // The joins are outer so that a driver without a category, heat or linkTransp entry still
        // yields a row, with nulls in those columns.
        const db::Result r = s->Execute(
            QStringLiteral("SELECT nomi.nome, nomi.cognome, nomi.cat, nomi.pres, nomi.idx, batt.num, batt.finale, "
                           "batt.nFinale, cat.descriz AS categoria, batt.descriz AS batteria, nomi.transp, nomi.transp2, "
                           "linkTransp.transp AS transp0 FROM nomi "
                           "LEFT OUTER JOIN cat ON nomi.cat = cat.num "
                           "LEFT OUTER JOIN linkBatt ON linkBatt.idPilota = nomi.idx "
                           "LEFT OUTER JOIN batt ON batt.num = linkBatt.batteria AND batt.finale = linkBatt.finale "
                           "LEFT OUTER JOIN linkTransp ON linkTransp.nomeid = nomi.idx "
                           "WHERE (nomi.transp = :Ptransp OR nomi.transp2 = :Ptransp OR linkTransp.transp = :Ptransp) "
                           "GROUP BY nomi.nome, nomi.cognome, batt.nFinale "
                           "ORDER BY nomi.pres DESC, batt.nFinale"),
            {{QStringLiteral("Ptransp"), n}});
        if (r.IsEmpty()) {
            // similar: the number with one digit of seven taken as 0
            for (int j = 1; j <= 7 && esito == 0; ++j) {
                // The digit position is the outer loop, so a match at an earlier position wins
                // over one in an earlier slot.
                const QString cercato = Sette(n, j);
                for (int slot = 0; slot < kSlotPiloti && esito == 0; ++slot) {
                    const s_piloti &p = g.piloti[slot];
                    // Drivers whose giri is not zero are passed over, so their numbers are not
                    // proposed for replacement.
                    if (!p.Usato() || p.giri != 0) continue;
                    for (int k = 0; k < kTranspPilota; ++k) {
                        const int32_t t = p.transp[k];
                        if (t == 0 || Sette(t, j) != cercato) continue;
                        esito = 4;
                        // The index k decides which vecchio field takes the old number while the
                        // other two stay -1; Assegnatransp1Click tells from that which transponder
                        // to replace.
                        idCandidato = p.nomeid;
                        nomeCandidato = p.nome;
                        (k == 0 ? vecchioT1 : k == 1 ? vecchioT2 : vecchioAltro) = t;
                        break;
                    }
                }
            }
            if (esito == 4) {
                const int32_t vecchio = vecchioT1 > 0 ? vecchioT1 : vecchioT2 > 0 ? vecchioT2 : vecchioAltro;
                MostraHint(T("simile") + QStringLiteral("\n%1").arg(nomeCandidato) + QStringLiteral(" <%1>").arg(vecchio));
            } else {
                MostraHint(T("nessuno"));
            }
            return;
        }
        const int righe = static_cast<int>(r.rows.size());
        auto campo = [&](const char *c, int i) { return r.Value(QString::fromLatin1(c), i); };
        QString testo;
        for (int passo = 0; passo < 3 && esito == 0; ++passo) {
            static const int kFinale[3] = {1, 0, 2};
            int i = 0;
            // a driver in no heat has no final kind: read as 0, a heat
            while (i < 3 && i < righe && campo("finale", i).toInt() != kFinale[passo]) ++i;
            if (i >= righe) continue;
            const bool presente = campo("pres", i).toInt() != 0;
            const QString cognome = campo("cognome", i).toString(), nome = campo("nome", i).toString();
            // The null test comes first because toInt would turn a missing heat into 0, which
            // could pass for a real number.
            if (!campo("num", i).isNull() && campo("num", i).toInt() == g.batteria && campo("finale", i).toInt() == g.finale &&
                presente) {
                esito = 6;
                testo = QStringLiteral("%1\n<%2>\n%3 %4").arg(T("trovatoTime")).arg(n).arg(cognome, nome);
            } else if (!campo("batteria", i).toString().isEmpty() && presente) {
                esito = 1;
                testo = QStringLiteral("%1\n<%2>").arg(T("trovatoBat")).arg(n) +
                        QStringLiteral("\n[%1] %2 %3 -> %4")
                            .arg(campo("categoria", i).toString(), cognome, nome, campo("batteria", i).toString());
            } else if (presente) {
                esito = 2;
                testo = QStringLiteral("%1\n<%2>\n%3 %4").arg(T("trovato")).arg(n).arg(cognome, nome);
            } else {
                esito = 3;
                testo = QStringLiteral("%1\n[%2]\n%3 %4").arg(T("trovatoAss")).arg(n).arg(cognome, nome);
            }
        }
        if (!testo.isEmpty()) {
            MostraHint(testo);
        } else {
            MostraHint(T("nessuno"));
            esito = 5;
        }
    } catch (...) {
    }
}

void TFORM_logRX::PopupMenu1Popup() { Assegnatransp1->setEnabled(esito != 1); }

// With a candidate from the similar search, asks and then replaces that driver's old number;
// without one, hands the number to MostraTransponder.
void TFORM_logRX::Assegnatransp1Click() {
    if (idCandidato != 0) {
        const int32_t vecchio = vecchioT1 > 0 ? vecchioT1 : vecchioT2 > 0 ? vecchioT2 : vecchioAltro > 0 ? vecchioAltro : 0;
        MessageRequest q;
        q.text = Riempi(T("IDS_1"), {QString::number(numeroCercato), nomeCandidato, QString::number(vecchio)});
        q.type = MsgType::Question;
        q.buttons = MsgButtons::YesNo;
        q.defaultButton = mrNo;
        q.parent = this;
        if (ShowMessage(q) == mrYes) {
            s_gara &g = Gara();
            // The slot is searched for again by nomeid, since Cerca keeps the driver's identity
            // and not the slot.
            for (int slot = 0; slot < kSlotPiloti; ++slot) {
                s_piloti &p = g.piloti[slot];
                if (p.nomeid != idCandidato) continue;
                // A first or second transponder that is not being replaced is passed as -1. With
                // vecchioT2 = 1294567 and numeroCercato = 1234567, nuovo1 and vecchioAltro are -1
                // and nuovo2 is 1234567.
                if (SalvaTransponder)
                    SalvaTransponder(slot, vecchioT1 > 0 ? numeroCercato : -1, vecchioAltro, numeroCercato, false,
                                     vecchioT2 > 0 ? numeroCercato : -1);
                if (vecchioT1 > 0)
                    p.transp[0] = numeroCercato;
                else if (vecchioT2 > 0)
                    p.transp[1] = numeroCercato;
                else
                    for (int k = 2; k < kTranspPilota; ++k)
                        if (p.transp[k] == vecchioAltro) {
                            p.transp[k] = numeroCercato;
                            break;
                        }
                // Called after p.transp has been updated, so that code reading the race from here
                // on finds the new number in it.
                if (AssegnaPendenti) AssegnaPendenti();
                if (InviaTransponder) InviaTransponder();
                break;
            }
        }
    } else if (MostraTransponder) {
        MostraTransponder(numeroCercato);
    }
    esito = 0;
}

bool TFORM_logRX::eventFilter(QObject *o, QEvent *e) {
    if (o == Memo1->viewport()) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            const QPoint p = static_cast<QMouseEvent *>(e)->position().toPoint();
            Memo1DblClick(Memo1->cursorForPosition(p).position());
            // Returning true keeps the text edit from also handling the double click with its own
            // word selection.
            return true;
        }
        if (e->type() == QEvent::Leave) ElMouseHint1->hide();
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::timing
