#pragma once
// IPv4 address field: takes only dotted addresses of four octets, starts at "0.0.0.0".
#include <QLineEdit>

namespace corvane::timing {

class TEditIP : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditIP(QWidget *parent = nullptr);
    // The text when it is a complete address, else empty.
    QString Indirizzo() const;
    // Shows `indirizzo` when it is an address, else "0.0.0.0".
    void ImpostaIndirizzo(const QString &indirizzo);
};

}  // namespace corvane::timing
