#include "platform/fogli/Biff.h"

#include "platform/Ansi.h"
#include "platform/fogli/Formati.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace corvane::biff {

namespace {

constexpr quint32 kFineCatena = 0xFFFFFFFE;
constexpr quint32 kLibero = 0xFFFFFFFF;

quint16 U16(const char *p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 U32(const char *p) { return quint32(U16(p)) | (quint32(U16(p + 2)) << 16); }
double F64(const char *p) {
    quint64 b = 0;
    for (int i = 7; i >= 0; --i) b = (b << 8) | quint8(p[i]);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// The sectors of an OLE container held in memory. Every chain is walked whole: a chain that
// meets a sector twice, leaves the file, or holds more or fewer sectors than its size needs
// refuses the container.
class Ole {
public:
    explicit Ole(const QByteArray &f) : f_(f) {}

    bool Apri(QString &errore) {
        if (f_.size() < 512 || !f_.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
            errore = QStringLiteral("not an OLE container");
            return false;
        }
        const char *h = f_.constData();
        const int shift = U16(h + 0x1E);
        if (shift != 9 && shift != 12) {
            errore = QStringLiteral("sector size of %1 bytes").arg(Potenza(shift));
            return false;
        }
        settore_ = qint64(1) << shift;
        grandi_ = shift == 12;
        if (const int mini = U16(h + 0x20); mini != 6) {
            errore = QStringLiteral("mini sector size of %1 bytes").arg(Potenza(mini));
            return false;
        }
        settori_ = (f_.size() - settore_ + settore_ - 1) / settore_;  // a short last sector counts
        taglio_ = U32(h + 0x38);
        // the allocation table: its sectors from the header's list and the chain of further lists
        QList<quint32> fatSettori;
        const quint32 nFat = U32(h + 0x2C);
        if (nFat > settori_) {
            errore = QStringLiteral("allocation table larger than the file");
            return false;
        }
        for (int i = 0; i < 109 && quint32(fatSettori.size()) < nFat; ++i) fatSettori << U32(h + 0x4C + 4 * i);
        std::vector<bool> vistiDifat(static_cast<size_t>(settori_), false);
        quint32 difat = U32(h + 0x44);
        while (quint32(fatSettori.size()) < nFat) {
            if (difat == kFineCatena || difat == kLibero)
                return Guasta(QStringLiteral("list of allocation sectors"), QStringLiteral("it ends before its %1 sectors").arg(nFat), errore);
            if (difat >= settori_)
                return Guasta(QStringLiteral("list of allocation sectors"), QStringLiteral("sector %1 past the end of the file").arg(difat), errore);
            if (vistiDifat[difat])
                return Guasta(QStringLiteral("list of allocation sectors"), QStringLiteral("sector %1 met twice").arg(difat), errore);
            vistiDifat[difat] = true;
            const QByteArray s = Settore(difat);
            const int n = static_cast<int>(settore_ / 4) - 1;
            for (int i = 0; i < n && quint32(fatSettori.size()) < nFat; ++i) fatSettori << U32(s.constData() + 4 * i);
            difat = U32(s.constData() + 4 * n);
        }
        std::vector<bool> vistiFat(static_cast<size_t>(settori_), false);
        for (quint32 s : fatSettori) {
            if (s >= settori_) {
                errore = QStringLiteral("allocation sector past the end of the file");
                return false;
            }
            if (vistiFat[s]) return Guasta(QStringLiteral("allocation table"), QStringLiteral("sector %1 listed twice").arg(s), errore);
            vistiFat[s] = true;
            const QByteArray d = Settore(s);
            for (qint64 i = 0; i + 4 <= d.size(); i += 4) fat_ << U32(d.constData() + i);
        }
        return true;
    }

    // The bytes of a chain of sectors of `dimensione` bytes (-1: as long as the chain, the
    // directory's).
    bool Catena(quint32 inizio, qint64 dimensione, const QString &nome, QByteArray &out, QString &errore) const {
        out.clear();
        if (!Cammina(
                inizio, dimensione, settore_, settori_, {QStringLiteral("sector"), QStringLiteral("the file"), nome},
                [this](quint32 s) { return s < settori_ && s < quint32(fat_.size()); }, [this](quint32 s) { return fat_[s]; },
                [&](quint32 s) { out += Settore(s); }, errore))
            return false;
        if (dimensione >= 0) out.truncate(dimensione);
        return true;
    }

    // The stream `nome1`, else `nome2`. A container that holds neither but an encrypted package
    // (an ".xlsx" with a password) sets `cifrato`.
    bool Flusso(const QString &nome1, const QString &nome2, QByteArray &out, bool &cifrato, QString &errore) const {
        const char *h = f_.constData();
        QByteArray dir;
        if (!Catena(U32(h + 0x30), -1, QStringLiteral("directory"), dir, errore)) return false;
        qsizetype trovato = Voce(dir, nome1);
        if (trovato < 0) trovato = Voce(dir, nome2);
        if (trovato < 0) {
            cifrato = Voce(dir, QStringLiteral("EncryptedPackage")) >= 0;
            errore = cifrato ? QStringLiteral("an encrypted package in place of a workbook") : QStringLiteral("no workbook in the container");
            return false;
        }
        const char *e = dir.constData() + trovato;
        const qint64 dimensione = Dimensione(e);
        if (dimensione > f_.size()) {
            errore = QStringLiteral("workbook larger than the file");
            return false;
        }
        if (dimensione >= taglio_) return Catena(U32(e + 116), dimensione, QStringLiteral("workbook stream"), out, errore);
        // a small stream lives in the mini stream, itself the root entry's chain
        if (dir.size() < 128 || dir[66] != 5) {
            errore = QStringLiteral("damaged mini stream");
            return false;
        }
        QByteArray mini, miniFat;
        const qint64 dimensioneMini = Dimensione(dir.constData());
        if (dimensioneMini > f_.size()) {
            errore = QStringLiteral("mini stream larger than the file");
            return false;
        }
        if (!Catena(U32(dir.constData() + 116), dimensioneMini, QStringLiteral("mini stream"), mini, errore) ||
            !Catena(U32(h + 0x3C), qint64(U32(h + 0x40)) * settore_, QStringLiteral("mini allocation table"), miniFat, errore))
            return false;
        out.clear();
        const qint64 settoriMini = mini.size() / 64;
        if (!Cammina(
                U32(e + 116), dimensione, 64, settoriMini,
                {QStringLiteral("mini sector"), QStringLiteral("the mini stream"), QStringLiteral("workbook stream in the mini stream")},
                [&](quint32 s) { return qint64(s) < settoriMini && qint64(s) * 4 + 4 <= miniFat.size(); },
                [&](quint32 s) { return U32(miniFat.constData() + qint64(s) * 4); },
                [&](quint32 s) { out += mini.mid(qint64(s) * 64, 64); }, errore))
            return false;
        out.truncate(dimensione);
        return true;
    }

private:
    // The offset of the directory entry of the stream `nome`, or -1.
    static qsizetype Voce(const QByteArray &dir, const QString &nome) {
        for (qsizetype o = 0; o + 128 <= dir.size(); o += 128) {
            const char *e = dir.constData() + o;
            const int lunghezza = qMin<int>(U16(e + 64), 64);
            if (e[66] != 2 || lunghezza < 2) continue;  // not a stream
            const QString n = QString::fromUtf16(reinterpret_cast<const char16_t *>(QByteArray(e, lunghezza - 2).constData()),
                                                 (lunghezza - 2) / 2);
            if (n.compare(nome, Qt::CaseInsensitive) == 0) return o;
        }
        return -1;
    }
    static QString Potenza(int esponente) {
        return esponente < 63 ? QString::number(qint64(1) << esponente) : QStringLiteral("2^%1").arg(esponente);
    }
    // A directory entry's stream size: 64 bits with 4096-byte sectors (a high half that is set is
    // a size past any file), 32 with 512-byte ones, whose high half may hold anything.
    qint64 Dimensione(const char *voce) const {
        if (grandi_ && U32(voce + 124) != 0) return std::numeric_limits<qint64>::max();
        return U32(voce + 120);
    }
    static bool Guasta(const QString &nome, const QString &come, QString &errore) {
        errore = QStringLiteral("damaged chain of sectors (%1): %2").arg(nome, come);
        return false;
    }
    // How a refusal names the sectors of a chain, the place they must lie in, and the chain.
    struct NomiCatena {
        QString settore, dove, catena;
    };
    // Walks the chain from `inizio` among `quanti` sectors of `unita` bytes, `dentro` telling the
    // sectors that exist, `seguente` the one after each, `leggi` taking each in turn: every sector
    // met once, and as many as `dimensione` bytes need (-1: as many as the chain holds).
    template <class Dentro, class Seguente, class Leggi>
    static bool Cammina(quint32 inizio, qint64 dimensione, qint64 unita, qint64 quanti, const NomiCatena &nomi, Dentro dentro,
                        Seguente seguente, Leggi leggi, QString &errore) {
        const qint64 attesi = dimensione < 0 ? -1 : (dimensione + unita - 1) / unita;
        std::vector<bool> visti(static_cast<size_t>(quanti), false);
        qint64 n = 0;
        for (quint32 s = inizio; s != kFineCatena; s = seguente(s), ++n) {
            if (!dentro(s)) return Guasta(nomi.catena, QStringLiteral("%1 %2 past the end of %3").arg(nomi.settore).arg(s).arg(nomi.dove), errore);
            if (visti[s]) return Guasta(nomi.catena, QStringLiteral("%1 %2 met twice").arg(nomi.settore).arg(s), errore);
            visti[s] = true;
            if (attesi >= 0 && n >= attesi)
                return Guasta(nomi.catena, QStringLiteral("longer than its %1 bytes").arg(dimensione), errore);
            leggi(s);
        }
        if (attesi >= 0 && n < attesi)
            return Guasta(nomi.catena,
                          n == 0 ? QStringLiteral("it starts at its end with a size of %1 bytes").arg(dimensione)
                                 : QStringLiteral("it ends before its %1 bytes").arg(dimensione),
                          errore);
        return true;
    }
    QByteArray Settore(quint32 s) const {
        QByteArray d = f_.mid((qint64(s) + 1) * settore_, settore_);
        if (d.size() < settore_) d.append(QByteArray(settore_ - d.size(), '\0'));
        return d;
    }
    const QByteArray &f_;
    qint64 settore_ = 512;
    qint64 settori_ = 0;
    qint64 taglio_ = 4096;
    bool grandi_ = false;  // 4096-byte sectors
    QList<quint32> fat_;
};

struct Record {
    quint16 tipo = 0;
    QByteArrayView dati;
    qsizetype fine = 0;  // offset past the record
};

// A record and its CONTINUE records, read as one run of bytes; texts that cross into a
// CONTINUE record start it again with their flags byte.
class Lettore {
public:
    QList<QByteArrayView> parti;
    bool guasto = false;
    QStringDecoder *ansi = nullptr;  // BIFF5 8-bit texts: the workbook's code page, else Windows-1252

    bool Fine() const { return p_ >= parti.size(); }
    quint8 U8() {
        if (!Avanza()) return 0;
        return quint8(parti[p_][o_++]);
    }
    quint16 U16() {
        const quint8 a = U8();
        return quint16(a | (U8() << 8));
    }
    quint32 U32() {
        const quint16 a = U16();
        return quint32(a) | (quint32(U16()) << 16);
    }
    void Salta(qint64 n) {
        while (n > 0 && Avanza()) {
            const qint64 k = qMin<qint64>(n, parti[p_].size() - o_);
            o_ += k;
            n -= k;
        }
        if (n > 0) guasto = true;
    }
    // `cch` characters, 16-bit when `alti`; in BIFF5 8-bit in the code page.
    QString Caratteri(int cch, bool alti, bool biff8) {
        QString t;
        while (cch > 0) {
            if (!Avanza()) return t;
            if (o_ == 0 && p_ > 0 && biff8 && inizioNuovo_) {
                alti = (U8() & 1) != 0;
                inizioNuovo_ = false;
                continue;
            }
            const qint64 disponibili = (parti[p_].size() - o_) / (alti ? 2 : 1);
            if (disponibili == 0) {
                guasto = true;
                return t;
            }
            const int n = static_cast<int>(qMin<qint64>(cch, disponibili));
            const char *d = parti[p_].data() + o_;
            if (alti) {
                for (int i = 0; i < n; ++i) t += QChar(::corvane::biff::U16(d + 2 * i));
            } else {
                t += biff8 ? QString::fromLatin1(d, n) : ansi ? QString(ansi->decode(QByteArrayView(d, n))) : FromAnsi(d, n);
            }
            o_ += n * (alti ? 2 : 1);
            cch -= n;
        }
        return t;
    }
    // A text with a 16-bit count (and a flags byte in BIFF8), its runs and extension skipped.
    QString Testo(bool biff8, bool contaCorta = false) {
        const int cch = contaCorta ? U8() : U16();
        if (!biff8) return Caratteri(cch, false, false);
        const quint8 flag = U8();
        const int runs = (flag & 0x08) ? U16() : 0;
        const qint64 ext = (flag & 0x04) ? U32() : 0;
        const QString t = Caratteri(cch, (flag & 1) != 0, true);
        Salta(qint64(runs) * 4 + ext);
        return t;
    }

private:
    // At a readable byte, moving into the next part when this one is used up.
    bool Avanza() {
        while (p_ < parti.size() && o_ >= parti[p_].size()) {
            ++p_;
            o_ = 0;
            inizioNuovo_ = true;
        }
        if (p_ >= parti.size()) {
            guasto = true;
            return false;
        }
        if (o_ > 0) inizioNuovo_ = false;
        return true;
    }
    qsizetype p_ = 0;
    qsizetype o_ = 0;
    bool inizioNuovo_ = false;
};

class Flusso {
public:
    explicit Flusso(const QByteArray &d) : d_(d) {}
    QStringDecoder *ansi = nullptr;
    // The record at `o`; false past the end or when cut short.
    bool A(qsizetype o, Record &r) const {
        if (o < 0 || o + 4 > d_.size()) return false;
        r.tipo = U16(d_.constData() + o);
        const qsizetype n = U16(d_.constData() + o + 2);
        if (o + 4 + n > d_.size()) return false;
        r.dati = QByteArrayView(d_.constData() + o + 4, n);
        r.fine = o + 4 + n;
        return true;
    }
    // The record at `o` and its CONTINUE records; `fine` past the last of them.
    Lettore ConSeguiti(const Record &r, qsizetype &fine) const {
        Lettore l;
        l.ansi = ansi;
        l.parti << r.dati;
        fine = r.fine;
        Record c;
        while (A(fine, c) && c.tipo == 0x003C) {
            l.parti << c.dati;
            fine = c.fine;
        }
        return l;
    }

private:
    const QByteArray &d_;
};

// The decoder of a CODEPAGE record's code page; none for Windows-1252, UTF-16 and code
// pages that the text converters do not know.
std::unique_ptr<QStringDecoder> Decodificatore(quint16 cp) {
    QByteArray nome;
    if ((cp >= 1250 && cp <= 1258 && cp != 1252) || cp == 874) nome = "windows-" + QByteArray::number(cp);
    else if (cp == 932) nome = "Shift_JIS";
    else if (cp == 936) nome = "GBK";
    else if (cp == 949) nome = "windows-949";
    else if (cp == 950) nome = "Big5";
    else if (cp == 10000 || cp == 32768) nome = "macintosh";
    else if (cp == 367) nome = "US-ASCII";
    else if (cp >= 437 && cp < 1000) nome = "cp" + QByteArray::number(cp);
    if (nome.isEmpty()) return nullptr;
    auto d = std::make_unique<QStringDecoder>(nome.constData(), QStringDecoder::Flag::Stateless);
    if (!d->isValid()) return nullptr;
    return d;
}

// Every substream of the stream in its order, from its BOF to its EOF, made of whole records;
// past the last one only padding. What a reader that walks the records in order needs.
bool SubstreamInteri(const QByteArray &d) {
    Flusso fl(d);
    Record r;
    qsizetype o = 0;
    while (fl.A(o, r) && r.tipo == 0x0809) {
        for (int profondita = 0;;) {
            if (!fl.A(o, r)) return false;
            if (r.tipo == 0x0809) ++profondita;
            else if (r.tipo == 0x000A) --profondita;
            o = r.fine;
            if (profondita == 0) break;
        }
    }
    return o > 0;
}

QString TestoRk(quint32 rk, bool d1904, ClasseFormato classe) {
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 b = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &b, sizeof v);
    }
    if (rk & 1) v /= 100;
    return TestoValore(v, d1904, classe);
}

}  // namespace

bool FlussoWorkbook(const QByteArray &file, QByteArray &flusso, ErroreFoglio &errore) {
    Ole o(file);
    QString e;
    bool cifrato = false;
    if (o.Apri(e) && o.Flusso(QStringLiteral("Workbook"), QStringLiteral("Book"), flusso, cifrato, e)) return true;
    if (cifrato) errore.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file: ") + e);
    else errore = QStringLiteral("damaged Excel file: ") + e;
    return false;
}

bool LeggiFlusso(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    out = Cartella();
    Flusso fl(dati);
    std::unique_ptr<QStringDecoder> ansi;
    Record r;
    if (!fl.A(0, r) || r.tipo != 0x0809 || r.dati.size() < 4) {
        errore = QStringLiteral("no BIFF workbook");
        return false;
    }
    const quint16 vers = U16(r.dati.data());
    if (vers != 0x0600 && vers != 0x0500) {
        errore = QStringLiteral("BIFF version %1 not read").arg(vers, 4, 16, QLatin1Char('0'));
        out.altroLettore = SubstreamInteri(dati);
        return false;
    }
    // a record cut by the end of the stream: the stream ends inside it, or before the end of
    // its substream
    auto troncato = [&](qsizetype o, const QString &dove) {
        errore = dove + (o + 4 <= dati.size() ? QStringLiteral(": a record runs past the end of the stream")
                                              : QStringLiteral(": the stream ends before its EOF"));
        out = Cartella();
        return false;
    };
    const bool b8 = vers == 0x0600;
    out.versione = b8 ? 8 : 5;
    // globals: sheets, formats, styles, shared texts
    struct Rif {
        quint32 pos;
        QString nome;
    };
    QList<Rif> rif;
    QHash<int, ClasseFormato> formati;
    QList<int> xfFormato;
    QStringList sst;
    bool d1904 = false;
    QList<qsizetype> inizi;  // the places of all the sheets that hold a BOF
    qsizetype o = r.fine;
    for (;;) {
        if (!fl.A(o, r)) return troncato(o, QStringLiteral("damaged workbook"));
        if (r.tipo == 0x000A) break;
        qsizetype dopo = r.fine;
        const char *p = r.dati.data();
        const qsizetype n = r.dati.size();
        switch (r.tipo) {
        case 0x002F: out.cifrato = true; return true;  // FILEPASS
        case 0x0022:
            if (n >= 2) d1904 = U16(p) == 1;
            break;
        case 0x0042:  // CODEPAGE, before the texts of the globals
            if (n >= 2 && !b8) {
                ansi = Decodificatore(U16(p));
                fl.ansi = ansi.get();
            }
            break;
        case 0x041E:  // FORMAT
            if (n >= 3) {
                Lettore l = fl.ConSeguiti(r, dopo);
                const int id = l.U16();
                const QString codice = l.Testo(b8, !b8);
                formati.insert(id, ClasseCodiceFormato(codice));
            }
            break;
        case 0x00E0:  // XF
            if (n >= 4 && xfFormato.size() < 65536) xfFormato << U16(p + 2);
            break;
        case 0x0085:  // BOUNDSHEET: worksheets only
            if (Record b; n >= 4 && fl.A(U32(p), b) && b.tipo == 0x0809 && inizi.size() < 65536) inizi << U32(p);
            if (n >= 7 && quint8(p[5]) == 0 && rif.size() < 1024) {
                Lettore l;
                l.ansi = ansi.get();
                l.parti << r.dati.sliced(6);
                rif << Rif{U32(p), l.Testo(b8, true)};
            }
            break;
        case 0x00FC:
            if (b8 && n >= 8) {
                Lettore l = fl.ConSeguiti(r, dopo);
                l.U32();  // the count of uses
                const quint32 unici = l.U32();
                for (quint32 i = 0; i < unici && !l.Fine() && !l.guasto; ++i) {
                    QString t = l.Testo(true);
                    if (l.guasto) break;  // cut by the end of the table: no text of it, as a cell that names it is damaged
                    if (t.size() > lim.caratteriCella) t.truncate(lim.caratteriCella + 1);
                    sst << t;
                    if (sst.size() > lim.righe * lim.colonne) break;
                }
            }
            break;
        default: break;
        }
        o = dopo;
    }
    const qsizetype fineGlobali = r.fine;
    for (qsizetype i : inizi)
        if (i > 0 && i < fineGlobali) {
            errore = QStringLiteral("damaged workbook: a record of the globals runs into a sheet");
            out = Cartella();
            return false;
        }
    std::sort(inizi.begin(), inizi.end());
    auto classe = [&](int ixfe) {
        if (ixfe < 0 || ixfe >= xfFormato.size()) return ClasseFormato::Numero;
        const int id = xfFormato[ixfe];
        return formati.contains(id) ? formati.value(id) : ClasseFormatoPredefinito(id);
    };
    // the records of each sheet read, from its BOF to past its EOF: the sheets of a sound
    // workbook never share records, and sheets named again at one place would read the same
    // cells once for each name
    QList<QPair<qsizetype, qsizetype>> letti;
    qint64 caratteri = 0;  // in the cells of all the sheets
    auto sovrapposto = [&](qsizetype inizio, qsizetype fine) {
        for (const auto &[a, b] : letti)
            if (inizio < b && a < fine) return true;
        return false;
    };
    for (const Rif &s : rif) {
        Foglio f;
        f.nome = s.nome;
        qsizetype q = s.pos;
        if (q < fineGlobali || !fl.A(q, r) || r.tipo != 0x0809) {
            errore = QStringLiteral("damaged sheet %1").arg(s.nome);
            const bool interi = SubstreamInteri(dati);
            out = Cartella();
            out.altroLettore = interi;
            return false;
        }
        // the sheet's records end at the next sheet's BOF, or at the end of the stream
        const auto prossimo = std::upper_bound(inizi.cbegin(), inizi.cend(), q);
        const qsizetype limite = prossimo == inizi.cend() ? dati.size() : *prossimo;
        const QString dove = QStringLiteral("damaged sheet %1").arg(s.nome);
        if (sovrapposto(q, r.fine)) {
            errore = QStringLiteral("damaged sheet %1: it shares records with another sheet").arg(s.nome);
            out = Cartella();
            return false;
        }
        q = r.fine;
        int profondita = 1;
        auto metti = [&](int riga, int col, Cella::Tipo tipo, const QString &testo) -> bool {
            if (testo.isEmpty() && tipo == Cella::Valore) return true;
            if (!testo.isEmpty() && (riga >= lim.righe || col >= lim.colonne)) {
                errore.Imposta(MotivoFoglio::Limite, riga >= lim.righe ? QStringLiteral("more than %1 rows").arg(lim.righe)
                                                                       : QStringLiteral("more than %1 columns").arg(lim.colonne));
                return false;
            }
            if (testo.size() > lim.caratteriCella) {
                errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(lim.caratteriCella));
                return false;
            }
            if (riga >= lim.righe || col >= lim.colonne) return true;
            const quint64 chiave = Foglio::Chiave(riga, col);
            const auto prima = f.celle.constFind(chiave);
            caratteri += testo.size() - (prima == f.celle.cend() ? 0 : prima->testo.size());
            if (caratteri > lim.caratteriTotali) {
                errore.Imposta(MotivoFoglio::Limite, QStringLiteral("more than %1 characters in all the cells").arg(lim.caratteriTotali));
                return false;
            }
            f.celle.insert(chiave, Cella{tipo, testo});
            if (!testo.isEmpty()) {
                f.righe = qMax(f.righe, riga + 1);
                f.colonne = qMax(f.colonne, col + 1);
            }
            return true;
        };
        while (profondita > 0) {
            if (q == limite && limite < dati.size()) {  // the next sheet's BOF is a record of this one
                errore = dove + QStringLiteral(": it shares records with another sheet");
                out = Cartella();
                return false;
            }
            if (!fl.A(q, r)) return troncato(q, dove);
            qsizetype dopo = r.fine;
            const char *p = r.dati.data();
            const qsizetype n = r.dati.size();
            if (r.tipo == 0x0809) ++profondita;
            else if (r.tipo == 0x000A) --profondita;
            const int riga = n >= 2 ? U16(p) : 0, col = n >= 4 ? U16(p + 2) : 0, xf = n >= 6 ? U16(p + 4) : 0;
            bool ok = true;
            // a cell record that does not hold what its kind says: the sheet is damaged
            auto guasta = [&](const QString &come) {
                errore = dove + QStringLiteral(": ") + come;
                return false;
            };
            auto corto = [&](const char *nome, qsizetype minimo) {
                return n >= minimo || guasta(QStringLiteral("a %1 record of %2 bytes, shorter than its kind").arg(QLatin1String(nome)).arg(n));
            };
            if (profondita == 1) {
                switch (r.tipo) {
                case 0x0203:  // NUMBER
                    ok = corto("NUMBER", 14) && metti(riga, col, Cella::Valore, TestoValore(F64(p + 6), d1904, classe(xf)));
                    break;
                case 0x027E:  // RK
                    ok = corto("RK", 10) && metti(riga, col, Cella::Valore, TestoRk(U32(p + 6), d1904, classe(xf)));
                    break;
                case 0x00BD:  // MULRK: row, first column, 6 bytes a cell, last column
                    ok = corto("MULRK", 12) && ((n - 6) % 6 == 0 || guasta(QStringLiteral("a MULRK record of %1 bytes, not of whole cells").arg(n)));
                    for (qsizetype k = 0; ok && 4 + 6 * k + 6 <= n - 2; ++k)
                        ok = metti(riga, col + int(k), Cella::Valore,
                                   TestoRk(U32(p + 4 + 6 * k + 2), d1904, classe(U16(p + 4 + 6 * k))));
                    break;
                case 0x0204:  // LABEL
                case 0x00D6:  // RSTRING
                    ok = corto(r.tipo == 0x0204 ? "LABEL" : "RSTRING", b8 ? 9 : 8);
                    if (ok) {
                        Lettore l = fl.ConSeguiti(r, dopo);
                        l.Salta(6);
                        const QString t = l.Testo(b8);
                        ok = l.guasto ? guasta(QStringLiteral("a text cell of row %1 holds fewer characters than it claims").arg(riga + 1))
                                      : metti(riga, col, Cella::Valore, t);
                    }
                    break;
                case 0x00FD:  // LABELSST
                    ok = corto("LABELSST", 10);
                    if (ok) {
                        const quint32 k = U32(p + 6);
                        ok = k < quint32(sst.size()) ? metti(riga, col, Cella::Valore, sst[int(k)])
                                                     : guasta(QStringLiteral("a cell of row %1 names shared text %2 of %3")
                                                                  .arg(riga + 1)
                                                                  .arg(k)
                                                                  .arg(sst.size()));
                    }
                    break;
                case 0x0205:  // BOOLERR
                    ok = corto("BOOLERR", 8);
                    if (ok) {
                        if (p[7]) ok = metti(riga, col, Cella::Errore, TestoErrore(quint8(p[6])));
                        else ok = metti(riga, col, Cella::Booleano, p[6] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    }
                    break;
                case 0x0006:  // FORMULA and its stored value; some writers use the ids of Excel 3 and 4
                case 0x0206:
                case 0x0406:
                    // Excel 5 and later: row, column, style, value, flags, chain, size of the parsed
                    // formula; Excel 3 and 4 have no chain
                    ok = corto("FORMULA", r.tipo == 0x0006 ? 22 : 18);
                    if (ok) {
                        const char *v = p + 6;
                        if (U16(v + 6) != 0xFFFF) {
                            ok = metti(riga, col, Cella::Formula, TestoValore(F64(v), d1904, classe(xf)));
                        } else {
                            switch (quint8(v[0])) {
                            case 0: {  // a text in the STRING record that follows
                                Record s2;
                                qsizetype q2 = dopo;
                                while (fl.A(q2, s2) && (s2.tipo == 0x04BC || s2.tipo == 0x0221 || s2.tipo == 0x0236)) q2 = s2.fine;
                                if (!fl.A(q2, s2) || s2.tipo != 0x0207) {
                                    ok = guasta(QStringLiteral("the text formula of row %1 has no STRING record").arg(riga + 1));
                                    break;
                                }
                                Lettore l = fl.ConSeguiti(s2, q2);
                                const QString t = l.Testo(b8);
                                if (l.guasto) {
                                    ok = guasta(QStringLiteral("the STRING record of row %1 holds fewer characters than it claims").arg(riga + 1));
                                    break;
                                }
                                dopo = q2;
                                ok = metti(riga, col, Cella::Formula, t);
                                break;
                            }
                            case 1:
                                ok = metti(riga, col, Cella::Booleano, v[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                                break;
                            case 2: ok = metti(riga, col, Cella::Errore, TestoErrore(quint8(v[2]))); break;
                            default: ok = metti(riga, col, Cella::Formula, QString()); break;  // an empty text
                            }
                        }
                    }
                    break;
                default: break;
                }
            }
            if (!ok) {
                out = Cartella();
                return false;
            }
            if (dopo > limite) {
                errore = dove + QStringLiteral(": a record runs past the sheet");
                out = Cartella();
                return false;
            }
            q = dopo;
        }
        if (sovrapposto(s.pos, q)) {
            errore = QStringLiteral("damaged sheet %1: it shares records with another sheet").arg(s.nome);
            out = Cartella();
            return false;
        }
        letti << qMakePair(qsizetype(s.pos), q);
        out.fogli << f;
    }
    return true;
}

bool Leggi(const QByteArray &file, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    QByteArray flusso;
    return FlussoWorkbook(file, flusso, errore) && LeggiFlusso(flusso, out, errore, lim);
}

}  // namespace corvane::biff
