#pragma once
// TFormSceltaClass: which ranking to show (heats, practice or final).
#include <QDialog>
#include <functional>

class QPushButton;

namespace corvane::manager {

class TFormSceltaClass : public QDialog {
    Q_OBJECT
public:
    explicit TFormSceltaClass(QWidget *parent = nullptr);

    // Sets the race kind of the heats ranking window (0 heats, 2 practice) before closing with 4.
    std::function<void(int finale)> impostaFinale;

    // Shown modally: 4 heats or practice ranking, 5 final ranking, -1 closed without a choice.
    int Scegli();
    int Risultato() const { return risultato_; }

    QPushButton *SPB_batterie = nullptr;
    QPushButton *SPB_finale = nullptr;
    QPushButton *SPB_libere = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void Scelta(int risultato, int finale);
    int risultato_ = -1;
};

extern TFormSceltaClass *FormSceltaClass;

}  // namespace corvane::manager
