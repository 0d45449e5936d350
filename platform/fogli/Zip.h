#pragma once
// Members of a zip archive held in memory (libzip), each read with a size limit and all of them
// within another; XML members handed to QXmlStreamReader only when they declare no DTD.
#include "platform/fogli/Fogli.h"

#include <QByteArray>
#include <QString>

struct zip;
class QXmlStreamReader;

namespace corvane {

class ArchivioZip {
public:
    ArchivioZip(const QByteArray &dati, qint64 limiteMembro, qint64 limiteTotale);
    ~ArchivioZip();
    ArchivioZip(const ArchivioZip &) = delete;
    ArchivioZip &operator=(const ArchivioZip &) = delete;

    bool Aperto() const { return z_ != nullptr; }
    const QString &Errore() const { return errore_; }
    MotivoFoglio Motivo() const { return motivo_; }
    bool Contiene(const QString &nome) const;
    // False with Errore() set when the member is missing, damaged or past the limit, or when the
    // members read so far with it are past theirs.
    bool Leggi(const QString &nome, QByteArray &out);
    // Hands the XML of a member to `x`. False with Errore() set (MotivoFoglio::Danneggiato) as well
    // when the XML declares a DTD: no part of a package has one, and the reader would expand its
    // entities, which takes minutes for a few kB. With `doctypeEsterno`, one DOCTYPE before the
    // root element that only names an outside DTD is let through (the manifest of OpenOffice.org
    // 2 and 3); the reader does not fetch it.
    bool LeggiXml(const QString &nome, QXmlStreamReader &x, bool doctypeEsterno = false);
    // The same on a member already read.
    bool ApriXml(const QString &nome, const QByteArray &dati, QXmlStreamReader &x, bool doctypeEsterno = false);

private:
    QByteArray dati_;
    zip *z_ = nullptr;
    qint64 limite_;
    qint64 limiteTotale_;
    qint64 letti_ = 0;  // bytes of the members read
    QString errore_;
    MotivoFoglio motivo_ = MotivoFoglio::Danneggiato;
};

}  // namespace corvane
