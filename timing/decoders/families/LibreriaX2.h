#pragma once
// The decoder vendor's library as this program uses it: exactly the calls and record fields the
// type-6 driver needs. The calls come from a plug-in (a shared library exporting them with C
// linkage) loaded from the path in the common setting "libreriaX2" (default: "MYLAPSSDK" beside
// the program). tools/x2sim is such a plug-in that talks to the simulated decoder.
#include <cstdint>

extern "C" {

typedef void *mdp_sdk_handle_t;
typedef void *mta_handle_t;
typedef void *mta_eventdata_handle_t;
typedef void *mta_appliance_handle_t;

// A passing: time on the clock of mta_time_get_utc (microseconds), the loop and transponder
// identifiers, the signal strength in hundredths of a decibel and the hit count.
struct mta_passing {
    int64_t utcTime;
    uint32_t loopId;
    uint32_t transponderId;
    int16_t strength;
    uint16_t hits;
};

// A decoder status: the loop, the noise figures of loops 1 to `noiseCount` (decibels), the
// temperature (whole degrees) and the supply voltage (tenths of a volt).
struct mta_decoderstatus {
    uint32_t loopId;
    uint8_t noiseCount;
    int16_t noise[8];
    int8_t temperature;
    uint8_t voltage;
};

struct mta_transponder {
    uint32_t id;
    uint32_t number;
    uint32_t flags;
};

struct mta_loop {
    uint32_t id;
    char name[64];  // zero-ended
};

typedef void (*mta_passing_cb)(mta_eventdata_handle_t handle, int kind, const mta_passing *passings, uint32_t count,
                               void *context);
typedef void (*mta_decoderstatus_cb)(mta_eventdata_handle_t handle, int kind, const mta_decoderstatus *status,
                                     void *context);

}  // extern "C"

// The plug-ins build with the C part alone.
#ifndef CORVANE_X2_SOLO_ABI
#include <QString>

namespace corvane {

struct LibreriaX2 {
    mdp_sdk_handle_t (*mdp_sdk_alloc)(const char *name, void *context) = nullptr;
    void (*mdp_sdk_dealloc)(mdp_sdk_handle_t sdk) = nullptr;
    int (*mdp_sdk_messagequeue_process)(mdp_sdk_handle_t sdk, int attesa, int timeoutUs, int flags) = nullptr;
    mta_handle_t (*mta_handle_alloc)(mdp_sdk_handle_t sdk, void *context) = nullptr;
    void (*mta_handle_dealloc)(mdp_sdk_handle_t sdk, mta_handle_t mta) = nullptr;
    mta_eventdata_handle_t (*mta_eventdata_handle_alloc_live_with_resend)(mta_handle_t mta, int a, int b,
                                                                          int c) = nullptr;
    void (*mta_eventdata_handle_dealloc)(mta_handle_t mta, mta_eventdata_handle_t ev) = nullptr;
    void (*mta_notify_passing)(mta_eventdata_handle_t ev, mta_passing_cb cb) = nullptr;
    void (*mta_notify_decoderstatus)(mta_eventdata_handle_t ev, mta_decoderstatus_cb cb) = nullptr;
    void (*mta_eventdata_subscribe)(mta_eventdata_handle_t ev, int tipo, int a, int b) = nullptr;
    void (*mta_objectdata_subscribe)(mta_handle_t mta, int tipo) = nullptr;
    // 0 when the connection was started.
    int (*mta_connect)(mta_handle_t mta, const char *indirizzo, const char *utente, const char *password,
                       int flag) = nullptr;
    void (*mta_disconnect)(mta_handle_t mta) = nullptr;
    int (*mta_is_authenticated)(mta_handle_t mta) = nullptr;
    int64_t (*mta_time_get_utc)(mta_handle_t mta) = nullptr;
    mta_appliance_handle_t (*mta_eventdata_get_appliance_handle)(mta_eventdata_handle_t ev) = nullptr;
    const mta_transponder *(*mta_transponder_find)(mta_appliance_handle_t app, uint32_t id) = nullptr;
    const mta_loop *(*mta_loop_find)(mta_appliance_handle_t app, uint32_t id) = nullptr;

    // The library of the setting, loaded once per process; nullptr with the reason in `errore`
    // (missing plug-in or a call it lacks; the next call tries again).
    static const LibreriaX2 *Carica(QString &errore);
    // Path of the plug-in from the settings.
    static QString Percorso();
};

}  // namespace corvane
#endif
