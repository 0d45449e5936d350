#pragma once
// Plain rules of the heats editor: frequency terms and clash icons, the resolution pass,
// node texts and counts, first empty place, shifts and the acceptance of drops.
#include <QString>
#include <array>

namespace corvane::manager {

constexpr int kPosti = 20;
using Posti = std::array<int, kPosti>;  // driver id per place, 0 empty

// Frequencies in MHz, compared as single-precision values.
bool FreqUguale(float a, float b);  // differ by less than 0.001
bool FreqVicina(float a, float b);  // differ by less than 0.006
bool FreqDigit(float f);            // 99.999 within 0.001: no fixed frequency
bool FreqReale(float f);            // above 0 and not 99.999

// Icon positions of the editor's picture list.
enum IconaBatt { kIconaNessuna = -1, kIconaTransp = 0, kIconaStessa = 1, kIconaVicina = 2, kIconaInUso = 4,
                 kIconaCategoria = 5, kIconaTipo = 9 };

// Clash icons of the 20 places from their frequencies (0 empty): 1 same, 2 near, -1 none.
std::array<int, kPosti> IconeFrequenze(const std::array<float, kPosti> &f);
// The race node's icon from the places' icons: 1 when any place has one, else -1.
int IconaGara(const std::array<int, kPosti> &icone);

// Working entry of a resolution.
struct PostoFreq {
    int id = 0;
    int alt = 0;  // alternative in use: highest i whose freq_i equals freq; 0 none
    float freq = 0;
    float alternative[3] = {0, 0, 0};
};
// Alternative in use of a driver: highest i (1..3) whose value is the same as `freq`.
int AlternativaInUso(float freq, float f1, float f2, float f3);
// Moves clashing places to a usable alternative, from place 20 down to 1; returns how many
// changed and marks them in `cambiati`.
int RisolviPassaggio(std::array<PostoFreq, kPosti> &posti, std::array<bool, kPosti> &cambiati);

// First empty place (0-based), -1 when the race is full.
int PrimoPostoVuoto(const Posti &p);
bool Contiene(const Posti &p, int id);  // id > 0 among the places
int Occupati(const Posti &p);
// The race moved one place up (place p gets p + 1, place 20 empty) or down.
Posti Sposta(const Posti &p, bool su);

// Node texts.
QString TestoTipo(const QString &nome);                                   // kind node
QString TestoCategoria(const QString &etichetta, const QString &descriz);  // category node
QString TestoGara(bool finale, const QString &livello, const QString &lettera, const QString &descriz);
struct DatiPilota {
    int idx = 0;
    QString nome, cognome, naz;
    int rank = 0;
    float freq = 0, freq1 = 0, freq2 = 0, freq3 = 0;
};
QString TestoPostoVuoto(int posto);
QString TestoPosto(const QString &prefisso, const DatiPilota &d);  // prefisso: "%02d" of the place
QString TestoFreqPosto(int i, float f);                              // "%d) %6.3f"
QString TestoIntestazione(const QString &etichetta, const QString &descriz, const QString &conta);
QString TestoPilota(const DatiPilota &d);
QString TestoFreqPilota(const DatiPilota &d);  // empty when no alternative is entered
// Rewrites the count at the end of a node text: "... (n)"; other texts are kept.
QString ConConta(const QString &testo, int conta);

// A driver from the drivers tree dropped on a race.
bool AccettaPilota(int catPilota, int catGara, int tipoGara, int livelloGara, bool giaInGara);

// A place of the heats tree dragged onto another place.
struct PostoTrascinato {
    int gara = 0, tipo = 0, cat = 0;  // its race
    int id = 0;                       // driver, 0 empty
};
struct Bersaglio {
    bool record = false;  // a kind, category, race or place node
    bool gara = false;    // a race node
    bool posto = false;   // a place node
    int numGara = -1, tipo = 0, catGara = 0;
    Posti postiGara{};  // places of the target's race
};
bool AccettaSpostamento(const PostoTrascinato &s, const Bersaglio &b, bool ctrl);

}  // namespace corvane::manager
