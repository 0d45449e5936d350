#pragma once
// A page of the main window at the window's first size (1024x657) and at 1280x800, in Italian and
// in English, on a meeting typed with long names; pictures of the page on demand.
#include "manager/core/FormMain.h"
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "tests/manager/core/FrameFixture.h"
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
    // Two categories, eight drivers with long names, three heats, a final and one run with laps.
    void Riunione() {
        ASSERT_TRUE(Start());
        auto ex = [this](const char *sql, const db::Params &p = db::Params()) { S().Execute(QString::fromLatin1(sql), p); };
        ex("INSERT INTO cat (descriz, ordProg) VALUES ('Touring 1:10 Elettrico', 1)");
        ex("INSERT INTO cat (descriz, ordProg) VALUES ('Off Road 1:8 Scoppio', 2)");
        const char *cognomi[] = {"Lindqvist-Aaltonen", "Castiglioni Brambilla", "Vanderstraeten", "Papadopoulos",
                                 "Wojciechowski",     "Fitzgerald-Moreau",    "Santangelo",     "Kowalczyk"};
        const char *nomi[] = {"Mikael", "Giovanbattista", "Maximiliaan", "Konstantinos",
                              "Przemysław", "Alexandrine", "Pierfrancesco", "Bartholomew"};
        for (int i = 0; i < 8; ++i)
            ex("INSERT INTO nomi (cognome, nome, cat, pres, freq, freq1, transp, team, citta, naz, numGara, rank, tag) "
               "VALUES (:c, :n, :cat, 1, 99.999, 99.999, :t, 'Scuderia Modellistica Valtellinese', "
               "'Castelnuovo di Garfagnana', 'ITA', :ng, 2, 0)",
               {{"c", QString::fromUtf8(cognomi[i])}, {"n", QString::fromUtf8(nomi[i])}, {"cat", i < 6 ? 1 : 2},
                {"t", 1234560 + i}, {"ng", i + 1}});
        ex("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) VALUES "
           "(1, 'Touring 1:10 Elettrico', 0, 1, 0, '', 1), (2, 'Touring 1:10 Elettrico', 0, 1, 0, '', 2), "
           "(3, 'Off Road 1:8 Scoppio', 0, 2, 0, '', 3), (1, 'Touring 1:10 Elettrico', 1, 1, 1, 'A', 4)");
        for (int i = 0; i < 8; ++i) {
            const int num = i < 3 ? 1 : i < 6 ? 2 : 3;
            ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, :p, :i)",
               {{"b", num}, {"p", i % 3 + 1}, {"i", i + 1}});
            if (i < 6)
                ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 1, :p, :i)", {{"p", i + 1}, {"i", i + 1}});
        }
        const double giorno = 46000;
        for (int i = 0; i < 3; ++i) {
            ex("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, tMeglio, "
               "nMeglio, corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (1, 1, 0, :s, :i, :g, :p, :t, :g, :t, :m, "
               "3, '', '', :d, 0, :dur, 1)",
               {{"s", i}, {"i", i + 1}, {"g", 24 - i}, {"p", i + 1}, {"t", FromMs(300000 + 1234 * i)},
                {"m", FromMs(12345 + 101 * i)}, {"d", giorno + 9.6 / 24}, {"dur", FromMs(300000)}});
            for (int g = 1; g <= 5; ++g)
                ex("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (1, 1, 0, :g, :i, :t)",
                   {{"g", g}, {"i", i + 1}, {"t", FromMs(12345 + 37 * g + 101 * i)}});
        }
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
