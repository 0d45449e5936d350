#pragma once
// TFormImportaNomi: page 9, the import of drivers from a spreadsheet, a CSV file or an
// earlier version's race database, over ImportaNomi.
#include "manager/drivers/ImportaNomi.h"
#include "platform/Lang.h"
#include "platform/WinMsg.h"
#include "platform/fogli/Fogli.h"

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTableWidget;

namespace corvane::manager {

class TFormImportaNomi : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormImportaNomi(QWidget *parent = nullptr);
    ~TFormImportaNomi() override;
    intptr_t WndProc(const WinMessage &) override { return 0; }
    QObject *MessageContext() override { return this; }

    MessageReceiver *principale = nullptr;
    std::function<void(int pannello, const QString &testo)> stato;
    std::function<void(int posizione, int massimo)> progresso;

    LangTable testi;
    QTableWidget *Grid;
    QComboBox *DBL_cat, *CBX_foglio;
    QLabel *LAB_foglio;
    QCheckBox *CHB_azzera, *CHB_delCateg;
    QAction *ACT_apriFile, *ACT_importa, *ACT_daVerPrec, *Cancellariga1, *Cancellafinoqui1, *Cancelladaqui1;
    QMenu *PopupMenu1;

    void FormShow();
    void FormHide();
    void ACT_apriFileExecute();
    // False (and msgErrFile) when the file cannot be read; the grid is then empty.
    bool CaricaFile(const QString &file);
    // The reading limits of CaricaFile (tests set smaller ones).
    LimitiFogli limiti;
    void CBX_foglioChange(int i);
    void ACT_importaExecute();
    void ACT_daVerPrecExecute();
    void DBL_catMouseUp();
    void CaricaCategorie();
    // Rows of the grid as texts (row 0 the kinds).
    QList<QStringList> Righe() const;
    // Kind chosen for a column (its text in row 0).
    void ImpostaTipo(int colonna, const QString &tipo);
    int CategoriaDefault() const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    struct Lettura;
    void MostraFoglio(const Foglio &f, int primaRiga);
    void SvuotaGriglia();
    void AggiornaConto();
    // Panel 3 of the main status bar back to text.
    void Testo3();
    void Cancella(int da, int a);
    ImportaNomi import_;
    Cartella cartella_;
    bool csv_ = false;
};

extern TFormImportaNomi *FormImportaNomi;

}  // namespace corvane::manager
