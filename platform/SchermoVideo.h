#pragma once
// A picture of a video on black: shown at its own size from the top left, or scaled to fill
// the widget (keeping its proportions unless told otherwise).
#include <QImage>
#include <QWidget>

namespace corvane {

class SchermoVideo : public QWidget {
public:
    explicit SchermoVideo(QWidget *parent = nullptr);
    void Mostra(const QImage &img);
    void Svuota();
    const QImage &Immagine() const { return img_; }
    // true: scaled to the widget; false: at its own size.
    void ImpostaAdatta(bool adatta, bool proporzioni = true);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage img_;
    bool adatta_ = true, proporzioni_ = true;
};

}  // namespace corvane
