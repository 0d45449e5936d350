#pragma once
// Members of a zip archive held in memory (libzip), each read with a size limit.
#include "platform/fogli/Fogli.h"

#include <QByteArray>
#include <QString>

struct zip;

namespace corvane {

class ArchivioZip {
public:
    ArchivioZip(const QByteArray &dati, qint64 limiteMembro);
    ~ArchivioZip();
    ArchivioZip(const ArchivioZip &) = delete;
    ArchivioZip &operator=(const ArchivioZip &) = delete;

    bool Aperto() const { return z_ != nullptr; }
    const QString &Errore() const { return errore_; }
    MotivoFoglio Motivo() const { return motivo_; }
    bool Contiene(const QString &nome) const;
    // False with Errore() set when the member is missing, damaged or past the limit.
    bool Leggi(const QString &nome, QByteArray &out);

private:
    QByteArray dati_;
    zip *z_ = nullptr;
    qint64 limite_;
    QString errore_;
    MotivoFoglio motivo_ = MotivoFoglio::Danneggiato;
};

}  // namespace corvane
