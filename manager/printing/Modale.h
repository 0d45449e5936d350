#pragma once
// Modal dialogs of the printing part run through one function that tests replace.
#include <QDialog>
#include <functional>

namespace corvane::manager {

// Runs the dialog modally; a handler installed by tests answers in its place.
int EseguiModale(QDialog &dialogo);
void SetGestoreModale(std::function<int(QDialog &)> gestore);

}  // namespace corvane::manager
