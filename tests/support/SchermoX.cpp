#include "tests/support/SchermoX.h"

#include "tests/support/Xvfb.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/prctl.h>

namespace corvane::test {

namespace {

constexpr char kVariabile[] = "CORVANE_SCHERMO_X";

xcb_atom_t Atomo(xcb_connection_t *c, const char *nome) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(nome), nome), nullptr), &std::free);
    return r ? r->atom : XCB_ATOM_NONE;
}

// The value of property `nome` of window `w`; empty when it has none.
QByteArray Proprieta(xcb_connection_t *c, xcb_window_t w, const char *nome, int *formato = nullptr) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, Atomo(c, nome), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr),
        &std::free);
    if (!r || r->type == XCB_ATOM_NONE) return {};
    if (formato) *formato = r->format;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));  // in bytes
}

QString NomeAtomo(xcb_connection_t *c, xcb_atom_t a) {
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> r(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr), &std::free);
    return r ? QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get())) : QString();
}

// Xvfb on the first free display and openbox on it; both end with the object.
class SchermoX {
public:
    explicit SchermoX(const QString &schermo) : server_(20000, schermo) {
        // the window manager ends with this process too, should it end without the destructor
        wm_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        display_ = server_.Display();
        if (display_.isEmpty()) {
            errore_ = QStringLiteral("Xvfb gave no display (is it installed?): ") + server_.Errors();
            return;
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        wm_.setProcessEnvironment(env);
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!wm_.waitForStarted(10000)) {
            errore_ = QStringLiteral("openbox does not start (is it installed?): ") + wm_.errorString();
            return;
        }
        // the window manager is there once the root window names its check window
        xcb_connection_t *c = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            errore_ = QStringLiteral("cannot connect to ") + display_;
            return;
        }
        const xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const QDeadlineTimer wm(20000);
        bool pronto = false;
        while (!(pronto = !Proprieta(c, radice, "_NET_SUPPORTING_WM_CHECK").isEmpty()) && !wm.hasExpired() &&
               wm_.state() == QProcess::Running)
            QThread::msleep(10);
        // It names that window early in its start-up, and drops a window mapped before its start-up
        // ends: it is ready once it frames a window (asked again while it does not).
        if (pronto) {
            const xcb_window_t sonda = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, sonda, radice, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_visual, 0, nullptr);
            for (int n = 0; !(pronto = Proprieta(c, sonda, "_NET_FRAME_EXTENTS").size() == 16) && !wm.hasExpired() &&
                            wm_.state() == QProcess::Running;
                 ++n) {
                if (n % 25 == 0) {
                    xcb_map_window(c, sonda);
                    xcb_flush(c);
                }
                QThread::msleep(10);
            }
            xcb_destroy_window(c, sonda);
            xcb_flush(c);
        }
        xcb_disconnect(c);
        if (!pronto) errore_ = QStringLiteral("openbox did not take the display: ") + QString::fromLocal8Bit(wm_.readAll());
    }

    ~SchermoX() {
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            if (!wm_.waitForFinished(5000)) {
                wm_.kill();
                wm_.waitForFinished(5000);
            }
        }
    }

    bool Pronto() const { return errore_.isEmpty(); }
    const QString &Errore() const { return errore_; }

    // This test program with `filtro` on the display; its exit code, its output in `uscita`.
    int Esegui(const QString &filtro, QString &uscita) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QLatin1String(kVariabile), QStringLiteral("1"));
        // the xcb platform's D-Bus link keeps an allocation to the end, reported as a leak at exit
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.contains(QLatin1String("detect_leaks")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro});
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            uscita = QString::fromLocal8Bit(p.readAll());
            return -1;
        }
        uscita = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    Xvfb server_;  // ends after the window manager
    QProcess wm_;
    QString display_, errore_;
};

}  // namespace

void SottoWindowManager(const std::function<void()> &corpo, const QString &schermo) {
    if (qEnvironmentVariableIsSet(kVariabile)) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        corpo();
        return;
    }
    SchermoX x(schermo);
    ASSERT_TRUE(x.Pronto()) << x.Errore().toStdString();
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    QString uscita;
    const int codice = x.Esegui(QString::fromLatin1(t->test_suite_name()) + QLatin1Char('.') +
                                    QString::fromLatin1(t->name()),
                                uscita);
    EXPECT_EQ(codice, 0) << uscita.right(6000).toStdString();
    EXPECT_TRUE(uscita.contains(QLatin1String("[  PASSED  ] 1 test"))) << uscita.right(6000).toStdString();
}

bool Cornice(QWidget *w, CorniceX &c, int ms) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!w || !x11) return false;
    xcb_connection_t *x = x11->connection();
    const xcb_window_t id = static_cast<xcb_window_t>(w->winId());
    int formato = 0;
    // the window manager sets the frame's extents once it framed the window
    if (!waitFor([&] { return Proprieta(x, id, "_NET_FRAME_EXTENTS").size() == 16; }, ms)) return false;
    const QByteArray bordi = Proprieta(x, id, "_NET_FRAME_EXTENTS");
    const auto *b = reinterpret_cast<const quint32 *>(bordi.constData());
    c.sinistra = static_cast<int>(b[0]);
    c.destra = static_cast<int>(b[1]);
    c.barra = static_cast<int>(b[2]);
    c.sotto = static_cast<int>(b[3]);
    c.titolo = QString::fromUtf8(Proprieta(x, id, "_NET_WM_NAME"));
    const QByteArray padre = Proprieta(x, id, "WM_TRANSIENT_FOR");
    c.transientePer = padre.size() == 4 ? *reinterpret_cast<const quint32 *>(padre.constData()) : 0;
    c.azioni.clear();
    const QByteArray azioni = Proprieta(x, id, "_NET_WM_ALLOWED_ACTIONS", &formato);
    for (qsizetype i = 0; formato == 32 && i + 4 <= azioni.size(); i += 4) {
        QString n = NomeAtomo(x, *reinterpret_cast<const quint32 *>(azioni.constData() + i));
        n.remove(QLatin1String("_NET_WM_ACTION_"));
        c.azioni << n;
    }
    return true;
}

namespace {
// Columns of the title bar that hold white ink, past the frame's icon: first and last.
std::pair<int, int> Inchiostro(const QImage &barra, int da) {
    int primo = -1, ultimo = -1;
    for (int x = da; x < barra.width(); ++x)
        for (int y = 0; y < barra.height(); ++y) {
            const QRgb p = barra.pixel(x, y);
            if (qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250) {
                if (primo < 0) primo = x;
                ultimo = x;
                break;
            }
        }
    return {primo, ultimo};
}
}  // namespace

int InchiostroTitolo(QWidget *w, int ms) {
    CorniceX c;
    if (!Cornice(w, c, ms) || c.barra <= 0) return 0;
    int ultimo = -1, uguali = 0;
    waitFor(
        [&] {
            // read each time: the window manager may still move the window after framing it
            const QPoint o = w->mapToGlobal(QPoint(0, 0));
            const QImage barra = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, o.x() - c.sinistra, o.y() - c.barra,
                                                  w->width() + c.sinistra + c.destra, c.barra)
                                     .toImage();
            const auto [da, a] = Inchiostro(barra, c.sinistra + c.barra);  // the icon is about as wide as the bar
            const int larghezza = da < 0 ? 0 : a - da + 1;
            uguali = larghezza > 0 && larghezza == ultimo ? uguali + 1 : 0;
            ultimo = larghezza;
            return uguali >= 10;
        },
        ms);
    return std::max(ultimo, 0);
}

int InchiostroTitoloIntero(const QString &titolo) {
    QWidget largo;
    largo.setWindowTitle(titolo);
    largo.resize(std::min(900, QGuiApplication::primaryScreen()->availableGeometry().width() - 40), 100);
    largo.show();
    largo.activateWindow();
    if (!QTest::qWaitForWindowActive(&largo, 10000)) return 0;
    return InchiostroTitolo(&largo);
}

void MentreAperto(const std::function<void()> &apri, const std::function<void(QWidget *)> &esame) {
    QTimer t;
    t.setInterval(20);
    bool fatto = false;
    QObject::connect(&t, &QTimer::timeout, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (fatto || !d || !d->isVisible()) return;
        fatto = true;
        t.stop();
        QPointer<QWidget> guardia(d);
        esame(d);
        if (guardia && guardia->isVisible()) QTest::keyClick(guardia->focusWidget() ? guardia->focusWidget() : guardia.data(), Qt::Key_Escape);
    });
    t.start();
    apri();
    t.stop();
    EXPECT_TRUE(fatto) << "no dialog was shown";
}

void AttendiDialogo(QWidget *d, QWidget *principale, const QString &titolo, int intero) {
    EXPECT_GT(intero, 0);
    // the keyboard reaches it: the window manager gives it the focus (and draws its caption
    // in the active colours, which the width below is read in)
    EXPECT_TRUE(QTest::qWaitForWindowActive(d, 10000)) << titolo.toStdString();
    // drawn whole: as wide as in a wide window (elided it would be narrower)
    EXPECT_EQ(InchiostroTitolo(d), intero) << titolo.toStdString() << " " << d->width() << " px wide";
    // what the window manager allows, read once its drawing holds still
    CorniceX c;
    ASSERT_TRUE(Cornice(d, c));
    EXPECT_EQ(c.titolo, titolo);
    EXPECT_EQ(c.transientePer, static_cast<quint32>(principale->winId())) << titolo.toStdString();
    EXPECT_GT(c.barra, 0);  // a title bar
    EXPECT_TRUE(c.Puo("CLOSE")) << c.azioni.join(' ').toStdString();
    for (const char *no : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        EXPECT_FALSE(c.Puo(no)) << titolo.toStdString() << ": " << no << ": " << c.azioni.join(' ').toStdString();
    // with CORVANE_SCREENSHOTS naming a folder: the screen as "x-<caption>-<n>.png" there
    if (const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS"); !cartella.isEmpty()) {
        static int n = 0;
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral("%1/x-%2-%3.png").arg(cartella, QString(titolo).replace(QLatin1Char(' '), QLatin1Char('_'))).arg(++n));
    }
}

void AttendiSoloMenuDiSistema(QWidget *w, const char *titolo) {
    CorniceX c;
    ASSERT_TRUE(Cornice(w, c));
    EXPECT_EQ(c.titolo.toStdString(), titolo);
    EXPECT_GT(c.barra, 0);  // a title bar
    EXPECT_TRUE(c.Puo("CLOSE")) << c.azioni.join(' ').toStdString();
    for (const char *no : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        EXPECT_FALSE(c.Puo(no)) << no << ": " << c.azioni.join(' ').toStdString();
}

}  // namespace corvane::test
