#pragma once
// A started management database module with the vocabulary of race kinds, and the
// settings dialog on it.
#include "manager/core/db/Impostazioni.h"
#include "manager/core/settings/FormImposta.h"
#include "manager/core/FormGen.h"
#include "tests/manager/core/DbFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <memory>

namespace corvane::test {

class SettingsFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
        formGen = std::make_unique<manager::TFormGen>();
        RegKey::Common().DeleteValue(QStringLiteral("ABserverDati"));
        manager::TFormImposta::StampantiInstallate() = [this] { return installate; };
    }
    void TearDown() override {
        form.reset();
        manager::TFormImposta::StampantiInstallate() = [] { return QStringList(); };
        formGen.reset();
        DbFixture::TearDown();
    }

    manager::TFormImposta *Form() {
        if (!form) form = std::make_unique<manager::TFormImposta>(&S());
        return form.get();
    }
    // Creates the dialog and shows it as the frame does.
    manager::TFormImposta *Mostra() {
        Form()->show();
        waitFor([this] { return form->isVisible(); });
        return form.get();
    }
    int Categoria(const QString &descriz, int ordProg) {
        S().Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg) VALUES (:d, :o)"), {{"d", descriz}, {"o", ordProg}});
        return int(S().LastInsertId());
    }
    QString Impo(const QString &campo) {
        const auto r = S().Execute(QStringLiteral("SELECT valore FROM imposta WHERE campo = :c"), {{"c", campo}});
        return r.IsEmpty() ? QStringLiteral("<none>") : r.rows[0][0].toString();
    }
    int Righe(const QString &like) {
        return S().Execute(QStringLiteral("SELECT COUNT(*) FROM imposta WHERE campo LIKE :l"), {{"l", like}}).rows[0][0].toInt();
    }
    static void Tasto(QWidget *w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier, const QString &text = QString()) {
        QKeyEvent p(QEvent::KeyPress, key, mod, text);
        QApplication::sendEvent(w, &p);
        QKeyEvent r(QEvent::KeyRelease, key, mod, text);
        QApplication::sendEvent(w, &r);
    }
    // Types `testo` into cell (r, c) of `g` through its editor and ends the edit; false when
    // the cell has no editor.
    static bool Scrivi(QTableWidget *g, int r, int c, const QString &testo) {
        g->setCurrentCell(r, c);
        g->editItem(g->item(r, c));
        const QList<QLineEdit *> editori = g->viewport()->findChildren<QLineEdit *>();
        QLineEdit *le = editori.isEmpty() ? nullptr : editori.last();
        if (!le) return false;
        le->selectAll();
        for (QChar ch : testo) Tasto(le, 0, Qt::NoModifier, QString(ch));
        Tasto(le, Qt::Key_Return);
        // the view commits the editor's text on a queued call
        QPointer<QLineEdit> editore(le);
        return waitFor([editore] { return !editore || !editore->isVisible(); });
    }

    QStringList installate;
    std::unique_ptr<manager::TFormGen> formGen;
    std::unique_ptr<manager::TFormImposta> form;
};

}  // namespace corvane::test
