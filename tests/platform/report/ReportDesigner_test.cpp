// Report designer: objects moved and resized with the mouse and the arrow keys, the property
// panel, adding and deleting objects and bands, undo, the XML view, new templates, and the
// templates written back unchanged in what they print.
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "tests/support/TestiTagliati.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::report;

namespace {

// Each call empties the folder first, so a file left by an earlier run cannot be taken for one
// written by the test.
QString Dir(const QString &name) {
    const QString d = test::tempDir() + QStringLiteral("/designer_") + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

// The assertion returns from this helper only: the calling test is marked failed but runs on. The
// file is truncated and written as UTF-8.
void Write(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of stopping the test.
QString Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- list -->\n"
    "<report format=\"corvane-report\" version=\"1\">\n"
    "  <page paper=\"A4\" orientation=\"portrait\" margins=\"10\" font=\"Arial\" size=\"10\"/>\n"
    "  <pageheader height=\"30\">\n"
    "    <text x=\"0\" y=\"0\" w=\"145\" h=\"7\" size=\"14\" bold=\"1\">[titolo]</text>\n"
    "    <line x1=\"0\" y1=\"27\" x2=\"190\" y2=\"27\" linewidth=\"0.4\"/>\n"
    "  </pageheader>\n"
    "  <data dataset=\"drivers\" height=\"5\">\n"
    "    <text x=\"0\" y=\"0\" w=\"60\" h=\"5\">[drivers.\"nome\"]</text>\n"
    "  </data>\n"
    "</report>\n";

// Walks depth first from the root and returns the first match in document order, so an outer band
// is found before one of the same name nested in it. An empty content matches any text. The node
// stays owned by the document.
XmlNode *Find(const TemplateDocument &d, const QString &element, const QString &content = QString()) {
    std::function<XmlNode *(XmlNode *)> walk = [&](XmlNode *n) -> XmlNode * {
        if (n->type == XmlNode::Element && n->name == element && (content.isEmpty() || n->InnerText() == content)) return n;
        for (auto &c : n->children)
            if (XmlNode *f = walk(c.get())) return f;
        return nullptr;
    };
    return walk(d.Root());
}

// Holds one designer at a time. Open builds it on a template file, At turns an object into a point
// to click on, and Prop and TypeInto work the property panel as a user would.
class DesignerTest : public ::testing::Test {
protected:
    // Calling it again replaces the previous designer, and the node pointers taken from that one's
    // document go with it. The preview callback only records the XML it is given, so no preview
    // window opens.
    void Open(const QString &file, QSize size = QSize(1024, 657)) {
        DesignerData data;
        data.datasets.push_back({QStringLiteral("drivers"), {QStringLiteral("nome"), QStringLiteral("naz"), QStringLiteral("transp")}});
        data.variables = {QStringLiteral("titolo"), QStringLiteral("categoria")};
        d = std::make_unique<ReportDesigner>(file, [this](const QString &xml, const QString &) { previewed << xml; }, data);
        d->resize(size);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        // Keyboard focus needs an active window, and the events still queued are handled before
        // the test sends its own.
        d->activateWindow();
        QApplication::processEvents();
    }
    QWidget *Canvas() { return reinterpret_cast<QWidget *>(d->Canvas()); }
    // Centre of an object on the canvas, scrolled into view.
    QPoint At(XmlNode *o, QPointF rel = QPointF(0.5, 0.5)) {
        // rel is a fraction of the object's rectangle: 0.5, 0.5 is its centre and 1, 1 its bottom
        // right corner. The point is in canvas coordinates, so it stays right after the page has
        // scrolled.
        const QRectF r = d->Canvas()->ObjectRect(o);
        const QPoint p(int(r.x() + r.width() * rel.x()), int(r.y() + r.height() * rel.y()));
        d->SCR_pagina->ensureVisible(p.x(), p.y(), 80, 120);
        QApplication::processEvents();
        return p;
    }
    template <class W>
    W *Prop(const QString &name) {
        // Looks the editor up by object name at each call, since the panel's content depends on
        // what is selected. The result is null when the selected object has no such property.
        return d->PAN_proprieta->findChild<W *>(name);
    }
    // Ctrl+A selects the old value so that the typed text replaces it, and Return applies it to
    // the selected object.
    void TypeInto(QWidget *w, const QString &text) {
        QTest::mouseClick(w, Qt::LeftButton);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    std::unique_ptr<ReportDesigner> d;
    QStringList previewed;
};

}  // namespace

// One long session in which each part starts from the state the last one left. An edit added
// before the undo loop changes the number of steps expected there.
TEST_F(DesignerTest, MouseArrowsPropertiesUndoAndSave) {
    const QString file = Dir(QStringLiteral("edit")) + QStringLiteral("/list.fr3");
    Write(file, QLatin1String(kTemplate));
    Open(file);
    EXPECT_FALSE(d->Modificato());
    TemplateDocument &doc = d->Document();
    XmlNode *title = Find(doc, QStringLiteral("text"), QStringLiteral("[titolo]"));
    ASSERT_TRUE(title);

    // drag the title 10 mm down
    const double sc = d->Canvas()->Scale();
    // Scale is the number of pixels per millimetre, so a move of lround(10 * sc) pixels is a drag
    // of 10 mm whatever the zoom.
    const QPoint from = At(title);
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, from);
    EXPECT_EQ(d->Selected(), title);
    // The drag passes through 5 mm on its way to 10 mm. Both moves belong to one press and release
    // and count as a single undo step.
    QTest::mouseMove(Canvas(), from + QPoint(0, int(std::lround(5 * sc))));
    QTest::mouseMove(Canvas(), from + QPoint(0, int(std::lround(10 * sc))));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, from + QPoint(0, int(std::lround(10 * sc))));
    EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("10"));
    EXPECT_EQ(title->Attr(QStringLiteral("x")), QStringLiteral("0"));
    EXPECT_EQ(Prop<QDoubleSpinBox>(QStringLiteral("PRP_y"))->value(), 10.0);
    EXPECT_TRUE(d->Modificato());

    // resize from the corner handle: 20 mm wider
    const QPoint corner = At(title, QPointF(1, 1)) - QPoint(1, 1);
    // The press is one pixel inside the corner, so it still falls on the object's handle. Moving
    // 20 mm sideways takes the width from 145 to 165 and must leave y at 10.
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, corner);
    QTest::mouseMove(Canvas(), corner + QPoint(int(std::lround(20 * sc)), 0));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, corner + QPoint(int(std::lround(20 * sc)), 0));
    EXPECT_EQ(title->Attr(QStringLiteral("w")), QStringLiteral("165"));
    EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("10"));

    // arrows: move 0.5 mm, with Shift resize, with Ctrl 0.1 mm
    Canvas()->setFocus();
    // From y 10, x 0 and h 7: Down gives y 10.5, Ctrl+Right gives x 0.1, and Shift+Up takes the
    // height down to 6.5.
    QTest::keyClick(Canvas(), Qt::Key_Down);
    QTest::keyClick(Canvas(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(Canvas(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("10.5"));
    EXPECT_EQ(title->Attr(QStringLiteral("x")), QStringLiteral("0.1"));
    EXPECT_EQ(title->Attr(QStringLiteral("h")), QStringLiteral("6.5"));

    // property panel: size, alignment, frame, colour, text
    TypeInto(Prop<QDoubleSpinBox>(QStringLiteral("PRP_size")), QStringLiteral("18"));
    EXPECT_EQ(title->Attr(QStringLiteral("size")), QStringLiteral("18"));
    TypeInto(Prop<QLineEdit>(QStringLiteral("PRP_content")), QStringLiteral("[titolo] - [categoria]"));
    EXPECT_EQ(title->InnerText(), QStringLiteral("[titolo] - [categoria]"));
    TypeInto(Prop<QLineEdit>(QStringLiteral("PRP_color")), QStringLiteral("#c00000"));
    EXPECT_EQ(title->Attr(QStringLiteral("color")), QStringLiteral("#c00000"));
    // The refused colour must also leave no undo step, or the count further down would be twelve.
    TypeInto(Prop<QLineEdit>(QStringLiteral("PRP_color")), QStringLiteral("no colour"));
    EXPECT_EQ(title->Attr(QStringLiteral("color")), QStringLiteral("#c00000"));  // a colour that does not read is not taken
    QTest::mouseClick(Prop<QWidget>(QStringLiteral("PRP_frame_b")), Qt::LeftButton);
    EXPECT_EQ(title->Attr(QStringLiteral("frame")), QStringLiteral("b"));
    auto *align = Prop<QComboBox>(QStringLiteral("PRP_align"));
    align->setFocus();
    // Two presses go from the first entry past the middle one to right. Each press changes the
    // attribute, so the alignment takes two undo steps.
    QTest::keyClick(align, Qt::Key_Down);
    QTest::keyClick(align, Qt::Key_Down);
    EXPECT_EQ(title->Attr(QStringLiteral("align")), QStringLiteral("right"));

    // undo, step by step, back to the file; redo
    int steps = 0;
    // The limit of 20 ends the loop if undo never brings the document back to its saved state.
    while (d->Modificato() && steps < 20) {
        QTest::keyClick(Canvas(), Qt::Key_Z, Qt::ControlModifier);
        ++steps;
    }
    // Eleven steps: the drag, the resize, three arrow keys, size, content, colour, frame and two
    // alignment changes.
    EXPECT_EQ(steps, 11);
    // Compared with the template parsed and written again, not with its raw text, so that the
    // writer's own formatting does not count as a difference.
    EXPECT_EQ(d->Text(), TemplateDocument(QLatin1String(kTemplate)).ToXml());
    Canvas()->setFocus();
    // A single redo brings back the first edit only, the drag to y 10. The later edits stay
    // undone, and the saved file is checked for exactly that state.
    QTest::keyClick(Canvas(), Qt::Key_Y, Qt::ControlModifier);
    // Looked up again because undo and redo may have put other nodes in the document; the old
    // pointer is not relied on.
    title = Find(d->Document(), QStringLiteral("text"), QStringLiteral("[titolo]"));
    EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("10"));

    // a text, a line, a picture and a field; Del deletes the chosen object
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(title));
    // The new object goes into the band of the selected one. The title was clicked just before, so
    // the text is expected in the page header.
    QTest::keyClick(Canvas(), Qt::Key_T, Qt::ControlModifier);
    XmlNode *added = d->Selected();
    ASSERT_TRUE(added && added->name == QStringLiteral("text"));
    EXPECT_EQ(added->parent->name, QStringLiteral("pageheader"));
    EXPECT_EQ(added->InnerText(), QStringLiteral("Testo"));
    QTest::keyClick(Canvas(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(d->Selected()->name, QStringLiteral("line"));
    QTest::keyClick(Canvas(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(d->Selected()->name, QStringLiteral("picture"));
    // Del acts on the page only when the canvas has the keyboard. The picture is the object added
    // last and still selected, so it is the one that goes.
    Canvas()->setFocus();
    QTest::keyClick(Canvas(), Qt::Key_Delete);
    EXPECT_EQ(Find(d->Document(), QStringLiteral("picture")), nullptr);
    // a field: double click in the data list, it goes into its dataset's band
    QTreeWidget *t = d->TRV_campi;
    // The fields are nested under their dataset in the tree, so the search has to be recursive.
    // value(0) gives null when nothing is found.
    QTreeWidgetItem *naz = t->findItems(QStringLiteral("naz"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(naz);
    // The item must be scrolled into view before its rectangle is taken, and the double click goes
    // to the viewport because that is where an item view receives the mouse.
    t->scrollToItem(naz);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(naz).center());

    XmlNode *field = d->Selected();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->InnerText(), QStringLiteral("[drivers.\"naz\"]"));
    EXPECT_EQ(field->parent->Attr(QStringLiteral("dataset")), QStringLiteral("drivers"));
    // The name starts at 0 and is 60 mm wide, so the new field starts at 61, leaving 1 mm between
    // them.
    EXPECT_EQ(field->Attr(QStringLiteral("x")), QStringLiteral("61"));  // after the name

    // bands: a summary, a group of the data band; a second page header cannot be
    EXPECT_TRUE(d->AddBand(QStringLiteral("summary")));
    // A group is made inside the selected data band, so the band that holds the new field is
    // selected first.
    d->Select(field->parent);
    XmlNode *group = d->AddBand(QStringLiteral("group"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->parent->name, QStringLiteral("data"));
    // A refused band is reported as null; the template already has its one page header.
    EXPECT_EQ(d->AddBand(QStringLiteral("pageheader")), nullptr);
    // Del works on a selected band as it does on an object, and the group must be gone before the
    // file is saved and checked.
    d->Select(group);
    Canvas()->setFocus();
    QTest::keyClick(Canvas(), Qt::Key_Delete);
    EXPECT_EQ(Find(d->Document(), QStringLiteral("group")), nullptr);

    // save writes the file, which loads and prints the moved title
    QTest::keyClick(Canvas(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(d->Modificato());
    const QString saved = Read(file);
    // The XML declaration and the comment before the root element have to survive the round trip
    // through the document.
    EXPECT_TRUE(saved.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- list -->\n<report"))) << saved.toStdString();
    EXPECT_TRUE(Report::Check(saved, file).isEmpty());
    // Only y differs from the template, since the resize, the arrow keys and the panel edits were
    // undone and just the first drag was redone.
    EXPECT_TRUE(saved.contains(QStringLiteral("<text x=\"0\" y=\"10\" w=\"145\" h=\"7\" size=\"14\" bold=\"1\">[titolo]</text>")));
    // Quotes inside element text may be written escaped or plain; both are valid XML and read back
    // as the same field.
    EXPECT_TRUE(saved.contains(QStringLiteral(">[drivers.&quot;naz&quot;]</text>")) || saved.contains(QStringLiteral(">[drivers.\"naz\"]</text>")));
    EXPECT_TRUE(saved.contains(QStringLiteral("<summary height=\"8\"/>")));

    // preview with the edited text
    QTest::keyClick(Canvas(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(previewed.size(), 1);
    // Nothing was edited between saving and the preview, so the callback must have received the
    // same text that is in the file.
    EXPECT_EQ(previewed[0], saved);
}

TEST_F(DesignerTest, BandHeightByDraggingItsEdgeAndTheXmlView) {
    const QString file = Dir(QStringLiteral("xml")) + QStringLiteral("/list.fr3");
    Write(file, QLatin1String(kTemplate));
    Open(file);
    XmlNode *data = Find(d->Document(), QStringLiteral("data"));
    const QRectF body = d->Canvas()->BandRect(data);
    // The middle of the band's bottom edge, which is what the mouse takes hold of to change the
    // height.
    const QPoint edge(int(body.center().x()), int(body.bottom()));
    d->SCR_pagina->ensureVisible(edge.x(), edge.y(), 50, 100);
    const double sc = d->Canvas()->Scale();
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, edge);
    // Three millimetres down on a band 5 mm high gives the height 8. The same drag must leave the
    // band selected.
    QTest::mouseMove(Canvas(), edge + QPoint(0, int(std::lround(3 * sc))));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, edge + QPoint(0, int(std::lround(3 * sc))));
    EXPECT_EQ(data->Attr(QStringLiteral("height")), QStringLiteral("8"));
    EXPECT_EQ(d->Selected(), data);

    // the XML view shows the edit; an edit there comes back to the page
    QTabBar *bar = d->TAB_viste->tabBar();
    // Tab 0 is the page and tab 1 the XML view. Switching between them carries the edit across.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(d->TAB_viste->currentIndex(), 1);
    QString xml = d->EDI_testo->toPlainText();
    EXPECT_TRUE(xml.contains(QStringLiteral("<data dataset=\"drivers\" height=\"8\">")));
    xml.replace(QStringLiteral("[titolo]"), QStringLiteral("[titolo] edited"));
    // Replacing the text does not touch the document yet; it is read when the page tab is clicked.
    d->EDI_testo->setPlainText(xml);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(d->TAB_viste->currentIndex(), 0);
    EXPECT_TRUE(Find(d->Document(), QStringLiteral("text"), QStringLiteral("[titolo] edited")));
    // XML that does not read stays in its view with the error
    test::messages().clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // The text breaks off inside a tag, so the switch back to the page must be refused, with one
    // message and the XML tab still current.
    d->EDI_testo->setPlainText(QStringLiteral("<report format=\"corvane-report\"><band"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(d->TAB_viste->currentIndex(), 1);
    ASSERT_EQ(test::messages().shown.size(), 1);
    EXPECT_FALSE(d->Salva());  // nor is it saved
    // The file still holds the first template, as neither the dragged band nor the edited title
    // was ever saved.
    EXPECT_TRUE(Read(file) == QLatin1String(kTemplate));
    test::messages().clear();

    // Esc with changes asks; No leaves the file as it was
    test::messages().answers << mrNo;
    // The queued No answers the question, so the designer closes without writing the file.
    QTest::keyClick(d->EDI_testo, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(test::messages().shown.size(), 1);
    EXPECT_EQ(test::messages().shown[0].text, QStringLiteral("Salvare le modifiche al modello?"));
    EXPECT_TRUE(Read(file) == QLatin1String(kTemplate));
    test::messages().clear();
}

// The properties of a long list's bands: a data band keeps each row with its nested rows, a
// header and a group are printed again on each page; set with the mouse and the keyboard, saved,
// shown again when the template opens, and printed.
TEST_F(DesignerTest, BandsKeptTogetherAndPrintedAgainOnEachPage) {
    const QString file = Dir(QStringLiteral("pages")) + QStringLiteral("/ranking.fr3");
    // The data band holds a header, a group and a second data band, so one template covers each
    // kind of band whose properties are tested.
    Write(file, QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<report format=\"corvane-report\" version=\"1\">\n"
                    "  <page paper=\"A5\" margins=\"10\"/>\n"
                    "  <data dataset=\"drivers\" height=\"5\">\n"
                    "    <header height=\"6\"><text x=\"0\" y=\"0\" w=\"60\" h=\"5\">Driver</text></header>\n"
                    "    <group condition=\"drivers.naz\" height=\"6\"><text x=\"0\" y=\"0\" w=\"60\" h=\"5\">Nation [drivers.naz]</text></group>\n"
                    "    <text x=\"0\" y=\"0\" w=\"60\" h=\"5\">[drivers.nome]</text>\n"
                    "    <data dataset=\"runs\" height=\"5\"><text x=\"10\" y=\"0\" w=\"60\" h=\"5\">run [runs.k]</text></data>\n"
                    "  </data>\n"
                    "</report>\n"));
    Open(file);
    auto band = [&](const QString &name) { return Find(d->Document(), name); };
    // a press on the band where it has no object chooses it
    auto choose = [&](XmlNode *b) {
        // Eight pixels in from the right end the bands are empty: their objects end at 70 mm at
        // most. A click there therefore selects the band and not a text.
        const QRectF r = d->Canvas()->BandRect(b);
        const QPoint p(int(r.right() - 8), int(r.center().y()));
        d->SCR_pagina->ensureVisible(p.x(), p.y(), 40, 40);
        QApplication::processEvents();
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, p);
        EXPECT_EQ(d->Selected(), b) << b->name.toStdString();
    };
    // Null when the selected band does not offer that property, which the test uses to check which
    // boxes a band shows.
    auto box = [&](const char *name) { return Prop<QCheckBox>(QLatin1String(name)); };

    XmlNode *data = band(QStringLiteral("data"));
    choose(data);
    ASSERT_TRUE(box("PRP_keeptogether"));
    EXPECT_EQ(box("PRP_keeptogether")->text(), QStringLiteral("Riga e righe annidate su una pagina"));
    EXPECT_FALSE(box("PRP_keeptogether")->isChecked());
    EXPECT_FALSE(box("PRP_reprint"));  // a data band is not printed again
    QTest::mouseClick(box("PRP_keeptogether"), Qt::LeftButton);
    EXPECT_EQ(data->Attr(QStringLiteral("keeptogether")), QStringLiteral("1"));

    choose(band(QStringLiteral("header")));
    ASSERT_TRUE(box("PRP_reprint"));
    EXPECT_EQ(box("PRP_reprint")->text(), QStringLiteral("Ripeti in cima a ogni pagina"));
    EXPECT_FALSE(box("PRP_keeptogether"));
    box("PRP_reprint")->setFocus();
    // The same kind of box is ticked here with the keyboard, where the data band's was ticked with
    // the mouse.
    QTest::keyClick(box("PRP_reprint"), Qt::Key_Space);
    EXPECT_EQ(band(QStringLiteral("header"))->Attr(QStringLiteral("reprint")), QStringLiteral("1"));

    choose(band(QStringLiteral("group")));
    ASSERT_TRUE(box("PRP_reprint"));
    QTest::mouseClick(box("PRP_reprint"), Qt::LeftButton);
    // the nested data band keeps its rows apart: ticked and unticked, it says so
    XmlNode *runs = nullptr;
    // Find would return the outer data band, so the nested one is taken from that band's direct
    // children.
    for (XmlNode *n : data->Elements())
        if (n->name == QLatin1String("data")) runs = n;
    ASSERT_TRUE(runs);
    choose(runs);
    QTest::mouseClick(box("PRP_keeptogether"), Qt::LeftButton);
    QTest::mouseClick(box("PRP_keeptogether"), Qt::LeftButton);
    // Unticking writes 0 and does not remove the attribute, so a band that was set and cleared
    // differs in the file from one never touched.
    EXPECT_EQ(runs->Attr(QStringLiteral("keeptogether")), QStringLiteral("0"));

    Canvas()->setFocus();
    QTest::keyClick(Canvas(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(d->Modificato());
    const QString saved = Read(file);
    // The searched strings depend on the order of attributes: a newly set one is written after
    // those already in the template.
    EXPECT_TRUE(saved.contains(QStringLiteral("<data dataset=\"drivers\" height=\"5\" keeptogether=\"1\">"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<header height=\"6\" reprint=\"1\">"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<group condition=\"drivers.naz\" height=\"6\" reprint=\"1\">"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<data dataset=\"runs\" height=\"5\" keeptogether=\"0\">"))) << saved.toStdString();

    // opened again, the panel shows what was saved
    d.reset();
    // The nodes held in data and runs belonged to the designer just destroyed, so from here on the
    // bands are looked up again by name.
    Open(file);
    choose(band(QStringLiteral("data")));
    ASSERT_TRUE(box("PRP_keeptogether"));
    EXPECT_TRUE(box("PRP_keeptogether")->isChecked());
    choose(band(QStringLiteral("header")));
    ASSERT_TRUE(box("PRP_reprint"));
    EXPECT_TRUE(box("PRP_reprint")->isChecked());

    // the two boxes read whole in both languages at the designer's first size
    for (int lang : {kItaliano, kEnglish}) {
        // The language is set before the designer is built, so its texts are created in that
        // language.
        Lang().SetActive(lang);
        d.reset();
        Open(file);
        // The data band shows the keep together box and the header the reprint box, so both have
        // to be chosen for each text to be measured.
        for (const char *b : {"data", "header"}) {
            choose(band(QLatin1String(b)));
            // Other texts reported as cut are ignored here; the check is limited to the two boxes.
            for (const QString &cut : test::TestiTagliati(d.get(), QStringLiteral("designer")))
                EXPECT_FALSE(cut.contains(QLatin1String("PRP_keeptogether")) || cut.contains(QLatin1String("PRP_reprint"))) << cut.toStdString();
        }
    }
    // Puts Italian back for the tests that follow, which expect Italian messages and labels.
    Lang().SetActive(kItaliano);

    // and the print follows it: 12 drivers of 4 runs (25 mm each) on A5 pages
    class Rows : public ReportDataSet {
    public:
        // count and at have to be set before the report runs, as calling an empty std::function
        // throws.
        std::function<int()> count;
        std::function<QVariant(const QString &, int)> at;
        int cur = 0;
        // The nested set starts again at each rewind, which is what gives every driver its own
        // four runs.
        void First() override { cur = 0; }
        void Next() override { ++cur; }
        bool Eof() override { return cur >= count(); }
        bool Value(const QString &f, QVariant &v) override {
            // An invalid value means the field is not known, and the function then returns false.
            v = at(f, cur);
            return v.isValid();
        }
    } drivers, runs4;
    drivers.count = [] { return 12; };
    // Names run from D1 to D12 and the nation is always ITA, so there is a single group and its
    // heading can appear on a second page only by being printed again.
    drivers.at = [](const QString &f, int i) {
        return f == QLatin1String("nome") ? QVariant(QStringLiteral("D%1").arg(i + 1)) : f == QLatin1String("naz") ? QVariant(QStringLiteral("ITA")) : QVariant();
    };
    runs4.count = [] { return 4; };
    runs4.at = [](const QString &f, int i) { return f == QLatin1String("k") ? QVariant(i + 1) : QVariant(); };
    Report r;
    r.LoadFromFile(file);
    // The report is given plain pointers, so the two sets must outlive it; they are declared
    // before it in the same function.
    r.SetDataSet(QStringLiteral("drivers"), &drivers);
    r.SetDataSet(QStringLiteral("runs"), &runs4);
    const PreparedReport p = r.Prepare();
    // Twelve drivers of 25 mm need 300 mm, while an A5 page leaves at most 190 mm between its
    // margins, so the list cannot fit on one page.
    ASSERT_GE(p.PageCount(), 2);
    for (int page = 0; page < p.PageCount(); ++page) {
        const QStringList t = p.PageTexts(page);
        ASSERT_GE(t.size(), 3);
        EXPECT_EQ(t[0], QStringLiteral("Driver"));
        EXPECT_EQ(t[1], QStringLiteral("Nation ITA"));
        EXPECT_TRUE(t[2].startsWith(QLatin1Char('D'))) << t[2].toStdString();
        // Ending each page on run 4 shows that no driver was split: the next page opens with a new
        // name after the repeated header and group.
        EXPECT_EQ(t.last(), QStringLiteral("run 4"));
    }
}

TEST_F(DesignerTest, ANewTemplateIsA4PortraitWithTenMillimetreMarginsAndArial) {
    const QString file = Dir(QStringLiteral("new")) + QStringLiteral("/Rnew.fr3");
    Open(file);
    // Dir has emptied the folder, so the path names no file. The designer starts a new template,
    // which counts as changed until it is saved.
    EXPECT_TRUE(d->Modificato());
    const PageSetup s = d->Document().Setup();
    EXPECT_NEAR(s.paper.width(), 210, 0.1);
    EXPECT_NEAR(s.paper.height(), 297, 0.1);
    EXPECT_FALSE(s.landscape);
    EXPECT_EQ(s.margins, QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(d->Document().PageFont().family, QStringLiteral("Arial"));
    // a title band with a text, from the menu's commands
    ASSERT_TRUE(d->AddBand(QStringLiteral("title")));
    // The text goes into the title band just added, with the default content Testo that is later
    // expected in print.
    QTest::keyClick(Canvas(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(d->Salva());
    Report r;
    r.LoadFromFile(file);
    const PreparedReport p = r.Prepare();
    ASSERT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.PageTexts(0), QStringList{QStringLiteral("Testo")});
    EXPECT_EQ(p.pages[0].items[0].font.family, QStringLiteral("Arial"));
    // The text sits at 0,0 in the first band on the page, so on paper it starts where the 10 mm
    // margins meet.
    EXPECT_EQ(p.pages[0].items[0].rect.topLeft(), QPointF(10, 10));
}

// Every shipped template, read and written back by the designer's document, prints the same
// pages (datasets of two rows that answer every field with its name).
TEST(TemplateDocument, ShippedTemplatesWrittenBackPrintTheSame) {
    class Named : public ReportDataSet {
    public:
        int cur = 0;
        void First() override { cur = 0; }
        void Next() override { ++cur; }
        bool Eof() override { return cur >= 2; }
        bool Value(const QString &f, QVariant &v) override {
            // Time fields get numbers, 0.01 in the first row and 0.02 in the second, so that they
            // can be formatted. Others get name and row, as in nome0 and nome1, which shows up a
            // field printed in the wrong place.
            v = f == QLatin1String("tempo") || f.startsWith(QLatin1String("orario")) ? QVariant(0.01 * (cur + 1)) : QVariant(f + QString::number(cur));
            return true;
        }
    };
    const QString dir = QStringLiteral(CORVANE_SOURCE_DIR) + QStringLiteral("/manager/printing/templates");
    int seen = 0;
    for (QDirIterator it(dir, {QStringLiteral("*.fr3")}); it.hasNext();) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const QString text = Read(path);
        const QString back = TemplateDocument(text).ToXml();
        EXPECT_EQ(TemplateDocument(back).ToXml(), back);  // stable
        // Keeps the sets made for both preparations alive to the end of the pass, since the
        // reports hold only plain pointers to them.
        std::vector<std::unique_ptr<Named>> sets;
        auto prepare = [&](const QString &xml) {
            Report r;
            // Finds the dataset names in the template itself: capture 1 is a dataset attribute,
            // capture 2 a name followed by a dot and a quote, as drivers in [drivers."nome"].
            static const QRegularExpression ds(QStringLiteral("dataset=\"([^\"]+)\"|([A-Za-z_]+)\\.\""));
            for (auto m = ds.globalMatch(xml); m.hasNext();) {
                const auto x = m.next();
                sets.push_back(std::make_unique<Named>());
                r.SetDataSet(x.captured(1).isEmpty() ? x.captured(2) : x.captured(1), sets.back().get());
            }
            // Answers every variable the template asks for, so that none stays unresolved: 2 for
            // language and an empty string for the rest.
            r.SetValueHandler([](const QString &n, QVariant &v) {
                v = n == QLatin1String("language") ? QVariant(2) : QVariant(QString());
                return true;
            });
            // The two formatting functions are replaced by ones that return their second argument
            // as text. Both versions of the template go through the same ones, so any difference
            // comes from the template.
            r.RegisterFunction(QStringLiteral("FormattaTempoMs"), [](const QVariantList &a) { return QVariant(ToText(a.value(1))); });
            r.RegisterFunction(QStringLiteral("FormatDateTime"), [](const QVariantList &a) { return QVariant(ToText(a.value(1))); });
            r.LoadFromText(xml, path);
            return r.Prepare();
        };
        const PreparedReport a = prepare(text), b = prepare(back);
        // Equal counts are asserted here and for the items of each page, because the loops index b
        // with positions taken from a.
        ASSERT_EQ(a.PageCount(), b.PageCount());
        EXPECT_EQ(a.paper, b.paper);
        for (int p = 0; p < a.PageCount(); ++p) {
            ASSERT_EQ(a.pages[size_t(p)].items.size(), b.pages[size_t(p)].items.size());
            for (size_t i = 0; i < a.pages[size_t(p)].items.size(); ++i) {
                const PageItem &x = a.pages[size_t(p)].items[i], &y = b.pages[size_t(p)].items[i];
                EXPECT_EQ(x.text, y.text);
                EXPECT_EQ(x.rect, y.rect);
                EXPECT_EQ(x.font.size, y.font.size);
                EXPECT_EQ(x.font.bold, y.font.bold);
                EXPECT_EQ(x.align, y.align);
                EXPECT_EQ(x.color, y.color);
                EXPECT_EQ(x.frame, y.frame);
            }
        }
        ++seen;
    }
    // The count makes the test fail when the folder is not found and the loop never runs. It has
    // to follow when a template is added or removed.
    EXPECT_EQ(seen, 9);
}

TEST_F(DesignerTest, Screenshots) {
    // The designer opens a copy in the test's own folder, so the shipped template is never the
    // file being edited.
    const QString file = Dir(QStringLiteral("shots")) + QStringLiteral("/RClassBat.fr3");
    const QString shipped = Read(QStringLiteral(CORVANE_SOURCE_DIR) + QStringLiteral("/manager/printing/templates/RClassBat.fr3"));
    ASSERT_FALSE(shipped.isEmpty());
    Write(file, shipped);
    // Without this variable no picture is written, but the designer is still built in both
    // languages and both sizes.
    const QString out = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    for (int lang : {kItaliano, kEnglish}) {
        Lang().SetActive(lang);
        for (const QSize s : {QSize(1024, 657), QSize(1280, 800)}) {
            Open(file, s);
            // Selects the first text so that the property panel is filled in the picture.
            d->Select(Find(d->Document(), QStringLiteral("text")));
            QApplication::processEvents();
            EXPECT_TRUE(d->Selected());
            if (!out.isEmpty())
                d->grab().save(QStringLiteral("%1/designer_%2_%3.png").arg(out, lang == kItaliano ? QStringLiteral("it") : QStringLiteral("en")).arg(s.width()));
            // Closes this designer before the next one is built, which may be in another language.
            d.reset();
        }
    }
    Lang().SetActive(kItaliano);
}

// Esc in a property field drops the field's edit and keeps the designer; closing with changes
// asks with Cancel as the default, which keeps it open.
TEST_F(DesignerTest, EscInAPropertyFieldCancelsTheEditOnly) {
    const QString file = Dir(QStringLiteral("esc")) + QStringLiteral("/list.fr3");
    Write(file, QLatin1String(kTemplate));
    Open(file);
    XmlNode *title = Find(d->Document(), QStringLiteral("text"), QStringLiteral("[titolo]"));
    ASSERT_TRUE(title);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(title));
    ASSERT_EQ(d->Selected(), title);
    test::messages().clear();
    // Without an active window no widget takes the keyboard focus, and the wait on the focus below
    // would fail.
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // One plain line edit and one spin box, because the two may treat Esc differently.
    for (const char *campo : {"PRP_content", "PRP_y"}) {
        SCOPED_TRACE(campo);
        QWidget *w = Prop<QWidget>(QLatin1String(campo));
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
        w->setFocus();
        // In a spin box the focus can be on its inner line edit, so a focused descendant counts as
        // well.
        ASSERT_TRUE(test::waitFor([&] { return w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        // 77 can be typed as text and as a number. It is not confirmed with Return, so Esc meets
        // an edit still pending.
        QTest::keyClicks(w, QStringLiteral("77"));
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(test::messages().shown.isEmpty());
        EXPECT_EQ(title->InnerText(), QStringLiteral("[titolo]"));
        EXPECT_EQ(title->Attr(QStringLiteral("y")), QStringLiteral("0"));
        EXPECT_FALSE(d->Modificato());
    }
    // The fields must show the document's values again, not the 77 that was dropped.
    EXPECT_EQ(Prop<QLineEdit>(QStringLiteral("PRP_content"))->text(), QStringLiteral("[titolo]"));
    EXPECT_EQ(Prop<QDoubleSpinBox>(QStringLiteral("PRP_y"))->value(), 0.0);

    // a change applied, then Esc on the page: the question, Cancel by default
    TypeInto(Prop<QLineEdit>(QStringLiteral("PRP_content")), QStringLiteral("[titolo] nuovo"));
    EXPECT_TRUE(Find(d->Document(), QStringLiteral("text"), QStringLiteral("[titolo] nuovo")));
    Canvas()->setFocus();
    // The answer is queued before the key is pressed because the question is asked while Esc is
    // being handled.
    test::messages().answers << mrCancel;
    QTest::keyClick(Canvas(), Qt::Key_Escape);
    ASSERT_EQ(test::messages().shown.size(), 1);
    EXPECT_EQ(test::messages().shown[0].defaultButton, mrCancel);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(Read(file) == QLatin1String(kTemplate));
    // without changes Esc closes at once
    QTest::keyClick(Canvas(), Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back the only change applied, so the next Esc has nothing to ask about.
    EXPECT_FALSE(d->Modificato());
    test::messages().clear();
    QTest::keyClick(Canvas(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(test::messages().shown.isEmpty());
}

// A file that is no template opens in the XML view saying what is wrong and on which line, in
// the program's language.
TEST_F(DesignerTest, ADamagedTemplateSaysWhatIsWrongAndWhere) {
    const QString file = Dir(QStringLiteral("damaged")) + QStringLiteral("/list.fr3");
    QString bad = QLatin1String(kTemplate);
    bad.replace(QStringLiteral("</pageheader>"), QStringLiteral("</pagehead>"));
    Write(file, bad);
    for (const auto &[lingua, atteso] : {std::pair{kItaliano, QStringLiteral("Il testo XML non si legge: riga 8: ")},
                                         std::pair{kEnglish, QStringLiteral("The XML text does not read: line 8: ")}}) {
        SCOPED_TRACE(atteso.toStdString());
        const test::InLanguage l(lingua);
        test::messages().clear();
        Open(file);
        EXPECT_EQ(d->TAB_viste->currentIndex(), 1);
        // The damaged text is shown exactly as it is in the file, so that it can be corrected by
        // hand.
        EXPECT_EQ(d->EDI_testo->toPlainText(), bad);
        // Waits for the message, which may be shown only after Open has returned.
        ASSERT_TRUE(test::waitFor([] { return !test::messages().shown.isEmpty(); }));
        const QString testo = test::messages().shown[0].text;
        EXPECT_TRUE(testo.startsWith(atteso)) << testo.toStdString();
        // The prefix alone is not enough: at least six more characters must say what is wrong.
        EXPECT_GT(testo.size(), atteso.size() + 5) << testo.toStdString();
        EXPECT_EQ(d->LBL_stato->text(), testo);
        // Ends the dialog directly, without going through Esc, before the designer is built in the
        // other language.
        d->done(QDialog::Rejected);
        d.reset();
    }
    test::messages().clear();
}

// At the size it opens with, on the screen it opens on, the designer and the preview read whole
// in both languages and stay within the screen (run again on the field laptops' screens).
TEST(DesignerSchermo, DesignerAndPreviewReadWholeAtTheirFirstSize) {
    const QString file = Dir(QStringLiteral("schermo")) + QStringLiteral("/list.fr3");
    Write(file, QLatin1String(kTemplate));
    // The available area leaves out what the desktop reserves, such as a task bar.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (int lingua : {kItaliano, kEnglish}) {
        SCOPED_TRACE(lingua);
        const test::InLanguage l(lingua);
        // Built without the fixture's Open, which would set a size: here the size the designer
        // chooses for itself is the one under test.
        ReportDesigner d(file, nullptr, {});
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // frameGeometry includes the title bar and borders, which also have to fit on the screen.
        EXPECT_LE(d.frameGeometry().width(), room.width());
        EXPECT_LE(d.frameGeometry().height(), room.height());
        // every command of the tool bar in view, none behind its overflow button
        for (QToolBar *bar : d.findChildren<QToolBar *>()) {
            for (QToolButton *b : bar->findChildren<QToolButton *>()) {
                // This is the name Qt gives to a tool bar's own overflow button. It exists even
                // when it is not needed, so it must be hidden and is left out of the checks below.
                if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                    EXPECT_FALSE(b->isVisible()) << "tool bar overflows";
                    continue;
                }
                EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
                // A button can be visible and still reach past the edge of its bar, so its whole
                // rectangle is checked too.
                EXPECT_TRUE(bar->rect().contains(b->geometry())) << b->text().toStdString();
            }
        }
        const QStringList tagliati = test::TestiTagliati(&d, QStringLiteral("ReportDesigner"));
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        // An empty report is enough, as only the window's own size and texts are measured.
        PreviewWindow w(PreparedReport{}, {});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_LE(w.frameGeometry().width(), room.width());
        EXPECT_LE(w.frameGeometry().height(), room.height());
        const QStringList tagliatiP = test::TestiTagliati(&w, QStringLiteral("PreviewWindow"));
        EXPECT_TRUE(tagliatiP.isEmpty()) << tagliatiP.join(QLatin1Char('\n')).toStdString();
    }
}
