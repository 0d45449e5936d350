// The twelve heat ranking methods on one category of 500 drivers in 50 heats, 9 runs of 15
// laps (4,500 results, 67,500 laps). Each method is timed from its first read to the stored
// ranking and set against its floor, the two taking turns within every iteration of one
// benchmark, so that both meet the same state of the machine: exactly the statements the
// method runs, in its order and in its one transaction, straight through libsqlite3 on a
// connection of its own to the same file. The floor prepares every statement once, reads
// each value with one sqlite3_column_* call into plain structs, and writes the very rows
// the method leaves in punti, puntiABC and puntiProva; it ranks nothing. Before timing, each
// method and its floor are traced (sqlite3_trace_v2) and must run the same statement texts
// the same number of times in the same order, or the program stops. The ratio says what the
// ranking and the database layer cost above SQLite itself. The file is on a memory file
// system when there is one (/dev/shm). One more figure: the heats
// ranking window's whole "Ricalcola" (computation and grid) on the offscreen platform.
//
// Run with repetitions and read the medians, e.g.
//   bench_ranking_methods --benchmark_repetitions=9
#include "RatioReporter.h"

#include "manager/core/db/DataB.h"
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/DM_class.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/db/Bulk.h"
#include "platform/db/LocalSession.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <ctime>
#include <map>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvane;

namespace {

constexpr int kPiloti = 500, kPerBatteria = 10, kProve = 9, kGiri = 15;
constexpr int kValide = 3, kGiriCons = 3;
constexpr double kTarget = 1.2;  // method at most this many times its floor

bool SuiGiri(int tipo) { return tipo == 6 || tipo == 8 || tipo == 9; }
int Valide(int tipo) { return (tipo == 3 || tipo == 5 || tipo == 6 || tipo == 8) ? 0 : kValide; }

// A value of a work-table row as the method left it.
struct Valore {
    int tipo = SQLITE_NULL;  // SQLITE_NULL, SQLITE_INTEGER or SQLITE_FLOAT
    sqlite3_int64 i = 0;
    double r = 0;
};
struct Tabella {
    int colonne = 0;
    std::vector<Valore> valori;  // row after row
    size_t Righe() const { return colonne ? valori.size() / static_cast<size_t>(colonne) : 0; }
};
// What each method leaves in punti, puntiABC and puntiProva.
struct Lasciate {
    std::array<Tabella, 3> t;
};

// The database in memory when the machine has a memory file system: the method and its
// floor wait for the same flush of the same commit, and on a machine shared with builds
// that wait is noise, not the work compared here.
QString Cartella() {
    const QString shm = QStringLiteral("/dev/shm");
    return (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/corvane-bench-XXXXXX");
}

struct Database {
    QTemporaryDir dir{Cartella()};
    manager::TDataB m;  // its end drops work tables: it lives as long as the database
    db::LocalSession *local = nullptr;
    db::Session *s = nullptr;
    std::unique_ptr<manager::TDM_class> dm;
    int cat = 0;
    std::array<Lasciate, 12> lasciate;

    QString File() const { return dir.path() + QStringLiteral("/Corvane5.db"); }

    Database() {
        auto c = std::make_unique<db::LocalSession>();
        c->Open(File());
        local = c.get();
        m.ImpostaSessione(std::move(c));
        m.CreaTabelle();
        s = &m.DBDatabase1();
        Riempi();
        dm = std::make_unique<manager::TDM_class>(*s);
        dm->CaricaPunti();
    }

    void Riempi() {
        db::Transaction tr(*s);
        s->Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES ('Bench')"));
        cat = static_cast<int>(s->LastInsertId());
        std::vector<QVariantList> nomi, batt, link, gara, giri;
        for (int i = 1; i <= kPiloti; ++i)
            nomi.push_back({i, QStringLiteral("Driver%1").arg(i), QStringLiteral("N%1").arg(i), cat, 1});
        std::mt19937 rnd(42);
        std::uniform_int_distribution<int> lap(20000, 40000);
        for (int b = 1; b <= kPiloti / kPerBatteria; ++b) {
            batt.push_back({b, 0, cat, QStringLiteral("Heat %1").arg(b)});
            for (int k = 1; k <= kPerBatteria; ++k) link.push_back({b, 0, k, (b - 1) * kPerBatteria + k});
        }
        for (int p = 1; p <= kProve; ++p)
            for (int id = 1; id <= kPiloti; ++id) {
                const int b = (id - 1) / kPerBatteria + 1;
                int64_t tot = 0;
                for (int g = 1; g <= kGiri; ++g) {
                    const int ms = lap(rnd);
                    tot += ms;
                    giri.push_back({b, p, 0, g, id, FromMs(ms)});
                }
                gara.push_back({b, p, 0, (id - 1) % kPerBatteria, id, kGiri, FromMs(tot), kGiri, FromMs(tot),
                                (id - 1) % kPerBatteria + 1, 0.0035, QString(), QString(), 46000.0 + p + id * 1e-5});
            }
        // a points set in use: 25, 20, 16, 13, 11, 10 ... 1
        s->Execute(QStringLiteral("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Bench', true)"));
        const qint64 set = s->LastInsertId();
        const int tabella[] = {25, 20, 16, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        std::vector<QVariantList> punti;
        for (int i = 0; i < 15; ++i) punti.push_back({i + 1, set, tabella[i], tabella[i]});
        db::InsertRows(*s, "impostaPunti", {"idx", "idPunti", "puntiBatt", "puntiFin"}, punti);
        db::InsertRows(*s, "nomi", {"idx", "cognome", "nome", "cat", "pres"}, nomi);
        db::InsertRows(*s, "batt", {"num", "finale", "cat", "descriz"}, batt);
        db::InsertRows(*s, "linkBatt", {"batteria", "finale", "nPilota", "idPilota"}, link);
        db::InsertRows(*s, "gara",
                       {"batteria", "prova", "finale", "pilota", "nomeid", "giri", "tTotale", "giriCC", "tTotaleCC", "posiz",
                        "durata", "corrGiri", "corrTempo", "data"},
                       gara);
        db::InsertRows(*s, "giri", {"batteria", "prova", "finale", "nGiro", "idxPilota", "tempo"}, giri);
        tr.Commit();
    }

    void Imposta(manager::TCalcoloClassifica &c, int tipo) const {
        c.tipo = tipo;
        c.prove = kProve;
        c.valide = Valide(tipo);
        c.giriCons = kGiriCons;
    }

    bool Calcola(int tipo) {
        manager::TCalcoloClassifica c(*s, *dm);
        Imposta(c, tipo);
        return c.Calcola(0, cat);
    }

    // Runs each method once and keeps the rows it leaves, as their values are stored.
    void Registra() {
        static const char *const testi[] = {
            "SELECT nomeid, posiz, totale, giri, tempo, scarto1, scarto2, scarto3, scarto4, scarto5, scarto6, scarto7, "
            "scarto8, scarto9, giriScarto1, tempoScarto1, nGara FROM punti ORDER BY rowid",
            "SELECT nomeid, punti, giri, tempo, prova, nGara FROM puntiABC ORDER BY rowid",
            "SELECT nomeid, punti, giri, tempo, prova FROM puntiProva ORDER BY rowid"};
        for (int tipo = 0; tipo <= 11; ++tipo) {
            if (!Calcola(tipo)) throw std::runtime_error("method " + std::to_string(tipo) + " failed");
            for (size_t k = 0; k < 3; ++k) {
                Tabella &t = lasciate[static_cast<size_t>(tipo)].t[k];
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(local->Handle(), testi[k], -1, &st, nullptr);
                t.colonne = sqlite3_column_count(st);
                while (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < t.colonne; ++c) {
                        Valore v;
                        v.tipo = sqlite3_column_type(st, c);
                        if (v.tipo == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, c);
                        if (v.tipo == SQLITE_FLOAT) v.r = sqlite3_column_double(st, c);
                        t.valori.push_back(v);
                    }
                sqlite3_finalize(st);
            }
        }
    }
};

Database &Db() {
    static Database d;
    return d;
}

// ---------------------------------------------------------------- the floor

std::string Unisci(const std::vector<std::string> &parti, const char *sep) {
    std::string r;
    for (size_t i = 0; i < parti.size(); ++i) r += (i ? sep : "") + parti[i];
    return r;
}

std::string TestoInsert(const char *tabella, const std::vector<std::string> &colonne) {
    std::vector<std::string> nomi, segni;
    for (const std::string &c : colonne) {
        nomi.push_back("\"" + c + "\"");
        segni.push_back("?");
    }
    return std::string("INSERT INTO \"") + tabella + "\" (" + Unisci(nomi, ", ") + ") VALUES (" + Unisci(segni, ", ") + ")";
}

const char *const kCondChiave =
    "categ = :Pcateg AND tipo = :Ptipo AND finale = :Pfinale AND prove = :Pprove AND valide = :Pvalide "
    "AND (giricons = :Pgiricons OR :Pgiricons = -1)";

// The statements of the methods on a connection of their own: prepared once, values read
// with one call each into plain rows, the rows the method leaves written back.
class Pavimento {
public:
    explicit Pavimento(const QString &file) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("floor: cannot open the database");
        sqlite3_busy_timeout(db_, 5000);
        // as every session of the programs
        Esegui("PRAGMA journal_mode = WAL");
        Esegui("PRAGMA synchronous = FULL");
        Esegui("ATTACH DATABASE ':memory:' AS Memory");

        begin_ = Prepara("BEGIN IMMEDIATE");
        commit_ = Prepara("COMMIT");
        savepoint_ = Prepara("SAVEPOINT corvane_sp");
        release_ = Prepara("RELEASE corvane_sp");
        conta_ = Prepara("SELECT COUNT(*) FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = 0)");
        nomi_ = Prepara("SELECT idx, pres, cat FROM nomi");
        batt_ = Prepara("SELECT num, cat FROM batt WHERE finale = :Pfinale");
        link_ = Prepara("SELECT batteria, idPilota, nPilota FROM linkBatt WHERE finale = :Pfinale");
        gara_ = Prepara("SELECT batteria, prova, giri, tTotale, giriCC, tTotaleCC, nomeid, posiz, durata, data FROM gara\n"
                        "WHERE finale = :Pfinale AND nomeid > 0");
        dnsSi_ = Prepara("UPDATE nomi SET flDNS = true WHERE (cat = :Pcat OR :Pcat = 0)\n"
                         "AND idx NOT IN (SELECT value FROM json_each(:Plista)) AND (flDNS IS NULL OR flDNS <> true)");
        dnsNo_ = Prepara("UPDATE nomi SET flDNS = false WHERE idx IN (SELECT value FROM json_each(:Plista))\n"
                         "AND (flDNS IS NULL OR flDNS <> false)");
        presenti_ = Prepara("SELECT idx FROM nomi WHERE pres = true AND (:Pcat = 0 OR cat = :Pcat)");
        // the method's own text: a change of it is a change of the floor
        giri_ = Prepara(manager::TCalcoloClassifica::kSqlGiri);
        // one text of three statements for the method: each of them begins where the one
        // before it ended
        svuota_[0] = Prepara("DELETE FROM punti;");
        svuota_[1] = Prepara("\nDELETE FROM puntiABC;");
        svuota_[2] = Prepara("\nDELETE FROM puntiProva;");
        std::vector<std::string> colPunti{"nomeid", "posiz", "totale", "giri", "tempo"};
        for (int i = 1; i <= 9; ++i) colPunti.push_back("scarto" + std::to_string(i));
        for (const char *c : {"giriScarto1", "tempoScarto1", "nGara"}) colPunti.push_back(c);
        scrivi_[0] = Prepara(TestoInsert("punti", colPunti));
        scrivi_[1] = Prepara(TestoInsert("puntiABC", {"nomeid", "punti", "giri", "tempo", "prova", "nGara"}));
        scrivi_[2] = Prepara(TestoInsert("puntiProva", {"nomeid", "punti", "giri", "tempo", "prova"}));
        cancProva_ = Prepara(std::string("DELETE FROM classProva WHERE idClass IN (SELECT idx FROM classif WHERE ") + kCondChiave + ");");
        cancClassif_ = Prepara(std::string("DELETE FROM classif WHERE ") + kCondChiave + ";");
        haSequenze_ = Prepara("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
        sequenza_ = Prepara("SELECT seq FROM sqlite_sequence WHERE name = :Pname COLLATE NOCASE");
        salvaClassif_ = Prepara(
            "INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz, punti, giri, tempo, flDNS, note)\n"
            "SELECT :Pcateg, :Pfinale, :Pprove, :Pvalide, :Pgiricons, :Ptipo, punti.nomeid, punti.posiz,\n"
            "COALESCE(punti.totale, 0), punti.giri, punti.tempo, nomi.flDNS, COALESCE(punti.notePunti, '')\n"
            "FROM punti JOIN nomi ON nomi.idx = punti.nomeid\n"
            "ORDER BY punti.posiz, punti.rowid");
        salvaProva_ = Prepara(
            "INSERT INTO classProva (idClass, prova, nomeid, punti, giri, tempo, flCorr)\n"
            "SELECT C.idx, P.prova, P.nomeid, P.punti, P.giri, P.tempo, CR.nomeid IS NOT NULL\n"
            "FROM classif C JOIN puntiProva P ON P.nomeid = C.nomeid\n"
            "LEFT OUTER JOIN (SELECT DISTINCT nomeid, prova FROM gara\n"
            "  WHERE (corrGiri <> '' OR corrTempo <> '') AND finale = :Pfinale) CR\n"
            "  ON CR.nomeid = P.nomeid AND CR.prova = P.prova\n"
            "WHERE C.idx > :Pultimo\n"
            "ORDER BY C.idx, P.rowid");
        classif_ = Prepara(
            "SELECT C.*, N.nome, N.cognome FROM classif C\n"
            "JOIN nomi N ON N.idx = C.nomeid\n"
            "WHERE C.categ = :Pcateg AND C.finale = :Pfinale AND C.prove = :Pprove AND C.valide = :Pvalide "
            "AND (C.giricons = :Pgiricons OR :Pgiricons = -1) AND C.tipo = :Ptipo\n"
            "ORDER BY C.posiz, C.idx");
    }
    ~Pavimento() {
        for (sqlite3_stmt *st : tutti_) sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }
    Pavimento(const Pavimento &) = delete;
    Pavimento &operator=(const Pavimento &) = delete;

    sqlite3 *Handle() const { return db_; }

    // The drivers that started in a run of the category, as the method binds them.
    void Partiti(int cat) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT json_group_array(nomeid) FROM (SELECT DISTINCT g.nomeid FROM gara g\n"
                           "JOIN batt b ON g.batteria = b.num AND g.finale = b.finale JOIN nomi n ON n.idx = g.nomeid\n"
                           "WHERE g.finale = 0 AND g.nomeid > 0 AND n.pres <> 0 AND (g.giri > 0 OR g.tTotale > 0) AND b.cat = ?\n"
                           "ORDER BY g.nomeid)",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, cat);
        if (sqlite3_step(st) == SQLITE_ROW) lista_ = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }

    // The statements of method `tipo` on category `cat`, rows `w` written.
    void Esegui(int tipo, int cat, const Lasciate &w) {
        const int finale = 0, prove = kProve, valide = Valide(tipo), giriCons = kGiriCons;
        const int giriconsChiave = tipo == 8 || tipo == 9 ? giriCons : -1;
        Fatto(begin_);
        try {
            if (tipo != 3 && tipo != 7) {
                Int(conta_, ":Pcat", cat);
                Righe(conta_, [&](sqlite3_stmt *st) { presenti = sqlite3_column_int(st, 0); });
            }
            // drivers, heats, grid slots, results
            nomi.clear();
            battCat.clear();
            slot.clear();
            gara.clear();
            Righe(nomi_, [&](sqlite3_stmt *st) {
                nomi.push_back({sqlite3_column_int(st, 0), sqlite3_column_double(st, 1) != 0.0, sqlite3_column_int(st, 2)});
            });
            Int(batt_, ":Pfinale", finale);
            Righe(batt_, [&](sqlite3_stmt *st) {
                // the category of a heat is told apart from a null
                sqlite3_value *c = sqlite3_column_value(st, 1);
                battCat.push_back({sqlite3_column_int(st, 0), sqlite3_value_type(c) == SQLITE_NULL ? INT32_MIN : sqlite3_value_int(c)});
            });
            Int(link_, ":Pfinale", finale);
            Righe(link_, [&](sqlite3_stmt *st) {
                slot.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
            });
            Int(gara_, ":Pfinale", finale);
            Righe(gara_, [&](sqlite3_stmt *st) {
                gara.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
                                sqlite3_column_double(st, 3), sqlite3_column_int(st, 4), sqlite3_column_double(st, 5),
                                sqlite3_column_int(st, 6), sqlite3_column_int(st, 7), sqlite3_column_double(st, 8),
                                sqlite3_column_double(st, 9)});
            });
            // did-not-start flags
            Int(dnsSi_, ":Pcat", cat);
            Testo(dnsSi_, ":Plista", lista_);
            Fatto(dnsSi_);
            Testo(dnsNo_, ":Plista", lista_);
            Fatto(dnsNo_);
            if (SuiGiri(tipo)) {
                piloti.clear();
                giri.clear();
                Int(presenti_, ":Pcat", cat);
                Righe(presenti_, [&](sqlite3_stmt *st) { piloti.push_back(sqlite3_column_int(st, 0)); });
                Int(giri_, ":Pfinale", finale);
                Int(giri_, ":PnProve", prove);
                Righe(giri_, [&](sqlite3_stmt *st) {
                    giri.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
                                    sqlite3_column_int(st, 3), sqlite3_column_double(st, 4)});
                });
            }
            // the work tables
            Fatto(savepoint_);
            for (sqlite3_stmt *st : svuota_) Fatto(st);
            Fatto(release_);
            for (size_t k = 0; k < 3; ++k) {
                const Tabella &t = w.t[k];
                if (t.Righe() == 0) continue;
                Fatto(savepoint_);
                sqlite3_stmt *st = scrivi_[k];
                for (size_t r = 0, v = 0; r < t.Righe(); ++r) {
                    for (int c = 1; c <= t.colonne; ++c, ++v) {
                        const Valore &x = t.valori[v];
                        if (x.tipo == SQLITE_INTEGER)
                            sqlite3_bind_int64(st, c, x.i);
                        else if (x.tipo == SQLITE_FLOAT)
                            sqlite3_bind_double(st, c, x.r);
                        else
                            sqlite3_bind_null(st, c);
                    }
                    Fatto(st);
                }
                Fatto(release_);
            }
            // storing the ranking: the old one goes, the new one is written and read back
            Fatto(savepoint_);
            Fatto(savepoint_);
            for (sqlite3_stmt *st : {cancProva_, cancClassif_}) {
                Chiave(st, cat, finale, prove, valide, giriconsChiave, tipo);
                Fatto(st);
            }
            Fatto(release_);
            bool sequenze = false;
            Righe(haSequenze_, [&](sqlite3_stmt *) { sequenze = true; });
            sqlite3_int64 ultimo = 0;
            if (sequenze) {
                Testo(sequenza_, ":Pname", "classif");
                Righe(sequenza_, [&](sqlite3_stmt *st) { ultimo = sqlite3_column_int64(st, 0); });
            }
            Chiave(salvaClassif_, cat, finale, prove, valide, giriCons, tipo);
            Fatto(salvaClassif_);
            Int(salvaProva_, ":Pfinale", finale);
            Int(salvaProva_, ":Pultimo", ultimo);
            Fatto(salvaProva_);
            Fatto(release_);
            classif.clear();
            Chiave(classif_, cat, finale, prove, valide, giriconsChiave, tipo);
            Righe(classif_, [&](sqlite3_stmt *st) {
                RigaClassif c;
                for (int i = 0; i < 11; ++i) c.n[static_cast<size_t>(i)] = sqlite3_column_int64(st, i);
                c.tempo = sqlite3_column_double(st, 11);
                c.flDNS = sqlite3_column_int(st, 12);
                c.note = sqlite3_column_text(st, 13);
                c.nome = sqlite3_column_text(st, 14);
                c.cognome = sqlite3_column_text(st, 15);
                classif.push_back(c);
            });
            Fatto(commit_);
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // What it read, kept as a consumer would.
    struct Nome {
        int idx;
        bool pres;
        int cat;
    };
    struct Batt {
        int num, cat;
    };
    struct Slot {
        int batteria, idPilota, nPilota;
    };
    struct Gara {
        int batteria, prova, giri;
        double tTotale;
        int giriCC;
        double tTotaleCC;
        int nomeid, posiz;
        double durata, data;
    };
    struct Giro {
        int batteria, prova, nGiro, idxPilota;
        double tempo;
    };
    struct RigaClassif {
        std::array<sqlite3_int64, 11> n{};
        double tempo = 0;
        int flDNS = 0;
        const unsigned char *note = nullptr, *nome = nullptr, *cognome = nullptr;
    };
    int presenti = 0;
    std::vector<Nome> nomi;
    std::vector<Batt> battCat;
    std::vector<Slot> slot;
    std::vector<Gara> gara;
    std::vector<int> piloti;
    std::vector<Giro> giri;
    std::vector<RigaClassif> classif;

private:
    [[noreturn]] void Errore(const char *dove) const {
        throw std::runtime_error(std::string("floor: ") + dove + ": " + sqlite3_errmsg(db_));
    }
    void Esegui(const char *sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Errore(sql);
    }
    sqlite3_stmt *Prepara(const std::string &sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Errore(sql.c_str());
        tutti_.push_back(st);
        return st;
    }
    int Indice(sqlite3_stmt *st, const char *nome) const {
        const int i = sqlite3_bind_parameter_index(st, nome);
        if (i == 0) throw std::runtime_error(std::string("floor: no parameter ") + nome);
        return i;
    }
    void Int(sqlite3_stmt *st, const char *nome, sqlite3_int64 v) { sqlite3_bind_int64(st, Indice(st, nome), v); }
    void Testo(sqlite3_stmt *st, const char *nome, const std::string &v) {
        sqlite3_bind_text(st, Indice(st, nome), v.c_str(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    void Chiave(sqlite3_stmt *st, int categ, int finale, int prove, int valide, int giricons, int tipo) {
        Int(st, ":Pcateg", categ);
        Int(st, ":Pfinale", finale);
        Int(st, ":Pprove", prove);
        Int(st, ":Pvalide", valide);
        Int(st, ":Pgiricons", giricons);
        Int(st, ":Ptipo", tipo);
    }
    // Runs a statement to its end.
    void Fatto(sqlite3_stmt *st) {
        if (sqlite3_step(st) != SQLITE_DONE) Errore(sqlite3_sql(st));
        sqlite3_reset(st);
    }
    template <typename F>
    void Righe(sqlite3_stmt *st, F &&riga) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) riga(st);
        if (rc != SQLITE_DONE) Errore(sqlite3_sql(st));
        sqlite3_reset(st);
    }

    sqlite3 *db_ = nullptr;
    std::vector<sqlite3_stmt *> tutti_;
    std::string lista_ = "[]";
    sqlite3_stmt *begin_, *commit_, *savepoint_, *release_, *conta_, *nomi_, *batt_, *link_, *gara_, *dnsSi_, *dnsNo_,
        *presenti_, *giri_, *cancProva_, *cancClassif_, *haSequenze_, *sequenza_, *salvaClassif_, *salvaProva_, *classif_;
    std::array<sqlite3_stmt *, 3> svuota_{}, scrivi_{};
};

Pavimento &Floor() {
    static Pavimento p(Db().File());
    return p;
}

// The statement texts a connection runs during `run`, one entry per run of a statement.
template <typename F>
std::vector<std::string> Traccia(sqlite3 *db, F &&run) {
    std::vector<std::string> out;
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void *ctx, void *p, void *) -> int {
            static_cast<std::vector<std::string> *>(ctx)->push_back(sqlite3_sql(static_cast<sqlite3_stmt *>(p)));
            return 0;
        },
        &out);
    run();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return out;
}

// The statements as runs of equal texts: "text (x n)".
std::vector<std::string> InBlocchi(const std::vector<std::string> &t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.size();) {
        size_t j = i;
        while (j < t.size() && t[j] == t[i]) ++j;
        out.push_back(t[i] + (j - i > 1 ? " (x " + std::to_string(j - i) + ")" : std::string()));
        i = j;
    }
    return out;
}

// Each method and its floor run the same statements; false (with the first difference
// printed) when one does not.
bool StessiStatement() {
    Database &d = Db();
    bool uguali = true;
    for (int tipo = 0; tipo <= 11; ++tipo) {
        const auto metodo = InBlocchi(Traccia(d.local->Handle(), [&] { d.Calcola(tipo); }));
        const auto pav = InBlocchi(Traccia(Floor().Handle(), [&] { Floor().Esegui(tipo, d.cat, d.lasciate[static_cast<size_t>(tipo)]); }));
        if (metodo == pav) continue;
        uguali = false;
        size_t i = 0;
        while (i < metodo.size() && i < pav.size() && metodo[i] == pav[i]) ++i;
        std::fprintf(stderr, "method %d and its floor differ at statement %zu:\n  method: %s\n  floor:  %s\n", tipo, i,
                     i < metodo.size() ? metodo[i].c_str() : "(end)", i < pav.size() ? pav[i].c_str() : "(end)");
    }
    return uguali;
}

// Seconds of real and of processor time, now.
struct Istante {
    std::chrono::steady_clock::time_point reale = std::chrono::steady_clock::now();
    double processore = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }();
};

// Method `tipo` and its floor taking turns within every iteration (the order alternating),
// so that both meet the same state of a shared machine, whose speed here was seen to change
// by half within a minute. The iteration's time is the method's; the counters give the
// method's and the floor's milliseconds per iteration (real and processor) and their ratio.
void BM_Coppia(benchmark::State &state, int tipo) {
    Database &d = Db();
    Pavimento &p = Floor();
    const Lasciate &w = d.lasciate[static_cast<size_t>(tipo)];
    manager::TCalcoloClassifica c(*d.s, *d.dm);
    d.Imposta(c, tipo);
    double metodo = 0, pav = 0, metodoCpu = 0, pavCpu = 0;
    bool metodoPrima = false;
    auto misura = [](auto &&f, double &reale, double &cpu) {
        const Istante a;
        f();
        const Istante b;
        reale += std::chrono::duration<double>(b.reale - a.reale).count();
        cpu += b.processore - a.processore;
        return std::chrono::duration<double>(b.reale - a.reale).count();
    };
    auto faiMetodo = [&] {
        if (!c.Calcola(0, d.cat)) state.SkipWithError("computation failed");
    };
    auto faiPav = [&] {
        p.Esegui(tipo, d.cat, w);
        benchmark::DoNotOptimize(p.classif.data());
    };
    for (auto _ : state) {
        metodoPrima = !metodoPrima;
        double t = 0;
        if (metodoPrima) {
            t = misura(faiMetodo, metodo, metodoCpu);
            misura(faiPav, pav, pavCpu);
        } else {
            misura(faiPav, pav, pavCpu);
            t = misura(faiMetodo, metodo, metodoCpu);
        }
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    if (n <= 0 || pav <= 0) return;
    state.counters["metodo_ms"] = metodo / n * 1e3;
    state.counters["floor_ms"] = pav / n * 1e3;
    state.counters["metodo_cpu_ms"] = metodoCpu / n * 1e3;
    state.counters["floor_cpu_ms"] = pavCpu / n * 1e3;
    state.counters["ratio"] = metodo / pav;
}

// "Ricalcola" of the heats ranking window: the computation and the grid it fills.
void BM_Ricalcola(benchmark::State &state) {
    Database &d = Db();
    manager::TFormClassifica form;
    form.finale = 0;
    form.show();
    form.CBX_classifica->setCurrentIndex(0);
    form.CBX_classificaChange(true);
    form.CBX_nProve->setCurrentIndex(kProve - 1);
    form.CBX_valide->setCurrentIndex(kValide - 1);
    form.DBL_cat->setCurrentIndex(form.DBL_cat->findData(d.cat));
    form.DBL_catCloseUp();
    for (auto _ : state) {
        form.BUT_classifica->click();
        if (form.STG_class->rowCount() != kPiloti) state.SkipWithError("the grid is not filled");
    }
}

// Keeps the counters of each run: the pairs' times and ratios.
class Reporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            for (const auto &[nome, v] : r.counters) contatori[r.benchmark_name()][nome] = v.value;
        RatioReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> contatori;
};

// Time per iteration of a benchmark: the median of its repetitions when there are some.
bool Tempo(const std::map<std::string, double> &perIter, const std::string &nome, double &t) {
    for (const std::string &n : {nome + "_median", nome}) {
        const auto it = perIter.find(n);
        if (it != perIter.end()) {
            t = it->second;
            return true;
        }
    }
    return false;
}

// The counters of a benchmark: those of the median of its repetitions when there are some.
const std::map<std::string, double> *Contatori(const Reporter &r, const std::string &nome) {
    for (const std::string &n : {nome + "_median", nome}) {
        const auto it = r.contatori.find(n);
        if (it != r.contatori.end() && it->second.count("ratio")) return &it->second;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest &r) {
        std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
        return mrOk;
    });
    Db().Registra();
    Floor().Partiti(Db().cat);
    if (!StessiStatement()) {
        std::fprintf(stderr, "a floor is not the work of its method: no figures\n");
        return 1;
    }
    // a method and its floor in turns, so that both see the same load
    for (int tipo = 0; tipo <= 11; ++tipo)
        benchmark::RegisterBenchmark(("BM_Coppia/" + std::to_string(tipo)).c_str(), BM_Coppia, tipo)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ricalcola", BM_Ricalcola)->Unit(benchmark::kMillisecond);
    std::vector<char *> argomenti = ArgomentiBrevi(argc, argv);
    benchmark::Initialize(&argc, argomenti.data());
    if (benchmark::ReportUnrecognizedArguments(argc, argomenti.data())) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("\033[m\n");  // past the console reporter's last colour code
    bool tutti = true, alcuni = false;
    for (int tipo = 0; tipo <= 11; ++tipo) {
        const auto *k = Contatori(reporter, "BM_Coppia/" + std::to_string(tipo) + "/manual_time");
        if (!k) continue;
        const double t = k->at("metodo_ms"), tf = k->at("floor_ms"), ratio = k->at("ratio");
        const double c = k->at("metodo_cpu_ms"), cf = k->at("floor_cpu_ms");
        alcuni = true;
        tutti = tutti && ratio <= kTarget;
        std::printf("method %2d: %7.2f ms, floor (%s) %6.2f ms, ratio %.2f (target at most %.1f)%s, %s 100 ms; "
                    "processor %6.2f / %6.2f ms, %.2f\n",
                    tipo, t, SuiGiri(tipo) ? "results and laps" : "results", tf, ratio, kTarget, ratio <= kTarget ? "" : " MISSED",
                    t < 100.0 ? "under" : "NOT under", c, cf, cf > 0 ? c / cf : 0.0);
    }
    if (double t = 0; Tempo(reporter.perIter, "BM_Ricalcola", t))
        std::printf("Ricalcola, heats ranking of %d drivers: %7.2f ms, %s 150 ms\n", kPiloti, t * 1e3, t * 1e3 < 150.0 ? "under" : "NOT under");
    if (alcuni) std::printf("%s\n", tutti ? "every method within its target" : "some method misses its target");
    return EsitoBenchmark(reporter);
}
