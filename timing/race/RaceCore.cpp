/*
 * Turns decoder records into race state. MsgDecoder sorts records by kind and sends passings to
 * Passaggio, which finds the slot and then logs the passing, counts it for a test or records a
 * lap, depending on the inTest, inCorso and recupero flags of the shared s_gara. Outside a test, a
 * passing without a slot waits in pendenti_ until AssegnaPendenti finds an owner for it and
 * records it late. A lap recovery takes the same road with most of the output muted, and
 * FineRecupero closes it. AvviaStatoGara and AzzeraDatiGara set the state that these paths read.
 */
#include "timing/race/RaceCore.h"

#include "platform/Dialogs.h"

#include <exception>

namespace corvane {

namespace {

// Replaces the first "%d" of a translated text; translations never act as format strings.
QString ConNumero(QString testo, int n) {
    // A text without the marker comes back unchanged, and other percent signs in it stay as they
    // are.
    const qsizetype i = testo.indexOf(QLatin1String("%d"));
    if (i >= 0) testo.replace(i, 2, QString::number(n));
    return testo;
}

QString TestoOra(const TDatiPassaggio &d) {
    return QString::asprintf("%02d:%02d:%02d.%03d", int(d.ore), int(d.minuti), int(d.secondi), int(d.millesimi));
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative value.
int16_t A16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace

RaceCore::RaceCore(s_gara &gara, s_impo &impo, IClock &clock) : gara_(gara), impo_(impo), clock_(&clock) {}

RaceCore::RaceCore(s_gara &gara, s_impo &impo) : gara_(gara), impo_(impo) {}

RaceCore::RaceCore() : RaceCore(corvane::Gara(), corvane::Impo()) {}

// Zero is kept free because tickBlocco uses it for "no start block"; a real tick of 0 stored there
// would switch the block off.
uint32_t RaceCore::TempoMs() const {
    const uint32_t t = (clock_ ? *clock_ : corvane::Clock()).TickMs();
    return t == 0 ? 1 : t;
}

QString RaceCore::T(const char *chiave, const char *italiano) const {
    const QString it = QString::fromUtf8(italiano);
    return finestra_ ? finestra_->Traduci(QString::fromLatin1(chiave), it) : it;
}

void RaceCore::Log(const QString &riga) {
    if (log_) log_->AggiungiRiga(riga, NumeroPendenti());
}

// --- Decoder events ---

void RaceCore::MsgDecoder(const WinMessage &m) {
    // The pointer form of any_cast gives nullptr when data holds another type, so a wrong record
    // is handled like a missing one instead of throwing.
    const auto *dati = std::any_cast<TDatiPassaggio>(&m.data);
    MsgDecoder(static_cast<int>(m.wParam), dati);
}

void RaceCore::MsgDecoder(int tipo, const TDatiPassaggio *dati) {
    try {
        switch (tipo) {
        case kDecPassaggio:
            if (dati) Passaggio(*dati);
            break;
        case kDecStato:
            if (finestra_) {
                // A status without a record counts as a live link. A lost link is shown even
                // during a pause, a live one only outside it.
                if (dati && !dati->decoderVivo)
                    finestra_->MostraCollegamento(false);
                else if (!gara_.pausa)
                    finestra_->MostraCollegamento(true);
            }
            if (log_) log_->MostraStato(dati);
            break;
        case kDecOrologio:
            if (dati) {
                gara_.trascorso = TempoDaParti(dati->ore, dati->minuti, dati->secondi, 0);
                // The local tick of this clock record is kept beside the race time it belongs to.
                // The field is signed, so ticks above 2147483647 are stored as negative values.
                gara_.tempoCorrente = static_cast<int32_t>(TempoMs());
            }
            break;
        case kDecDebug:
            if (finestra_) finestra_->DisattivaDebug();
            break;
        default:
            break;
        }
    } catch (...) {
        // the decoder thread waits on this handler: nothing may escape
    }
}

// The scan stops at the first slot holding the number, so arrivatoVisto covers the slots up to
// that match, and all of them when nothing matches.
int RaceCore::CercaTransponder(int32_t numero, bool *arrivatoVisto) const {
    bool visto = false;
    int trovato = -1;
    for (int s = 0; s < kSlotPiloti && trovato < 0; ++s) {
        const s_piloti &p = gara_.piloti[s];
        if (p.arrivato) visto = true;
        if (numero == 0) continue;  // 0 is an empty entry, never a transponder
        for (int k = 0; k < kTranspPilota; ++k) {
            if (p.transp[k] == numero) {
                trovato = s;
                break;
            }
        }
    }
    if (arrivatoVisto) *arrivatoVisto = visto;
    return trovato;
}

void RaceCore::FineRecupero() {
    for (auto &p : gara_.piloti)
        if (p.Usato()) p.arrivato = true;
    // The used slots are already marked as finished here, while recupero and inCorso are still
    // set, so the window can tell this end from that of a live race.
    if (finestra_) finestra_->FineGara();
    gara_.recupero = false;
    gara_.inCorso = false;
    QString testo = T("IDS_19", "Recupero terminato!");
    if (nCorti != 0) testo += ConNumero(T("IDS_20", "\n%d tempi inferiori al minimo non considerati!"), nCorti);
    if (nSconosciuti != 0)
        testo += ConNumero(T("IDS_21", "\n%d passaggi transponder non riconosciuti!"), nSconosciuti);
    ShowInfo(testo);
}

void RaceCore::Passaggio(const TDatiPassaggio &d) {
    if (d.fineRecupero) {
        // Only a recovery can end: a stray record must not finish a race or a loaded heat.
        if (gara_.recupero) FineRecupero();
        return;
    }

    const bool manuale = d.modo == 0;
    bool arrivatoVisto = false;
    int slot = -1;
    if (manuale) {
        // A typed passing carries the zero-based slot itself. The range test protects the indexing
        // of piloti further down.
        if (d.numero >= 0 && d.numero < kSlotPiloti) slot = d.numero;
    } else {
        // A transponder match comes first. Only when no slot holds code 5 can the number 5 mean
        // start number 5, which is slot 4.
        slot = CercaTransponder(d.numero, &arrivatoVisto);
        // Decoders that report start numbers instead of transponder codes.
        if (slot < 0 && d.numero >= 1 && d.numero <= kSlotPiloti &&
            (impo_.tipoTransponder == 1 || impo_.tipoTransponder == 2) && gara_.piloti[d.numero - 1].Usato())
            slot = d.numero - 1;
    }

    // These build the log text only when called and read slot by reference. rigaSlot needs a valid
    // slot and prints it from one, so slot 4 gives "05man. ".
    auto rigaTransp = [&] { return QString::asprintf("%07d- ", int(d.numero)) + TestoOra(d); };
    auto rigaSconosciuto = [&] { return QString::asprintf("<!> %07d", int(d.numero)); };
    auto rigaSlot = [&] {
        return manuale ? QString::asprintf("%02dman. ", slot + 1) + TestoOra(d) : rigaTransp();
    };

    // Nothing runs: the passing only reaches the receive log.
    if (!gara_.inCorso && !gara_.inTest && !gara_.recupero) {
        Log(slot < 0 ? rigaSconosciuto() : rigaSlot());
        return;
    }

    QString riga;
    if (slot < 0) {
        if (!gara_.inTest) {
            TDatiTransp t;
            t.transp = d.numero;
            t.ore = d.ore;
            t.minuti = d.minuti;
            t.secondi = d.secondi;
            t.millesimi = d.millesimi;
            t.hits = d.hits;
            t.strength = d.forza;
            t.trVolt = d.tensioneTransp;
            t.trTemp = d.temperaturaTransp;
            t.bitStato = d.bitStato;
            pendenti_.append(t);
        }
        riga = rigaSconosciuto();
        // The closing Log call skips recoveries, so the line is written here. Once a driver has
        // finished, unknown passings are neither counted nor logged.
        if (gara_.recupero && !arrivatoVisto) {
            ++nSconosciuti;
            Log(riga);
        }
    } else if (gara_.inTest) {
        s_piloti &p = gara_.piloti[slot];
        // A test only counts passings and refreshes the signal values; Registra is not called, so
        // there are no lap times and no standings.
        p.giri += 1;
        p.tickPassaggio = TempoMs();
        p.strength = A16(d.forza);
        p.hits = A16(d.hits);
        p.bitStato = d.bitStato;
        p.trVolt = d.tensioneTransp;
        p.trTemp = d.temperaturaTransp;
        p.suonoGiro = impo_.sndLap != 0;
        riga = rigaTransp();
        if (stream_) stream_->InviaNuovoGiro();
    } else {
        if (gara_.tickBlocco != 0) {
            const uint32_t trascorsi = TickDiff(TempoMs(), static_cast<uint32_t>(gara_.tickBlocco));
            // With hideDecoder at 10, passings up to and including 10000 ms after the start are
            // dropped, typed ones too. The first later one clears tickBlocco, which ends the check
            // for this race.
            if (trascorsi <= static_cast<uint32_t>(impo_.hideDecoder) * 1000u) {
                if (!gara_.recupero) Log(QString());
                return;
            }
            gara_.tickBlocco = 0;
        }
        s_piloti &p = gara_.piloti[slot];
        p.strength = A16(d.forza);
        p.hits = A16(d.hits);
        p.bitStato = d.bitStato;
        p.trVolt = d.tensioneTransp;
        p.trTemp = d.temperaturaTransp;

        // The road of a passing, in this order: the lap is recorded and its rows are made
        // durable (Registra returns once they are), then it goes to the displays, then to the
        // race screen. Nothing shows a lap that a crash would lose.
        Esito esito = Esito::Ignorato;
        // Registra is used rather than RegistraPassaggio because the call to FineGara below
        // depends on esito.
        const bool cambio = Registra(slot, d.ore, d.minuti, d.secondi, d.millesimi, manuale, d.nPassaggio, false, esito);
        if (gara_.recupero) {
            if (p.giroCorto && !p.arrivato) ++nCorti;
        } else if (stream_) {
            stream_->InviaNuovoGiro();
        }

        if (righe_) {
            // ScriviGiro returns nothing, so a failed write can only be noticed by asking here.
            const QString errore = righe_->UltimoErrore();
            if (!errore.isEmpty() && finestra_) finestra_->MostraErrore(T("IDS_22", "Salvataggio giri!"), errore, 2);
        }
        riga = rigaSlot();
        if (finestra_) {
            if (cambio)
                finestra_->MostraPosizioni();
            else
                finestra_->MostraPosizione(slot);
            if (!gara_.recupero) finestra_->MostraGiro(slot);
            // A passing rejected for its time changes nothing; it must not end a race in
            // which nobody has crossed the line yet.
            if (esito != Esito::RifiutatoTempo) finestra_->FineGara();
        }
    }
    if (!gara_.recupero) Log(riga);
}

void RaceCore::AssegnaPendenti() {
    if (!gara_.inCorso || pendenti_.isEmpty()) return;
    try {
        qsizetype i = 0;
        while (i < pendenti_.size()) {
            // The index moves on only past entries that stay. Removing entry 1 of three brings
            // entry 2 to index 1, so none is skipped and the order of arrival is kept.
            const TDatiTransp t = pendenti_.at(i);
            const int slot = CercaTransponder(t.transp, nullptr);
            if (slot < 0) {
                ++i;
                continue;
            }
            s_piloti &p = gara_.piloti[slot];
            p.strength = A16(t.strength);
            p.hits = A16(t.hits);
            p.bitStato = t.bitStato;
            p.trVolt = t.trVolt;
            p.trTemp = t.trTemp;
            RegistraPassaggio(slot, t.ore, t.minuti, t.secondi, t.millesimi, false, 0, true);
            // Removal follows recording, so if recording throws, this entry and the unvisited ones
            // stay in the list for the next call.
            pendenti_.removeAt(i);
        }
    } catch (const std::exception &e) {
        ShowError(T("IDS_45", "Errore nell'assegnazione dei giri!\n") + QString::fromLocal8Bit(e.what()));
    }
    if (finestra_) finestra_->MostraPosizioni();
    Log(QString());
}

// --- Race state ---

void RaceCore::AvviaStatoGara(int64_t tStartPass) {
    // Passings left from an earlier run would otherwise be replayed into this race. The slots are
    // not reset here; AzzeraDatiGara does that.
    pendenti_.clear();
    gara_.trascorso = gara_.tPrimo = gara_.tPrimoGiro = 0;
    gara_.pausaInizio = gara_.pausaTotale = gara_.laps = 0;
    gara_.firstPass = 0;
    gara_.tStartPass = tStartPass;
    gara_.fastPilota = gara_.fastPilotaPrec = -1;
    gara_.giroVeloce = kNessunGiroVeloce;
    gara_.fineGara = false;
    gara_.inTest = false;
    gara_.inCorso = true;
    gara_.tickAvvio = TempoMs();
    gara_.tickBlocco = (gara_.tipoStart == 0 && impo_.hideDecoder > 0) ? static_cast<int32_t>(TempoMs()) : 0;
}

void RaceCore::AzzeraDatiGara() {
    for (auto &p : gara_.piloti) {
        const QImage bandiera = p.bandiera;  // the row's picture belongs to the race window
        // Resets the whole slot, transponders included, so a field that must survive has to be
        // saved first like bandiera.
        p = s_piloti{};
        p.bandiera = bandiera;
    }
    // inCorso, recupero and the pending list keep their values here.
    gara_.inTest = false;
    gara_.trascorso = gara_.tPrimo = 0;
    gara_.firstPass = 0;
    gara_.tStartPass = 0;
    gara_.laps = 0;
}

}  // namespace corvane
