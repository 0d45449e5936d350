#pragma once
// A TCP relay on 127.0.0.1 in a thread of its own, between a client and a server, that a
// test makes fail the way a network does: holding every byte (a frozen peer, a cable that
// drops packets) or dropping every connection (a cut that the peers are told of).
#include <QString>
#include <memory>

namespace corvane::test {

class Relay {
public:
    // Listens on `listenPort` of 127.0.0.1 (0: a free one) and forwards to 127.0.0.1:`targetPort`.
    explicit Relay(quint16 targetPort, quint16 listenPort = 0);
    ~Relay();
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    quint16 Port() const;
    // Bytes are kept, in both directions, until Release(); new connections wait too.
    void Hold();
    void Release();
    // Every connection is closed and new ones are refused (closed at once) until Restore().
    void Cut();
    void Restore();
    // Connections accepted so far.
    int Accepted() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace corvane::test
