#pragma once
// Window messages between threads and forms.
// SendMessage runs the receiver's handler on the receiver's thread and blocks the sender
// until it returned (a direct call when already on that thread). PostMessage queues it.
// Payloads travel by value in `data`.
#include <QObject>
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>

namespace corvane {

constexpr uint32_t WM_USER = 1024;
constexpr uint32_t WM_RETE_SERVER = 1024;
constexpr uint32_t WM_RETE_CLIENT = 1025;
constexpr uint32_t WM_TESTO_RETE = 1026;
constexpr uint32_t WM_STAMPA = 1034;
constexpr uint32_t WM_GIRO_LIBERO = 1035;
constexpr uint32_t WM_GRAFICO = 1035;
constexpr uint32_t WM_AGGIORNA = 1036;
constexpr uint32_t WM_ORARI = 1037;
constexpr uint32_t WM_CLASSIFICA_RT = 1038;
constexpr uint32_t WM_DECODER = 1579;

struct WinMessage {
    uint32_t msg = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    std::any data;  // by-value payload (records, texts)
};

class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    // Runs on the thread of MessageContext().
    virtual intptr_t WndProc(const WinMessage &m) = 0;
    // The QObject whose thread runs WndProc and whose life bounds delivery (a form returns this).
    virtual QObject *MessageContext() = 0;
};

// Blocks until handled. When `cancel` becomes true, or the receiver is destroyed before it
// handled the message, returns 0 without waiting further.
intptr_t SendMessage(MessageReceiver *receiver, WinMessage m, const std::atomic<bool> *cancel = nullptr);
intptr_t SendMessage(MessageReceiver *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data = {},
                     const std::atomic<bool> *cancel = nullptr);
// Queues the message on the receiver's thread and returns at once.
void PostMessage(MessageReceiver *receiver, WinMessage m);
void PostMessage(MessageReceiver *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data = {});

// A receiver made of a function, for plain classes and tests.
class FunctionReceiver : public QObject, public MessageReceiver {
public:
    using Handler = std::function<intptr_t(const WinMessage &)>;
    explicit FunctionReceiver(Handler h, QObject *parent = nullptr) : QObject(parent), handler_(std::move(h)) {}
    intptr_t WndProc(const WinMessage &m) override { return handler_ ? handler_(m) : 0; }
    QObject *MessageContext() override { return this; }

private:
    Handler handler_;
};

}  // namespace corvane
