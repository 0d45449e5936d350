/*
 * Turns short fixed-layout text lines from a serial port into passing, clock and status events for
 * three decoder types. The line base collects the bytes on the decoder thread and hands each line
 * to Riga, which cuts its fields out by column. AvviaGara and FermaGara meet that thread through
 * atomics, not locks. Two types are switched by RTS; the third is sent a command and must answer
 * with a synchronisation line before its passings count.
 */
#include "timing/decoders/families/SerSemplici.h"

#include "platform/Clock.h"

namespace corvane {

// On failure `valore` keeps its old value. The length test comes before the reads, so a line cut
// short is refused.
bool CampoDueCifre(const QByteArray &riga, qsizetype pos, int &valore) {
    if (pos + 2 > riga.size()) return false;
    const char a = riga[pos], b = riga[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    valore = (a - '0') * 10 + (b - '0');
    return true;
}

// mid() clips at the end of the line: a field cut short is read from the digits that are there,
// and one wholly beyond the end gives 0.
uint32_t CampoEsadecimale(const QByteArray &riga, qsizetype pos, qsizetype n) {
    bool ok = false;
    const uint32_t v = riga.mid(pos, n).toUInt(&ok, 16);
    return ok ? v : 0;
}

namespace {

TThSerRighe::Forma FormaAt(int codiceStop, int sonnoMs, bool orologio) {
    TThSerRighe::Forma f;
    f.codiceStop = codiceStop;
    f.inizi = "@";
    f.sonnoMs = sonnoMs;
    f.orologio = orologio;
    return f;
}

// After 7000 ms without a line the base sends one "not alive" status, then stays quiet until a
// line is heard again.
TThSerRighe::Forma FormaTranX() {
    TThSerRighe::Forma f;
    f.codiceStop = 2;
    f.inizi = "$#";
    f.watchdogMs = 7000;
    return f;
}

}  // namespace

// --- type 2 ---

TThSerAMB20::TThSerAMB20(int tipo, int numeroPorta, int modo)
    : TThSerRighe(tipo, numeroPorta, modo, FormaAt(2, 40, false)) {
    // Started from this constructor, not the base's, because the thread calls the virtual Riga,
    // which must already be this class's.
    attivo = PortaAperta();
    Avvia();
}

// Stops the thread while this class's Riga and members still exist; the base destructor's own call
// would come too late for that.
TThSerAMB20::~TThSerAMB20() { Ferma(); }

// Probes for the decoder: RTS makes it send, and the base sets `vivo` before it hands a line over.
// While `apertura_` is set Riga discards the lines, so they prove life without causing events.
void TThSerAMB20::Apri() {
    apertura_ = true;
    ImpostaRts(true);
    Attendi([this]() { return vivo.load(); }, kAttesaMs, 100);
    ImpostaRts(false);
    InviaStato(modo, vivo.load(), -1, -1, -1, false, -1);
    apertura_ = false;
}

int64_t TThSerAMB20::AvviaGara() {
    ImpostaRts(true);
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerAMB20::FermaGara() {
    ImpostaRts(false);
    inGara = false;
}

// "@120102034506" is transponder 12 at 01:02:03.450 with 6 hits; the hundredths go out as
// milliseconds.
void TThSerAMB20::Riga(const QByteArray &riga) {
    if (apertura_.load()) return;
    int transponder = 0, ore = 0, minuti = 0, secondi = 0;
    if (!CampoDueCifre(riga, 1, transponder) || !CampoDueCifre(riga, 3, ore) || !CampoDueCifre(riga, 5, minuti) ||
        !CampoDueCifre(riga, 7, secondi))
        return;
    // Handled before the hundredths and hits are read, so a clock line may end after the seconds.
    if (transponder <= 0) {
        InviaOrologio(modo, static_cast<uint16_t>(ore), static_cast<uint16_t>(minuti), static_cast<uint16_t>(secondi), 0);
        return;
    }
    int centesimi = 0, hits = 0;
    if (!CampoDueCifre(riga, 9, centesimi) || !CampoDueCifre(riga, 11, hits)) return;
    InviaPassaggio(modo, transponder, static_cast<uint16_t>(ore), static_cast<uint16_t>(minuti),
                   static_cast<uint16_t>(secondi), static_cast<uint16_t>(centesimi * 10), -1, hits, -1, false, 0, -1,
                   -1, 0, false);
}

// --- type 1 ---

TThSerCompNT::TThSerCompNT(int tipo, int numeroPorta, int modo)
    : TThSerRighe(tipo, numeroPorta, modo, FormaAt(1, 10, true)) {
    attivo = PortaAperta();
    Avvia();
}

TThSerCompNT::~TThSerCompNT() { Ferma(); }

int64_t TThSerCompNT::AvviaGara() {
    ImpostaRts(true);
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerCompNT::FermaGara() {
    ImpostaRts(false);
    inGara = false;
}

void TThSerCompNT::Riga(const QByteArray &riga) {
    int transponder = 0;
    if (!CampoDueCifre(riga, 1, transponder) || transponder <= 0) return;
    // The line carries no time, so the race time at the moment of handling is used: 3723456 ms
    // goes out as 1, 2, 3, 456.
    const uint32_t t = TempoGaraMs();
    InviaPassaggio(modo, transponder, static_cast<uint16_t>(t / 3600000), static_cast<uint16_t>(t / 60000 % 60),
                   static_cast<uint16_t>(t / 1000 % 60), static_cast<uint16_t>(t % 1000), -1, -1, -1, false, 0, -1,
                   -1, 0, false);
}

// --- type 5 ---

TThSerTranX::TThSerTranX(int tipo, int numeroPorta, int modo) : TThSerRighe(tipo, numeroPorta, modo, FormaTranX()) {
    attivo = PortaAperta();
    Avvia();
}

TThSerTranX::~TThSerTranX() { Ferma(); }

int64_t TThSerTranX::AvviaGara() {
    // Cleared before the command goes out, so a quick answer cannot be wiped by a late reset.
    sincronizzato_ = false;
    InviaComando("t");
    SegnaInizioGara();
    inGara = true;
    return 0;
}

void TThSerTranX::FermaGara() { inGara = false; }

void TThSerTranX::InviaComando(const QByteArray &comando) { ScriviPortaDaQualsiasi(comando + "\r\n"); }

void TThSerTranX::Riga(const QByteArray &riga) {
    // Positions count from 1 at the start character.
    auto campo = [&](qsizetype da, qsizetype a) { return CampoEsadecimale(riga, da - 1, a - da + 1); };
    // Status lines are passed on with or without a race. Columns 4 to 5 mean offset 3, two
    // characters.
    if (riga[0] == '#') {
        InviaStato(modo, vivo.load(), static_cast<int32_t>(campo(4, 5)), -1, -1, false, -1);
        return;
    }
    if (!inGara.load()) return;
    const auto transponder = static_cast<int32_t>(campo(6, 11));
    const auto tempo = static_cast<int32_t>(campo(12, 19));
    // The field is read as hexadecimal, so this number arrives as 002709.
    if (transponder == kSincronismo) {
        sincronismo_ = tempo;
        timbroGara = Clock().TickMs();
        sincronizzato_ = true;
        attivo = true;
        return;
    }
    if (!sincronizzato_.load()) return;
    // With synchronisation at 1000, a passing at 62500 gives 61500 ms, sent as 0, 1, 1, 500.
    // Passings at or before the synchronisation time are dropped.
    const int64_t d = static_cast<int64_t>(tempo) - sincronismo_;
    if (d <= 0) return;
    const uint32_t flags = campo(4, 5);
    InviaPassaggio(modo, transponder, static_cast<uint16_t>(d / 3600000), static_cast<uint16_t>(d / 60000 % 60),
                   static_cast<uint16_t>(d / 1000 % 60), static_cast<uint16_t>(d % 1000), 0,
                   static_cast<int32_t>(campo(20, 21)), static_cast<int32_t>(campo(22, 23)), (flags & 0x80) != 0, 0,
                   -1, -1, 0, false);
}

}  // namespace corvane
