#include "platform/fogli/Zip.h"

#include <zip.h>

namespace corvane {

ArchivioZip::ArchivioZip(const QByteArray &dati, qint64 limiteMembro) : dati_(dati), limite_(limiteMembro) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(dati_.constData(), static_cast<zip_uint64_t>(dati_.size()), 0, &err);
    if (!src) {
        errore_ = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        return;
    }
    // Without the strict consistency check, which refuses archives that libzip and other
    // tools read well; every member is still read within the size limit.
    z_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z_) {
        errore_ = QStringLiteral("damaged zip archive: ") + QString::fromUtf8(zip_error_strerror(&err));
        zip_source_free(src);
    }
    zip_error_fini(&err);
}

ArchivioZip::~ArchivioZip() {
    if (z_) zip_discard(z_);
}

// Part names of a package are compared without regard to case.
static zip_int64_t Indice(zip *z, const QString &nome) {
    const QByteArray n = nome.toUtf8();
    const zip_int64_t i = zip_name_locate(z, n.constData(), 0);
    return i >= 0 ? i : zip_name_locate(z, n.constData(), ZIP_FL_NOCASE);
}

bool ArchivioZip::Contiene(const QString &nome) const {
    return z_ && Indice(z_, nome) >= 0;
}

bool ArchivioZip::Leggi(const QString &nome, QByteArray &out) {
    out.clear();
    if (!z_) return false;
    motivo_ = MotivoFoglio::Danneggiato;  // the reason of this member's failure, not an earlier one's
    zip_stat_t st;
    zip_stat_init(&st);
    const zip_int64_t indice = Indice(z_, nome);
    if (indice < 0 || zip_stat_index(z_, static_cast<zip_uint64_t>(indice), 0, &st) != 0) {
        errore_ = QStringLiteral("missing member %1").arg(nome);
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        errore_ = QStringLiteral("protected file");
        motivo_ = MotivoFoglio::Protetto;
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(limite_)) {
        errore_ = QStringLiteral("member %1 larger than %2 MiB").arg(nome).arg(limite_ / (1024 * 1024));
        motivo_ = MotivoFoglio::Limite;
        return false;
    }
    zip_file_t *f = zip_fopen_index(z_, static_cast<zip_uint64_t>(indice), 0);
    if (!f) {
        errore_ = QStringLiteral("cannot open member %1: %2").arg(nome, QString::fromUtf8(zip_strerror(z_)));
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            errore_ = QStringLiteral("damaged member %1: %2").arg(nome, QString::fromUtf8(zip_file_strerror(f)));
            ok = false;
            break;
        }
        if (n == 0) break;
        if (out.size() + n > limite_) {  // the declared size may lie
            errore_ = QStringLiteral("member %1 larger than %2 MiB").arg(nome).arg(limite_ / (1024 * 1024));
            motivo_ = MotivoFoglio::Limite;
            ok = false;
            break;
        }
        out.append(buf, static_cast<qsizetype>(n));
    }
    zip_fclose(f);
    if (!ok) out.clear();
    return ok;
}

}  // namespace corvane
