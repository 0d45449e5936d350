// Simulated vendor library of decoder type 6 (the calls of timing/decoders/families/LibreriaX2.h). It
// reaches the simulated decoder (timing/decoders/families/SimulatoreX2.h, tools/sim_x2) over TCP at the
// decoder address, which must be on 127.0.0.0/8 ("127.0.0.1" or "127.0.0.1:port", port 5400
// by default), logs in with the user and password, and hands the decoder's passings and status
// to the callbacks inside mdp_sdk_messagequeue_process. Every call is recorded with its
// arguments (the password only by its length); x2sim_registro reads the record.
//
// Peer lines: "AUTH <0|1>", "CLOCK <us> <running>", "LOOP <id> <hex name>",
// "TRANSP <id> <number> <flags>", "PASS <kind> <time>,<loop>,<transponder>,<strength>,<hits>;...",
// "STATUS <kind> <loop> <temperature> <voltage> <noise>,<noise>... ("-" for none)".
// To the peer: "LOGIN <hex user> <hex password>".
#define CORVANE_X2_SOLO_ABI
#include "timing/decoders/families/LibreriaX2.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The C linkage keeps the names unmangled, so a program that loads the plug-in can look each call
// up by its plain name, and the default visibility keeps them exported even when the build hides
// symbols.
#define X2_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Evento;

// State of one decoder connection. Chiudi resets the socket, the login result and the partial
// input. The address, login line, clock, loops and transponders outlive a lost connection, so
// Tenta can reconnect with them.
struct Mta {
    int fd = -1;
    bool connesso = false;
    bool autenticato = false;
    // Bytes received but not yet ended by a newline. A line split over two reads is completed
    // here.
    std::string buf;
    sockaddr_in indirizzo{};
    // Ready "LOGIN" line, sent at each connection. While it is empty, mdp_sdk_messagequeue_process
    // makes no attempt to connect.
    std::string login;
    std::chrono::steady_clock::time_point ultimoTentativo{};
    bool haOrologio = false;
    // Decoder time at the moment inizio, in microseconds. While corre is true, the current time is
    // this base plus what has passed since inizio.
    int64_t baseUs = 0;
    bool corre = false;
    std::chrono::steady_clock::time_point inizio{};
    // Maps keep their elements in place when others are added, so the pointers given out by
    // mta_loop_find and mta_transponder_find hold until the Mta is deleted.
    std::map<uint32_t, mta_loop> loop;
    std::map<uint32_t, mta_transponder> transp;
    Evento *evento = nullptr;
    bool turnoRegistrato = false;
};

// Links the callbacks to their Mta. The Mta points back through evento, which is how a processing
// turn finds whom to call.
struct Evento {
    Mta *mta = nullptr;
    mta_passing_cb passaggio = nullptr;
    mta_decoderstatus_cb stato = nullptr;
};

struct Sdk {
    std::set<Mta *> mta;
};

// Recursive because the exported calls hold it while they use Registra and Vivo, which take it
// again. A plain mutex would deadlock there.
std::recursive_mutex lock;
std::vector<std::string> registro;
// Name of the call that must fail. It is compared by the three alloc calls that return a new
// handle and by mta_connect; another name has no effect.
std::string fallisci;
std::set<void *> vivi;  // handles allocated and not yet released

std::string Testo(const char *s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

void Registra(const std::string &r) {
    std::lock_guard<std::recursive_mutex> l(lock);
    registro.push_back(r);
}

// Gives two digits per byte, so "ab" becomes "6162" and spaces in a name cannot split the line.
// Null or empty text becomes "-", which keeps the field present for a reader that splits on
// blanks. The unsigned cast stops bytes above 127 from being widened to a negative number.
std::string Hex(const char *s) {
    std::string out;
    char b[3];
    for (const char *c = s ? s : ""; *c; ++c) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*c));
        out += b;
    }
    return out.empty() ? "-" : out;
}

std::string DaHex(const std::string &h) {
    std::string out;
    if (h == "-") return out;
    // Reads pairs of digits, "6162" giving "ab". The bound i + 1 leaves out a last digit that has
    // no partner.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

void Chiudi(Mta *m) {
    if (m->fd >= 0) ::close(m->fd);
    m->fd = -1;
    m->connesso = false;
    m->autenticato = false;
    m->buf.clear();
}

void Tenta(Mta *m) {
    const auto ora = std::chrono::steady_clock::now();
    // Every processing turn without a socket comes here, so attempts are kept at least 200 ms
    // apart. The time is stored before trying, which makes failed attempts count too.
    if (ora - m->ultimoTentativo < std::chrono::milliseconds(200)) return;
    m->ultimoTentativo = ora;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&m->indirizzo), sizeof m->indirizzo) != 0) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m->fd = fd;
    m->connesso = true;
    const std::string l = m->login + "\n";
    // A login sent only in part counts as a failure and closes the socket, leaving the next
    // attempt to start afresh. MSG_NOSIGNAL turns a peer that has gone into an error instead of a
    // SIGPIPE that would end the program.
    if (::send(fd, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) Chiudi(m);
}

// Handles one line of the peer; callbacks are collected to run outside the lock.
void Riga(Mta *m, const std::string &riga, std::vector<std::pair<int, std::vector<mta_passing>>> &passaggi,
          std::vector<std::pair<int, mta_decoderstatus>> &stati) {
    std::istringstream in(riga);
    std::string cmd;
    in >> cmd;
    if (cmd == "AUTH") {
        int v = 0;
        in >> v;
        m->autenticato = v != 0;
    } else if (cmd == "CLOCK") {
        long long us = 0;
        int corre = 0;
        in >> us >> corre;
        m->haOrologio = true;
        m->baseUs = us;
        m->corre = corre != 0;
        // The base is tied to the moment the line is handled, so a new CLOCK line restarts the
        // count from its own value.
        m->inizio = std::chrono::steady_clock::now();
    } else if (cmd == "LOOP") {
        mta_loop l{};
        std::string nome;
        in >> l.id >> nome;
        // Longer names are cut. The structure starts zeroed and the last byte is not written, so
        // the name stays terminated.
        std::strncpy(l.name, DaHex(nome).c_str(), sizeof l.name - 1);
        m->loop[l.id] = l;
    } else if (cmd == "TRANSP") {
        mta_transponder t{};
        in >> t.id >> t.number >> t.flags;
        m->transp[t.id] = t;
    } else if (cmd == "PASS") {
        int kind = 0;
        std::string lista;
        in >> kind >> lista;
        std::vector<mta_passing> v;
        std::istringstream li(lista);
        std::string voce;
        while (std::getline(li, voce, ';')) {
            long long t = 0;
            unsigned loop = 0, tr = 0, hits = 0;
            int forza = 0;
            // An entry such as "1000,1,7,-6000,25" gives time 1000, loop 1, transponder id 7,
            // strength -6000 and 25 hits. One with fewer than five readable fields is skipped and
            // the rest of the list still counts.
            if (std::sscanf(voce.c_str(), "%lld,%u,%u,%d,%u", &t, &loop, &tr, &forza, &hits) != 5) continue;
            v.push_back(mta_passing{t, loop, tr, static_cast<int16_t>(forza), static_cast<uint16_t>(hits)});
        }
        passaggi.emplace_back(kind, std::move(v));
    } else if (cmd == "STATUS") {
        mta_decoderstatus s{};
        // Read as int first: extracting straight into an 8-bit field would take a single
        // character, not a number.
        int kind = 0, temp = 0, volt = 0;
        std::string rumori;
        in >> kind >> s.loopId >> temp >> volt >> rumori;
        s.temperature = static_cast<int8_t>(temp);
        s.voltage = static_cast<uint8_t>(volt);
        // "-" alone means no noise values, while "-60,-58" gives two. At most eight are stored;
        // the count is tested before the next value is read, so further ones are ignored.
        if (rumori != "-") {
            std::istringstream ri(rumori);
            std::string r;
            while (s.noiseCount < 8 && std::getline(ri, r, ',')) s.noise[s.noiseCount++] = static_cast<int16_t>(std::stoi(r));
        }
        stati.emplace_back(kind, s);
    }
}

// Looks the address up without dereferencing it, so a released handle can be tested. The set mixes
// Sdk, Mta and Evento, so a true result does not tell the kind; callers cast according to the
// parameter.
bool Vivo(void *h) {
    std::lock_guard<std::recursive_mutex> l(lock);
    return h && vivi.count(h) != 0;
}

}  // namespace

// Returns the full length without the terminator, even when the copy was cut. A caller can pass
// null to learn the size, then a buffer one byte larger. With 10 characters recorded and
// dimensione 5, it copies 4 and a zero and returns 10.
X2_EXPORT int x2sim_registro(char *buf, int dimensione) {
    std::lock_guard<std::recursive_mutex> l(lock);
    std::string tutto;
    for (const std::string &r : registro) tutto += r + "\n";
    if (buf && dimensione > 0) {
        const size_t n = std::min(tutto.size(), static_cast<size_t>(dimensione - 1));
        std::memcpy(buf, tutto.data(), n);
        buf[n] = 0;
    }
    return static_cast<int>(tutto.size());
}

X2_EXPORT void x2sim_azzera() {
    std::lock_guard<std::recursive_mutex> l(lock);
    registro.clear();
}

// The named call fails from now on (empty: none).
X2_EXPORT void x2sim_fallisci(const char *chiamata) {
    std::lock_guard<std::recursive_mutex> l(lock);
    fallisci = chiamata ? chiamata : "";
}

// Handles allocated and not released.
X2_EXPORT int x2sim_vivi() {
    std::lock_guard<std::recursive_mutex> l(lock);
    return static_cast<int>(vivi.size());
}

X2_EXPORT mdp_sdk_handle_t mdp_sdk_alloc(const char *nome, void *contesto) {
    std::lock_guard<std::recursive_mutex> l(lock);
    // Recorded before the failure test, so a call made to fail still appears in the record. Of the
    // context, only its presence is noted.
    Registra("mdp_sdk_alloc(" + Testo(nome) + ", " + (contesto ? "ctx" : "0") + ")");
    if (fallisci == "mdp_sdk_alloc") return nullptr;
    auto *s = new Sdk;
    vivi.insert(s);
    return s;
}

X2_EXPORT void mdp_sdk_dealloc(mdp_sdk_handle_t sdk) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mdp_sdk_dealloc(sdk)");
    // Erasing comes first and decides: a null, unknown or already released handle is not in the
    // set and nothing is deleted. The Mta handles still inside are not released here, so they must
    // be released before the Sdk.
    if (!vivi.erase(sdk)) return;
    delete static_cast<Sdk *>(sdk);
}

X2_EXPORT mta_handle_t mta_handle_alloc(mdp_sdk_handle_t sdk, void *contesto) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra(std::string("mta_handle_alloc(sdk, ") + (contesto ? "ctx" : "0") + ")");
    if (!Vivo(sdk) || fallisci == "mta_handle_alloc") return nullptr;
    auto *m = new Mta;
    static_cast<Sdk *>(sdk)->mta.insert(m);
    vivi.insert(m);
    return m;
}

X2_EXPORT void mta_handle_dealloc(mdp_sdk_handle_t sdk, mta_handle_t mta) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mta_handle_dealloc(sdk, mta)");
    // The Sdk must still be alive. Otherwise the test stops before the erase, and the Mta stays
    // counted by x2sim_vivi.
    if (!Vivo(sdk) || !vivi.erase(mta)) return;
    auto *m = static_cast<Mta *>(mta);
    static_cast<Sdk *>(sdk)->mta.erase(m);
    Chiudi(m);
    delete m;
}

X2_EXPORT mta_eventdata_handle_t mta_eventdata_handle_alloc_live_with_resend(mta_handle_t mta, int a, int b, int c) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mta_eventdata_handle_alloc_live_with_resend(mta, " + std::to_string(a) + ", " + std::to_string(b) + ", " +
             std::to_string(c) + ")");
    if (!Vivo(mta) || fallisci == "mta_eventdata_handle_alloc_live_with_resend") return nullptr;
    auto *e = new Evento;
    e->mta = static_cast<Mta *>(mta);
    // The latest event handle allocated for an Mta is the one that receives the callbacks. The
    // three numbers are only recorded.
    e->mta->evento = e;
    vivi.insert(e);
    return e;
}

X2_EXPORT void mta_eventdata_handle_dealloc(mta_handle_t mta, mta_eventdata_handle_t ev) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mta_eventdata_handle_dealloc(mta, ev)");
    // Needs the Mta alive, so the event handle has to be released before its Mta.
    if (!Vivo(mta) || !vivi.erase(ev)) return;
    static_cast<Mta *>(mta)->evento = nullptr;
    delete static_cast<Evento *>(ev);
}

X2_EXPORT void mta_notify_passing(mta_eventdata_handle_t ev, mta_passing_cb cb) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra(std::string("mta_notify_passing(ev, ") + (cb ? "cb" : "0") + ")");
    if (Vivo(ev)) static_cast<Evento *>(ev)->passaggio = cb;
}

X2_EXPORT void mta_notify_decoderstatus(mta_eventdata_handle_t ev, mta_decoderstatus_cb cb) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra(std::string("mta_notify_decoderstatus(ev, ") + (cb ? "cb" : "0") + ")");
    if (Vivo(ev)) static_cast<Evento *>(ev)->stato = cb;
}

// Only recorded: delivery depends on the callbacks set by the notify calls, not on a subscription.
X2_EXPORT void mta_eventdata_subscribe(mta_eventdata_handle_t, int tipo, int a, int b) {
    Registra("mta_eventdata_subscribe(ev, " + std::to_string(tipo) + ", " + std::to_string(a) + ", " +
             std::to_string(b) + ")");
}

X2_EXPORT void mta_objectdata_subscribe(mta_handle_t, int tipo) {
    Registra("mta_objectdata_subscribe(mta, " + std::to_string(tipo) + ")");
}

// A return of 0 means the arguments were accepted, not that the decoder was reached: the result of
// Tenta is not reported, and later processing turns retry. Use mta_is_authenticated for the login
// outcome.
X2_EXPORT int mta_connect(mta_handle_t mta, const char *indirizzo, const char *utente, const char *password, int flag) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mta_connect(mta, " + Testo(indirizzo) + ", " + Testo(utente) + ", <" +
             std::to_string(password ? std::strlen(password) : 0) + " characters>, " + std::to_string(flag) + ")");
    if (!Vivo(mta) || fallisci == "mta_connect") return -1;
    auto *m = static_cast<Mta *>(mta);
    const std::string a = indirizzo ? indirizzo : "";
    if (a.empty()) return 0;  // no decoder: nothing to reach
    const size_t duePunti = a.find(':');
    const std::string host = a.substr(0, duePunti);
    int porta = 5400;
    if (duePunti != std::string::npos) porta = std::atoi(a.c_str() + duePunti + 1);
    m->indirizzo.sin_family = AF_INET;
    m->indirizzo.sin_port = htons(static_cast<uint16_t>(porta));
    // Only the loopback network: the simulated decoder lives on this computer.
    if (porta <= 0 || porta > 65535 || ::inet_pton(AF_INET, host.c_str(), &m->indirizzo.sin_addr) != 1 ||
        (ntohl(m->indirizzo.sin_addr.s_addr) >> 24) != 127)
        return -1;
    m->login = "LOGIN " + Hex(utente) + " " + Hex(password);
    m->turnoRegistrato = false;
    Tenta(m);
    return 0;
}

X2_EXPORT void mta_disconnect(mta_handle_t mta) {
    std::lock_guard<std::recursive_mutex> l(lock);
    Registra("mta_disconnect(mta)");
    if (!Vivo(mta)) return;
    auto *m = static_cast<Mta *>(mta);
    Chiudi(m);
    // Without this, the next processing turn would connect again.
    m->login.clear();
}

X2_EXPORT int mdp_sdk_messagequeue_process(mdp_sdk_handle_t sdk, int attesa, int timeoutUs, int flags) {
    std::vector<std::pair<int, std::vector<mta_passing>>> passaggi;
    std::vector<std::pair<int, mta_decoderstatus>> stati;
    // Microseconds to milliseconds, kept within 0 to 100: 50000 waits 50 ms, 500000 waits 100 ms
    // and 500 does not wait.
    const int attesaMs = attesa ? std::max(0, std::min(timeoutUs / 1000, 100)) : 0;
    std::unique_lock<std::recursive_mutex> l(lock);
    if (!Vivo(sdk) || static_cast<Sdk *>(sdk)->mta.empty()) return -1;
    Mta *m = *static_cast<Sdk *>(sdk)->mta.begin();
    if (!m->turnoRegistrato) {  // one turn after the other: the first of a connection is recorded
        Registra("mdp_sdk_messagequeue_process(sdk, " + std::to_string(attesa) + ", " + std::to_string(timeoutUs) +
                 ", " + std::to_string(flags) + ")");
        m->turnoRegistrato = true;
    }
    if (m->fd < 0 && !m->login.empty()) Tenta(m);
    // The wait runs without the lock: the program may call in from other threads meanwhile.
    const int fd = m->fd;
    l.unlock();
    pollfd p{fd, POLLIN, 0};
    // With no socket, poll watches nothing and simply sleeps for the wait, so a program calling in
    // a loop does not spin while disconnected.
    const int pronti = ::poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, attesaMs);
    l.lock();
    // Another thread may have released either handle during the wait, so both are checked again
    // before m is touched. The fd comparison below likewise skips a socket that was closed or
    // replaced meanwhile.
    if (!Vivo(sdk) || !Vivo(m)) return -1;
    if (pronti > 0 && m->fd == fd && fd >= 0) {
        char b[4096];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n > 0)
            m->buf.append(b, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            Chiudi(m);
    }
    // Takes complete lines only. With "AUTH 1\nCLO" in the buffer, the first line is handled and
    // "CLO" waits for the next read.
    for (size_t i; (i = m->buf.find('\n')) != std::string::npos;) {
        const std::string r = m->buf.substr(0, i);
        m->buf.erase(0, i + 1);
        Riga(m, r, passaggi, stati);
    }
    Evento *ev = m->evento;
    // Copied while the lock is held, so a notify call from another thread changes the following
    // turn, not this one.
    const mta_passing_cb cbPassaggio = ev ? ev->passaggio : nullptr;
    const mta_decoderstatus_cb cbStato = ev ? ev->stato : nullptr;
    l.unlock();
    // Callbacks run outside the library's lock, as the program may call it back from them.
    for (auto &[kind, v] : passaggi)
        if (cbPassaggio) cbPassaggio(ev, kind, v.data(), static_cast<uint32_t>(v.size()), nullptr);
    for (auto &[kind, s] : stati)
        if (cbStato) cbStato(ev, kind, &s, nullptr);
    return 0;
}

X2_EXPORT int mta_is_authenticated(mta_handle_t mta) {
    std::lock_guard<std::recursive_mutex> l(lock);
    return Vivo(mta) && static_cast<Mta *>(mta)->autenticato ? 1 : 0;
}

// Until a CLOCK line has arrived, or for a handle that is not alive, the computer's own time is
// returned. With a base of 5000000 and two seconds gone, a running clock gives 7000000 and a
// stopped one stays at 5000000.
X2_EXPORT int64_t mta_time_get_utc(mta_handle_t mta) {
    std::lock_guard<std::recursive_mutex> l(lock);
    if (Vivo(mta)) {
        const Mta *m = static_cast<Mta *>(mta);
        if (m->haOrologio) {
            const auto trascorso = std::chrono::steady_clock::now() - m->inizio;
            return m->baseUs + (m->corre ? std::chrono::duration_cast<std::chrono::microseconds>(trascorso).count() : 0);
        }
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

X2_EXPORT mta_appliance_handle_t mta_eventdata_get_appliance_handle(mta_eventdata_handle_t ev) {
    std::lock_guard<std::recursive_mutex> l(lock);
    // The appliance handle is the Mta itself, so it has no release of its own and the find calls
    // can check it with Vivo.
    return Vivo(ev) ? static_cast<Evento *>(ev)->mta : nullptr;
}

X2_EXPORT const mta_transponder *mta_transponder_find(mta_appliance_handle_t app, uint32_t id) {
    std::lock_guard<std::recursive_mutex> l(lock);
    if (!Vivo(app)) return nullptr;
    auto &t = static_cast<Mta *>(app)->transp;
    const auto it = t.find(id);
    // Points into the map, not to a copy: a later TRANSP line with the same id changes what the
    // caller sees.
    return it == t.end() ? nullptr : &it->second;
}

X2_EXPORT const mta_loop *mta_loop_find(mta_appliance_handle_t app, uint32_t id) {
    std::lock_guard<std::recursive_mutex> l(lock);
    if (!Vivo(app)) return nullptr;
    auto &t = static_cast<Mta *>(app)->loop;
    const auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}
