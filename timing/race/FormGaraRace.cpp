// TFormGara: loading a heat, the end of a race, and clearing the screen.
#include "manager/core/db/OrdinaPartenza.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormStop.h"
#include "timing/race/RaceTexts.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QPainter>
#include <functional>
#include <stdexcept>

namespace corvane::timing {

namespace {

// Without a database object the caller's default is returned, so settings lookups still give a
// usable value.
QString Leggi(const QString &chiave, const QString &def) { return DataB ? DataB->LeggiImpo(chiave, def) : def; }

// Key A, else key B: B with the empty text as default, then A with B's value as default.
QString AltrimentiB(const QString &a, const QString &b) { return Leggi(a, Leggi(b, QString())); }

// The settings key for a run's length: final 1, number 1, code "G", category 0 gives
// "durata;1;1;G;0". An empty code keeps its place, as in "durata;1;2;;3", so the position of each
// field stays fixed.
QString Durata(int f, int n, const QString &s, int c) {
    return QStringLiteral("durata;%1;%2;%3;%4").arg(f).arg(n).arg(s).arg(c);
}

// "h:m[:s]" read as a time; throws on a text that is not one.
TDateTime LeggiOra(const QString &testo, bool conSecondi) {
    // An empty text still splits into one empty part, which fails the number test below and
    // throws.
    const QStringList parti = testo.trimmed().split(QLatin1Char(':'));
    if (parti.isEmpty() || parti.size() > 3) throw std::runtime_error("invalid time");
    // Parts left out stay 0: "5" is five hours, "1:30" is one hour thirty.
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parti.size(); ++i) {
        bool ok = false;
        v[i] = parti[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0) throw std::runtime_error("invalid time");
    }
    // Seconds are dropped unless asked for, though they must still be valid numbers: "1:30:45"
    // gives 1:30:00 when conSecondi is false.
    return EncodeTime(v[0], v[1], conSecondi ? v[2] : 0, 0);
}

// A null column becomes an empty text, so callers can join the fields without testing them.
QString Campo(const db::Result &r, const QString &c, int row = 0) {
    const QVariant v = r.Value(c, row);
    return v.isNull() ? QString() : v.toString();
}

// A null or non-numeric column counts as 0, so the caller cannot tell it from a stored 0.
int Intero(const db::Result &r, const QString &c, int row = 0) {
    bool ok = false;
    const int v = r.Value(c, row).toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// Sets laps, time, minimum lap and start type of the run. With separate durations enabled, the
// text is looked up from the most specific key to the most general, and the run is written only at
// the end. A duration that cannot be read throws before that, and CaricaBatteria then puts all the
// defaults in place.
void TFormGara::ImpostaDurata(int nFinale, const QString &codFinale, int cat, int finale) {
    s_gara &g = core_.Gara();
    const s_impo &imp = core_.Impo();
    // Without separate durations every run takes the general settings, and no key is looked up.
    if (!imp.tempiDiff) {
        g.giriGara = imp.giriGara;
        g.tempoGara = imp.tempoGara;
        g.tempoMinimo = imp.tempoMinimo;
        g.tipoStart = imp.motonautica ? 0 : static_cast<uint8_t>(imp.start & 0xFF);
        return;
    }
    const int F = finale, N = nFinale, C = cat;
    const QString S = codFinale;
    QString v;
    // The category's own value wins over the one stored under category 0.
    if (F == 1 && N == 1) {
        v = AltrimentiB(Durata(F, N, S, C), Durata(F, N, S, 0));
        // Finals whose code sorts after "G" share the values of "G" when they have none of their
        // own: "H" falls back, "B" does not. The comparison is by character code and
        // case-sensitive.
        if (v.isEmpty() && QString::compare(S, QStringLiteral("G"), Qt::CaseSensitive) > 0)
            v = AltrimentiB(Durata(F, N, QStringLiteral("G"), C), Durata(F, N, QStringLiteral("G"), 0));
    } else if (F == 1 && N != 0 && N != 1) {
        // The final's code is left out of these keys, so for number 2 and category 3 the lookup is
        // "durata;1;2;;3" and then "durata;1;2;;0".
        v = AltrimentiB(Durata(F, N, QString(), C), Durata(F, N, QString(), 0));
    } else {
        v = AltrimentiB(Durata(F, 0, QString(), C), Durata(F, N, QString(), 0));
    }
    // Last resort: the key with the code and category 0, with the general race time as its
    // default. That time is written as hours and minutes, eight minutes being "00:08", because the
    // text is parsed again below.
    if (v.isEmpty()) {
        const TimeParts t = DecodeTime(imp.tempoGara);
        v = Leggi(QStringLiteral("durata;%1;%2;%3;0").arg(F).arg(N).arg(S),
                  QString::asprintf("%02d:%02d", static_cast<int>(t.hours), t.minutes));
    }
    bool numero = false;
    // One text serves both kinds of race: "20" is a number and means 20 laps, "00:08" is not and
    // means a time. A plain "0" is no lap count either and goes on to be read as a time of zero.
    const int giri = v.trimmed().toInt(&numero);
    TDateTime tempoGara;
    int giriGara = 0;
    if (numero && giri > 0) {
        giriGara = giri;
        // A race by laps has no time limit, except in motonautica, where the general time applies
        // along with the laps.
        tempoGara = imp.motonautica ? imp.tempoGara : 0;
    } else {
        // A text that is neither a lap count nor a time throws here, and no field of the run has
        // been changed yet.
        tempoGara = LeggiOra(v, false);
    }
    // the minimum lap: "m:ss", read as hours 0; a bad text gives 0
    TDateTime minimo = 0;
    const QString m = AltrimentiB(QStringLiteral("minimo;%1").arg(C), QStringLiteral("minimo;0"));
    if (!m.isEmpty()) {
        try {
            // The hour is put in front so that "1:20" is read as "0:1:20", one minute twenty. A
            // text that already has three parts would become four, which is refused and gives 0.
            minimo = LeggiOra(QStringLiteral("0:") + m, true);
        } catch (...) {
            // Caught here so that a bad minimum does not throw away the laps and time already
            // worked out.
            minimo = 0;
        }
    }
    g.giriGara = giriGara;
    g.tempoGara = tempoGara;
    // Type 1 is left for runs outside motonautica that are either no final or a final numbered -1;
    // the others get 0.
    g.tipoStart = (F == 1 && N != -1) ? 0 : imp.motonautica ? 0 : 1;
    g.tempoMinimo = minimo;
}

// Only transponder types 3 and 4 are checked. One seven-digit number among the driver's
// transponders is enough; a driver with none at all counts as not valid. The const_cast is needed
// to reach the settings from a const method, and they are only read.
bool TFormGara::TranspNonValido(int slot) const {
    const int tipo = const_cast<RaceCore &>(core_).Impo().tipoTransponder;
    if (tipo != 3 && tipo != 4) return false;
    for (int32_t t : core_.Gara().piloti[slot].transp)
        if (t >= 1000000 && t <= 9999999) return false;
    return true;
}

// The flag is optional: a nation not found, an unreadable picture or a database error leaves the
// transparent image that CaricaBatteria put in the slot.
void TFormGara::CaricaBandiera(int slot, const QString &naz) {
    if (!core_.Impo().flagNaz || naz.isEmpty() || !DataB) return;
    try {
        // The nation is bound as a parameter and compared without regard to ASCII case, so "ita"
        // finds "ITA".
        const db::Result r = DataB->DBDatabase1().Execute(
            QStringLiteral("SELECT flag24 FROM country WHERE iso3 = :Piso3 COLLATE NOCASE"), {{QStringLiteral("Piso3"), naz}});
        if (r.IsEmpty()) return;
        QImage img;
        if (!img.loadFromData(r.Value(QStringLiteral("flag24")).toByteArray(), "PNG")) return;
        // A new QImage has undefined pixels, so it is filled before drawing. The flag is stretched
        // to the full 24 by 24 whatever its own size.
        QImage b(24, 24, QImage::Format_ARGB32);
        b.fill(Qt::transparent);
        QPainter p(&b);
        p.drawImage(QRect(0, 0, 24, 24), img);
        p.end();
        // Assigned only once the picture is complete, so an early return never leaves half a flag.
        core_.Gara().piloti[slot].bandiera = b;
    } catch (...) {
    }
}

// Screen rows follow the starting order, not the slot: a driver in slot 4 with ordPartenza 1 is in
// row 0. It must therefore run after the order has been worked out.
void TFormGara::ColoraPiloti() {
    const s_gara &g = core_.Gara();
    for (int i = 0; i < kSlotPiloti; ++i) {
        const s_piloti &p = g.piloti[i];
        if (!p.Usato()) continue;
        const int r = p.ordPartenza - 1;
        // A starting place outside the table has no row to colour.
        if (r < 0 || r >= kSlotPiloti) continue;
        righe[r].l[1]->setToolTip(p.nome);
        righe[r].l[4]->setToolTip(QString());
        // Keeps the slot on the name label, since the row number does not tell which driver is
        // shown there.
        righe[r].l[1]->setProperty("slot", i);
        QPalette pal = righe[r].l[1]->palette();
        pal.setColor(QPalette::WindowText, TranspNonValido(i) ? colori::rosso : colori::bianco);
        righe[r].l[1]->setPalette(pal);
    }
}

// Clears the old run, settles what to do with results already stored, reads durations and drivers,
// sorts the start and only then marks the heat as loaded. A heat or run number of 0 or less ends
// it after the clearing. The order matters: later steps read what earlier ones put in the slots.
void TFormGara::CaricaBatteria(int batteria, int manche, int finale) {
    s_gara &g = core_.Gara();
    s_impo &imp = core_.Impo();
    // Runs before the first use of the settings below.
    if (DataB) DataB->LeggiParametriGara();
    BTN_pausa->setVisible(imp.motonautica && !peers_.loop2 && !peers_.soloDisplay);
    // The third line is there for AzzeraGara, which splits the title and empties that line.
    LAB_titolo->setText(imp.titolo + QLatin1Char('\n') + imp.titolo2 + QStringLiteral("\n "));
    AzzeraGara();
    if (peers_.AzzeraPilotiPista) peers_.AzzeraPilotiPista();
    formStop_->hide();
    TIM_vis->stop();
    TIM_playDown->stop();
    g.fineGara = false;
    g.recupero = false;
    // Stays false on the early returns below, so a cleared or refused heat never counts as loaded.
    g.battCaricata = false;
    g.tStartPass = 0;
    g.batteria = batteria;
    g.manche = manche;
    g.finale = finale;
    g.laps = 0;
    if (batteria <= 0 || manche <= 0) return;

    db::Result sel, orario;
    int nFinale = 0, cat = 0;
    QString codFinale;
    try {
        if (DM_gara) {
            // On the loop2 side the stored data is cleared without a question.
            if (peers_.loop2) {
                DM_gara->CancellaGaraL2(batteria, manche, finale, false);
            } else {
                const db::Result r = DM_gara->FindGara(batteria, manche, finale);
                if (!r.IsEmpty()) {
                    for (int i = 0; i < static_cast<int>(r.rows.size()) && i < kSlotPiloti; ++i) {
                        const int s = Intero(r, QStringLiteral("pilota"), i);
                        // The column pilota is a slot counted from 0 here, while nPilota further
                        // down counts from 1. The laps are kept only to be shown beside the
                        // drivers' names.
                        if (s >= 0 && s < kSlotPiloti) g.piloti[s].giri = Intero(r, QStringLiteral("giri"), i);
                    }
                    MessageRequest q;
                    // The two %s become a marker first and the names go in last, so a "%d" inside
                    // a category name is not taken for the run number. The markers are filled from
                    // left to right, hence the text needs two %s: category, then description.
                    q.text = TG(QStringLiteral("IDS_72"))
                                 .replace(QLatin1String("%s"), QStringLiteral("\x01"))
                                 .replace(QLatin1String("%d"), QString::number(manche));
                    q.text.replace(q.text.indexOf(QChar(1)), 1, Campo(r, QStringLiteral("categoria")));
                    q.text.replace(q.text.indexOf(QChar(1)), 1, Campo(r, QStringLiteral("descriz")));
                    q.type = MsgType::Warning;
                    q.buttons = MsgButtons::YesNo;
                    // "No" is the default, so a stray Enter does not delete stored results.
                    q.defaultButton = mrNo;
                    q.parent = this;
                    if (ShowMessage(q) != mrYes) {
                        // The stored run stays as it is; the laps read above are taken back and
                        // the screen remains cleared.
                        for (auto &p : g.piloti) p.giri = 0;
                        return;
                    }
                    // Queued before the deletion below, and only when there were earlier results
                    // and the user agreed to replace them.
                    DM_gara->AccodaWeb(batteria, manche, finale);
                }
                DM_gara->CancellaGara(batteria, manche, finale, false);
            }
            sel = DM_gara->SelBatt(batteria, finale);
            orario = DM_gara->Orario(batteria, finale);
        }
        nFinale = Intero(sel, QStringLiteral("nFinale"));
        codFinale = Campo(sel, QStringLiteral("codFinale"));
        cat = Intero(sel, QStringLiteral("cat"));
        // ordinaBL or a final numbered -1 selects order 2; otherwise nGiriCons decides between 1
        // and 0.
        if (imp.ordinaBL || (finale == 1 && nFinale == -1))
            g.tipoOrdina = 2;
        else
            g.tipoOrdina = imp.nGiriCons > 0 ? 1 : 0;
        ImpostaDurata(nFinale, codFinale, cat, finale);
    } catch (...) {
        // every duration falls back together to the settings' defaults
        g.giriGara = imp.giriGara;
        g.tempoGara = imp.tempoGara;
        g.tempoMinimo = imp.tempoMinimo;
        g.tipoStart = imp.motonautica ? 0 : static_cast<uint8_t>(imp.start & 0xFF);
        // Also reached when only a duration was bad: the drivers already read stay in sel and are
        // loaded below. If the heat's query itself failed, sel is empty and the places stay
        // without drivers.
        g.tipoOrdina = 0;
    }
    ACT_verifica->setEnabled(imp.tipoTransponder != 0);
    ACT_log->setEnabled(imp.tipoTransponder != 0);
    MostraParametri();
    // Every slot gets a neutral state first, with places 1, 2, 3 and so on. Slots with no row in
    // the heat keep it, and it is the order that remains if the sorting fails.
    for (int i = 0; i < kSlotPiloti; ++i) {
        s_piloti &p = g.piloti[i];
        p.posiz = i + 1;
        p.posizPrec = 0;
        p.ordPartenza = i + 1;
        p.nomeid = 0;
        p.freq = 0;
        p.nome.clear();
        p.nomeBreve.clear();
        p.naz.clear();
        // a nation found in no row keeps no flag of the slot's earlier driver
        p.bandiera = QImage(24, 24, QImage::Format_ARGB32);
        // The new image has undefined pixels until it is filled.
        p.bandiera.fill(Qt::transparent);
        righe[i].l[0]->setText(QStringLiteral("-"));
    }
    // Comes before the loop below, where TranspNonValido examines each driver's transponders.
    if (DM_gara) DM_gara->CaricaTransponder(batteria, finale);
    bool nonValido = false;
    auto bianco = [](QLabel *l) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colori::bianco);
        l->setPalette(pal);
    };
    for (int k = 0; k < static_cast<int>(sel.rows.size()) && k < kSlotPiloti; ++k) {
        bool ok = false;
        const int nPilota = sel.Value(QStringLiteral("nPilota"), k).toInt(&ok);
        // nPilota, not the row's position in the result, decides the slot; a missing or
        // out-of-range number skips the row. If two rows carry the same number, the later one
        // overwrites the earlier.
        if (!ok || nPilota < 1 || nPilota > kSlotPiloti) continue;
        const int s = nPilota - 1;
        s_piloti &p = g.piloti[s];
        const QString cognome = Campo(sel, QStringLiteral("cognome"), k);
        const QString nome = Campo(sel, QStringLiteral("nome"), k);
        p.nomeid = Intero(sel, QStringLiteral("idPilota"), k);
        p.nome = cognome + QLatin1Char(' ') + nome;
        // Surname and initial: "Rossi" and "Mario" give "Rossi M."
        p.nomeBreve = cognome + QLatin1Char(' ') + nome.left(1) + QLatin1Char('.');
        p.freq = sel.Value(QStringLiteral("freq"), k).toFloat();
        p.naz = Campo(sel, QStringLiteral("naz"), k);
        Riga &r = righe[s];
        r.l[0]->setText(QString::number(nPilota));
        r.l[1]->setText(p.nome);
        r.l[7]->setText(p.naz);
        bianco(r.l[0]);
        bianco(r.l[1]);
        bianco(r.l[7]);
        CaricaBandiera(s, p.naz);
        if (peers_.AggiornaPilota) peers_.AggiornaPilota(s, true);
        if (TranspNonValido(s)) nonValido = true;
        if (p.giri != 0) {
            r.l[2]->setText(QString::number(p.giri));
            p.giri = 0;
        }
    }
    // laps of the earlier timing are only shown: a place left without its driver keeps none
    for (auto &p : g.piloti) p.giri = 0;
    g.descGara = QStringLiteral("[%1] %2").arg(Campo(sel, QStringLiteral("categoria")), Campo(sel, QStringLiteral("descriz")));
    LAB_batteria->setText(g.descGara);
    LAB_prova->setText(QString::number(manche));
    // the run's timetable row; beyond the last one the last one
    const int rigaOrario = std::min(manche - 1, static_cast<int>(orario.rows.size()) - 1);
    // Run 3 with two timetable rows uses index min(2, 1) = 1, the last row. With no rows the index
    // is -1, and the planned time is 0 and its label blank.
    if (rigaOrario >= 0 && !orario.Value(QStringLiteral("orario"), rigaOrario).isNull()) {
        g.orarioPrevisto = orario.Value(QStringLiteral("orario"), rigaOrario).toDouble();
        LAB_orario->setText(ToQDateTime(g.orarioPrevisto).toString(QStringLiteral("hh:mm")));
    } else {
        g.orarioPrevisto = 0;
        LAB_orario->clear();
    }
    // Depends on the start type chosen above: the seconds appear only for type 0 and a setting of
    // at least 1.
    LAB_bloccoDecoder->setText(g.tipoStart == 0 && imp.hideDecoder >= 1 ? QStringLiteral("%1 sec.").arg(imp.hideDecoder)
                                                                         : QString());
    // A connected sorter takes precedence over the local one. If it throws, loading goes on with
    // whatever order the slots hold.
    if (peers_.OrdinaPartenza) {
        try {
            peers_.OrdinaPartenza(batteria, manche, nFinale, cat, finale);
        } catch (...) {
        }
    } else if (DataB && DataB->Connesso()) {
        // The sort works on a copy that goes back to the drivers only when it returns normally, so
        // an exception leaves the places 1, 2, 3 set above.
        std::array<StartSlot, kSlotPiloti> posti{};
        for (int i = 0; i < kSlotPiloti; ++i) {
            posti[i].idPilota = g.piloti[i].nomeid;
            posti[i].ordPartenza = g.piloti[i].ordPartenza;
            posti[i].posiz = g.piloti[i].posiz;
        }
        StartOrderRequest req;
        req.batteria = batteria;
        req.nFinale = nFinale;
        req.cat = cat;
        req.finale = finale;
        req.prova = manche;
        req.startOrder = imp.startOrder;
        try {
            OrdinaPartenzaTime(DataB->DBDatabase1(), posti, req);
            for (int i = 0; i < kSlotPiloti; ++i) {
                g.piloti[i].ordPartenza = posti[i].ordPartenza;
                g.piloti[i].posiz = posti[i].posiz;
            }
        } catch (...) {
        }
    }
    // Both calls need the final starting order; the colours go on after the positions are written.
    MostraPosizioni(true);
    ColoraPiloti();
    if (peers_.InviaNuovaGara) peers_.InviaNuovaGara();
    // One warning for the whole heat, however many drivers are affected, and only after the screen
    // is complete.
    if (nonValido && !peers_.loop2) {
        MessageRequest w;
        w.text = TG(QStringLiteral("notvalid"));
        w.type = MsgType::Warning;
        w.parent = this;
        ShowMessage(w);
    }
    if (Decoder() && Decoder()->Attivo()) {
        IMG_start->show();
        IMG_start->tag = 1;
        IMG_startOff->hide();
    }
    // The last step, reached only when none of the early returns was taken.
    g.battCaricata = true;
}

// Resets the run's data and every widget that shows it. CaricaBatteria calls it before the new
// heat is known, so it must leave nothing of the old one on screen.
void TFormGara::AzzeraGara() {
    s_gara &g = core_.Gara();
    core_.AzzeraDatiGara();
    lenti_.Azzera();
    // -1 stands for no row.
    bestRossoRiga_ = -1;
    for (int r = 0; r < kSlotPiloti; ++r) {
        Riga &w = righe[r];
        w.ImgAlarm->hide();
        w.imgBest->hide();
        w.conto->hide();
        w.g1->Imposta(0, colori::grigio, QString());
        w.g2->Imposta(0, colori::grigio, QString());
        w.g1->hide();
        w.g2->hide();
        // Only the value and colours are reset; the bar keeps its own maximum.
        w.fill->Imposta(w.fill->massimo, 0, colori::lime, colori::verde, QString(), colori::bianco);
        w.fill->tag = 0;
        for (int c = 0; c < 8; ++c) {
            w.l[c]->clear();
            w.l[c]->setToolTip(QString());
            QPalette pal = w.l[c]->palette();
            // Column 2, where the laps are written, is yellow; the others are white. This also
            // removes the red that ColoraPiloti may have given to a name.
            pal.setColor(QPalette::WindowText, c == 2 ? colori::giallo : colori::bianco);
            w.l[c]->setPalette(pal);
        }
        CancellaBandiera(r);
    }
    control_.Azzera();
    if (peers_.PulisciLog) peers_.PulisciLog();
    MostraTrascorso(0);
    MostraResta(g.giriGara, 0, g.tempoGara);
    LAB_batteria->clear();
    LAB_prova->clear();
    LAB_orario->clear();
    LAB_oraDiff->clear();
    LAB_bloccoDecoder->clear();
    LAB_giriSalvati->clear();  // the laps saved belong to the run that ended
    Semaforo(0);
    IMG_chTransp->hide();
    if (peers_.AzzeraTranspCambiato) peers_.AzzeraTranspCambiato();
    IMG_start->hide();
    IMG_start->tag = 0;
    IMG_startOff->show();
    PRB_gara->Imposta(PRB_gara->massimo, 0, colori::lime, colori::verde, QString(), colori::bianco);
    // Takes its maximum from PRB_gara, so both bars keep the same scale.
    AbVBar1->Imposta(PRB_gara->massimo, 0);
    PRB_gara->hide();
    IMG_loop2Warn->hide();
    ACT_stampa->setEnabled(false);
    ACT_correzioni->setEnabled(false);
    // The title is padded to three lines before the third is emptied, so a shorter title cannot
    // cause an access past the end of the list.
    QStringList t = LAB_titolo->text().split(QLatin1Char('\n'));
    while (t.size() < 3) t << QString();
    t[2].clear();
    LAB_titolo->setText(t.join(QLatin1Char('\n')));
}

// The window opens at the first line if the settings ask for it. Lines are added even while it
// stays hidden, so righeStop can still return them.
void TFormGara::ElencaFermi() {
    for (const QString &riga : control_.ListaStop()) {
        if (formStop_->isHidden() && core_.Impo().wndStop) formStop_->show();
        formStop_->AggiungiRiga(riga);
    }
}

void TFormGara::MostraFine() {
    // Keeps the finished run readable as a tooltip once AzzeraGara has cleared both labels.
    LAB_batteria->setToolTip(TG(QStringLiteral("ultima")) + QStringLiteral(": ") + LAB_batteria->text() +
                             QStringLiteral("  Manche ") + LAB_prova->text());
    Semaforo(0);
    // A run being recovered ends without a sound. If other sounds are still queued, the end sound
    // is only marked as pending instead of being played over them.
    if (!core_.Gara().recupero) {
        if (!control_.codaSuoni.isEmpty())
            control_.suonoFinePendente = true;
        else
            SuonaEvento(4);
    }
}

// May be called repeatedly while the race runs: the stopped drivers are listed each time, but the
// closing steps start only when the control reports the end and fineGara is not yet set.
// CaricaBatteria clears that flag for the next run.
void TFormGara::FineGara() {
    s_gara &g = core_.Gara();
    ElencaFermi();
    if (!control_.GaraFinita() || g.fineGara) return;
    // Must be matched by the restore at the end. The steps in between cannot skip it by throwing,
    // since passo catches what they throw.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every step runs whatever became of the ones before it; a failure goes to the log and,
    // once all have run, into one box.
    QStringList falliti;
    // Runs one step and turns an exception into an entry in falliti. The plain name goes to the
    // log, the translated key to the message box.
    auto passo = [&](const char *nome, const char *chiave, const std::function<void()> &f) {
        QString errore;
        try {
            f();
            return;
        } catch (const std::exception &e) {
            errore = QString::fromUtf8(e.what());
        } catch (...) {
            errore = TG(QStringLiteral("erroreIgnoto"));
        }
        qWarning("Race end: %s failed (%s); the steps after it go on", nome, qUtf8Printable(errore));
        falliti << QStringLiteral("%1: %2").arg(TG(QString::fromLatin1(chiave)), errore);
    };
    passo("MostraFine", "fineSegnale", [&] { MostraFine(); });
    passo("FermaGara", "fineDecoder", [&] {
        if (Decoder()) Decoder()->FermaGara();
    });
    passo("SalvaGara", "fineSalva", [&] {
        // Emptied before saving, because the results may be reported as stored while the end is
        // still being handled; what the lap count finds later then dates from this save.
        garaScritta_.reset();
        if (DM_gara) DM_gara->SalvaGara();
    });
    passo("AbilitaComandi", "fineComandi", [&] {
        AbilitaComandi(false, false);
        ACT_stampa->setEnabled(true);
        ACT_correzioni->setEnabled(!peers_.loop2);
    });
    passo("fineGara", "fineStato", [&] {
        // Set after the saving step. With battCaricata false the heat no longer counts as loaded.
        g.fineGara = true;
        g.inCorso = false;
        g.battCaricata = false;
        g.pausa = false;
        BTN_pausa->setChecked(false);
    });
    passo("InviaNuovoGiro", "fineFlusso", [&] {
        // A recovered run sends neither the last lap nor the race state.
        if (g.recupero) return;
        InviaNuovoGiro();
        if (peers_.InviaStatoGara) peers_.InviaStatoGara(0, g.trascorso);
    });
    passo("StampaGara", "fineStampa", [&] {
        if (peers_.StampaGara) peers_.StampaGara(true, g.batteria, g.manche, g.finale);
    });
    passo("FermaVideo", "fineVideo", [&] {
        if (peers_.FermaVideo) peers_.FermaVideo();
    });
    // With the journal, the fourth value of garaScritta_ is shown only if the first three match
    // this heat, run and final; otherwise the label stays blank. Without the journal the database
    // is counted directly, and -1 means there is no database object.
    passo("ContaGiri", "fineGiri", [&] {
        // with the journal the count comes when the run's results are stored (GaraScritta)
        if (DM_gara && DM_gara->Giornale()) {
            // stored already while the end was handled (the wait for the results), or later
            const bool scritta = garaScritta_ && (*garaScritta_)[0] == g.batteria && (*garaScritta_)[1] == g.manche &&
                                 (*garaScritta_)[2] == g.finale;
            if (scritta)
                LAB_giriSalvati->setText(QString::number((*garaScritta_)[3]));
            else
                LAB_giriSalvati->clear();
        } else
            LAB_giriSalvati->setText(QString::number(DataB ? DataB->ContaGiri() : -1));
    });
    passo("TIM_backup", "fineBackup", [&] { TIM_backup->start(); });
    passo("SvuotaPendenti", "finePendenti", [&] { core_.SvuotaPendenti(); });
    passo("ACT_ripetiGara", "fineRipeti", [&] { ACT_ripetiGara->setEnabled(true); });
    passo("InviaRisultato", "fineRisultato", [&] {
        if (peers_.loop2 && peers_.InviaRisultato) peers_.InviaRisultato();
    });
    QApplication::restoreOverrideCursor();
    // The box comes after the cursor is restored and after all steps, so waiting for the user
    // holds none of them up.
    if (!falliti.isEmpty()) {
        MessageRequest m;
        m.text = TG(QStringLiteral("fineErrore")).arg(falliti.join(QLatin1Char('\n')));
        m.type = MsgType::Error;
        m.parent = this;
        ShowMessage(m);
    }
}

QStringList TFormGara::righeStop() const { return formStop_->Righe(); }

}  // namespace corvane::timing
