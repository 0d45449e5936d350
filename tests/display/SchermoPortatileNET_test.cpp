// The display program's race window and its stop list on the screen they are shown on (the
// field laptops' 1024x768, 1366x768 and 1280x800, and the desktop of the other runs): both open
// within the screen's available area, the race window's commands and rows on screen, and the
// stop list shows the 20 stops of a race whole, without scroll bar.
#include "tests/display/DisplayFixture.h"
#include "timing/race/FormStop.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace corvane::test {
namespace {

class SchermoPortatileNET : public FormGaraNETTest {};

TEST_F(SchermoPortatileNET, FinestraDiGaraEListaStopNelloSchermo) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString schermo = QStringLiteral("%1x%2").arg(area.width()).arg(area.height());
    const RegKey pos = RegKey::Sub(CurrentProfile().key + QStringLiteral("/FormStop"));
    pos.DeleteValue(QStringLiteral("Left"));
    pos.DeleteValue(QStringLiteral("Top"));
    Mostra();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.contains(form->frameGeometry()); }, 5000))
        << schermo.toStdString() << " " << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
        << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    QCoreApplication::processEvents();
    for (QPushButton *b : form->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(form.get()) || b == form->BUT_void) continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(area.contains(r)) << schermo.toStdString() << " " << b->objectName().toStdString();
        EXPECT_TRUE(form->rect().contains(QRect(b->mapTo(form.get(), QPoint(0, 0)), b->size())))
            << b->objectName().toStdString();
    }
    EXPECT_EQ(form->RigheVisibili(), kSlotPiloti) << schermo.toStdString();
    const auto &ultima = form->righe[kSlotPiloti - 1];
    EXPECT_LE(ultima.shape->geometry().bottom(), form->ScrollBox1->viewport()->height()) << schermo.toStdString();
    timing::TFormStop *stop = form->FormStop();
    stop->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stop));
    EXPECT_TRUE(area.contains(stop->frameGeometry()))
        << schermo.toStdString() << " stop at " << stop->frameGeometry().x() << "," << stop->frameGeometry().y();
    // the lines of 20 stops as the end of the race writes them: each whole on one line, all in view
    for (int n = 1; n <= kSlotPiloti; ++n) stop->AggiungiRiga(QString::asprintf(" %2d -stop- %-2d", n, n));
    QCoreApplication::processEvents();
    QPlainTextEdit *m = stop->MEM_stop;
    EXPECT_FALSE(m->verticalScrollBar()->isVisible()) << schermo.toStdString();
    EXPECT_FALSE(m->horizontalScrollBar()->isVisible()) << schermo.toStdString();
    const QRect vista = m->viewport()->rect();
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
        QTextCursor c(b);
        const QRect inizio = m->cursorRect(c);
        c.setPosition(b.position() + static_cast<int>(b.text().size()));
        EXPECT_TRUE(vista.contains(inizio) && vista.contains(m->cursorRect(c))) << b.text().toStdString();
    }
    const QString d = QStringLiteral(CORVANE_BIN_DIR "/../race_screen");
    QDir().mkpath(d);
    EXPECT_TRUE(form->grab().save(d + QStringLiteral("/corvanenet_%1.png").arg(schermo)));
    stop->hide();
    // a place kept from a larger screen is brought back onto this one
    pos.WriteInteger(QStringLiteral("Left"), area.width() + 87);
    pos.WriteInteger(QStringLiteral("Top"), 40);
    timing::TFormStop nuova(form.get());
    nuova.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nuova));
    EXPECT_TRUE(area.contains(nuova.frameGeometry())) << nuova.frameGeometry().x();
    nuova.hide();
    form->hide();
}

}  // namespace
}  // namespace corvane::test
