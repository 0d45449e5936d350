// Loading an ".xls" file while the window goes on: a reader that never answers is stopped at
// its time bound with a message that says so, the box of the reading cancels it, and the
// messages of the other refusals.
#include "manager/drivers/FormImportaNomi.h"
#include "platform/fogli/Fogli.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/FiglioFinito.h"
#include "tests/support/FogliDiProva.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

namespace {

// Counts the paintings of a widget.
class Pitture : public QObject {
public:
    int n = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
};

class ImportaXlsAttesa : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        Categoria(QStringLiteral("Touring"));
        form = std::make_unique<TFormImportaNomi>();
        form->resize(800, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        ProvaXlsSilenzio(false);
        form.reset();
        DriversFixture::TearDown();
    }
    QString Scrivi(const QString &nome, const QByteArray &dati) {
        QDir().mkpath(dataHome + "/xls");
        QFile f(dataHome + "/xls/" + nome);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(dati);
        return f.fileName();
    }
    // A sound workbook of three drivers.
    QString Libro() {
        LibroXls l;
        LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
        const QStringList cognomi{"Rossi", "Bianchi", "Verdi"};
        for (int r = 0; r < cognomi.size(); ++r)
            f.celle += l.Etichetta(r, 0, cognomi[r]) + l.Etichetta(r, 1, QStringLiteral("Mario")) + l.Etichetta(r, 2, "Touring");
        return Scrivi(QStringLiteral("iscritti.xls"), l.File());
    }
    std::unique_ptr<TFormImportaNomi> form;
};

}  // namespace

// A reader that never answers: the loading ends by itself at the time bound with the message
// of a reading that took too long, the grid stays empty and nothing can be imported. Meanwhile
// the window's events run: a timer fires and the grid repaints; with a bound past half a
// second the box of the reading shows, and it is gone when the message comes.
TEST_F(ImportaXlsAttesa, ReaderThatNeverAnswersIsStoppedWithItsMessage) {
    const QString file = Libro();
    ASSERT_FALSE(file.isEmpty());
    ProvaXlsSilenzio(true);
    struct Caso {
        int ms;
        bool box;
    } casi[] = {{300, false}, {900, true}};
    for (const Caso &caso : casi) {
        form->limiti.msAttesa = caso.ms;
        form->limiti.msAttesaPerMiB = 0;
        Pitture pitture;
        form->Grid->viewport()->installEventFilter(&pitture);
        int scatti = 0;
        bool box = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++scatti;
            form->Grid->viewport()->update();
            if (auto *b = form->findChild<QProgressDialog *>(); b && b->isVisible()) box = true;
        });
        timer.start(20);
        messages().clear();
        QElapsedTimer tempo;
        tempo.start();
        EXPECT_FALSE(form->CaricaFile(file)) << caso.ms;
        const qint64 trascorsi = tempo.elapsed();
        timer.stop();
        form->Grid->viewport()->removeEventFilter(&pitture);
        EXPECT_GE(trascorsi, caso.ms);
        EXPECT_GE(scatti, caso.ms / 20 / 3) << caso.ms;
        EXPECT_GE(pitture.n, 3) << caso.ms;
        EXPECT_EQ(box, caso.box) << caso.ms;
        EXPECT_FALSE(form->findChild<QProgressDialog *>());
        ASSERT_EQ(messages().shown.size(), 1) << caso.ms;
        EXPECT_EQ(messages().shown[0].text,
                  "Impossibile leggere il file:\n" + file + "\nLa lettura del file ha richiesto troppo tempo ed è stata interrotta.");
        EXPECT_EQ(messages().shown[0].type, MsgType::Error);
        EXPECT_EQ(form->Grid->rowCount(), 1);
        EXPECT_TRUE(Finito(ProvaXlsUltimoFiglio())) << caso.ms;
    }
    messages().clear();
    messages().answers = {mrYes, mrYes};
    form->ACT_importaExecute();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    // the same file once the reader answers
    ProvaXlsSilenzio(false);
    EXPECT_TRUE(form->CaricaFile(file));
    EXPECT_EQ(form->Grid->rowCount(), 4);
}

// After half a second the reading shows a box modal to the window, "Lettura del file..." with
// its "&Annulla" button; a click on the button, Esc or the button's accelerator cancel the
// reading at once: no message, an empty grid, the child gone. A quick reading shows no box.
TEST_F(ImportaXlsAttesa, TheBoxOfTheReadingCancelsIt) {
    const QString file = Libro();
    ASSERT_FALSE(file.isEmpty());
    messages().clear();
    ASSERT_TRUE(form->CaricaFile(file));
    EXPECT_FALSE(form->findChild<QProgressDialog *>());
    EXPECT_TRUE(messages().shown.isEmpty());
    ProvaXlsSilenzio(true);
    enum class Modo { Clic, Esc, Acceleratore };
    for (Modo modo : {Modo::Clic, Modo::Esc, Modo::Acceleratore}) {
        const int m = static_cast<int>(modo);
        QString etichetta, bottone;
        bool modale = false, dellaFinestra = false, fatto = false;
        qint64 aperto = -1;
        QElapsedTimer tempo;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (fatto || !box || !box->isVisible()) return;
            if (aperto < 0) aperto = tempo.elapsed();
            auto *b = box->findChild<QPushButton *>();
            if (!b) return;
            etichetta = box->labelText();
            bottone = b->text();
            modale = box->windowModality() == Qt::WindowModal;
            dellaFinestra = box->parentWidget() && box->parentWidget()->window() == form->window();
            if (modo != Modo::Clic && QApplication::activeWindow() != box) return;  // keys go to the active window
            fatto = true;
            switch (modo) {
            case Modo::Clic: QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); break;
            case Modo::Esc: QTest::keyClick(box, Qt::Key_Escape); break;
            case Modo::Acceleratore: QTest::keyClick(box, Qt::Key_A, Qt::AltModifier); break;
            }
        });
        timer.start(10);
        messages().clear();
        tempo.start();
        EXPECT_FALSE(form->CaricaFile(file)) << m;
        const qint64 trascorsi = tempo.elapsed();
        timer.stop();
        EXPECT_TRUE(fatto) << m;
        EXPECT_GE(aperto, 500) << m;
        EXPECT_LT(trascorsi, 10000) << m;
        EXPECT_EQ(etichetta, QStringLiteral("Lettura del file...")) << m;
        EXPECT_EQ(bottone, QStringLiteral("&Annulla")) << m;
        EXPECT_TRUE(modale) << m;
        EXPECT_TRUE(dellaFinestra) << m;
        EXPECT_TRUE(messages().shown.isEmpty()) << m;
        EXPECT_EQ(form->Grid->rowCount(), 1) << m;
        EXPECT_FALSE(form->findChild<QProgressDialog *>()) << m;
        EXPECT_TRUE(Finito(ProvaXlsUltimoFiglio())) << m;
    }
}

// The refusals for a reading that took too long and past the limits (all of them named, the
// characters of the whole file too), in both languages.
TEST_F(ImportaXlsAttesa, RefusalsNameWhatHappenedInTheProgramsLanguage) {
    const QString file = Libro();
    ASSERT_FALSE(file.isEmpty());
    struct Caso {
        const char *nome;
        std::function<void()> prepara;
        int lingua;
        QString motivo;
    } casi[] = {
        {"too long", [&] { ProvaXlsSilenzio(true), form->limiti.msAttesa = 300; }, kItaliano,
         QStringLiteral("La lettura del file ha richiesto troppo tempo ed è stata interrotta.")},
        {"too long", [&] { ProvaXlsSilenzio(true), form->limiti.msAttesa = 300; }, kEnglish,
         QStringLiteral("Reading the file took too long and was stopped.")},
        {"past the limits", [&] { form->limiti.righe = 2; }, kItaliano,
         QStringLiteral("Il file supera i limiti di lettura (32 MiB, 2 righe, 256 colonne, 4096 caratteri per cella, "
                        "16777216 caratteri e 8388608 celle in tutto).")},
        {"past the limits", [&] { form->limiti.righe = 2; }, kEnglish,
         QStringLiteral("The file is past the reading limits (32 MiB, 2 rows, 256 columns, 4096 characters per cell, "
                        "16777216 characters and 8388608 cells in all).")},
    };
    for (const Caso &caso : casi) {
        form->limiti = LimitiFogli();
        form->limiti.msAttesaPerMiB = 0;
        ProvaXlsSilenzio(false);
        caso.prepara();
        InLanguage lingua(caso.lingua);
        messages().clear();
        EXPECT_FALSE(form->CaricaFile(file)) << caso.nome;
        ASSERT_EQ(messages().shown.size(), 1) << caso.nome;
        const QString testa = caso.lingua == kItaliano ? QStringLiteral("Impossibile leggere il file:\n") : QStringLiteral("Cannot read the file:\n");
        EXPECT_EQ(messages().shown[0].text, testa + file + "\n" + caso.motivo) << caso.nome << " " << caso.lingua;
        EXPECT_EQ(form->Grid->rowCount(), 1) << caso.nome;
    }
    ProvaXlsSilenzio(false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
}

// A bare record stream of Excel 2, 3 or 4 is named by the version found, with what to save it
// as; a bare stream of Excel 5/95 or 97-2003 (no container) is told to be saved again from a
// spreadsheet program. The grid stays empty.
TEST_F(ImportaXlsAttesa, ExcelVersionFoundIsNamedInItsRefusal) {
    // BOF of a worksheet, a LABEL cell "Rossi" at A1, EOF
    auto vecchio = [](quint16 bof) {
        const QByteArray testa = bof == 0x0009 ? Le16(0x0002) + Le16(0x0010) : Le16(0) + Le16(0x0010) + Le16(0);
        return Le16(bof) + Le16(quint16(testa.size())) + testa + Le16(0x0204) + Le16(13) + Le16(0) + Le16(0) + Le16(0) + Le16(5) +
               "Rossi" + Le16(0x000A) + Le16(0);
    };
    LibroXls biff8, biff5(5);
    biff8.Nuovo(QStringLiteral("Iscritti")).celle = biff8.Etichetta(0, 0, "Rossi");
    biff5.Nuovo(QStringLiteral("Iscritti")).celle = biff5.Etichetta(0, 0, "Rossi");
    const QString vecchiaIt = QStringLiteral("Il file è di una versione di Excel che l'importazione non legge (%1): salvarlo come .xls "
                                             "di Excel 97 o successivo, .xlsx o .csv.");
    const QString vecchiaEn = QStringLiteral("The file is of an Excel version that the import does not read (%1): save it as an .xls "
                                             "of Excel 97 or later, .xlsx or .csv.");
    const QString nudoIt = QStringLiteral("Il file contiene i soli dati di un foglio di %1, senza il contenitore di un file .xls: "
                                          "aprirlo in un programma di fogli di calcolo e salvarlo di nuovo come .xls, .xlsx o .csv.");
    const QString nudoEn = QStringLiteral("The file holds only the data of an %1 workbook, without the container of an .xls file: "
                                          "open it in a spreadsheet program and save it again as .xls, .xlsx or .csv.");
    struct Caso {
        const char *nome;
        QByteArray dati;
        QString it, en;
    } casi[] = {
        {"excel2.xls", vecchio(0x0009), vecchiaIt.arg("Excel 2"), vecchiaEn.arg("Excel 2")},
        {"excel3.xls", vecchio(0x0209), vecchiaIt.arg("Excel 3"), vecchiaEn.arg("Excel 3")},
        {"excel4.xls", vecchio(0x0409), vecchiaIt.arg("Excel 4"), vecchiaEn.arg("Excel 4")},
        {"excel95.xls", biff5.Flusso(), nudoIt.arg("Excel 5/95"), nudoEn.arg("Excel 5/95")},
        {"excel97.xls", biff8.Flusso(), nudoIt.arg("Excel 97-2003"), nudoEn.arg("Excel 97-2003")},
    };
    for (const Caso &caso : casi) {
        const QString file = Scrivi(QString::fromLatin1(caso.nome), caso.dati);
        ASSERT_FALSE(file.isEmpty());
        for (const auto &[l, testo] : {std::pair{kItaliano, "Impossibile leggere il file:\n" + file + "\n" + caso.it},
                                        std::pair{kEnglish, "Cannot read the file:\n" + file + "\n" + caso.en}}) {
            InLanguage lingua(l);
            messages().clear();
            EXPECT_FALSE(form->CaricaFile(file)) << caso.nome << " " << l;
            ASSERT_EQ(messages().shown.size(), 1) << caso.nome << " " << l;
            EXPECT_EQ(messages().shown[0].text, testo) << caso.nome;
            EXPECT_EQ(form->Grid->rowCount(), 1) << caso.nome;
        }
    }
}
