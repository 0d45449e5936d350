#pragma once
// TDataBNET: the display program's database module. It opens no race database, serves none
// and starts no database server: it holds the directories, the computer's name, the client
// kinds of the race stream, the start tick and the log lines, and keeps the program's values
// under the key "NET". Every setting asked of the settings table gives the caller's default.
#include "timing/race/DataB.h"

namespace corvane::display {

class TDataBNET : public timing::TDataB {
public:
    TDataBNET() = default;

    // The module's creation; on a failure shows "Database reading error!!\n'%s'\n%s", offers
    // (with "loop2" of the display's key) a database address found on the network or the
    // reset of "loop2", and gives false: the program then ends.
    bool DataBCreate() override;
    // The caller's default, always: the race database is not read.
    QString LeggiImpo(const QString &campo, const QString &def) override;
    bool ProgrammaDisplay() const override { return true; }

    // The key path of the display program: the program key with its last part replaced by "NET".
    static QString ChiaveNET(const QString &chiave);

protected:
    // The five steps of the creation; throws on a failure.
    virtual void Crea();
};

}  // namespace corvane::display
