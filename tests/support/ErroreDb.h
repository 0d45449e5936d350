#pragma once
// The message of the database error that a call throws, empty when it throws none.
#include "platform/db/Session.h"

#include <QString>
#include <utility>

namespace corvane::test {

template <typename F>
QString ErrorOf(F &&f) {
    try {
        std::forward<F>(f)();
    } catch (const db::DbError &e) {
        return e.message();
    }
    return QString();
}

}  // namespace corvane::test
