/*
 * Inspects the widgets of a live window and returns one line of text per finding: texts that do
 * not fit their room, texts that belong to another language, and table columns that are hidden,
 * out of view or too narrow. The fitting checks take a text's room from the widget's own style or
 * the cell's rectangle, and compare it with font metrics or the delegate's size hint. The language
 * check builds an index of the dispatcher's entries, then looks up the shown texts in it, whole
 * first and then in parts. The fitting and column checks read the current layout, so the window
 * has to be shown and laid out before they run. An empty list means no finding; a null window
 * gives one too, while a null view given to the key column check is itself reported.
 */
#include "tests/support/TestiTagliati.h"

#include "platform/Lang.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeView>
#include <QtMath>
#include <functional>

namespace corvane::test {

namespace {

// The style options Qt fills in protected members, reached through a member pointer.
template <class W> struct Accesso : W {
    using W::initStyleOption;
};
// Item views fill their option in initViewItemOption, so the template above does not fit them. No
// object of this type is made: a member named through the using declaration still has the type of
// a member of QAbstractItemView, so the pointer can be applied to whatever view is at hand.
struct AccessoVista : QAbstractItemView {
    using QAbstractItemView::initViewItemOption;
};
// Fills the parts of a header option that depend on one section, given by its logical index.
// Callers run initFrom before it and set the rectangle after it, since initFrom puts the whole
// header's rectangle there.
struct AccessoHeader : QHeaderView {
    using QHeaderView::initStyleOptionForIndex;
};

// O has to be the option type that W's initStyleOption takes. The call through the member pointer
// is still virtual, so a subclass that overrides initStyleOption fills the option its own way.
template <class W, class O> O Opzione(const W *w) {
    O o;
    (w->*(&Accesso<W>::initStyleOption))(&o);
    return o;
}

// "&Salva" as shown: "Salva"; "&&" is one "&".
QString SenzaMnemonico(const QString &t) {
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        // The character after an "&" is copied without being looked at, which is why "R&&D" gives
        // "R&D" and not "RD". An "&" in last place has nothing to mark and stays.
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) ++i;
        r += t[i];
    }
    return r;
}

// Number of blanks at the end of `t`.
qsizetype Coda(const QString &t) {
    // For a text of blanks only this is the whole length, so cutting the tail off leaves an empty
    // text.
    qsizetype n = 0;
    while (n < t.size() && t[t.size() - 1 - n].isSpace()) ++n;
    return n;
}

// Name of a widget in a finding: its own object name, else the nearest named ancestor with the
// class, as in "pannello > QLabel", else the class alone. Unnamed siblings of one class therefore
// share a name and are told apart by the text reported with them.
QString NomeWidget(const QWidget *w) {
    if (!w->objectName().isEmpty()) return w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return p->objectName() + QStringLiteral(" > ") + QLatin1String(w->metaObject()->className());
    return QLatin1String(w->metaObject()->className());
}

// The part of `w` its ancestors up to its window leave visible, in `w`'s coordinates; content of a
// scroll area counts as visible (it can be scrolled to).
QRect Visibile(const QWidget *w) {
    // off is the place of w's origin in the ancestor being looked at, so moving the ancestor's
    // rectangle by -off brings it into w's coordinates. A widget 100 px wide at x = 10 in a parent
    // 80 px wide sees that parent at -10..69 and keeps 0..69, which is 70 px.
    QRect r = w->rect();
    QPoint off(0, 0);
    const QWidget *c = w;
    while (!c->isWindow() && c->parentWidget()) {
        const QWidget *p = c->parentWidget();
        // The walk ends before the viewport is applied, so neither the viewport nor what lies
        // above it cuts the content. Testing after the intersection would report each text that is
        // merely scrolled away.
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()) &&
            static_cast<const QAbstractScrollArea *>(p->parentWidget())->viewport() == p)
            break;
        off += c->pos();
        r &= p->rect().translated(-off);
        c = p;
    }
    return r;
}

// A cut text is accepted only when both signs are there: the property "elide" set to something
// other than Qt::ElideNone, and a tooltip equal to the whole text. Callers pass the text without
// mnemonics, so the tooltip has to be without them too. A value that does not convert to a number
// reads as 0, which is Qt::ElideLeft and counts as set.
bool EliseIntenzionale(const QWidget *w, const QString &testo) {
    const QVariant e = w->property("elide");
    return e.isValid() && e.toInt() != Qt::ElideNone && w->toolTip() == testo;
}

// One pass over a window. Esegui picks the method for each kind of widget, that method works out
// the room, and Riporta collects the findings. trovati_ is not emptied between runs, so a second
// Esegui on the same object would repeat the first one's lines.
class Verifica {
public:
    Verifica(QWidget *finestra, QString nome) : finestra_(finestra), nome_(std::move(nome)) {}

    QStringList Esegui() {
        QList<QWidget *> tutti{finestra_};
        tutti += finestra_->findChildren<QWidget *>();
        for (QWidget *w : tutti) {
            // findChildren also returns what sits in child dialogs and other windows owned by this
            // one; those have a window() of their own and are left out here.
            if (w != finestra_ && (w->window() != finestra_->window() || !w->isVisibleTo(finestra_))) continue;
            // isVisible is true only once the window itself is shown, so a window that was never
            // shown yields no finding at all.
            if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
            // The first kind that matches wins. QHeaderView is itself a QAbstractItemView and has
            // to be tried before it, or headers would be measured as cells. Widgets of other kinds
            // pass without a finding.
            if (auto *l = qobject_cast<QLabel *>(w)) Etichetta(l);
            else if (auto *b = qobject_cast<QPushButton *>(w)) Pulsante(b);
            else if (auto *c = qobject_cast<QCheckBox *>(w)) Scelta(c, Opzione<QCheckBox, QStyleOptionButton>(c), QStyle::SE_CheckBoxContents);
            else if (auto *r = qobject_cast<QRadioButton *>(w)) Scelta(r, Opzione<QRadioButton, QStyleOptionButton>(r), QStyle::SE_RadioButtonContents);
            else if (auto *t = qobject_cast<QToolButton *>(w)) Attrezzo(t);
            else if (auto *g = qobject_cast<QGroupBox *>(w)) Gruppo(g);
            else if (auto *tb = qobject_cast<QTabBar *>(w)) Schede(tb);
            else if (auto *e = qobject_cast<QLineEdit *>(w)) Campo(e);
            else if (auto *cb = qobject_cast<QComboBox *>(w)) Combo(cb);
            else if (auto *h = qobject_cast<QHeaderView *>(w)) Intestazione(h);
            else if (auto *v = qobject_cast<QAbstractItemView *>(w)) Vista(v);
        }
        return trovati_;
    }

private:
    // serve and ha are widths in pixels, or heights when dove ends in "(height)". Clipping can
    // leave a negative room, which is printed as 0.
    void Riporta(const QWidget *w, const QString &testo, int serve, int ha, const QString &dove = QString()) {
        QString t = testo;
        // Line breaks are written out as the two characters \n so that a finding stays on one
        // line.
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        trovati_ << QStringLiteral("%1: %2 [%3]%4 \"%5\" needs %6 px, has %7 px")
                        .arg(nome_, NomeWidget(w), QLatin1String(w->metaObject()->className()), dove, t)
                        .arg(serve)
                        .arg(qMax(0, ha));
    }

    // A single- or multi-line text in `spazio` of `w` (already the visible part).
    void Testo(const QWidget *w, const QFontMetrics &fm, const QString &testo, const QRect &spazio, bool aCapo,
               int allinea, const QString &dove = QString()) {
        if (testo.trimmed().isEmpty()) return;
        if (aCapo) {
            // The text is wrapped in a box as wide as the room and practically endless in height.
            // The result can be wider than the room only when something in it cannot be broken,
            // such as one long word, so width tells a cut word and height tells missing lines.
            // qMax keeps the box valid when the room is empty.
            const QRect b = fm.boundingRect(QRect(0, 0, qMax(1, spazio.width()), 100000), allinea | Qt::TextWordWrap, testo);
            if (b.width() > spazio.width()) Riporta(w, testo, b.width(), spazio.width(), dove);
            else if (b.height() > spazio.height() + 1) Riporta(w, testo, b.height(), spazio.height(), dove + QStringLiteral(" (height)"));
            return;
        }
        // Without wrapping only the text's own line breaks count. The widest line decides,
        // measured without the blanks at its end, because nothing is lost when those do not fit.
        const QStringList righe = testo.split(QLatin1Char('\n'));
        int larga = 0;
        for (const QString &r : righe) larga = qMax(larga, fm.horizontalAdvance(r.left(r.size() - Coda(r))));
        // Lines are lineSpacing apart, and the last one needs only its own height. With a height
        // of 15 and a spacing of 17, three lines take 17 * 2 + 15 = 49 px, which pass in a room of
        // 48 thanks to the 1 px of tolerance. Height is looked at only when the width fits, so a
        // text gives at most one finding.
        const int alta = righe.size() == 1 ? fm.height() : fm.lineSpacing() * (int(righe.size()) - 1) + fm.height();
        if (larga > spazio.width()) Riporta(w, testo, larga, spazio.width(), dove);
        else if (alta > spazio.height() + 1) Riporta(w, testo, alta, spazio.height(), dove + QStringLiteral(" (height)"));
    }

    void Etichetta(QLabel *l) {
        // A label with scaled contents, a pixmap or a movie has no text that could be cut.
        if (l->text().isEmpty() || l->hasScaledContents()) return;
        if (!l->pixmap().isNull() || l->movie()) return;
        // The same choice QLabel makes when it draws: with AutoText the content decides whether
        // the text is taken as HTML. The plain form is used for the report and the tooltip
        // comparison, the HTML itself for measuring.
        const bool ricco = l->textFormat() == Qt::RichText ||
                           ((l->textFormat() == Qt::AutoText) && Qt::mightBeRichText(l->text()));
        QString testo = ricco ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        // A plain label treats "&" as a mnemonic only when it has a buddy; otherwise the "&" is
        // drawn and has to be measured.
        if (!ricco && l->buddy()) testo = SenzaMnemonico(testo);
        if (EliseIntenzionale(l, testo)) return;
        QRect spazio = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        // QLabel's rule for an automatic (negative) indent: none without a frame, otherwise half
        // the width of an "x", here less the margin already taken off. With an "x" of 8 px and a
        // margin of 1 the indent is 8 / 2 - 1 = 3 px.
        if (indent < 0 && l->frameWidth() > 0) indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
        if (indent > 0) {
            // The indent applies only at the edges the text is aligned to, so a centred label
            // keeps its full room.
            const Qt::Alignment a = l->alignment();
            if (a & Qt::AlignLeft) spazio.setLeft(spazio.left() + indent);
            if (a & Qt::AlignRight) spazio.setRight(spazio.right() - indent);
            if (a & Qt::AlignTop) spazio.setTop(spazio.top() + indent);
            if (a & Qt::AlignBottom) spazio.setBottom(spazio.bottom() - indent);
        }
        // The clipping comes last, as margins and indent are counted from the label's own edges
        // and not from the visible part.
        spazio &= Visibile(l);
        if (ricco) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            // A QTextDocument has a margin of its own by default, which would be counted as room
            // the text needs.
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            if (l->wordWrap()) doc.setTextWidth(qMax(1, spazio.width()));
            // With wrapping, the document grows past the text width it was given only when
            // something in it cannot be broken; without wrapping, idealWidth is the width of the
            // longest line. Sizes are fractional and are rounded up, so that a text missing part
            // of a pixel is still found.
            const int larga = qCeil(l->wordWrap() ? doc.size().width() : doc.idealWidth());
            const int alta = qCeil(doc.size().height());
            if (larga > spazio.width()) Riporta(l, testo, larga, spazio.width());
            else if (alta > spazio.height() + 1) Riporta(l, testo, alta, spazio.height(), QStringLiteral(" (height)"));
            return;
        }
        Testo(l, l->fontMetrics(), testo, spazio, l->wordWrap(), int(l->alignment()));
    }

    void Pulsante(QPushButton *b) {
        const QString testo = SenzaMnemonico(b->text());
        if (testo.isEmpty() || EliseIntenzionale(b, testo)) return;
        QStyleOptionButton o = Opzione<QPushButton, QStyleOptionButton>(b);
        QRect spazio = b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b);
        // An icon is counted at its full iconSize plus a gap of 4 px: contents of 100 px with a 16
        // px icon leave 80 px for the text.
        if (!b->icon().isNull()) spazio.setLeft(spazio.left() + b->iconSize().width() + 4);
        // The arrow of a button with a menu takes its width from the right end of the contents.
        if (b->menu()) spazio.setRight(spazio.right() - b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &o, b));
        Testo(b, b->fontMetrics(), testo, spazio & Visibile(b), false, Qt::AlignCenter);
    }

    // Shared by check boxes and radio buttons. The caller passes the option ready made, because
    // Opzione needs the concrete class, and the sub-element that belongs to it, because the room
    // beside the indicator differs between the two.
    void Scelta(QAbstractButton *b, const QStyleOptionButton &o, QStyle::SubElement contenuto) {
        const QString testo = SenzaMnemonico(b->text());
        if (testo.isEmpty() || EliseIntenzionale(b, testo)) return;
        QRect spazio = b->style()->subElementRect(contenuto, &o, b);
        if (!b->icon().isNull()) spazio.setLeft(spazio.left() + b->iconSize().width() + 4);
        Testo(b, b->fontMetrics(), testo, spazio & Visibile(b), false, Qt::AlignLeft | Qt::AlignVCenter);
    }

    void Attrezzo(QToolButton *t) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        if (qobject_cast<QTabBar *>(t->parentWidget())) return;  // scroll arrows of a tab bar
        const QString testo = SenzaMnemonico(t->text());
        if (testo.isEmpty() || EliseIntenzionale(t, testo)) return;
        // With ToolButtonFollowStyle the style decides whether the text appears next to the icon,
        // so a button with an icon is passed over; without an icon its text is measured.
        if (t->toolButtonStyle() == Qt::ToolButtonFollowStyle && !t->icon().isNull()) return;
        QStyleOptionToolButton o = Opzione<QToolButton, QStyleOptionToolButton>(t);
        // SC_ToolButton is the button proper, without the separate part that opens a menu. The
        // frame is then taken off on all four sides.
        QRect spazio = t->style()->subControlRect(QStyle::CC_ToolButton, &o, QStyle::SC_ToolButton, t);
        const int fw = t->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, t);
        spazio.adjust(fw, fw, -fw, -fw);
        // Only a text beside the icon shares its width with it; a text under the icon keeps the
        // full width.
        if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !t->icon().isNull())
            spazio.setLeft(spazio.left() + o.iconSize.width() + 4);
        Testo(t, t->fontMetrics(), testo, spazio & Visibile(t), false, Qt::AlignCenter);
    }

    void Gruppo(QGroupBox *g) {
        const QString testo = SenzaMnemonico(g->title());
        if (testo.isEmpty() || EliseIntenzionale(g, testo)) return;
        QStyleOptionGroupBox o = Opzione<QGroupBox, QStyleOptionGroupBox>(g);
        const QRect etichetta = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        const QRect box = g->rect() & Visibile(g);
        const QRect cb = g->isCheckable() ? g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxCheckBox, g) : QRect();
        // The title may start after the check box of a checkable group, else at the visible left
        // edge. For a group that is not checkable, cb is an invalid rectangle and the edge is
        // used.
        const int sinistra = qMax(box.left(), cb.isValid() ? cb.right() + 1 : box.left());
        // The room reported is the part of the label inside these limits. A label spanning 20..139
        // in a box that ends at 99 needs 120 px and has 99 - 20 + 1 = 80.
        if (etichetta.right() > box.right() || etichetta.left() < sinistra)
            Riporta(g, testo, etichetta.width(), qMin(etichetta.right(), box.right()) - qMax(etichetta.left(), sinistra) + 1);
    }

    void Schede(QTabBar *tb) {
        QRect area = tb->rect() & Visibile(tb);
        // The scroll arrows are tool buttons placed directly in the tab bar, on top of the tabs.
        // Each visible one moves an edge of area inwards, so that what lies behind it does not
        // count as shown.
        for (QToolButton *f : tb->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (!f->isVisible()) continue;
            // Bars at the west or east side run downwards, so there the arrows take room from the
            // top or the bottom instead of the left or the right.
            if (tb->shape() == QTabBar::RoundedWest || tb->shape() == QTabBar::RoundedEast ||
                tb->shape() == QTabBar::TriangularWest || tb->shape() == QTabBar::TriangularEast) {
                if (f->y() > tb->height() / 2) area.setBottom(qMin(area.bottom(), f->y() - 1));
                else area.setTop(qMax(area.top(), f->geometry().bottom() + 1));
            } else if (f->x() > tb->width() / 2) {
                // The smaller limit is kept, so the order of the arrows does not matter: in a bar
                // 300 px wide with arrows at x = 260 and x = 280, area ends at 259 either way.
                area.setRight(qMin(area.right(), f->x() - 1));
            } else {
                area.setLeft(qMax(area.left(), f->geometry().right() + 1));
            }
        }
        for (int i = 0; i < tb->count(); ++i) {
            if (!tb->isTabVisible(i)) continue;
            const QString testo = SenzaMnemonico(tb->tabText(i));
            if (testo.isEmpty()) continue;
            // Elided tabs are accepted under the same condition as other widgets, except that
            // elide mode and tooltip come from the tab bar and the single tab.
            if (tb->elideMode() != Qt::ElideNone && tb->tabToolTip(i) == testo) continue;
            QStyleOptionTab o;
            (tb->*(&Accesso<QTabBar>::initStyleOption))(&o, i);
            // The option may come back with its text already elided. The full text is put back so
            // that the style works out the rectangle for the text that is measured below.
            o.text = tb->tabText(i);
            QRect spazio = tb->style()->subElementRect(QStyle::SE_TabBarTabText, &o, tb);
            const QRect scheda = tb->tabRect(i);
            // The text rect may not leave the tab's part that is not behind the scroll arrows.
            const QRect vis = scheda & area;
            // A tab wholly behind the arrows or outside the bar is reported with a room of 0,
            // whatever its text needs.
            if (vis.isEmpty()) {
                Riporta(tb, testo, tb->fontMetrics().horizontalAdvance(testo), 0, QStringLiteral(" tab %1").arg(i));
                continue;
            }
            // What the tab loses to the arrows is taken from the text's width: a tab of 100 px
            // with 30 px hidden and a text rectangle of 80 px leaves 50 px. The height passed on
            // is at least that of the font, so a tab with a one-line text is judged by width
            // alone.
            const int taglio = scheda.width() - vis.width();
            if (taglio > 0) spazio.setWidth(spazio.width() - taglio);
            Testo(tb, tb->fontMetrics(), testo, QRect(spazio.topLeft(), QSize(spazio.width(), qMax(spazio.height(), tb->fontMetrics().height()))),
                  false, Qt::AlignCenter, QStringLiteral(" tab %1").arg(i));
        }
    }

    void Campo(QLineEdit *e) {
        // displayText is what the field paints, so a password is measured by its mask characters
        // and an input mask by its filled-in form.
        const QString testo = e->displayText();
        if (testo.isEmpty() || EliseIntenzionale(e, testo)) return;
        QStyleOptionFrame o = Opzione<QLineEdit, QStyleOptionFrame>(e);
        QRect spazio = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
        spazio = spazio.marginsRemoved(e->textMargins());
        spazio.adjust(2, 0, -2, 0);  // the line edit's own horizontal margin
        // Each visible action is counted as a square button as high as the field, at the right
        // end: two actions in a field 24 px high take 48 px.
        for (QAction *a : e->actions())
            if (a->isVisible()) spazio.setRight(spazio.right() - e->height());
        const int serve = e->fontMetrics().horizontalAdvance(testo) + 1;  // and the cursor
        const QRect vis = spazio & Visibile(e);
        if (serve > vis.width()) Riporta(e, testo, serve, vis.width());
    }

    void Combo(QComboBox *cb) {
        if (cb->isEditable()) return;  // its line edit is checked as such
        QStyleOptionComboBox o = Opzione<QComboBox, QStyleOptionComboBox>(cb);
        QRect spazio = cb->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, cb);
        spazio.adjust(1, 0, -1, 0);
        spazio &= Visibile(cb);
        const QFontMetrics fm = cb->fontMetrics();
        // Width of one entry as the closed box would show it, with 4 px between icon and text.
        auto misura = [&](int i) {
            int w = fm.horizontalAdvance(cb->itemText(i));
            if (!cb->itemIcon(i).isNull()) w += cb->iconSize().width() + 4;
            return w;
        };
        // An entry may be too long when its own tooltip gives the whole text, or when the combo
        // box as a whole is marked as elided on purpose.
        auto esente = [&](int i) {
            const QString tip = cb->itemData(i, Qt::ToolTipRole).toString();
            return (!tip.isEmpty() && tip == cb->itemText(i)) || EliseIntenzionale(cb, cb->itemText(i));
        };
        const int corrente = cb->currentIndex();
        // The entry shown now is reported without a number. The others follow with theirs, since
        // each of them would stand in the same edit field once chosen.
        if (corrente >= 0 && !cb->itemText(corrente).isEmpty() && !esente(corrente) && misura(corrente) > spazio.width())
            Riporta(cb, cb->itemText(corrente), misura(corrente), spazio.width());
        for (int i = 0; i < cb->count(); ++i) {
            if (i == corrente || cb->itemText(i).isEmpty() || esente(i)) continue;
            if (misura(i) > spazio.width()) Riporta(cb, cb->itemText(i), misura(i), spazio.width(), QStringLiteral(" item %1").arg(i));
        }
    }

    void Intestazione(QHeaderView *h) {
        if (!h->model()) return;
        const QRect vista = h->viewport()->rect() & Visibile(h->viewport());
        const bool orizz = h->orientation() == Qt::Horizontal;
        const bool aCapo = h->defaultAlignment() & Qt::TextWordWrap;
        // Walks the sections in the order they are shown, while the model and the size functions
        // want the logical index; after columns are moved the two differ.
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            if (h->isSectionHidden(l) || h->sectionSize(l) <= 0) continue;
            const QString testo = h->model()->headerData(l, h->orientation(), Qt::DisplayRole).toString();
            if (testo.trimmed().isEmpty()) continue;
            if (h->textElideMode() != Qt::ElideNone &&
                h->model()->headerData(l, h->orientation(), Qt::ToolTipRole).toString() == testo)
                continue;
            const int pos = h->sectionViewportPosition(l);
            const QRect sezione = orizz ? QRect(pos, 0, h->sectionSize(l), h->viewport()->height())
                                        : QRect(0, pos, h->viewport()->width(), h->sectionSize(l));
            // Sections scrolled out of view are skipped. One that is partly in view is measured
            // over its full width, as scrolling can bring out the rest.
            if (!sezione.intersects(vista)) continue;
            QStyleOptionHeader o;
            o.initFrom(h);
            (h->*(&AccessoHeader::initStyleOptionForIndex))(&o, l);
            o.rect = sezione;
            QRect spazio = h->style()->subElementRect(QStyle::SE_HeaderLabel, &o, h);
            // Where the section has an icon, its small icon size and one header margin come off
            // the left of the label.
            if (!o.icon.isNull()) {
                const int ic = h->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, h);
                spazio.setLeft(spazio.left() + ic + h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h));
            }
            // The model may give a section its own font, for example a bold one, which makes the
            // text wider than the header's font would.
            QFont f = h->font();
            const QVariant fv = h->model()->headerData(l, h->orientation(), Qt::FontRole);
            if (fv.canConvert<QFont>()) f = qvariant_cast<QFont>(fv);
            Testo(h, QFontMetrics(f), testo, spazio, aCapo, int(o.textAlignment), QStringLiteral(" section %1").arg(l));
        }
    }

    void Vista(QAbstractItemView *v) {
        QAbstractItemModel *m = v->model();
        if (!m || !v->itemDelegate()) return;
        auto *albero = qobject_cast<QTreeView *>(v);
        auto *tabella = qobject_cast<QTableView *>(v);
        const QRect vp = v->viewport()->rect();
        // Whether the operator can scroll sideways. If so, a cell is judged by its full width; if
        // not, what lies beyond the viewport cannot be reached and does not count as room.
        const bool scorre = v->horizontalScrollBar() && v->horizontalScrollBar()->maximum() > 0 &&
                            v->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        QStyleOptionViewItem base;
        (v->*(&AccessoVista::initViewItemOption))(&base);
        // Shared by all levels of the recursion, so the limit of 5000 holds for the view as a
        // whole. It is tested at the start of a row, and a row once begun is finished.
        int contati = 0;
        // A std::function, not a plain lambda, because it has to call itself for the children of a
        // tree row.
        std::function<void(const QModelIndex &)> righe = [&](const QModelIndex &padre) {
            const int nr = m->rowCount(padre), nc = m->columnCount(padre);
            for (int r = 0; r < nr && contati < 5000; ++r) {
                for (int c = 0; c < nc; ++c) {
                    if (albero && albero->isColumnHidden(c)) continue;
                    if (tabella && (tabella->isColumnHidden(c) || tabella->isRowHidden(r))) continue;
                    const QModelIndex i = m->index(r, c, padre);
                    ++contati;
                    if (albero && albero->isRowHidden(r, padre)) continue;
                    // A cell with a widget set on it is covered by that widget, which Esegui meets
                    // as a child of the window and checks by its own kind.
                    if (v->indexWidget(i)) continue;
                    const QString testo = i.data(Qt::DisplayRole).toString();
                    if (testo.trimmed().isEmpty()) continue;
                    // visualRect is in viewport coordinates, so the cell can be compared with vp
                    // directly. Cells out of view are not judged.
                    const QRect cella = v->visualRect(i);
                    if (!cella.isValid() || !cella.intersects(vp)) continue;
                    if (v->textElideMode() != Qt::ElideNone && i.data(Qt::ToolTipRole).toString() == testo) continue;
                    QAbstractItemDelegate *d = v->itemDelegateForIndex(i);
                    int ha = cella.width();
                    // Both ends are inclusive, hence the + 1: a cell at 250..349 in a viewport of
                    // 0..299 has 299 - 250 + 1 = 50 px.
                    if (!scorre) ha = qMin(cella.right(), vp.right()) - qMax(cella.left(), vp.left()) + 1;
                    // The text on one line (a wrapping view measures within the cell, so ask without it).
                    QStyleOptionViewItem o = base;
                    o.rect = QRect();
                    o.features &= ~QStyleOptionViewItem::WrapText;
                    // Blanks that pad a text at its end lose nothing when they do not fit.
                    const int coda = v->fontMetrics().horizontalAdvance(testo) -
                                     v->fontMetrics().horizontalAdvance(testo.left(testo.size() - Coda(testo)));
                    // The delegate's hint covers the text with its margins and decorations, so it
                    // is compared with the whole cell. If it asks for 120 px and the blanks at the
                    // end take 12, the cell needs 108.
                    const int serve = d->sizeHint(o, i).width() - coda;
                    if (serve <= ha) continue;
                    if (base.features & QStyleOptionViewItem::WrapText) {
                        // Wrapped in the cell: whole when no word is cut and the lines fit its height.
                        QStyleOptionViewItem w = base;
                        w.rect = QRect(0, 0, ha, cella.height());
                        const QSize a = d->sizeHint(w, i);
                        if (a.width() <= ha && a.height() <= cella.height() + 1) continue;
                        // The words fit but the lines do not: the finding gives heights. When even
                        // a wrapped word is too wide, the width on one line is reported further
                        // down.
                        if (a.width() <= ha) {
                            Riporta(v, testo, a.height(), cella.height(), QStringLiteral(" row %1 col %2 (height)").arg(r).arg(c));
                            continue;
                        }
                    }
                    Riporta(v, testo, serve, ha, QStringLiteral(" row %1 col %2").arg(r).arg(c));
                }
                // Children hang on column 0 of their row. Only expanded rows are entered, as the
                // cells under a collapsed one are not on screen.
                if (albero && m->hasChildren(m->index(r, 0, padre)) && albero->isExpanded(m->index(r, 0, padre)))
                    righe(m->index(r, 0, padre));
            }
        };
        // Starts from the view's root, which may be a branch of the model and not its top.
        righe(v->rootIndex());
    }

    QWidget *finestra_;
    QString nome_;
    QStringList trovati_;
};

}  // namespace

// Returns the texts cut in `finestra`, one line each and beginning with `nome`. The pass only
// reads the widgets; it changes neither scroll positions nor sizes.
QStringList TestiTagliati(QWidget *finestra, const QString &nome) {
    if (!finestra) return {};
    return Verifica(finestra, nome).Esegui();
}

// ---------------------------------------------------------------------------------------
// Texts of another language

namespace {

// A text as compared: no mnemonics, case folded, blanks simplified, digits as "#", no trailing
// ":.!?…" nor blanks.
QString Normale(const QString &t) {
    // Any run of digits becomes a single "#", so a text with a number in it compares equal
    // whatever the number: "&Pagina 12:" and "pagina 7" both give "pagina #".
    static const QRegularExpression cifre(QStringLiteral("\\d+"));
    QString r = SenzaMnemonico(t).toCaseFolded();
    r.replace(cifre, QStringLiteral("#"));
    r = r.simplified();
    while (!r.isEmpty() && QStringLiteral(":.!?\u2026 ").contains(r.back())) r.chop(1);
    return r;
}

// Used as a threshold: what has hardly any letters, such as numbers and signs, says nothing about
// a language.
int Lettere(const QString &t) {
    int n = 0;
    for (const QChar c : t)
        if (c.isLetter()) ++n;
    return n;
}

// The parts of a shown text made of several.
QStringList Parti(const QString &t) {
    // The hyphen separates only with a blank on both sides, so hyphenated words stay whole.
    // "Totale: 12 / Netto" gives "totale" and "netto"; the 12 becomes "#", has no letters and is
    // dropped.
    static const QRegularExpression sep(QStringLiteral("[/()\\[\\]:;,|=\\n\\t]| - "));
    QStringList r;
    for (const QString &p : SenzaMnemonico(t).split(sep, Qt::SkipEmptyParts)) {
        const QString n = Normale(p);
        if (Lettere(n) >= 2) r << n;
    }
    return r;
}

// Where an indexed text comes from: the language, counted from 1, and the table and key of its
// entry, which the finding prints so that the entry can be looked up.
struct Origine {
    int lingua;
    QString tabella, chiave;
};

// Index of the dispatcher's texts, split into those the wanted language shows and those only
// another language shows. Each side has a hash for fixed texts and a list of patterns for texts
// with placeholders. The lookups expect text that went through Normale, and `lingua` has to be
// between 1 and kMaxLanguages.
class IndiceLingue {
public:
    IndiceLingue(const LangDispatcher &lang, int lingua) {
        const auto voci = lang.Entries();
        for (const auto &v : voci) {
            QString propria = v.texts.value(lingua - 1);
            // An entry without a text in the wanted language falls back on the first one, which
            // therefore counts as belonging to this language.
            if (propria.isEmpty()) propria = v.texts.value(0);
            Aggiungi(propria, propri_, modelliPropri_, Origine{lingua, v.table, v.key});
        }
        for (const auto &v : voci) {
            const QString propria = v.texts.value(lingua - 1);
            if (propria.isEmpty()) continue;  // a single text: every language shows it
            for (int l = 1; l <= kMaxLanguages; ++l) {
                const QString altra = v.texts.value(l - 1);
                // Texts that are the same in both languages once normalised cannot show a mix-up,
                // so they are left out.
                if (l == lingua || altra.isEmpty() || Normale(altra) == Normale(propria)) continue;
                Aggiungi(altra, altri_, modelliAltri_, Origine{l, v.table, v.key});
            }
        }
    }

    bool Propria(const QString &n) const {
        if (propri_.contains(n)) return true;
        for (const auto &m : modelliPropri_)
            if (m.first.match(n).hasMatch()) return true;
        return false;
    }

    // `n` may also be a text of the wanted language that another entry uses, so ask Propria first.
    // The pointer leads into this index and holds only as long as the index does.
    const Origine *Altra(const QString &n) const {
        const auto it = altri_.constFind(n);
        if (it != altri_.cend()) return &*it;
        for (const auto &m : modelliAltri_)
            if (m.first.match(n).hasMatch()) return &m.second;
        return nullptr;
    }

private:
    using Modelli = QList<QPair<QRegularExpression, Origine>>;
    static void Aggiungi(const QString &testo, QHash<QString, Origine> &esatti, Modelli &modelli, const Origine &o) {
        static const QRegularExpression segnaposto(QStringLiteral("%[1-9]"));
        if (testo.contains(segnaposto)) {
            QString t = testo;
            // The placeholders are swapped for a control character before Normale runs, since it
            // would turn "%1" into "%#" and the place would be lost. "Pagina %1 di %2" becomes a
            // pattern that matches "pagina # di #", and so the shown text "Pagina 3 di 10".
            t.replace(segnaposto, QStringLiteral("\x01"));
            const QString n = Normale(t);
            // Patterns need three letters, one more than fixed texts: with ".*" in them, a shorter
            // one would match almost anything.
            if (Lettere(n) < 3) return;
            QStringList pezzi = n.split(QChar(1));
            // The fixed pieces are escaped so that a "(" or "." in a text stands for itself; only
            // the placeholders match freely.
            for (QString &p : pezzi) p = QRegularExpression::escape(p);
            const QString re = pezzi.join(QStringLiteral(".*"));
            modelli.append({QRegularExpression(QStringLiteral("^") + re + QStringLiteral("$"),
                                               QRegularExpression::DotMatchesEverythingOption),
                            o});
            return;
        }
        const QString n = Normale(testo);
        // When several entries have the same text the first is kept, and a finding names that one.
        if (Lettere(n) >= 2 && !esatti.contains(n)) esatti.insert(n, o);
    }

    QHash<QString, Origine> propri_, altri_;
    Modelli modelliPropri_, modelliAltri_;
};

// Counterpart of Verifica for languages: Esegui gathers the texts, Controlla judges each against
// the index. Only a reference to the index is held, so it has to outlive this object.
class VerificaLingua {
public:
    VerificaLingua(QWidget *finestra, QString nome, const IndiceLingue &indice)
        : finestra_(finestra), nome_(std::move(nome)), indice_(indice) {}

    QStringList Esegui() {
        if (finestra_->isWindow()) Controlla(finestra_, finestra_->windowTitle(), QStringLiteral(" title"));
        QList<QWidget *> tutti{finestra_};
        tutti += finestra_->findChildren<QWidget *>();
        for (QWidget *w : tutti) {
            if (auto *m = qobject_cast<QMenu *>(w)) {  // menus are windows of their own
                Azioni(m, m->actions());
                continue;
            }
            // Asks for visibility relative to finestra_, not on the screen, so the check also
            // works on a window that has not been shown.
            if (w != finestra_ && (w->window() != finestra_->window() || !w->isVisibleTo(finestra_))) continue;
            if (auto *l = qobject_cast<QLabel *>(w)) {
                const bool ricco = l->textFormat() == Qt::RichText ||
                                   (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
                Controlla(l, ricco ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text());
            } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                // QAbstractButton takes in push buttons, tool buttons, check boxes and radio
                // buttons alike, as here only the text matters and not its place.
                Controlla(b, b->text());
            } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                Controlla(g, g->title());
            } else if (auto *tb = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < tb->count(); ++i) Controlla(tb, tb->tabText(i), QStringLiteral(" tab %1").arg(i));
            } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
                // Fields with another echo mode are left alone; their text is not shown as typed
                // and would otherwise be printed in the finding.
                if (e->echoMode() == QLineEdit::Normal) Controlla(e, e->text());
            } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
                for (int i = 0; i < cb->count(); ++i) Controlla(cb, cb->itemText(i), QStringLiteral(" item %1").arg(i));
            } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
                if (!h->model()) continue;
                // Here i is a logical index, which both isSectionHidden and headerData expect.
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        Controlla(h, h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString(),
                                  QStringLiteral(" section %1").arg(i));
            } else if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
                Vista(v);
            } else if (auto *sb = qobject_cast<QStatusBar *>(w)) {
                Controlla(sb, sb->currentMessage());
            } else if (auto *mb = qobject_cast<QMenuBar *>(w)) {
                Azioni(mb, mb->actions());
            }
        }
        return trovati_;
    }

private:
    void Azioni(QWidget *w, const QList<QAction *> &azioni) {
        for (QAction *a : azioni)
            if (a->isVisible() && !a->isSeparator()) Controlla(w, a->text(), QStringLiteral(" action"));
    }

    void Vista(QAbstractItemView *v) {
        QAbstractItemModel *m = v->model();
        if (!m) return;
        auto *albero = qobject_cast<QTreeView *>(v);
        auto *tabella = qobject_cast<QTableView *>(v);
        int contati = 0;
        // Unlike the walk in Verifica, this one takes no account of position: cells scrolled away
        // count too, because their language does not depend on the layout.
        std::function<void(const QModelIndex &)> righe = [&](const QModelIndex &padre) {
            const int nr = m->rowCount(padre), nc = m->columnCount(padre);
            for (int r = 0; r < nr && contati < 5000; ++r) {
                if ((albero && albero->isRowHidden(r, padre)) || (tabella && tabella->isRowHidden(r))) continue;
                for (int c = 0; c < nc; ++c, ++contati)
                    if (!(albero && albero->isColumnHidden(c)) && !(tabella && tabella->isColumnHidden(c)))
                        Controlla(v, m->index(r, c, padre).data(Qt::DisplayRole).toString(),
                                  QStringLiteral(" row %1 col %2").arg(r).arg(c));
                // Collapsed branches are entered as well, since the operator can open them.
                // contati is shared by all levels and bounds the whole walk.
                if (m->hasChildren(m->index(r, 0, padre))) righe(m->index(r, 0, padre));
            }
        };
        righe(v->rootIndex());
    }

    void Controlla(const QWidget *w, const QString &testo, const QString &dove = QString()) {
        if (testo.trimmed().isEmpty()) return;
        const QString n = Normale(testo);
        // The wanted language comes first: a text it shows is accepted even if another language
        // has the same one for another entry.
        if (indice_.Propria(n)) return;
        QString parte = n;
        const Origine *o = indice_.Altra(n);
        // Only a text unknown as a whole is taken apart, and the first part found in another
        // language alone decides. If "Save" is known only from another language and "Chiudi" from
        // this one, "Save / Chiudi" is reported for "save".
        if (!o)
            for (const QString &p : Parti(testo)) {
                if (indice_.Propria(p)) continue;
                if ((o = indice_.Altra(p))) {
                    parte = p;
                    break;
                }
            }
        // A text in neither half of the index, such as a name or other data, is no finding.
        if (!o) return;
        QString t = testo;
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        // All nine values go into a single arg call, which fills them in one pass, so a "%1"
        // inside a shown text is not taken for a place to fill.
        const QString riga = QStringLiteral("%1: %2 [%3]%4 \"%5\" is %6 (\"%7\", %8/%9)")
                                 .arg(nome_, NomeWidget(w), QLatin1String(w->metaObject()->className()), dove, t,
                                      LanguageNames().value(o->lingua - 1), parte, o->tabella, o->chiave);
        // The same line can arise twice, for instance from two unnamed labels with equal text
        // under one parent; it is kept once.
        if (!trovati_.contains(riga)) trovati_ << riga;
    }

    QWidget *finestra_;
    QString nome_;
    const IndiceLingue &indice_;
    QStringList trovati_;
};

}  // namespace

QStringList TestiAltraLingua(QWidget *finestra, const QString &nome, int lingua, const LangDispatcher *lang) {
    if (!finestra) return {};
    // Without a dispatcher the program's own is used, and a language out of range means the one
    // active in that dispatcher.
    if (!lang) lang = &Lang();
    if (lingua < 1 || lingua > kMaxLanguages) lingua = lang->Active();
    // Built anew on each call, so it follows the dispatcher's entries as they are now, and kept in
    // a local because VerificaLingua refers to it.
    const IndiceLingue indice(*lang, lingua);
    return VerificaLingua(finestra, nome, indice).Esegui();
}

// ---------------------------------------------------------------------------------------
// Key columns

QStringList ColonneChiave(QAbstractItemView *vista, const QStringList &colonne, const QString &nome) {
    QStringList r;
    // A missing view or model is reported, not passed over, so that a test looking for its columns
    // cannot succeed without them.
    if (!vista || !vista->model()) return {QStringLiteral("%1: no view").arg(nome)};
    auto *tabella = qobject_cast<QTableView *>(vista);
    auto *albero = qobject_cast<QTreeView *>(vista);
    // Only tables and trees have a column header; other views, such as lists, end with a finding
    // below.
    QHeaderView *h = tabella ? tabella->horizontalHeader() : albero ? albero->header() : nullptr;
    if (!h) return {QStringLiteral("%1: %2 has no column header").arg(nome, NomeWidget(vista))};
    QAbstractItemModel *m = vista->model();
    // The columns are judged as seen with the view scrolled to its start, and the view is left
    // there.
    if (QScrollBar *s = vista->horizontalScrollBar()) s->setValue(s->minimum());
    const QRect vp = vista->viewport()->rect() & Visibile(vista->viewport());
    auto riporta = [&](const QString &col, const QString &cosa) {
        r << QStringLiteral("%1: %2 column \"%3\" %4").arg(nome, NomeWidget(vista), col, cosa);
    };
    QStyleOptionViewItem base;
    (vista->*(&AccessoVista::initViewItemOption))(&base);
    for (const QString &col : colonne) {
        int l = -1;
        // The title has to match exactly, including case. The loop has no early end, so of several
        // columns with one title the last is taken.
        for (int i = 0; i < m->columnCount(); ++i)
            if (m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == col) l = i;
        if (l < 0) {
            riporta(col, QStringLiteral("is missing"));
            continue;
        }
        if (h->isSectionHidden(l) || h->sectionSize(l) <= 0) {
            riporta(col, QStringLiteral("is hidden"));
            continue;
        }
        const int x = h->sectionViewportPosition(l), larga = h->sectionSize(l);
        // A key column has to be in view over its whole width without scrolling. One at x = 180
        // and 100 px wide spans 180..279 and is reported in a viewport that ends at 249.
        if (!h->isVisible() || x < vp.left() || x + larga - 1 > vp.right()) {
            riporta(col, QStringLiteral("spans %1..%2 px, the view shows %3..%4 px")
                             .arg(x).arg(x + larga - 1).arg(vp.left()).arg(vp.right()));
            continue;
        }
        QStyleOptionHeader o;
        o.initFrom(h);
        (h->*(&AccessoHeader::initStyleOptionForIndex))(&o, l);
        // Only the size of the label matters here, so the section is laid out at the origin
        // instead of its place in the header.
        o.rect = QRect(0, 0, larga, h->height());
        const QRect etichetta = h->style()->subElementRect(QStyle::SE_HeaderLabel, &o, h);
        const int spazio = etichetta.width();
        if (h->defaultAlignment() & Qt::TextWordWrap) {
            // a wrapping header: no word cut, and the lines within the header's height
            const QRect b = h->fontMetrics().boundingRect(QRect(0, 0, qMax(1, spazio), 100000), Qt::TextWordWrap, col);
            if (b.width() > spazio) riporta(col, QStringLiteral("title needs %1 px, has %2 px").arg(b.width()).arg(spazio));
            else if (b.height() > etichetta.height() + 1)
                riporta(col, QStringLiteral("title needs %1 px of height, has %2 px").arg(b.height()).arg(etichetta.height()));
        } else {
            const int titolo = h->fontMetrics().horizontalAdvance(col);
            if (titolo > spazio) riporta(col, QStringLiteral("title needs %1 px, has %2 px").arg(titolo).arg(spazio));
        }
        // cells in view, on one line; the first cut one
        bool cella = false;
        // Looks for the first cut cell in view. `cella` is shared by all levels, so a finding deep
        // in a tree stops the outer loops too and a column yields at most one such line.
        std::function<void(const QModelIndex &)> righe = [&](const QModelIndex &padre) {
            for (int row = 0; row < m->rowCount(padre) && !cella; ++row) {
                const QModelIndex i = m->index(row, l, padre);
                const QRect rc = vista->visualRect(i);
                if (rc.isValid() && rc.intersects(vp)) {
                    const QString testo = i.data(Qt::DisplayRole).toString();
                    QStyleOptionViewItem oi = base;
                    oi.rect = QRect();
                    oi.features &= ~QStyleOptionViewItem::WrapText;
                    // A blank cell needs nothing; the delegate's hint would still include its
                    // margins and could exceed a narrow column.
                    const int serve = testo.trimmed().isEmpty() ? 0 : vista->itemDelegateForIndex(i)->sizeHint(oi, i).width();
                    // cut on purpose: the view elides and the whole text is the cell's tooltip
                    const bool elisa = vista->textElideMode() != Qt::ElideNone && i.data(Qt::ToolTipRole).toString() == testo;
                    if (serve > rc.width() && !elisa) {
                        riporta(col, QStringLiteral("cell \"%1\" needs %2 px, has %3 px").arg(testo).arg(serve).arg(rc.width()));
                        cella = true;
                    }
                }
                if (albero && m->hasChildren(m->index(row, 0, padre)) && albero->isExpanded(m->index(row, 0, padre)))
                    righe(m->index(row, 0, padre));
            }
        };
        righe(vista->rootIndex());
    }
    return r;
}

}  // namespace corvane::test

namespace corvane::test {

// Checks the columns of each visible table and tree in the window that holds `finestra`, even
// those outside `finestra` itself. Views listed in `scorrevoli` are exempt, for tables meant to be
// scrolled sideways.
QStringList ColonneDaLeggere(QWidget *finestra, const QString &nome, const QList<const QAbstractItemView *> &scorrevoli) {
    QStringList r;
    if (!finestra) return r;
    QWidget *win = finestra->window();
    // Decides whether texts wider than their column are reported as well; in a window that is not
    // modal only columns out of view are.
    const bool modale = win->isModal() || win->windowModality() != Qt::NonModal;
    for (QAbstractItemView *vista : win->findChildren<QAbstractItemView *>()) {
        if (!vista->isVisible() || !vista->model() || vista->window() != win || scorrevoli.contains(vista)) continue;
        auto *tabella = qobject_cast<QTableView *>(vista);
        auto *albero = qobject_cast<QTreeView *>(vista);
        QHeaderView *h = tabella ? tabella->horizontalHeader() : albero ? albero->header() : nullptr;
        if (!h) continue;
        QAbstractItemModel *m = vista->model();
        QScrollBar *s = vista->horizontalScrollBar();
        // The scroll position is remembered and put back after the view, so that the check leaves
        // the window as it found it.
        const int scorri = s ? s->value() : 0;
        if (s) s->setValue(s->minimum());
        const QRect vp = vista->viewport()->rect() & Visibile(vista->viewport());
        QStyleOptionViewItem base;
        (vista->*(&AccessoVista::initViewItemOption))(&base);
        // Only the first 200 rows at the top level are measured, which bounds the calls to the
        // delegate in large models.
        const int righe = std::min(m->rowCount(vista->rootIndex()), 200);
        for (int c = 0; c < m->columnCount(vista->rootIndex()); ++c) {
            if (h->isSectionHidden(c) || h->sectionSize(c) <= 0) continue;
            // a column to read or tick: a cell with a text or a check box
            int serve = 0;
            QString piuLungo;
            bool contenuto = false;
            for (int row = 0; row < righe; ++row) {
                // The text of a merged cell runs over several columns or rows, so it says nothing
                // about the width of this one.
                if (tabella && (tabella->isRowHidden(row) || tabella->columnSpan(row, c) > 1 || tabella->rowSpan(row, c) > 1)) continue;
                const QModelIndex i = m->index(row, c, vista->rootIndex());
                const QString testo = i.data(Qt::DisplayRole).toString();
                // A cell with only a check box makes the column count as content, as it has to be
                // reachable for ticking.
                const bool spunta = i.data(Qt::CheckStateRole).isValid();
                if (testo.trimmed().isEmpty() && !spunta) continue;
                contenuto = true;
                QStyleOptionViewItem oi = base;
                oi.rect = QRect();
                oi.features &= ~QStyleOptionViewItem::WrapText;
                const int w = vista->itemDelegateForIndex(i)->sizeHint(oi, i).width();
                // Keeps the widest cell, so the finding names the text that decides the width the
                // column needs.
                if (w > serve) {
                    serve = w;
                    piuLungo = testo;
                }
            }
            // A column with no text or check box in the rows measured may lie out of view.
            if (!contenuto) continue;
            QString titolo = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (titolo.isEmpty()) titolo = QStringLiteral("#%1").arg(c);
            // As the second test is an else, a column that is out of view gets only that finding,
            // even when its text is too wide as well.
            const int x = h->sectionViewportPosition(c), larga = h->sectionSize(c);
            if (x < vp.left() || x + larga - 1 > vp.right())
                r << QStringLiteral("%1: %2 column \"%3\" spans %4..%5 px, the view shows %6..%7 px")
                         .arg(nome, NomeWidget(vista), titolo)
                         .arg(x).arg(x + larga - 1).arg(vp.left()).arg(vp.right());
            else if (modale && serve > larga)
                r << QStringLiteral("%1: %2 column \"%3\" is %4 px, its text \"%5\" needs %6 px")
                         .arg(nome, NomeWidget(vista), titolo)
                         .arg(larga).arg(piuLungo).arg(serve);
        }
        if (s) s->setValue(scorri);
    }
    return r;
}

}  // namespace corvane::test
