#pragma once
// Small windows of the timing program: the stop list, the splash, the about box, the car
// pictures of the track view and the button textures.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>

namespace corvane::timing {

// Stop list: a stay-on-top window with the system menu only and one read-only memo of the drivers who stopped, each
// line whole, all 20 of a race in view without a scroll bar. While a dialog of the program is
// up, the list steps aside so that it covers none of the dialog (its buttons at the least),
// and goes back where it was once no dialog is left.
class TFormStop : public QWidget {
public:
    explicit TFormStop(QWidget *parent = nullptr);
    // The client size that shows 20 stop lines whole.
    QSize DimensioneRighe() const;
    QPlainTextEdit *MEM_stop = nullptr;
    void AggiungiRiga(const QString &riga) { MEM_stop->appendPlainText(riga); }
    QStringList Righe() const;
    // Where the list opens the first time, with no remembered position.
    QPoint PosizioneIniziale() const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Moves the list off the dialogs on screen, or back to its own place with none.
    void Scansa();
    bool posizioneLetta_ = false;
    bool scansaInAttesa_ = false;
    bool spostata_ = false;
    QPoint posizionePropria_;  // where the list was before it stepped aside
    QPoint destinazione_;      // where it stepped to
};

// Splash: borderless 426 x 335, centred, cut to the shape of its picture.
class TfStartApp : public QWidget {
public:
    TfStartApp();
    // Drawn with the running program's name.
    static QImage Immagine();
    static QString NomeProgramma();

protected:
    void paintEvent(QPaintEvent *) override;
};

// About box: program picture, title, version and database location (the display program
// has no database to show).
class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    // Fills the texts; called when shown.
    void FormShow();
    QLabel *PAN_titolo = nullptr, *LAB_versione = nullptr, *LAB_db = nullptr, *IMG_noServer = nullptr,
           *IMG_rete = nullptr, *IMG_wireless = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
};

// Car pictures of the track view: off1..off20 (75 x 44) and pista1..pista20 (63 x 28),
// transparent. Never shown.
class TfImage {
public:
    static const TfImage &Instance();
    std::array<QImage, 20> off, pista;

private:
    TfImage();
};

// Button textures: five bitmaps.
class TDataClip {
public:
    static const TDataClip &Instance();
    std::array<QImage, 5> LMDBitmapList1;

private:
    TDataClip();
};

}  // namespace corvane::timing
