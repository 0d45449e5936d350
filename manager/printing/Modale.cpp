/*
 * Keeps the replaceable dialog handler in a function-local static, built on first use; an empty
 * handler means plain exec().
 */
#include "manager/printing/Modale.h"

namespace corvane::manager {

namespace {
std::function<int(QDialog &)> &Gestore() {
    static std::function<int(QDialog &)> g;
    return g;
}
}  // namespace

int EseguiModale(QDialog &dialogo) { return Gestore() ? Gestore()(dialogo) : dialogo.exec(); }
void SetGestoreModale(std::function<int(QDialog &)> gestore) { Gestore() = std::move(gestore); }

}  // namespace corvane::manager
