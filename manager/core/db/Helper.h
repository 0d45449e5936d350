#pragma once
// Helper unit shared by every program: race-time texts, the tagged-message item parser,
// number texts and server-address splitting.
//
// Tagged message: "<BLOCK>" items "<END_BLOCK>", an item being "<key=values>". Values are
// separated by "," (by ";" when the rest holds no ","); a value in double quotes may hold
// separators; a value list that begins and ends with a double quote is one value in which
// byte 27 escapes the byte behind it (27 then 4 stands for byte 3).
#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// Which program's build of the item parser to run.
//  Timing:  escape byte 27 and whole-quoted values, "," or ";" as separator.
//  Manager: item ends at the first ">", only "," separates, an empty list gets one
//           empty value, the value list is cleared also for an empty text.
enum class TagSyntax { Timing, Manager };

constexpr char kEscapeByte = 27;

// Race time with thousandths: "ss.zzz", "n:ss.zzz" (minutes forced or not zero) or
// "h:nn:ss.zzz" with hours counted over whole days. Negative values print their magnitude.
QString FormattaTempoMs(bool forzaMinuti, TDateTime tempo);
// Same layout; with `centesimi` the fraction has two digits (thousandths truncated).
QString FormattaTempo(bool forzaMinuti, bool centesimi, TDateTime tempo);

// A number written with "." as decimal point, read through the user's locale; 0 when the
// text is not a number.
double TestoInFloat(const QString &testo);

// Takes the first item off `testo`. Returns true when an item was taken; false for an empty
// text, a text without "<" or item end (text unchanged) and for an item without "=" (the
// item is removed, name empty). Never reads outside `testo`.
bool EstraiTag(QByteArray &testo, QByteArray &nome, QList<QByteArray> &valori,
               TagSyntax syntax = TagSyntax::Timing);
// The same, with name and values handed out as text (Windows-1252 decoded).
bool EstraiTag(QByteArray &testo, QString &nome, QStringList &valori, TagSyntax syntax = TagSyntax::Timing);
// The same on a text: converted to Windows-1252 bytes, parsed, the rest converted back.
bool EstraiTag(QString &testo, QString &nome, QStringList &valori, TagSyntax syntax = TagSyntax::Timing);

// Escapes arbitrary bytes for a whole-quoted value: byte 3 -> 27 4; 27, "<", ">", '"' and
// "'" -> 27 and the byte. The result stands between double quotes.
QByteArray ValoreQuotato(const QByteArray &bytes);
// The same, appended to `out` without an intermediate copy.
void AppendQuotato(QByteArray &out, const QByteArray &bytes);
// Reverses the escaping of the bytes between the quotes of a whole-quoted value.
QByteArray DecodificaQuotato(const QByteArray &inner);

// Splits "host[:port]". A port behind the first ":" replaces `porta` (0 when no number);
// an address with exactly three dot-terminated parts, all integers, is an IP address and
// goes to `ip` (the part behind the last "." is not examined), anything else to `host`.
void DividiIndirizzo(const QString &indirizzo, QString &host, QString &ip, int &porta);

}  // namespace corvane
