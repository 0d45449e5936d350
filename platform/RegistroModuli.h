#pragma once
// Module registry of a program's start-up: the fixed creation order of its data modules and
// forms (one order per program, given by the program) and the factory of each module that has
// been built. A module not registered yet is left out of the start-up until it is.
#include "platform/StartSequence.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace corvane {

class RegistroModuli {
public:
    explicit RegistroModuli(QStringList ordine) : ordine_(std::move(ordine)) {}

    // The creation order of the program, by class name.
    const QStringList &Ordine() const { return ordine_; }

    // Sets (or replaces) the factory of a module of the order; false for an unknown name.
    bool Imposta(const QString &nome, std::function<Created()> crea);
    bool Registrato(const QString &nome) const { return crea_.contains(nome); }
    // Splash window of the start-up.
    void ImpostaSplash(std::function<std::unique_ptr<QWidget>()> splash) { splash_ = std::move(splash); }

    // The steps of the registered modules, in the order.
    void Prepara(StartSequence &sequenza) const;
    // Runs the whole start-up with `titolo` and the message loop; returns the exit code.
    int Esegui(const QString &titolo) const;

private:
    QStringList ordine_;
    QHash<QString, std::function<Created()>> crea_;
    std::function<std::unique_ptr<QWidget>()> splash_;
};

}  // namespace corvane
