#include "platform/fogli/Zip.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cstring>
#include <zip.h>

namespace corvane {

ArchivioZip::ArchivioZip(const QByteArray &dati, qint64 limiteMembro, qint64 limiteTotale)
    : dati_(dati), limite_(limiteMembro), limiteTotale_(limiteTotale) {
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
    // a small file may name one large member for many sheets, or hold many: each is read and
    // looked through on the caller's thread
    auto troppi = [&] {
        errore_ = QStringLiteral("members larger than %1 MiB in all").arg(limiteTotale_ / (1024 * 1024));
        motivo_ = MotivoFoglio::Limite;
        return false;
    };
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(limiteTotale_ - letti_)) return troppi();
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
        if (letti_ + out.size() + n > limiteTotale_) {
            ok = troppi();
            break;
        }
        out.append(buf, static_cast<qsizetype>(n));
    }
    zip_fclose(f);
    if (ok) letti_ += out.size();
    else out.clear();
    return ok;
}

namespace {

// The text of a part as bytes of UTF-8 or as characters, looked through alike.
char16_t Car(QByteArrayView v, qsizetype i) { return uchar(v[i]); }
char16_t Car(QStringView v, qsizetype i) { return v[i].unicode(); }
qsizetype Trova(QByteArrayView v, char c, qsizetype da) { return v.indexOf(c, da); }
qsizetype Trova(QStringView v, char c, qsizetype da) { return v.indexOf(QLatin1Char(c), da); }

template <typename V>
bool Inizia(V v, qsizetype i, const char *s) {
    for (; *s; ++s, ++i)
        if (i >= v.size() || Car(v, i) != char16_t(uchar(*s))) return false;
    return true;
}

// Just past the first `s` from `da`; -1 without one.
template <typename V>
qsizetype Dopo(V v, qsizetype da, const char *s) {
    for (qsizetype i = Trova(v, s[0], da); i >= 0; i = Trova(v, s[0], i + 1))
        if (Inizia(v, i, s)) return i + qsizetype(std::strlen(s));
    return -1;
}

// True when the text holds no markup declaration. The whole text is looked through:
// QXmlStreamReader reads a DOCTYPE after the root element and inside it too, and expands the
// parameter entities of an internal subset before it reports the DTD. Comments, CDATA sections
// and processing instructions are passed over as the reader does; any other "<!" declares.
template <typename V>
bool SenzaDtd(V v, bool doctypeEsterno) {
    bool elemento = false;
    for (qsizetype i = Trova(v, '<', 0); i >= 0; i = Trova(v, '<', i)) {
        qsizetype dopo = -1;
        if (Inizia(v, i, "<!--")) {
            dopo = Dopo(v, i + 4, "-->");
        } else if (Inizia(v, i, "<![CDATA[")) {
            dopo = Dopo(v, i + 9, "]]>");
        } else if (Inizia(v, i, "<?")) {
            dopo = Dopo(v, i + 2, "?>");
        } else if (Inizia(v, i, "<!")) {
            if (!doctypeEsterno || elemento || !Inizia(v, i, "<!DOCTYPE")) return false;
            doctypeEsterno = false;  // one only
            char16_t virgolette = 0;
            for (qsizetype k = i + 9; k < v.size() && dopo < 0; ++k) {
                const char16_t c = Car(v, k);
                if (virgolette) {
                    if (c == virgolette) virgolette = 0;
                } else if (c == u'"' || c == u'\'') {
                    virgolette = c;
                } else if (c == u'[') {
                    return false;  // an internal subset
                } else if (c == u'>') {
                    dopo = k + 1;
                }
            }
        } else {
            elemento = true;
            dopo = i + 1;
        }
        if (dopo < 0) return true;  // cut short: the reader ends there with its error
        i = dopo;
    }
    return true;
}

// The encoding named by an XML declaration at the start of bytes that begin as ASCII: empty
// without one. The declaration is taken up to the next "<", past any of the reader's readings
// of it; false when it names an encoding more than once or in a way not read here.
bool CodificaDichiarata(QByteArrayView v, QByteArray &nome) {
    nome.clear();
    if (v.startsWith("\xEF\xBB\xBF")) v = v.sliced(3);
    if (v.size() < 5 || QByteArrayView(v.first(5)).compare("<?xml", Qt::CaseInsensitive) != 0) return true;
    const qsizetype fine = v.indexOf('<', 1);
    const QByteArrayView d = fine < 0 ? v : v.first(fine);
    const qsizetype i = d.indexOf("encoding");
    if (i < 0) return true;
    if (d.indexOf("encoding", i + 1) >= 0) return false;
    auto spazi = [&](qsizetype k) {
        while (k < d.size() && (d[k] == ' ' || d[k] == '\t' || d[k] == '\r' || d[k] == '\n')) ++k;
        return k;
    };
    qsizetype k = spazi(i + 8);
    if (k >= d.size() || d[k] != '=') return false;
    k = spazi(k + 1);
    if (k >= d.size() || (d[k] != '"' && d[k] != '\'')) return false;
    const qsizetype chiusa = d.indexOf(d[k], k + 1);
    if (chiusa < 0) return false;
    nome = d.sliced(k + 1, chiusa - k - 1).toByteArray();
    return !nome.isEmpty();
}

}  // namespace

bool ArchivioZip::LeggiXml(const QString &nome, QXmlStreamReader &x, bool doctypeEsterno) {
    QByteArray dati;
    return Leggi(nome, dati) && ApriXml(nome, dati, x, doctypeEsterno);
}

bool ArchivioZip::ApriXml(const QString &nome, const QByteArray &dati, QXmlStreamReader &x, bool doctypeEsterno) {
    motivo_ = MotivoFoglio::Danneggiato;
    auto dtd = [&] {
        errore_ = QStringLiteral("damaged member %1: it declares a DTD").arg(nome);
        return false;
    };
    // The encoding as the reader takes it: by the first bytes, else by the declaration. UTF-8 is
    // handed over as it is; any other is decoded here and handed over as text, so that the reader
    // reads the very characters looked through (it does not switch encoding on a text).
    const std::optional<QStringConverter::Encoding> primi = QStringConverter::encodingForData(dati, u'<');
    QStringDecoder decodifica;
    if (!primi || *primi == QStringConverter::Utf8) {
        QByteArray dichiarata;
        if (!CodificaDichiarata(dati, dichiarata)) {
            x.raiseError(QStringLiteral("damaged XML declaration"));
            return true;
        }
        const std::optional<QStringConverter::Encoding> e =
            dichiarata.isEmpty() ? QStringConverter::Utf8 : QStringConverter::encodingForName(dichiarata.constData());
        if (e && *e == QStringConverter::Utf8) {
            if (!SenzaDtd(QByteArrayView(dati), doctypeEsterno)) return dtd();
            x.addData(dati);
            return true;
        }
        decodifica = primi ? QStringDecoder(QStringConverter::Utf8) : QStringDecoder(dichiarata.constData());
        if (!decodifica.isValid()) {
            x.raiseError(QStringLiteral("Encoding %1 is unsupported").arg(QString::fromLatin1(dichiarata)));
            return true;
        }
    } else {
        decodifica = QStringDecoder(*primi);
    }
    const QString testo = decodifica.decode(dati);
    if (decodifica.hasError()) {
        x.raiseError(QStringLiteral("Encountered incorrectly encoded content."));
        return true;
    }
    if (!SenzaDtd(QStringView(testo), doctypeEsterno)) return dtd();
    x.addData(testo);
    return true;
}

}  // namespace corvane
