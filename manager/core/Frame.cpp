/*
 * Holds the program-wide tables that join the forms to the main window's frame: pages by number,
 * the corrections window kept apart from them, message receivers and service callbacks.
 * Registrations fill the tables and later lookups read them; InviaA goes through Ricevitore, so a
 * message to an absent receiver ends as 0.
 */
#include "manager/core/Frame.h"

#include <QObject>
#include <array>

namespace corvane::manager {

namespace {

std::array<TPagina, kPagineHost> g_pagine;
std::array<bool, kPagineHost> g_registrate{};
TPagina g_correzioni;
bool g_haCorrezioni = false;

struct Voce {
    MessageReceiver *ricevitore = nullptr;
    QPointer<QObject> vita;
};
// Indexed by the enumerator's value, so a further Destinatario needs a larger array.
std::array<Voce, 4> g_destinatari;

Voce &VoceDi(Destinatario d) { return g_destinatari[static_cast<size_t>(d)]; }

}  // namespace

bool RegistraPagina(int pagina, TPagina p) {
    if (pagina < 0 || pagina >= kPagineHost) return false;
    // Registering the same number again replaces the earlier page.
    g_pagine[pagina] = std::move(p);
    g_registrate[pagina] = true;
    return true;
}

void RegistraCorrezioni(TPagina p) {
    g_correzioni = std::move(p);
    g_haCorrezioni = true;
}

const TPagina *PaginaRegistrata(int pagina) {
    if (pagina == -1) return g_haCorrezioni ? &g_correzioni : nullptr;
    if (pagina < 0 || pagina >= kPagineHost || !g_registrate[pagina]) return nullptr;
    return &g_pagine[pagina];
}

void AzzeraRegistrazioni() {
    g_pagine = {};
    g_registrate = {};
    g_correzioni = {};
    g_haCorrezioni = false;
    g_destinatari = {};
    ServiziFrame() = {};
}

void RegistraDestinatario(Destinatario d, MessageReceiver *r) {
    Voce &v = VoceDi(d);
    v.ricevitore = r;
    v.vita = r ? r->MessageContext() : nullptr;
}

MessageReceiver *Ricevitore(Destinatario d) {
    Voce &v = VoceDi(d);
    // The QPointer turns null when Qt destroys the context object, which keeps the raw pointer
    // from being used afterwards. A receiver registered with a null context therefore counts as
    // absent.
    if (!v.ricevitore || !v.vita) return nullptr;
    return v.ricevitore;
}

intptr_t InviaA(Destinatario d, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data) {
    MessageReceiver *r = Ricevitore(d);
    if (!r) return 0;
    return SendMessage(r, msg, wParam, lParam, std::move(data));
}

TServiziFrame &ServiziFrame() {
    static TServiziFrame s;
    return s;
}

}  // namespace corvane::manager
