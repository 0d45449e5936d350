#pragma once
// Keyboard accelerators ("&" in captions) of the buttons and buddy labels of a window.
#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace corvane::test {

// The accelerator letter of a caption ("per na&zione" gives 'z'); null when it has none.
inline QChar Acceleratore(const QString &testo) {
    for (qsizetype i = 0; i + 1 < testo.size(); ++i) {
        if (testo[i] != QLatin1Char('&')) continue;
        if (testo[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return testo[i + 1].toLower();
    }
    return QChar();
}

// Accelerators shared by two controls of `radice`'s own window (buttons and labels with a
// buddy; controls of other windows below it are left out), as "caption / caption" texts.
inline QStringList AcceleratoriDoppi(QWidget *radice) {
    QHash<QChar, QString> visti;
    QStringList doppi;
    auto conta = [&](QWidget *w, const QString &testo) {
        if (w->window() != radice->window()) return;
        const QChar c = Acceleratore(testo);
        if (c.isNull()) return;
        if (visti.contains(c)) doppi << visti.value(c) + QStringLiteral(" / ") + testo;
        else visti.insert(c, testo);
    };
    for (QAbstractButton *b : radice->findChildren<QAbstractButton *>()) conta(b, b->text());
    for (QLabel *l : radice->findChildren<QLabel *>())
        if (l->buddy()) conta(l, l->text());
    return doppi;
}

}  // namespace corvane::test
