#pragma once
// A page of the main window at the window's first size (1024x657) and at 1280x800, in Italian and
// in English, on a meeting typed with long names; pictures of the page on demand.
#include "manager/core/FormMain.h"
#include "platform/Lang.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/manager/core/RiunioneNomiLunghi.h"
#include "tests/support/TestiTagliati.h"

#include <QApplication>
#include <QDir>
#include <QSplitter>
#include <gtest/gtest.h>

namespace corvane::test {

inline const QList<QSize> &Dimensioni() {
    static const QList<QSize> d{QSize(1024, 657), QSize(1280, 800)};
    return d;
}

class PaginaFixture : public FrameFixture, public ::testing::WithParamInterface<int> {
protected:
    // The meeting with long names, in the language of the parameter.
    void Riunione() {
        ASSERT_TRUE(Start());
        RiunioneNomiLunghi(S(), GetParam());
        dataB.reset();
    }

    QString Lingua() const { return GetParam() == kItaliano ? QStringLiteral("it") : QStringLiteral("en"); }

    static void Layout() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }

    // The main window at `dim`, laid out.
    static void Dimensione(const QSize &dim) {
        manager::FormMain->resize(dim);
        Layout();
    }

    // The cut texts of `w` and its children, in the main window as it is.
    static QStringList Tagliati(QWidget *w, const QString &nome) {
        Layout();
        return TestiTagliati(w, nome);
    }

    // With CORVANE_SCREENSHOTS naming a folder: the main window as "<lang>-<nome>.png" there.
    void Foto(const QString &nome) const {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (cartella.isEmpty()) return;
        QDir().mkpath(cartella);
        Layout();
        manager::FormMain->grab().save(cartella + QLatin1Char('/') + Lingua() + QLatin1Char('-') + nome + QStringLiteral(".png"));
    }

    // The command column's width (170 pixels, or what the widest command of the language
    // needs) and the left column's 250 pixels, which no page changes.
    void ColonneFisse(const QString &dove) {
        Layout();
        const int w = manager::FormMain->EPB_comandi->width();
        if (colonna_ == 0) colonna_ = w;
        EXPECT_EQ(w, colonna_) << dove.toStdString();
        EXPECT_GE(w, 170) << dove.toStdString();
        EXPECT_LE(w, 220) << dove.toStdString();
        EXPECT_EQ(manager::FormMain->Split2->width(), 250) << dove.toStdString();
    }
    int colonna_ = 0;
};

inline std::string NomeLingua(const ::testing::TestParamInfo<int> &info) {
    return info.param == kItaliano ? std::string("Italian") : std::string("English");
}

}  // namespace corvane::test
