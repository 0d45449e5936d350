#pragma once
// Widget-free logic of the Transponder page: the serial port list, the tree of network
// decoders found by a search (with reachability from this computer's adapters), and the
// values handed to a decoder's change of address.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane::timing {

// --- Text functions of the answer lines ---
// Text between "MAC:" (taken from the line's fifth character) and the first ";", trimmed;
// empty when the line has no "MAC:" or no ";" after it.
QString EstraiMAC(const QString &linea);
// Value after `chiave` (skipping one character behind it) up to the next ";", trimmed;
// empty when the key is missing.
QString EstraiCampo(const QString &chiave, const QString &linea);
// Part after the first ";", trimmed; empty without ";".
QString TogliCampo(const QString &linea);
// A value that begins with a double quote loses its enclosing quotes and doubled quotes
// become one; any other value is returned unchanged.
QString Dequota(const QString &valore);

// --- Serial port tree ---
// Record of one node of TRV_comm.
struct TDatiComm {
    int32_t numero = 0;
    QString nome;
};
// Sorts the lines of ElencaPorteCom as text: port 10 comes before port 2.
void OrdinaPorte(QStringList &righe);
struct AlberoPorte {
    QList<TDatiComm> nodi;  // in tree order; the caption is `nome`
    int scelto = -1;        // node of the chosen port; -1 none
};
// Builds the tree from the lines of ElencaPorteCom ("%d;%s"), sorted as text; a line without
// ";" is skipped. A chosen port above 0 that no line has gets a node captioned by
// `mancante` formatted with its number ("?? Com%d non presente!").
AlberoPorte CostruisciPorte(QStringList righe, int portaScelta, const QString &mancante);

// --- Local adapters ---
struct IndirizziAdattatori {
    QStringList indirizzi;  // first IPv4 address of each adapter
    QStringList maschere;   // and its mask, both dotted
};
// Adapters of this computer whose first IPv4 address is not "0.0.0.0". False when the
// system cannot be asked (the lists are left as they were).
bool IndirizziLocali(IndirizziAdattatori &lista);
// Replaces the system's adapter list (tests); nullptr restores it.
void ImpostaFonteAdattatori(std::function<bool(IndirizziAdattatori &)> fonte);

// Four decimal octets of a dotted address; nullopt when the text is not one.
std::optional<std::array<uint8_t, 4>> LeggiOttetti(const QString &testo);

// --- Found decoders tree ---
// Record of one decoder node of TRV_trova.
struct TDatiTrova {
    QString mac;         // "00-04-B7-xx-xx-xx"
    QString indirizzo;   // active IPv4 address
    QString maschera;    // active subnet mask
    bool automatico = false;    // address obtained by the decoder itself (not static)
    bool irraggiungibile = false;  // no adapter of this computer lies in its subnet
};

// A piece of a caption: text shown as it stands (never read as markup), bold or not.
struct ParteTesto {
    QString testo;
    bool grassetto = false;
};

struct NodoTrova {
    QList<ParteTesto> parti;
    QString colore;    // decoder nodes: bar colours ("clLime" to "clGreen", or yellow to red)
    QString coloreA;
    int immagine = -1;  // state image: 0 the address in use, 1 unreachable, -1 none
    TDatiTrova dati;    // decoder nodes only
    QList<NodoTrova> figli;
    // Which answer lines the node took (each kind once).
    bool descrizione = false, nome = false, indirizzo = false;

    // The caption in its tagged form, as the tree draws it.
    QString Caption() const;
    QString TestoPiano() const;  // the pieces joined, without tags
};

// Builds the found-decoders tree from the answer lines of one search. The lines of one
// decoder may come in any order; each kind of line (description, name, address) is taken
// once. `indirizzoScelto` is the address in EDI_tcp. Returns false when the building stopped
// at a malformed line (the nodes added until then stay).
bool CostruisciTrova(const QStringList &righe, const IndirizziAdattatori &adattatori, const QString &indirizzoScelto,
                     QList<NodoTrova> &nodi);

// --- Change of address ---
// The three last bytes of "%X-%X-%X-%X-%X-%X", last byte first.
std::optional<std::array<uint8_t, 3>> CodaMAC(const QString &mac);
// Four octets of a dotted address, last octet first.
std::optional<std::array<uint8_t, 4>> OttettiInversi(const QString &indirizzo);

}  // namespace corvane::timing
