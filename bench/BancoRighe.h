#pragma once
// A race database file with the management program's schema and the race rows on it,
// straight or through a journal in the same folder: the common ground of the race-row
// benchmarks.
#include "manager/core/db/DataB.h"
#include "platform/db/LocalSession.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"

#include <QTemporaryDir>
#include <memory>

namespace corvane::bench {

struct BancoRighe {
    QTemporaryDir dir;
    std::unique_ptr<timing::TDataB> dataB;
    std::unique_ptr<timing::TDM_gara> righe;

    // `opzioni`: the timing program's session on the file.
    explicit BancoRighe(bool giornale, const db::LocalOptions &opzioni = {}) {
        const QString file = dir.path() + QStringLiteral("/Corvane5.db");
        {
            auto s = std::make_unique<db::LocalSession>();
            s->Open(file);
            manager::TDataB m;
            m.ImpostaSessione(std::move(s));
            m.CreaTabelle();
        }
        auto s = std::make_unique<db::LocalSession>();
        s->Open(file, opzioni);
        dataB = std::make_unique<timing::TDataB>();
        dataB->ImpostaSessione(std::move(s));
        righe = std::make_unique<timing::TDM_gara>(*dataB);
        if (giornale)
            righe->ApriGiornale(dir.path() + QStringLiteral("/giornaleGara.db"), dataB->FabbricaSessioni(), dir.path());
    }
};

}  // namespace corvane::bench
