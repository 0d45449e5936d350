// ".xls" (BIFF): our own reading of the container and its records (Biff.h); freexl for a
// workbook whose records it refuses as damaged, in a child process.
#include "platform/fogli/Fogli.h"
#include "platform/fogli/Biff.h"

#include <QDataStream>
#include <algorithm>
#include <QFile>
#include <QIODevice>

#include <freexl.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {
constexpr int kFogliMassimi = 1024;  // sheets of a workbook that either reading gives
bool LeggiXlsQui(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim);
struct Manico {
    const void *h = nullptr;
    ~Manico() {
        if (h) freexl_close(h);
    }
};
// An OLE container whose header names sectors past the end of the file is cut short.
bool ContenitoreIntero(const QString &percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray h = f.read(512);
    const qint64 dimensione = f.size();
    if (h.size() < 512) return false;
    auto u16 = [&](int o) { return quint16(quint8(h[o]) | (quint8(h[o + 1]) << 8)); };
    auto u32 = [&](int o) { return quint32(u16(o)) | (quint32(u16(o + 2)) << 16); };
    const int shift = u16(0x1E);
    if (shift != 9 && shift != 12) return false;
    const qint64 settore = qint64(1) << shift;
    auto dentro = [&](quint32 s) { return s >= 0xFFFFFFFAu || (qint64(s) + 2) * settore <= dimensione; };
    if (!dentro(u32(0x30))) return false;                     // directory
    for (int i = 0; i < 109; ++i)
        if (!dentro(u32(0x4C + 4 * i))) return false;         // sectors of the allocation table
    return true;
}

// Cells of our own reading of a sheet as a sheet of texts, built from the filled cells only.
Foglio DaBiff(const biff::Foglio &b) {
    Foglio f;
    f.nome = b.nome;
    QList<quint64> chiavi = b.celle.keys();
    std::sort(chiavi.begin(), chiavi.end());
    for (quint64 k : chiavi) {
        const QString &t = b.celle[k].testo;
        if (t.isEmpty()) continue;
        const int r = static_cast<int>(k >> 16), c = static_cast<int>(k & 0xFFFF);
        while (f.righe.size() <= r) f.righe << QStringList();
        QStringList &riga = f.righe[r];
        while (riga.size() <= c) riga << QString();
        riga[c] = t;
    }
    return f;
}

// The reading itself, in this process: our own reading of the records, and freexl for a
// workbook whose records our reading refuses as damaged.
bool LeggiXlsQui(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    if (!ContenitoreIntero(percorso)) {
        errore = QStringLiteral("damaged or cut-short Excel file");
        return false;
    }
    QByteArray dati;
    {
        QFile file(percorso);
        if (!file.open(QIODevice::ReadOnly)) {
            errore.Imposta(MotivoFoglio::Apertura, file.errorString());
            return false;
        }
        dati = file.read(lim.byteFile + 1);
    }
    // freexl only for a container that our own reading has read whole (header, allocation
    // tables, directory, workbook stream): one that cannot be read is damaged
    QByteArray flusso;
    QString erroreContenitore;
    if (!biff::FlussoWorkbook(dati, flusso, erroreContenitore)) {
        errore = QStringLiteral("damaged Excel file: ") + erroreContenitore;
        return false;
    }
    biff::Cartella propria;
    ErroreFoglio erroreProprio;
    if (biff::LeggiFlusso(flusso, propria, erroreProprio, lim)) {
        if (propria.cifrato) {
            errore.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file"));
            return false;
        }
        if (propria.fogli.isEmpty()) {
            errore.Imposta(MotivoFoglio::SenzaFogli, QStringLiteral("the workbook has no sheet"));
            return false;
        }
        for (const biff::Foglio &b : propria.fogli) out.fogli << DaBiff(b);
        return true;
    }
    if (erroreProprio.motivo == MotivoFoglio::Limite) {  // a filled cell past the limits
        errore = erroreProprio;
        return false;
    }
    Manico m;
    // success without a handle: freexl gave up on the workbook too
    if (freexl_open(percorso.toLocal8Bit().constData(), &m.h) != FREEXL_OK || !m.h) {
        m.h = nullptr;
        errore = erroreProprio;
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(m.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        errore.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file"));
        return false;
    }
    unsigned int fogli = 0;
    if (freexl_get_info(m.h, FREEXL_BIFF_SHEET_COUNT, &fogli) != FREEXL_OK || fogli == 0) {
        errore = erroreProprio;
        return false;
    }
    // the whole grid of each sheet up to its dimensions, within the limits
    for (unsigned short s = 0; s < fogli && s < kFogliMassimi; ++s) {
        const char *nome = nullptr;
        if (freexl_get_worksheet_name(m.h, s, &nome) != FREEXL_OK || freexl_select_active_worksheet(m.h, s) != FREEXL_OK) {
            errore = QStringLiteral("damaged sheet %1").arg(s + 1);
            return false;
        }
        unsigned int righe = 0;
        unsigned short colonne = 0;
        if (freexl_worksheet_dimensions(m.h, &righe, &colonne) != FREEXL_OK) {
            errore = QStringLiteral("damaged sheet %1").arg(s + 1);
            return false;
        }
        if (righe > static_cast<unsigned>(lim.righe) || colonne > lim.colonne) {
            errore.Imposta(MotivoFoglio::Limite, righe > static_cast<unsigned>(lim.righe) ? QStringLiteral("more than %1 rows").arg(lim.righe)
                                                                                       : QStringLiteral("more than %1 columns").arg(lim.colonne));
            return false;
        }
        Foglio f;
        f.nome = nome ? QString::fromUtf8(nome) : QString();
        for (unsigned r = 0; r < righe; ++r) {
            QStringList riga;
            int ultima = -1;
            for (unsigned short c = 0; c < colonne; ++c) {
                FreeXL_CellValue v;
                v.type = FREEXL_CELL_NULL;
                QString t;
                if (freexl_get_cell_value(m.h, r, c, &v) != FREEXL_OK) {
                    t = QStringLiteral("#N/A");  // a damaged cell
                } else {
                    switch (v.type) {
                    case FREEXL_CELL_INT: t = QString::number(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: t = TestoNumero(v.value.double_value); break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME: t = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString(); break;
                    default: break;
                    }
                }
                if (t.size() > lim.caratteriCella) {
                    errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(lim.caratteriCella));
                    return false;
                }
                riga << t;
                if (!t.isEmpty()) ultima = c;
            }
            while (riga.size() > ultima + 1) riga.removeLast();
            f.righe << riga;
        }
        while (!f.righe.isEmpty() && f.righe.last().isEmpty()) f.righe.removeLast();
        out.fogli << f;
    }
    return true;
}

}  // namespace

QByteArray RispostaXls(bool ok, const ErroreFoglio &errore, const Cartella &cartella) {
    QByteArray dati;
    QDataStream ds(&dati, QIODevice::WriteOnly);
    ds << ok << qint32(errore.motivo) << errore.testo << qint32(ok ? cartella.fogli.size() : 0);
    if (ok)
        for (const Foglio &f : cartella.fogli) ds << f.nome << f.righe;
    return dati;
}

namespace {

// The bytes of a reply, read as QDataStream wrote them (big-endian counts, texts in UTF-16),
// each count and length checked before anything is made of it.
class Risposta {
public:
    explicit Risposta(const QByteArray &d) : d_(d) {}
    bool U8(quint8 &v) {
        if (d_.size() - o_ < 1) return false;
        v = quint8(d_[o_++]);
        return true;
    }
    bool U32(quint32 &v) {
        if (d_.size() - o_ < 4) return false;
        const auto *p = reinterpret_cast<const uchar *>(d_.constData() + o_);
        v = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        o_ += 4;
        return true;
    }
    // A count of at most `massimo`.
    bool Numero(qint64 massimo, qsizetype &n) {
        quint32 v = 0;
        if (!U32(v) || v > massimo) return false;
        n = static_cast<qsizetype>(v);
        return true;
    }
    // A text of at most `massimo` characters (a null text too).
    bool Testo(int massimo, QString &t) {
        quint32 byte = 0;
        if (!U32(byte)) return false;
        if (byte == 0xFFFFFFFFu) {
            t = QString();
            return true;
        }
        if (byte % 2 != 0 || byte / 2 > quint32(massimo) || d_.size() - o_ < qsizetype(byte)) return false;
        const auto *p = reinterpret_cast<const uchar *>(d_.constData() + o_);
        t.resize(qsizetype(byte / 2));
        for (qsizetype i = 0; i < t.size(); ++i) t[i] = QChar(char16_t(p[2 * i] << 8 | p[2 * i + 1]));
        o_ += byte;
        return true;
    }
    bool Finita() const { return o_ == d_.size(); }

private:
    const QByteArray &d_;
    qsizetype o_ = 0;
};

}  // namespace

// A reply holds the texts of the cells in UTF-16: at most four times the bytes of an unpacked
// zip member, the other readers' bound on the bytes of one part.
qint64 MassimoRisposta(const LimitiFogli &lim) { return 4 * lim.byteMembro; }

bool LeggiRispostaXls(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
    out = Cartella();
    Cartella letta;
    Risposta r(dati);
    quint8 ok = 0;
    quint32 motivo = 0;
    QString testo;
    qsizetype fogli = 0;
    bool sana = dati.size() <= MassimoRisposta(lim) && r.U8(ok) && ok <= 1 && r.U32(motivo) &&
                motivo <= quint32(MotivoFoglio::SenzaFogli) && r.Testo(lim.caratteriCella, testo) &&
                r.Numero(ok ? kFogliMassimi : 0, fogli);
    for (qsizetype s = 0; sana && s < fogli; ++s) {
        Foglio f;
        qsizetype righe = 0;
        sana = r.Testo(lim.caratteriCella, f.nome) && r.Numero(lim.righe, righe);
        for (qsizetype i = 0; sana && i < righe; ++i) {
            QStringList riga;
            qsizetype celle = 0;
            sana = r.Numero(lim.colonne, celle);
            for (qsizetype c = 0; sana && c < celle; ++c) {
                QString t;
                sana = r.Testo(lim.caratteriCella, t);
                riga << t;
            }
            f.righe << riga;
        }
        letta.fogli << f;
    }
    if (!sana || !r.Finita()) {
        errore = QStringLiteral("damaged file (the reply of the Excel reader is cut or past the limits)");
        return false;
    }
    if (!ok) {
        errore.Imposta(motivo == quint32(MotivoFoglio::Nessuno) ? MotivoFoglio::Danneggiato : static_cast<MotivoFoglio>(motivo), testo);
        return false;
    }
    out = letta;
    return true;
}

// freexl can crash on a damaged file (found by the mutation test), so on POSIX systems the
// reading runs in a child process that sends the sheets back through a pipe; a child that
// dies, or whose reply is cut, malformed or past the limits, refuses the file.
bool LeggiXls(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim) {
#ifdef Q_OS_UNIX
    int tubo[2];
    if (pipe(tubo) != 0) return LeggiXlsQui(percorso, out, errore, lim);
    const QByteArray nome = percorso.toLocal8Bit();
    const pid_t pid = fork();
    if (pid < 0) {
        close(tubo[0]);
        close(tubo[1]);
        return LeggiXlsQui(percorso, out, errore, lim);
    }
    if (pid == 0) {
        close(tubo[0]);
        Cartella c;
        ErroreFoglio e;
        const bool ok = LeggiXlsQui(QString::fromLocal8Bit(nome), c, e, lim);
        const QByteArray dati = RispostaXls(ok, e, c);
        const char *p = dati.constData();
        qsizetype resto = dati.size();
        while (resto > 0) {
            const ssize_t n = write(tubo[1], p, static_cast<size_t>(resto));
            if (n <= 0) break;
            p += n;
            resto -= n;
        }
        close(tubo[1]);
        _exit(0);
    }
    close(tubo[1]);
    // at most one byte more than a reply may hold: a child that sends more is ended
    const qint64 massimo = MassimoRisposta(lim);
    QByteArray dati;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(tubo[0], buf, static_cast<size_t>(qMin<qint64>(sizeof buf, massimo + 1 - dati.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        dati.append(buf, static_cast<qsizetype>(n));
        if (dati.size() > massimo) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(tubo[0]);
    int stato = 0;
    while (waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
    }
    if (dati.size() > massimo) return LeggiRispostaXls(dati, out, errore, lim);  // refused: too long
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
        errore = QStringLiteral("damaged file (the Excel reader stopped)");
        return false;
    }
    return LeggiRispostaXls(dati, out, errore, lim);
#else
    return LeggiXlsQui(percorso, out, errore, lim);
#endif
}

}  // namespace corvane
