#pragma once
// Settings dialog under test: a fresh program key, cleared run-time records, answered
// message boxes, and no network search unless a test asks for it.
#include "manager/core/db/DataB.h"
#include "platform/Audio.h"
#include "platform/Lang.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/frame/TrovaDecoder.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <functional>
#include <memory>

namespace corvane::test {

inline void SvuotaChiave(const RegKey &reg) {
    for (const QString &n : reg.ValueNames()) reg.DeleteValue(n);
}

// Calls `prova` from the event loop every few milliseconds until it returns true.
inline void Ripeti(std::function<bool()> prova) {
    auto *t = new QTimer(QCoreApplication::instance());
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, prova = std::move(prova)] {
        if (!prova()) return;
        t->stop();
        t->deleteLater();
    });
    t->start();
}

// Runs `fare` on the next modal dialog that opens (from inside its own loop).
inline void AlProssimoModale(std::function<void(QDialog *)> fare) {
    Ripeti([fare = std::move(fare)] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (d) fare(d);
        return d != nullptr;
    });
}

class FormImpostaTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        timing::TFORM_imposta::ImpostaCreaDecoderProprio(
            [](MessageReceiver *) { return std::unique_ptr<TDecoder>(); });
        SvuotaChiave(RegKey::Program());
        Impo() = s_impo{};
        Audio() = type_audio{};
        Lang().SetActive(kItaliano);
        messages().clear();
        SetAudioRecording(true);
        RecordedAudio().clear();
    }
    void TearDown() override {
        timing::TFORM_imposta::ImpostaCreaDecoderProprio(nullptr);
        timing::TFORM_imposta::ImpostaDecoderGaraProgramma(nullptr);
        timing::ImpostaFonteAdattatori(nullptr);
        Lang().SetActive(kItaliano);
    }

    // A dialog as the start-up creates it, shown as the race window shows it.
    std::unique_ptr<timing::TFORM_imposta> Mostra() {
        auto f = std::make_unique<timing::TFORM_imposta>();
        f->show();
        return f;
    }

    static QString Reg(const char *nome) { return RegKey::Program().ReadString(QLatin1String(nome), "<missing>"); }
};

// A timing database module on a real race database with `lingua` set (empty: no row).
class DataBConLingua {
public:
    explicit DataBConLingua(const QString &lingua) {
        const QString file = tempDir() + QStringLiteral("/lingua.db");
        QFile::remove(file);
        {
            auto s = std::make_unique<db::LocalSession>();
            s->Open(file);
            manager::TDataB m;
            m.ImpostaSessione(std::move(s));
            m.CreaTabelle();
        }
        auto s = std::make_unique<db::LocalSession>();
        s->Open(file);
        if (!lingua.isNull())
            s->Execute(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:Pcampo, :Pvalore)"),
                       {{QStringLiteral("Pcampo"), QStringLiteral("lingua")}, {QStringLiteral("Pvalore"), lingua}});
        dataB.ImpostaSessione(std::move(s));
    }
    timing::TDataB dataB;
};

}  // namespace corvane::test
