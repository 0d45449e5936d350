// Printing window: print requests of the other windows and of the timing program.
#include "manager/core/DataB.h"
#include "manager/core/Helper.h"
#include "manager/printing/FormStampe.h"
#include "platform/Ansi.h"

#include <QCheckBox>
#include <QTreeWidget>

namespace corvane::manager {

namespace {

// Lenient conversion: " 12 " gives 12, while "12a", an empty text or a missing value gives 0
// instead of an error.
int Intero(const QString &s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// The result is 0 for each message, so a sender cannot tell from it whether anything was printed.
intptr_t TFormStampe::WndProc(const WinMessage &m) {
    if (m.msg == WM_STAMPA) RichiestaStampa(m);
    return 0;
}

// Takes one tag after another off the text until EstraiTag finds no more, and stores the values in
// the class fields that the ranking prints use. A field whose tag is absent is not touched. The
// tags prove, finale and giricons count only for tipo 4.
void TFormStampe::LeggiChiaveClassifica(const QString &testo, int tipo) {
    QByteArray bytes = ToAnsi(testo);
    for (;;) {
        // Kept because EstraiTag removes the tag from bytes, while the category branch may need
        // its raw text again.
        const QByteArray prima = bytes;
        QString nome;
        QStringList valori;
        if (!manager::EstraiTag(bytes, nome, valori)) break;
        const QString v = valori.value(0);
        if (nome == QLatin1String("categoria")) {
            QString cat = v;
            if (tipo == 5) {
                // sent without quotes: the whole value up to ">", commas included; a quoted
                // value is read as the heats ranking's
                const qsizetype a = prima.indexOf('<'), b = prima.indexOf('>', a);
                // With categoria=Under 10, Open between the brackets, everything after the first
                // equals sign is taken, giving "Under 10, Open" where the first list value would
                // stop at the comma.
                const QByteArray inner = prima.mid(a + 1, b - a - 1);
                const QString intero = FromAnsi(inner.mid(inner.indexOf('=') + 1)).trimmed();
                if (!(intero.size() >= 2 && intero.startsWith(QLatin1Char('"')) && intero.endsWith(QLatin1Char('"')))) cat = intero;
            }
            classCategoria = cat.isEmpty() ? Testo(QStringLiteral("tutte")) : cat;
        } else if (nome == QLatin1String("idcateg")) {
            classIdCateg = Intero(v);
        } else if (nome == QLatin1String("valide")) {
            classValide = Intero(v);
        } else if (nome == QLatin1String("tipo")) {
            (tipo == 4 ? classTipoBatt : classTipoFin) = Intero(v);
        } else if (tipo == 4 && nome == QLatin1String("prove")) {
            const int p = Intero(v);
            // The sign carries a flag: -3 sets classSoloProva and stores 3 in classProve, while 3
            // stores the same number with the flag off.
            classSoloProva = p < 0;
            classProve = std::abs(p);
        } else if (tipo == 4 && nome == QLatin1String("finale")) {
            classFinale = Intero(v);
        } else if (tipo == 4 && nome == QLatin1String("giricons")) {
            classGiriCons = Intero(v);
        }
    }
}

// lParam selects the kind of print and data carries its input: a TDatiMainBatt for 1 to 3, a text
// for 4 and 5. Exceptions are caught within each case and turned into a message, so none leaves
// through the message handler from the printing calls.
void TFormStampe::RichiestaStampa(const WinMessage &m) {
    const int tipo = static_cast<int>(m.lParam);
    if (tipo < 1 || tipo > 5) return;
    // The pointer form of any_cast gives null instead of throwing when data holds another type, so
    // the cases that need rec test it.
    const TDatiMainBatt *rec = std::any_cast<TDatiMainBatt>(&m.data);
    TPrintOptions o;
    switch (tipo) {
    case 1:
        try {
            if (!rec || !ScegliStampante(true, o)) return;
            StampaGara(rec->num, rec->prova, o, rec->finale, CHB_tempi->isChecked(), true, false, CHB_sommaTempi->isChecked());
        } catch (...) {
            ErroreStampa(600, QStringLiteral("Failed to print data!"));
        }
        return;
    // Automatic print: no dialog is shown, and nothing happens unless CHB_autoEnabled is checked.
    // The race is printed once for each listed printer that is still found in the table.
    case 3:
        try {
            if (!rec || !CHB_autoEnabled->isChecked()) return;
            if (!ScegliStampante(false, o)) return;
            for (int i = 0; i < LST_stampanti->topLevelItemCount(); ++i) {
                const QString nome = LST_stampanti->topLevelItem(i)->text(0);
                // The query is read from the start for each list entry and closed before printing.
                // A name no longer in the table is skipped.
                db::Query &q = dm_.Q_autoPrinter;
                q.Open();
                bool trovata = false;
                for (; !q.Eof(); q.Next()) {
                    if (q.FieldByName(QStringLiteral("nome")).AsString() == nome) {
                        o.stampante = q.FieldByName(QStringLiteral("stampante")).AsString();
                        o.copie = q.FieldByName(QStringLiteral("copieAuto")).AsInteger();
                        trovata = true;
                        break;
                    }
                }
                q.Close();
                if (!trovata) continue;
                // ScegliStampante does not set pdf when called without the dialog, so both options
                // are fixed here for output to the printer.
                o.pdf = false;
                o.anteprima = false;
                StampaGara(rec->num, rec->prova, o, rec->finale, CHB_autoTempi->isChecked(), true, false,
                           CHB_autoSomma->isChecked());
            }
        } catch (...) {
            ErroreStampa(600, QStringLiteral("Failed to print data!"));
        }
        return;
    case 2:
        try {
            if (!rec || !ScegliStampante(true, o)) return;
            StampaBatterie(rec->cat, rec->num, o, rec->finale);
        } catch (...) {
            ErroreStampa(606, QStringLiteral("Internal error loading data!"));
        }
        return;
    // Only 4 and 5 get here, thanks to the range test above. The printer is chosen first, so
    // Cancel leaves the class fields unchanged.
    default:
        try {
            if (!ScegliStampante(true, o)) return;
            const QString *testo = std::any_cast<QString>(&m.data);
            LeggiChiaveClassifica(testo ? *testo : QString(), tipo);
            if (tipo == 4) StampaClassBatt(o);
            else StampaClassFin(o);
        } catch (...) {
            ErroreStampa(606, QStringLiteral("Internal error loading data!"));
        }
        return;
    }
}

}  // namespace corvane::manager
