// ".xls" (BIFF): our own reading of the container and its records (Biff.h); freexl, in a child
// process, for a workbook of whole records that our reading does not read.
#include "platform/fogli/Fogli.h"
#include "platform/fogli/Biff.h"

#include <QDataStream>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <freexl.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <linux/futex.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {
constexpr int kFogliMassimi = 1024;  // sheets of a workbook that either reading gives
QByteArray provaScrittura;           // ProvaXlsScritturaVietata
bool provaDescrittori = false;       // ProvaXlsDescrittori
bool provaSenzaCloseRange = false;
bool provaMappa = false;             // ProvaXlsMappaCondivisa
void *provaMemoria = nullptr;        // ProvaXlsScritturaMemoria
bool provaSilenzio = false;          // ProvaXlsSilenzio
qint64 ultimoFiglio = 0;             // ProvaXlsUltimoFiglio
bool LeggiXlsQui(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim);
struct Manico {
    const void *h = nullptr;
    ~Manico() {
        if (h) freexl_close(h);
    }
};
// An OLE container whose header names sectors past the end of the file is cut short. One of a
// sector size not read is left to our own reading, which names it.
bool ContenitoreIntero(const QString &percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray h = f.read(512);
    const qint64 dimensione = f.size();
    if (h.size() < 512) return false;
    auto u16 = [&](int o) { return quint16(quint8(h[o]) | (quint8(h[o + 1]) << 8)); };
    auto u32 = [&](int o) { return quint32(u16(o)) | (quint32(u16(o + 2)) << 16); };
    const int shift = u16(0x1E);
    if (shift != 9 && shift != 12) return true;
    const qint64 settore = qint64(1) << shift;
    auto dentro = [&](quint32 s) { return s >= 0xFFFFFFFAu || (qint64(s) + 2) * settore <= dimensione; };
    if (!dentro(u32(0x30))) return false;                     // directory
    for (int i = 0; i < 109; ++i)
        if (!dentro(u32(0x4C + 4 * i))) return false;         // sectors of the allocation table
    return true;
}

// The cells of a sheet as DaBiff builds it: each row up to its last filled cell, and one more.
qint64 CelleGriglia(const biff::Foglio &b) {
    QHash<int, int> larghezze;
    for (auto i = b.celle.cbegin(); i != b.celle.cend(); ++i) {
        if (i->testo.isEmpty()) continue;
        int &l = larghezze[static_cast<int>(i.key() >> 16)];
        l = qMax(l, static_cast<int>(i.key() & 0xFFFF) + 1);
    }
    qint64 n = b.righe;
    for (int l : larghezze) n += l;
    return n;
}

QString TroppeCelle(const LimitiFogli &lim) { return QStringLiteral("more than %1 cells in all the sheets").arg(lim.celleTotali); }
QString TroppiCaratteri(const LimitiFogli &lim) {
    return QStringLiteral("more than %1 characters in all the cells").arg(lim.caratteriTotali);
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
// workbook that our reading refuses while its records are whole (biff::Cartella::altroLettore).
// A damaged container or damaged records never reach freexl.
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
    if (!biff::FlussoWorkbook(dati, flusso, errore)) return false;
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
        qint64 celle = 0;
        for (const biff::Foglio &b : propria.fogli) celle += CelleGriglia(b);
        if (celle > lim.celleTotali) {
            errore.Imposta(MotivoFoglio::Limite, TroppeCelle(lim));
            return false;
        }
        for (const biff::Foglio &b : propria.fogli) out.fogli << DaBiff(b);
        return true;
    }
    if (!propria.altroLettore) {  // damaged, or past the limits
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
    qint64 celle = 0, caratteri = 0;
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
        qint64 larghezze = 0;  // the cells of its rows
        f.nome = nome ? QString::fromUtf8(nome) : QString();
        for (unsigned r = 0; r < righe; ++r) {
            QStringList riga;
            int ultima = -1;
            for (unsigned short c = 0; c < colonne; ++c) {
                FreeXL_CellValue v;
                v.type = FREEXL_CELL_NULL;
                QString t;
                if (freexl_get_cell_value(m.h, r, c, &v) != FREEXL_OK) {
                    errore = QStringLiteral("damaged sheet %1: the cell of row %2, column %3 cannot be read").arg(f.nome).arg(r + 1).arg(c + 1);
                    return false;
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
                caratteri += t.size();
                if (caratteri > lim.caratteriTotali) {
                    errore.Imposta(MotivoFoglio::Limite, TroppiCaratteri(lim));
                    return false;
                }
                riga << t;
                if (!t.isEmpty()) ultima = c;
            }
            while (riga.size() > ultima + 1) riga.removeLast();
            f.righe << riga;
            larghezze += riga.size();
            if (!riga.isEmpty() && celle + r + 1 + larghezze > lim.celleTotali) {  // the rows up to this one stay
                errore.Imposta(MotivoFoglio::Limite, TroppeCelle(lim));
                return false;
            }
        }
        while (!f.righe.isEmpty() && f.righe.last().isEmpty()) f.righe.removeLast();
        celle += f.righe.size() + larghezze;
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

// The largest reply of a file within the limits: the outcome, the reason and the count of
// sheets; each sheet its name and its count of rows; each row its count of cells, each cell
// its text. A count or a text's length takes 4 bytes, a character 2.
qint64 MassimoRisposta(const LimitiFogli &lim) {
    const qint64 testo = 4 + 2 * qint64(lim.caratteriCella);
    return 1 + 4 + testo + 4 + kFogliMassimi * (testo + 4) + 4 * lim.celleTotali + 2 * lim.caratteriTotali;
}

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
    // the rows and cells, and the characters, of all the sheets
    qint64 celleTutte = 0, caratteri = 0;
    for (qsizetype s = 0; sana && s < fogli; ++s) {
        Foglio f;
        qsizetype righe = 0;
        sana = r.Testo(lim.caratteriCella, f.nome) && r.Numero(lim.righe, righe);
        for (qsizetype i = 0; sana && i < righe; ++i) {
            QStringList riga;
            qsizetype celle = 0;
            sana = r.Numero(lim.colonne, celle) && (celleTutte += 1 + celle) <= lim.celleTotali;
            for (qsizetype c = 0; sana && c < celle; ++c) {
                QString t;
                sana = r.Testo(static_cast<int>(qMin<qint64>(lim.caratteriCella, lim.caratteriTotali - caratteri)), t);
                caratteri += t.size();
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

void ProvaXlsScritturaVietata(const QByteArray &percorso) { provaScrittura = percorso; }
void ProvaXlsDescrittori(bool elenca, bool senzaCloseRange) {
    provaDescrittori = elenca;
    provaSenzaCloseRange = senzaCloseRange;
}
void ProvaXlsMappaCondivisa(bool prova) { provaMappa = prova; }
void ProvaXlsScritturaMemoria(void *indirizzo) { provaMemoria = indirizzo; }
void ProvaXlsSilenzio(bool prova) { provaSilenzio = prova; }
qint64 ProvaXlsUltimoFiglio() { return ultimoFiglio; }

#ifdef Q_OS_UNIX
namespace {

// The system calls of the reader's child once it holds only its pipe and its file: files
// opened read-only, reads, memory (executable only as a file's private mapping: iconv loads
// its modules; shared only without writing: glibc maps iconv's cache so), writes to its pipe,
// exit. Any other call ends it (SIGSYS); no new privileges either. mprotect may make memory
// writable: no shared mapping is left that it would make writable, as the child unmapped
// those it inherited and the kernel refuses it on a mapping of a descriptor opened read-only.
bool Filtro(int tubo) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!ctx) return false;
    bool ok = true;
    auto ammetti = [&](int chiamata, std::initializer_list<scmp_arg_cmp> argomenti = {}) {
        ok = ok && seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, chiamata, static_cast<unsigned>(argomenti.size()), argomenti.begin()) == 0;
    };
    for (int c : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx),
                  SCMP_SYS(close), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise), SCMP_SYS(exit),
                  SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn)})
        ammetti(c);
    ammetti(SCMP_SYS(openat), {scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY}});
    // private and not executable; a file's private mapping; anything neither writable nor executable
    ammetti(SCMP_SYS(mmap), {scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0}, scmp_arg_cmp{3, SCMP_CMP_MASKED_EQ, MAP_SHARED, 0}});
    ammetti(SCMP_SYS(mmap), {scmp_arg_cmp{3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS | MAP_SHARED, 0}});
    ammetti(SCMP_SYS(mmap), {scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, PROT_WRITE | PROT_EXEC, 0}});
    ammetti(SCMP_SYS(mprotect), {scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0}});
    // glibc's one-time initialisations (iconv's) wake waiters that a lone thread never has
    ammetti(SCMP_SYS(futex), {scmp_arg_cmp{1, SCMP_CMP_EQ, FUTEX_WAKE_PRIVATE, 0}});
    ammetti(SCMP_SYS(write), {scmp_arg_cmp{0, SCMP_CMP_EQ, scmp_datum_t(tubo), 0}});
#ifdef CORVANE_SANITIZERS
    // built with the sanitizers: their runtime at _exit (the signal stack), UBSan's test of
    // a vtable's memory (writing it to a pipe of its own) and a report (to stderr, symbols
    // from the mapped files, then abort)
    for (int c : {SCMP_SYS(sigaltstack), SCMP_SYS(pipe2), SCMP_SYS(write), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(readlink),
                  SCMP_SYS(rt_sigprocmask)})
        ammetti(c);
    ammetti(SCMP_SYS(ioctl), {scmp_arg_cmp{0, SCMP_CMP_EQ, 2, 0}, scmp_arg_cmp{1, SCMP_CMP_EQ, TCGETS, 0}});
    ammetti(SCMP_SYS(open), {scmp_arg_cmp{1, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY}});
    ammetti(SCMP_SYS(fcntl), {scmp_arg_cmp{1, SCMP_CMP_EQ, F_SETFD, 0}});
    ammetti(SCMP_SYS(tgkill), {scmp_arg_cmp{0, SCMP_CMP_EQ, scmp_datum_t(getpid()), 0}});
#endif
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

// Closes every descriptor but those of `tenuti` (-1 for none): with close_range, or one by one
// as /proc/self/fd lists them where the kernel has no close_range.
bool ChiudiTranne(std::initializer_list<int> tenuti) {
    int t[4];
    int n = 0;
    for (int fd : tenuti)
        if (fd >= 0 && n < 4) t[n++] = fd;
    std::sort(t, t + n);
    bool ok = !provaSenzaCloseRange;
    unsigned da = 0;
    for (int i = 0; ok && i < n; ++i) {
        if (unsigned(t[i]) > da) ok = close_range(da, unsigned(t[i]) - 1, 0) == 0;
        da = unsigned(t[i]) + 1;
    }
    if (ok && close_range(da, ~0U, 0) == 0) return true;
    // until a reading of the list finds nothing more to close
    for (;;) {
        const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return false;
        int chiusi = 0;
        alignas(dirent64) char buf[4096];
        ssize_t letti;
        while ((letti = getdents64(dir, buf, sizeof buf)) > 0) {
            for (ssize_t o = 0; o < letti;) {
                const auto *d = reinterpret_cast<const dirent64 *>(buf + o);
                o += d->d_reclen;
                const char *c = d->d_name;
                if (*c < '0' || *c > '9') continue;  // "." and ".."
                int fd = 0;
                for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
                if (fd == dir || std::find(t, t + n, fd) != t + n) continue;
                close(fd);
                ++chiusi;
            }
        }
        close(dir);
        if (letti < 0) return false;
        if (chiusi == 0) return true;
    }
}

// Unmaps every shared mapping that the child inherited and that could write to what it maps
// (the race database's wal-index, the window system's shared images), as /proc/self/smaps
// lists them (shared, "mw": may write), until a reading finds none. A shared mapping of a
// file opened read-only (glibc's iconv cache) stays: the kernel never lets it be written.
bool TogliMappeCondivise() {
    for (;;) {
        const int fd = open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct Mappa {
            uintptr_t da, a;
        } mappe[64];
        int n = 0;
        Mappa corrente{};
        bool condivisa = false;
        char riga[256];  // the start of a line
        int lunga = 0;
        bool ok = true;
        char buf[4096];
        for (;;) {
            const ssize_t letti = read(fd, buf, sizeof buf);
            if (letti < 0 && errno == EINTR) continue;
            if (letti <= 0) {
                ok = ok && letti == 0;
                break;
            }
            for (ssize_t i = 0; i < letti; ++i) {
                if (buf[i] != '\n') {
                    if (lunga < int(sizeof riga) - 1) riga[lunga++] = buf[i];
                    continue;
                }
                riga[lunga] = '\0';
                lunga = 0;
                if (std::strncmp(riga, "VmFlags:", 8) == 0) {
                    if (condivisa && std::strstr(riga + 8, " mw") && n < 64) mappe[n++] = corrente;
                    condivisa = false;
                    continue;
                }
                // a mapping's first line: "start-end perms ..."; the others are "Name: value"
                const char *c = riga;
                auto esadecimale = [&c](uintptr_t &v) {
                    v = 0;
                    const char *inizio = c;
                    for (;; ++c) {
                        const char h = *c;
                        const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                        if (d < 0) break;
                        v = v * 16 + uintptr_t(d);
                    }
                    return c > inizio;
                };
                Mappa m{};
                if (!esadecimale(m.da) || *c++ != '-') continue;
                if (!esadecimale(m.a) || *c++ != ' ' || std::strlen(c) < 4) {
                    ok = false;
                    continue;
                }
                corrente = m;
                condivisa = c[3] == 's';
            }
        }
        close(fd);
        if (!ok) return false;
        for (int i = 0; i < n; ++i)
            if (munmap(reinterpret_cast<void *>(mappe[i].da), mappe[i].a - mappe[i].da) != 0) return false;
        if (n == 0) return true;
    }
}

void Rispondi(int tubo, const QByteArray &dati) {
    const char *p = dati.constData();
    qsizetype resto = dati.size();
    while (resto > 0) {
        const ssize_t n = write(tubo, p, static_cast<size_t>(resto));
        if (n <= 0) break;
        p += n;
        resto -= n;
    }
}

// The reader's child: it keeps its pipe alone (built with the sanitizers, stderr too, for
// their reports), drops the shared mappings that it inherited, opens the file read-only and
// loads its filter; then it reads the file through its own descriptor and replies.
[[noreturn]] void Figlio(const QByteArray &nome, int tubo, const LimitiFogli &lim) {
#ifdef CORVANE_SANITIZERS
    constexpr int kStderr = 2;
#else
    constexpr int kStderr = -1;
#endif
    if (!ChiudiTranne({tubo, kStderr}) || !TogliMappeCondivise()) _exit(1);
    const int fd = open(nome.constData(), O_RDONLY | O_CLOEXEC);
    ErroreFoglio e;
    if (fd < 0) e.Imposta(MotivoFoglio::Apertura, QString::fromLocal8Bit(std::strerror(errno)));
    rlimit descrittori{};
    const int ultimo = getrlimit(RLIMIT_NOFILE, &descrittori) == 0 ? int(qMin<rlim_t>(descrittori.rlim_cur, 65536)) : 65536;
    const long pagina = sysconf(_SC_PAGESIZE);
    if (!Filtro(tubo)) _exit(1);
    if (fd < 0) {
        Rispondi(tubo, RispostaXls(false, e, {}));
        _exit(0);
    }
    // the tests' calls: none of them loosens the filter
    if (!provaScrittura.isEmpty()) {  // outside the filter: it ends here
        const int f = open(provaScrittura.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (f >= 0) close(f);
    }
    if (provaMappa) mmap(nullptr, size_t(pagina), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);  // outside the filter
    if (provaMemoria) {  // a mapping of the parent: gone, so the write faults
        void *inizio = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(provaMemoria) & ~uintptr_t(pagina - 1));
        mprotect(inizio, size_t(pagina), PROT_READ | PROT_WRITE);
        volatile char *p = static_cast<volatile char *>(provaMemoria);
        *p = char(~*p);
    }
    if (provaDescrittori) {  // its descriptors as the reason of a refusal: "fd:kind:device:inode"
        QStringList elenco;
        for (int d = 0; d < ultimo && elenco.size() < 16; ++d) {
            struct stat st {};
            if (fstat(d, &st) != 0) continue;
            const char *tipo = S_ISFIFO(st.st_mode) ? "fifo" : S_ISREG(st.st_mode) ? "file" : "other";
            elenco << QStringLiteral("%1:%2:%3:%4").arg(d).arg(QLatin1String(tipo)).arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
        }
        ErroreFoglio elencati;
        elencati.Imposta(MotivoFoglio::Danneggiato, elenco.join(QLatin1Char(' ')));
        Rispondi(tubo, RispostaXls(false, elencati, {}));
        _exit(0);
    }
    if (provaSilenzio) {  // no reply, and no system call either
        volatile unsigned long giri = 0;
        for (;;) giri = giri + 1;
    }
    Cartella c;
    const bool ok = LeggiXlsQui(QStringLiteral("/proc/self/fd/%1").arg(fd), c, e, lim);
    Rispondi(tubo, RispostaXls(ok, e, c));
    _exit(0);
}

}  // namespace
#endif

// freexl can crash on a damaged file (found by the mutation test), so on POSIX systems the
// reading runs in a child process that holds nothing of this one's but its pipe, under a
// system-call filter, and sends the sheets back through the pipe; a child that dies (a call
// outside its filter ends it), or whose reply is cut, malformed or past the limits, refuses
// the file. The caller's thread waits for the reply in steps of about 50 ms, calling `attesa`
// between them; the child is ended when `attesa` cancels or the time bound passes.
bool LeggiXls(const QString &percorso, Cartella &out, ErroreFoglio &errore, const LimitiFogli &lim, const AttesaFoglio &attesa) {
#ifdef Q_OS_UNIX
    // never read in this process instead
    auto nonAvviato = [&errore](int e) {
        errore.Imposta(MotivoFoglio::Apertura,
                       QStringLiteral("the Excel reader could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
        return false;
    };
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return nonAvviato(errno);
    const QByteArray nome = percorso.toLocal8Bit();
    const qint64 byte = QFileInfo(percorso).size();
    const pid_t pid = fork();
    if (pid < 0) {
        const int e = errno;
        close(tubo[0]);
        close(tubo[1]);
        return nonAvviato(e);
    }
    if (pid == 0) Figlio(nome, tubo[1], lim);
    ultimoFiglio = pid;
    close(tubo[1]);
    using namespace std::chrono;
    constexpr milliseconds kPasso(50);
    const qint64 msLimite = qint64(lim.msAttesa) + qint64(lim.msAttesaPerMiB) * byte / (1024 * 1024);
    const auto inizio = steady_clock::now();
    const auto scadenza = inizio + milliseconds(msLimite);
    auto ultimaAttesa = inizio;
    // at most one byte more than a reply may hold: a child that sends more is ended
    const qint64 massimo = MassimoRisposta(lim);
    QByteArray dati;
    char buf[65536];
    enum class Fine { Risposta, Troppa, Tempo, Annullata, Persa } fine = Fine::Risposta;
    bool aperto = true, uscito = false;
    int stato = 0;
    for (;;) {
        if (!aperto) {  // the whole reply is in: the child ends
            const pid_t w = waitpid(pid, &stato, WNOHANG);
            if (w == pid) {
                uscito = true;
                break;
            }
            if (w < 0 && errno != EINTR) {
                uscito = true;  // not ours to wait for any more
                fine = Fine::Persa;
                break;
            }
        }
        const auto ora = steady_clock::now();
        if (ora >= scadenza) {
            fine = Fine::Tempo;
            break;
        }
        if (attesa && ora - ultimaAttesa >= kPasso) {
            if (!attesa()) {
                fine = Fine::Annullata;
                break;
            }
            ultimaAttesa = steady_clock::now();
            continue;
        }
        auto passo = std::min<steady_clock::duration>(scadenza - ora, aperto ? kPasso : milliseconds(2));
        if (attesa) passo = std::min<steady_clock::duration>(passo, ultimaAttesa + kPasso - ora);
        const int ms = qMax(1, int(ceil<milliseconds>(passo).count()));
        if (!aperto) {
            poll(nullptr, 0, ms);
            continue;
        }
        pollfd p{tubo[0], POLLIN, 0};
        const int r = poll(&p, 1, ms);
        if (r < 0 && errno != EINTR) {
            fine = Fine::Persa;
            break;
        }
        if (r <= 0) continue;
        const ssize_t n = read(tubo[0], buf, static_cast<size_t>(qMin<qint64>(sizeof buf, massimo + 1 - dati.size())));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            fine = Fine::Persa;
            break;
        }
        if (n == 0) {
            aperto = false;
            close(tubo[0]);
            continue;
        }
        dati.append(buf, static_cast<qsizetype>(n));
        if (dati.size() > massimo) {
            fine = Fine::Troppa;
            break;
        }
    }
    if (aperto) close(tubo[0]);
    if (!uscito) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
        }
    }
    switch (fine) {
    case Fine::Troppa: return LeggiRispostaXls(dati, out, errore, lim);  // refused: too long
    case Fine::Tempo:
        errore.Imposta(MotivoFoglio::Tempo, QStringLiteral("reading the file took too long (more than %1 s)").arg(double(msLimite) / 1000));
        return false;
    case Fine::Annullata: errore.Imposta(MotivoFoglio::Annullato, QStringLiteral("reading cancelled")); return false;
    case Fine::Persa: errore = QStringLiteral("damaged file (the Excel reader stopped)"); return false;
    case Fine::Risposta: break;
    }
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
        errore = QStringLiteral("damaged file (the Excel reader stopped)");
        return false;
    }
    return LeggiRispostaXls(dati, out, errore, lim);
#else
    Q_UNUSED(attesa);
    return LeggiXlsQui(percorso, out, errore, lim);
#endif
}

}  // namespace corvane
