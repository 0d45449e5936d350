/*
 * Keeps the track library and the current track's path and box points, and moves them between the
 * database and the track view. ApriElenco caches the rows, ScegliPista picks the one for `idPista`
 * and takes over its scales, and the points are then read and converted to the view's size. Edits
 * change only the arrays in memory and raise a modified flag until SalvaPercorso or SalvaBox
 * writes them. Points are stored in the pixels of the view they were drawn in, with that view's
 * size as the scale, so points and scale must change together.
 */
#include "timing/race/track/PistaDati.h"

namespace corvane::timing {

namespace {

const QString kQAll = QStringLiteral(
    "SELECT idx, Nome, FormLeft, FormTop, FormWidth, FormHeight, ScaleX, ScaleY, ScaleXBox, ScaleYBox "
    "FROM piste ORDER BY Nome, idx");
const QString kQForm = QStringLiteral(
    "UPDATE piste SET FormLeft = :pLeft, FormTop = :pTop, FormWidth = :pWidth, FormHeight = :pHeight "
    "WHERE idx = :pPista");
const QString kQDel1 = QStringLiteral("DELETE FROM piste WHERE idx = :pPista");
const QString kQDelBox = QStringLiteral("DELETE FROM pisteBox WHERE idx = :pPista");
const QString kQDelPercorso = QStringLiteral("DELETE FROM pisteXY WHERE idx = :pPista");
const QString kQPercorso = QStringLiteral("SELECT inc, posX, posY FROM pisteXY WHERE idx = :pPista ORDER BY inc");
const QString kQBox = QStringLiteral("SELECT inc, posX, posY FROM pisteBox WHERE idx = :pPista ORDER BY inc");
const QString kQInsertPercorso =
    QStringLiteral("INSERT INTO pisteXY (idx, inc, posX, posY) VALUES (:pPista, :pInc, :pPosx, :pPosy)");
const QString kQInsertBox =
    QStringLiteral("INSERT INTO pisteBox (idx, inc, posX, posY) VALUES (:pPista, :pInc, :pPosx, :pPosy)");
const QString kQScala = QStringLiteral("UPDATE piste SET ScaleX = :pScalex, ScaleY = :pScaley WHERE idx = :pPista");
const QString kQScalaBox =
    QStringLiteral("UPDATE piste SET ScaleXBox = :pScalex, ScaleYBox = :pScaley WHERE idx = :pPista");
// Should several tracks share a name, the lowest idx comes first, and TrovaNome and LeggiImmagine
// both take that row.
const QString kQNome = QStringLiteral("SELECT idx, BMP FROM piste WHERE Nome = :pNome ORDER BY idx");
const QString kQImmagine = QStringLiteral("SELECT BMP FROM piste WHERE idx = :pPista");
const QString kQInsert = QStringLiteral("INSERT INTO piste (Nome, BMP) VALUES (:pNome, :pBMP)");
const QString kQUpdate = QStringLiteral("UPDATE piste SET Nome = :pNome, BMP = :pBMP WHERE idx = :pPista");

// A NULL column counts as 0, which the users of these values treat as "not stored": no scaling,
// default window position.
int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

}  // namespace

// Converts a stored coordinate to a view side of `lato` pixels: x = 400 saved at width 800 gives
// 400 * 600 / 800 = 300 in a view 600 wide. The product is formed in 64 bits so that it cannot
// overflow, and the division drops the fraction. A scale of 0 returns the value unchanged.
int CoordinataDisplay(int valore, int lato, int scala) {
    if (scala == 0) return valore;
    return static_cast<int>(static_cast<int64_t>(valore) * lato / scala);
}

// --- the track library -------------------------------------------------------------------

bool TDatiPista::ApriElenco() {
    ChiudiElenco();
    if (!sessione_) return false;
    try {
        const db::Result r = sessione_->Execute(kQAll);
        for (const QVariantList &row : r.rows) {
            RigaPista p;
            p.idx = Intero(row[0]);
            p.nome = row[1].toString();
            p.formLeft = Intero(row[2]);
            p.formTop = Intero(row[3]);
            p.formWidth = Intero(row[4]);
            p.formHeight = Intero(row[5]);
            p.scaleX = Intero(row[6]);
            p.scaleY = Intero(row[7]);
            p.scaleXBox = Intero(row[8]);
            p.scaleYBox = Intero(row[9]);
            elenco_.push_back(p);
        }
    } catch (const db::DbError &) {
        elenco_.clear();
        return false;
    }
    aperto_ = true;
    corrente_ = elenco_.empty() ? -1 : 0;
    return true;
}

void TDatiPista::ChiudiElenco() {
    aperto_ = false;
    elenco_.clear();
    corrente_ = -1;
}

// Ignores a row outside the list, such as the -1 a list widget reports when nothing is selected.
void TDatiPista::ImpostaCorrente(int riga) {
    if (riga >= 0 && riga < static_cast<int>(elenco_.size())) corrente_ = riga;
}

// The pointer leads into `elenco_` and is valid only until the list is opened or closed again.
const RigaPista *TDatiPista::RigaCorrente() const {
    if (!aperto_ || corrente_ < 0 || corrente_ >= static_cast<int>(elenco_.size())) return nullptr;
    return &elenco_[static_cast<size_t>(corrente_)];
}

// --- the current track -------------------------------------------------------------------

QString TDatiPista::CaricaPista(int w, int h) {
    const QString nome = ScegliPista();
    RicaricaPunti(w, h);
    return nome;
}

// Replaces the points in memory with the stored ones. Edits not yet saved are lost, which is why
// both modified flags are cleared.
void TDatiPista::RicaricaPunti(int w, int h) {
    ApriPercorso();
    CaricaPercorso(w, h);
    ApriBox();
    CaricaBox(w, h);
    percorsoModificato = false;
    boxModificato = false;
}

void TDatiPista::ChiudiQuery() {
    ChiudiElenco();
    righePercorso_.reset();
    righeBox_.reset();
    incBox_.clear();
}

bool TDatiPista::PistaValida() const {
    if (idPista < 0 || !aperto_) return false;
    for (const RigaPista &r : elenco_)
        if (r.idx == idPista) return true;
    return false;
}

// Makes the row of `idPista` current and copies its scales. An unset id (-1) or one no longer in
// the list, as after a deletion, falls back to the first row, and `idPista` follows. A row chosen
// with ImpostaCorrente lasts only if its idx was put into `idPista` before this call; otherwise
// `corrente_` moves back.
QString TDatiPista::ScegliPista() {
    if (!aperto_) ApriElenco();
    QString nome;
    if (elenco_.empty()) {
        scalaX = scalaY = scalaXBox = scalaYBox = 1;
    } else {
        int scelta = 0;
        if (idPista != -1) {
            for (size_t i = 0; i < elenco_.size(); ++i)
                if (elenco_[i].idx == idPista) {
                    scelta = static_cast<int>(i);
                    break;
                }
        }
        corrente_ = scelta;
        const RigaPista &r = elenco_[static_cast<size_t>(scelta)];
        idPista = r.idx;
        nome = r.nome;
        scalaX = r.scaleX;
        scalaY = r.scaleY;
        scalaXBox = r.scaleXBox;
        scalaYBox = r.scaleYBox;
    }
    return nome;
}

// Gives the stored window rectangle with defaults for unusable values: left 0, top 0, width 150,
// height 500 becomes 20, 10, 600, 500. Nothing is returned when the current row belongs to another
// track than `idPista`.
std::optional<QRect> TDatiPista::LeggiPosizioneForm() const {
    const RigaPista *r = RigaCorrente();
    if (!r || r->idx != idPista) return std::nullopt;
    const int left = r->formLeft == 0 ? 20 : r->formLeft;
    const int top = r->formTop == 0 ? 10 : r->formTop;
    const int width = r->formWidth < 200 ? 600 : r->formWidth;
    const int height = r->formHeight < 200 ? 400 : r->formHeight;
    return QRect(left, top, width, height);
}

void TDatiPista::SalvaPosizioneForm(const QRect &g) {
    const RigaPista *r = RigaCorrente();
    if (!r || r->idx != idPista || !sessione_) return;
    try {
        sessione_->Execute(kQForm, {{"pLeft", g.left()},
                                    {"pTop", g.top()},
                                    {"pWidth", g.width()},
                                    {"pHeight", g.height()},
                                    {"pPista", idPista}});
        // The cached row is updated only after the statement succeeded, so LeggiPosizioneForm sees
        // the new position without reading the list again. On an error the row keeps its old
        // values.
        auto &riga = elenco_[static_cast<size_t>(corrente_)];
        riga.formLeft = g.left();
        riga.formTop = g.top();
        riga.formWidth = g.width();
        riga.formHeight = g.height();
    } catch (const db::DbError &) {
    }
}

// Reads the points of `idPista` in `inc` order. An empty vector means a track without points,
// nullopt a missing session or a failed query. `inc`, when given, receives one number per point
// and is emptied on an error, so it stays parallel to the result.
std::optional<std::vector<QPoint>> TDatiPista::LeggiPunti(const QString &sql, std::vector<int> *inc) {
    if (!sessione_) return std::nullopt;
    try {
        const db::Result r = sessione_->Execute(sql, {{"pPista", idPista}});
        std::vector<QPoint> punti;
        for (const QVariantList &row : r.rows) {
            if (inc) inc->push_back(Intero(row[0]));
            punti.emplace_back(Intero(row[1]), Intero(row[2]));
        }
        return punti;
    } catch (const db::DbError &) {
        if (inc) inc->clear();
        return std::nullopt;
    }
}

void TDatiPista::ApriPercorso() { righePercorso_ = LeggiPunti(kQPercorso, nullptr); }

void TDatiPista::ApriBox() {
    incBox_.clear();
    righeBox_ = LeggiPunti(kQBox, &incBox_);
}

// Converts the rows last read by ApriPercorso, without a query, so a new view size can be applied
// by calling it again. It always starts from the stored values, so rounding does not add up over
// several resizes. Edits in `punti` are overwritten, and rows beyond kMaxPuntiPista are left out.
void TDatiPista::CaricaPercorso(int w, int h) {
    nLista_ = 0;
    punti.fill(QPoint(-1, -1));
    if (righePercorso_) {
        for (const QPoint &p : *righePercorso_) {
            if (nLista_ >= kMaxPuntiPista) break;
            punti[static_cast<size_t>(nLista_++)] =
                QPoint(CoordinataDisplay(p.x(), w, scalaX), CoordinataDisplay(p.y(), h, scalaY));
        }
    }
    nPunti = nLista_;
}

void TDatiPista::CaricaBox(int w, int h) {
    testiBox_.fill(QStringLiteral("?,?"));
    box.fill(QPoint(-1, -1));
    if (!righeBox_) return;
    for (size_t i = 0; i < righeBox_->size(); ++i) {
        // A box row names its slot in `inc`, so gaps between rows do not shift the boxes. Numbers
        // outside the slots are skipped, and of two rows for one slot the later wins.
        const int slot = incBox_[i];
        if (slot < 0 || slot >= kBoxPista) continue;
        const QPoint &p = (*righeBox_)[i];
        const QPoint d(CoordinataDisplay(p.x(), w, scalaXBox), CoordinataDisplay(p.y(), h, scalaYBox));
        box[static_cast<size_t>(slot)] = d;
        testiBox_[static_cast<size_t>(slot)] = (d.x() < 0 || d.y() < 0) ? QStringLiteral("?,?") : TestoPunto(d);
    }
}

// --- path edits --------------------------------------------------------------------------

QString TDatiPista::TestoPunto(const QPoint &p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

QStringList TDatiPista::RighePercorso() const {
    QStringList l;
    for (int i = 0; i < nLista_; ++i) l << TestoPunto(punti[static_cast<size_t>(i)]);
    return l;
}

bool TDatiPista::AppendiPunto(const QPoint &p) { return InseriscePunto(nLista_, p); }

// Inserts before position `i`; `i` equal to the count appends. A full list or a position outside
// it changes nothing and returns false.
bool TDatiPista::InseriscePunto(int i, const QPoint &p) {
    if (nLista_ >= kMaxPuntiPista || i < 0 || i > nLista_) return false;
    // Shifting runs from the end so that no point is overwritten before it was copied: inserting X
    // at 1 into A, B, C gives A, X, B, C.
    for (int k = nLista_; k > i; --k) punti[static_cast<size_t>(k)] = punti[static_cast<size_t>(k - 1)];
    punti[static_cast<size_t>(i)] = p;
    ++nLista_;
    percorsoModificato = true;
    return true;
}

// Returns the position to select afterwards, -1 when no point is left. With three points, deleting
// 0 returns 0 and deleting 2 returns 1. A position outside the list deletes nothing and is moved
// to the nearest valid one, so 5 gives 2.
int TDatiPista::EliminaPunto(int i) {
    if (i < 0 || i >= nLista_) return nLista_ > 0 ? std::min(std::max(i, 0), nLista_ - 1) : -1;
    for (int k = i; k < nLista_ - 1; ++k) punti[static_cast<size_t>(k)] = punti[static_cast<size_t>(k + 1)];
    --nLista_;
    // The freed place goes back to (-1, -1), the mark CaricaPercorso gives unused places.
    punti[static_cast<size_t>(nLista_)] = QPoint(-1, -1);
    percorsoModificato = true;
    if (nLista_ == 0) return -1;
    return i < nLista_ ? i : nLista_ - 1;
}

void TDatiPista::SvuotaPercorso() {
    for (int k = 0; k < nLista_; ++k) punti[static_cast<size_t>(k)] = QPoint(-1, -1);
    nLista_ = 0;
    percorsoModificato = true;
}

// --- box edits ---------------------------------------------------------------------------

void TDatiPista::ImpostaBox(int slot, const QPoint &p) {
    if (slot < 0 || slot >= kBoxPista) return;
    box[static_cast<size_t>(slot)] = p;
    testiBox_[static_cast<size_t>(slot)] = TestoPunto(p);
    boxModificato = true;
}

void TDatiPista::AnnullaBox(int slot) {
    if (slot < 0 || slot >= kBoxPista) return;
    box[static_cast<size_t>(slot)] = QPoint(-1, -1);
    testiBox_[static_cast<size_t>(slot)] = QStringLiteral("?,?");
    boxModificato = true;
}

void TDatiPista::AnnullaTuttiBox() {
    for (int i = 0; i < kBoxPista; ++i) AnnullaBox(i);
}

bool TDatiPista::BoxImpostato(int slot) const {
    if (slot < 0 || slot >= kBoxPista) return false;
    const QPoint &p = box[static_cast<size_t>(slot)];
    // Zero counts as unset too: the -1 of an unset slot can become 0 when scaled down, as in -1 *
    // 400 / 800.
    return p.x() > 0 && p.y() > 0;
}

// --- stores ------------------------------------------------------------------------------

bool TDatiPista::SalvaPunti(const QString &cancella, const QString &scala, const QString &inserisci,
                            const QPoint *p, int n, int w, int h, QString *errore) {
    if (!sessione_) return false;
    try {
        // Deletion, scale and new points share one transaction, committed after the last insert,
        // because points measured against another scale would land in the wrong place.
        db::Transaction t(*sessione_);
        sessione_->Execute(cancella, {{"pPista", idPista}});
        sessione_->Execute(scala, {{"pScalex", w}, {"pScaley", h}, {"pPista", idPista}});
        // The array index becomes `inc`: the order of the path points, or the slot number of a
        // box. `p` must hold at least `n` points.
        for (int i = 0; i < n; ++i)
            sessione_->Execute(inserisci, {{"pPista", idPista}, {"pInc", i}, {"pPosx", p[i].x()}, {"pPosy", p[i].y()}});
        t.Commit();
    } catch (const db::DbError &e) {
        if (errore) *errore = e.message();
        return false;
    }
    return true;
}

// The writable cached row, or null when the current row is not that of `idPista`, so a store never
// changes another track's row.
RigaPista *TDatiPista::RigaPistaCorrente() {
    const RigaPista *r = RigaCorrente();
    return r && r->idx == idPista ? &elenco_[static_cast<size_t>(corrente_)] : nullptr;
}

// `w` and `h` must be the size of the view the points now refer to, as they become the new scale.
// `righePercorso_` still holds the rows of the old scale, so ApriPercorso has to run before the
// next CaricaPercorso.
bool TDatiPista::SalvaPercorso(int w, int h, QString *errore) {
    if (!SalvaPunti(kQDelPercorso, kQScala, kQInsertPercorso, punti.data(), nLista_, w, h, errore)) return false;
    scalaX = w;
    scalaY = h;
    // The cached row must follow the new scale, because ScegliPista takes the scales from it
    // without reading the database.
    if (RigaPista *r = RigaPistaCorrente()) {
        r->scaleX = w;
        r->scaleY = h;
    }
    return true;
}

bool TDatiPista::SalvaBox(int w, int h, QString *errore) {
    // All slots are written, unset ones as (-1, -1), so that the index stays the slot number.
    if (!SalvaPunti(kQDelBox, kQScalaBox, kQInsertBox, box.data(), kBoxPista, w, h, errore)) return false;
    scalaXBox = w;
    scalaYBox = h;
    if (RigaPista *r = RigaPistaCorrente()) {
        r->scaleXBox = w;
        r->scaleYBox = h;
    }
    return true;
}

// Deletes the track row first and its points only when that worked. The list is closed in every
// case, so the next ScegliPista reads it again. The result tells for each part whether it failed.
TDatiPista::EsitoEliminazione TDatiPista::EliminaPista() {
    EsitoEliminazione esito;
    ChiudiElenco();
    if (!sessione_) return {false, false, false};
    const db::Params pista{{"pPista", idPista}};
    try {
        sessione_->Execute(kQDel1, pista);
    } catch (const db::DbError &) {
        // the track stays: so do its points and boxes
        esito.pista = false;
        return esito;
    }
    // Boxes and path are deleted independently: a failure in one does not keep the other from
    // being tried.
    try {
        sessione_->Execute(kQDelBox, pista);
    } catch (const db::DbError &) {
        esito.box = false;
    }
    try {
        sessione_->Execute(kQDelPercorso, pista);
    } catch (const db::DbError &) {
        esito.percorso = false;
    }
    return esito;
}

// --- the new/edit dialog's statements ----------------------------------------------------

std::optional<int> TDatiPista::TrovaNome(const QString &nome) {
    if (!sessione_) throw db::DbError(QStringLiteral("no database session"));
    const db::Result r = sessione_->Execute(kQNome, {{"pNome", nome}});
    if (r.IsEmpty()) return std::nullopt;
    return Intero(r.rows.front()[0]);
}

QByteArray TDatiPista::LeggiImmagine(const QString &nome) {
    if (!sessione_) return {};
    try {
        const db::Result r = sessione_->Execute(kQNome, {{"pNome", nome}});
        if (r.IsEmpty()) return {};
        return r.rows.front()[1].toByteArray();
    } catch (const db::DbError &) {
        return {};
    }
}

// Follows the current row, not `idPista`, so it gives the picture of the track being browsed in
// the choice dialog.
QByteArray TDatiPista::ImmagineCorrente() {
    if (!sessione_ || !RigaCorrente()) return {};
    try {
        const db::Result r = sessione_->Execute(kQImmagine, {{"pPista", RigaCorrente()->idx}});
        return r.IsEmpty() ? QByteArray() : r.rows.front()[0].toByteArray();
    } catch (const db::DbError &) {
        return {};
    }
}

void TDatiPista::InserisciPista(const QString &nome, const QByteArray &jpeg) {
    if (!sessione_) throw db::DbError(QStringLiteral("no database session"));
    sessione_->Execute(kQInsert, {{"pNome", nome}, {"pBMP", jpeg}});
    // The id must be read right after the insert on the same session. If the insert throws,
    // `idPista` keeps the old track. The cached list does not contain the new row until ApriElenco
    // runs again.
    idPista = static_cast<int>(sessione_->LastInsertId());
}

void TDatiPista::AggiornaPista(const QString &nome, const QByteArray &jpeg) {
    if (!sessione_) throw db::DbError(QStringLiteral("no database session"));
    sessione_->Execute(kQUpdate, {{"pNome", nome}, {"pBMP", jpeg}, {"pPista", idPista}});
}

}  // namespace corvane::timing
