#pragma once
// The notice of a database call that waits for the server: while it waits the windows
// repaint but take no input; after a short delay a window "FormAttesaDB" names the database
// computer and offers to abandon the wait (button "BBT_abbandona", or Esc).
#include "platform/db/RemoteSession.h"

#include <functional>
#include <memory>

namespace corvane::manager {

// `testo(chiave)` gives the interface texts "DBAttesa" (with %1 for the computer) and
// "DBAbbandona".
db::WaitNoticeFactory FabbricaAttesaDB(std::function<QString(const QString &chiave)> testo);

}  // namespace corvane::manager
