#pragma once
// The management program's start-up on a fresh data folder, with stand-ins for the forms of
// other parts, and a stand-in page that records what the frame does with it. The frame's own
// parts register; a test of an upper part adds its registrations with Parti().
#include "manager/core/Avvio.h"
#include "manager/core/FormMain.h"
#include "manager/core/FormVideo.h"
#include "manager/core/Frame.h"
#include "manager/core/settings/ImpostaAvvio.h"
#include "platform/Clock.h"
#include "tests/manager/core/DbFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace corvane::test {

// A page of the form host that logs its show and hide events and takes F5.
class PaginaProva : public QWidget {
public:
    PaginaProva(QString nome, QStringList *log, bool pannello = false) : nome_(std::move(nome)), log_(log) {
        setObjectName(nome_);
        if (pannello) {
            PAN_comandi = new QWidget(this);
            PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
        }
    }
    QWidget *PAN_comandi = nullptr;
    bool modifiche = false;

protected:
    void showEvent(QShowEvent *) override {
        if (log_) log_->append(QStringLiteral("show ") + nome_);
    }
    void hideEvent(QHideEvent *) override {
        if (log_) log_->append(QStringLiteral("hide ") + nome_);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_F5) {
            if (log_) log_->append(QStringLiteral("F5 ") + nome_);
            e->accept();
        } else {
            e->ignore();
        }
    }

private:
    QString nome_;
    QStringList *log_;
};

class FrameFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        SetCurrentProfile(ProgramProfile::Manager());
        RegKey::Sub(QStringLiteral("Manager/Common")).DeleteValue(QStringLiteral("FormMain"));
        RegKey::Sub(QStringLiteral("Manager/Common")).DeleteValue(QStringLiteral("SplitPanel"));
    }
    void TearDown() override {
        Chiudi();
        DbFixture::TearDown();
    }

    // Registers a stand-in page `pagina` under the class name `classe`.
    void Pagina(const QString &classe, int pagina, bool pannello = false,
                std::function<void(manager::TPagina &, PaginaProva *)> extra = {}) {
        pagine.append({classe, pagina, pannello, std::move(extra)});
    }

    // Runs the start-up up to the main window's first show.
    manager::TFormMain *Avvia(std::function<void(manager::ModuliAvvio &)> altro = {}) {
        manager::ModuliAvvio m;
        Registra(m);
        for (const auto &p : pagine) {
            m.Imposta(p.classe, [this, p] {
                auto f = std::make_unique<PaginaProva>(p.classe.mid(1), &log, p.pannello);
                forms[p.pagina] = f.get();
                manager::TPagina r;
                r.form = f.get();
                PaginaProva *raw = f.get();
                r.modificheNonSalvate = [raw] { return raw->modifiche; };
                if (p.extra) p.extra(r, raw);
                if (p.pagina == -1)
                    manager::RegistraCorrezioni(r);
                else
                    manager::RegistraPagina(p.pagina, r);
                return Created::Module(std::move(f));
            });
        }
        if (altro) altro(m);
        seq = std::make_unique<StartSequence>(QStringLiteral("Corvane Manager"));
        m.Prepara(*seq);
        seq->SetClock(&clock);
        seq->SetWaitTurn([this] { clock.Advance(500); });
        if (!seq->Create()) return nullptr;
        manager::FormMain->show();
        waitFor([] { return manager::FormMain->isVisible(); });
        log.clear();
        return manager::FormMain;
    }
    // The registrations of the start-up: the frame's, with those of Parti() among them in the
    // program's order.
    virtual void Registra(manager::ModuliAvvio &m) {
        manager::RegistraDataB(m);
        manager::RegistraFrame(m);
        manager::RegistraPista(m);
        manager::RegistraNetTime(m);
        for (const auto &parte : parti) parte(m);
        manager::RegistraImposta(m);
        manager::RegistraFormVideo(m);
    }
    // The main window active, then Tab pressed `tasti` times from `da`: the widgets the focus
    // went to.
    static QSet<QWidget *> RaggiuntiConTab(QWidget *da, int tasti) {
        manager::FormMain->activateWindow();
        waitFor([] { return QApplication::activeWindow() == manager::FormMain; });
        da->setFocus(Qt::OtherFocusReason);
        QSet<QWidget *> visti;
        for (int i = 0; i < tasti; ++i) {
            QWidget *f = QApplication::focusWidget();
            if (!f) break;
            QTest::keyClick(f, Qt::Key_Tab);
            if (QApplication::focusWidget()) visti.insert(QApplication::focusWidget());
        }
        return visti;
    }
    // Alt with the accelerator of `testo` ("&Ok": Alt+O) pressed in the active main window.
    static void Acceleratore(const QString &testo) {
        const QKeySequence m = QKeySequence::mnemonic(testo);
        ASSERT_FALSE(m.isEmpty()) << testo.toStdString();
        QWidget *f = QApplication::focusWidget() ? QApplication::focusWidget() : manager::FormMain;
        QTest::keyClick(f, m[0].key(), Qt::AltModifier);
    }

    // The registrations of the upper parts under test, in the program's order.
    void Parti(std::initializer_list<std::function<void(manager::ModuliAvvio &)>> p) { parti = p; }
    void Chiudi() {
        if (seq) seq->Free();
        seq.reset();
    }

    struct PaginaReg {
        QString classe;
        int pagina;
        bool pannello;
        std::function<void(manager::TPagina &, PaginaProva *)> extra;
    };
    QList<PaginaReg> pagine;
    std::vector<std::function<void(manager::ModuliAvvio &)>> parti;
    QHash<int, PaginaProva *> forms;
    QStringList log;
    TestClock clock{1000};
    std::unique_ptr<StartSequence> seq;
};

}  // namespace corvane::test
