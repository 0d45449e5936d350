/*
 * Loads the decoder vendor's plug-in at run time and fills a table of function pointers from its
 * exported names. Carica takes the path from Percorso, looks in a process-wide cache under a
 * mutex, and otherwise loads the library and resolves the calls one by one. The table enters the
 * cache only when no call is missing, so a failed attempt leaves nothing behind.
 */
#include "timing/decoders/families/LibreriaX2.h"

#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <memory>

namespace corvane {

QString LibreriaX2::Percorso() {
    const QString predefinito = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("MYLAPSSDK"));
    const QString p = RegKey::Common().ReadString(QStringLiteral("libreriaX2"), predefinito);
    // A setting stored as an empty text counts as absent, so QLibrary is not handed an empty name.
    return p.isEmpty() ? predefinito : p;
}

const LibreriaX2 *LibreriaX2::Carica(QString &errore) {
    static QMutex lock;
    static QHash<QString, LibreriaX2 *> caricate;  // kept for the life of the process
    QMutexLocker l(&lock);
    const QString percorso = Percorso();
    // The cache goes by path: after a change of the setting the new library is loaded beside the
    // old one, and tables handed out earlier stay valid.
    if (LibreriaX2 *c = caricate.value(percorso)) return c;

    QLibrary libreria(percorso);
    if (!libreria.load()) {
        errore = QStringLiteral("Decoder library \"%1\" not available.\n%2").arg(percorso, libreria.errorString());
        return nullptr;
    }
    auto lib = std::make_unique<LibreriaX2>();
    QString mancante;
    auto prendi = [&](auto &fn, const char *nome) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(libreria.resolve(nome));
        // Keeps the first missing name for the message; later misses do not replace it.
        if (!fn && mancante.isEmpty()) mancante = QString::fromLatin1(nome);
    };
#define CORVANE_X2(nome) prendi(lib->nome, #nome)
    CORVANE_X2(mdp_sdk_alloc);
    CORVANE_X2(mdp_sdk_dealloc);
    CORVANE_X2(mdp_sdk_messagequeue_process);
    CORVANE_X2(mta_handle_alloc);
    CORVANE_X2(mta_handle_dealloc);
    CORVANE_X2(mta_eventdata_handle_alloc_live_with_resend);
    CORVANE_X2(mta_eventdata_handle_dealloc);
    CORVANE_X2(mta_notify_passing);
    CORVANE_X2(mta_notify_decoderstatus);
    CORVANE_X2(mta_eventdata_subscribe);
    CORVANE_X2(mta_objectdata_subscribe);
    CORVANE_X2(mta_connect);
    CORVANE_X2(mta_disconnect);
    CORVANE_X2(mta_is_authenticated);
    CORVANE_X2(mta_time_get_utc);
    CORVANE_X2(mta_eventdata_get_appliance_handle);
    CORVANE_X2(mta_transponder_find);
    CORVANE_X2(mta_loop_find);
#undef CORVANE_X2
    if (!mancante.isEmpty()) {
        errore = QStringLiteral("Decoder library \"%1\" lacks the call %2.").arg(percorso, mancante);
        libreria.unload();
        return nullptr;
    }
    // The plug-in stays loaded for the life of the process: drivers keep its calls.
    caricate.insert(percorso, lib.get());
    return lib.release();
}

}  // namespace corvane
