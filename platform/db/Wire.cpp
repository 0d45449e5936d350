/*
 * Turns values, parameter lists and results into binary payloads and back, cuts payloads out of a
 * received byte stream, and derives the keys and TLS settings of the connection. Writer methods
 * append to one buffer and return the writer for chaining; Frame then puts the length in front. On
 * the receiving side FrameReader gathers bytes until a whole payload is there, and a Reader walks
 * it with a position and a flag that stays false after the first failure. Reads must follow the
 * order of the writes, so a change to ParamList, ResultRows or Error has to be made in both
 * classes.
 */
#include "platform/db/Wire.h"

#include <QHash>
#include <QPasswordDigestor>
#include <QSslCipher>
#include <QtEndian>
#include <cstring>
#include <mutex>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace corvane::db::wire {

// ---------------------------------------------------------------- Writer

Writer &Writer::U8(quint8 v) {
    buf_.append(static_cast<char>(v));
    return *this;
}

Writer &Writer::U16(quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    buf_.append(b, 2);
    return *this;
}

Writer &Writer::U32(quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    buf_.append(b, 4);
    return *this;
}

Writer &Writer::I64(qint64 v) {
    char b[8];
    // The unsigned cast keeps the two's complement bits: -1 goes out as eight FF bytes, and
    // Reader::I64 casts them back.
    qToBigEndian(static_cast<quint64>(v), b);
    buf_.append(b, 8);
    return *this;
}

Writer &Writer::F64(double v) {
    quint64 bits;
    static_assert(sizeof bits == sizeof v);
    // Copies the bit pattern instead of converting the number, so 1.0 travels as 3FF0000000000000
    // and fractions survive exactly.
    std::memcpy(&bits, &v, sizeof bits);
    return I64(static_cast<qint64>(bits));
}

Writer &Writer::Bytes(const QByteArray &b) {
    U32(static_cast<quint32>(b.size()));
    buf_.append(b);
    return *this;
}

Writer &Writer::Value(const QVariant &v, const QString &paramName) {
    // A null is its tag alone, one byte with nothing after it. This is the shortest value, and the
    // count checks in Reader rely on that minimum.
    if (!v.isValid() || v.isNull()) return U8(quint8(ValueTag::Null));
    switch (v.typeId()) {
    case QMetaType::Bool: return U8(quint8(ValueTag::Integer)).I64(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return U8(quint8(ValueTag::Integer)).I64(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return U8(quint8(ValueTag::Real)).F64(v.toDouble());
    case QMetaType::QByteArray: return U8(quint8(ValueTag::Blob)).Bytes(v.toByteArray());
    case QMetaType::QString: return U8(quint8(ValueTag::Text)).Text(v.toString());
    default:
        // Other types travel as text if Qt can convert them, so the reader gets a string back and
        // not the original type.
        if (!v.canConvert<QString>())
            throw DbError(QStringLiteral("Parameter '%1' has a type that cannot be stored").arg(paramName), QString(),
                          DbFault::Statement, SQLITE_MISMATCH);
        return U8(quint8(ValueTag::Text)).Text(v.toString());
    }
}

Writer &Writer::ParamList(const Params &params) {
    U32(static_cast<quint32>(params.Count()));
    for (int i = 0; i < params.Count(); ++i) {
        const auto &p = params.At(i);
        // The name goes before the value. An entry takes at least 5 bytes: 4 for the length of an
        // empty name and 1 for a null's tag.
        Text(p.first);
        Value(p.second, p.first);
    }
    return *this;
}

Writer &Writer::TextList(const QStringList &list) {
    U32(static_cast<quint32>(list.size()));
    for (const QString &s : list) Text(s);
    return *this;
}

Writer &Writer::Error(const QString &message, const QString &statement, int code) {
    return Text(message).Text(statement).I32(code);
}

Writer &Writer::ResultRows(const Result &r) {
    // The columns come first because their count is the only thing that tells the reader how many
    // values make up a row.
    TextList(r.columns);
    TextList(r.declaredTypes);
    I64(r.rowsAffected);
    U32(static_cast<quint32>(r.rows.size()));
    // Rows carry no count of their own, so each must yield exactly this many values: a shorter row
    // is filled up with nulls, and values beyond the last column are dropped.
    const int nc = static_cast<int>(r.columns.size());
    for (const QVariantList &row : r.rows)
        for (int c = 0; c < nc; ++c) Value(row.value(c));
    return *this;
}

QByteArray Writer::Frame() const {
    QByteArray out;
    out.reserve(buf_.size() + 4);
    char b[4];
    // The length leaves out its own 4 bytes: a payload of 5 bytes gives a frame of 9, starting 00
    // 00 00 05.
    qToBigEndian(static_cast<quint32>(buf_.size()), b);
    out.append(b, 4);
    out.append(buf_);
    return out;
}

// ---------------------------------------------------------------- Reader

bool Reader::Need(qint64 n) {
    // Compares with the bytes left instead of adding to the position, so a huge length cannot
    // overflow the sum.
    if (!ok_ || n < 0 || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

bool Reader::CountFits(quint32 count, qint64 minBytes) {
    // Multiplies in 64 bits and runs before memory is reserved: a count of 1000 texts with 100
    // bytes left needs at least 4000 and fails here.
    if (!ok_ || static_cast<qint64>(count) * minBytes > data_.size() - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

quint8 Reader::U8() {
    if (!Need(1)) return 0;
    return static_cast<quint8>(data_.at(pos_++));
}

quint16 Reader::U16() {
    if (!Need(2)) return 0;
    const quint16 v = qFromBigEndian<quint16>(data_.constData() + pos_);
    pos_ += 2;
    return v;
}

quint32 Reader::U32() {
    if (!Need(4)) return 0;
    const quint32 v = qFromBigEndian<quint32>(data_.constData() + pos_);
    pos_ += 4;
    return v;
}

qint64 Reader::I64() {
    if (!Need(8)) return 0;
    const quint64 v = qFromBigEndian<quint64>(data_.constData() + pos_);
    pos_ += 8;
    return static_cast<qint64>(v);
}

double Reader::F64() {
    const quint64 bits = static_cast<quint64>(I64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray Reader::Bytes() {
    const quint32 n = U32();
    // If the length itself could not be read, n is 0, but the flag is already false and Need still
    // refuses.
    if (!Need(n)) return {};
    QByteArray b = data_.mid(pos_, n);
    pos_ += n;
    return b;
}

QVariant Reader::Value() {
    // A failed tag read returns 0, which is also the Null tag, so only Ok() tells a real null from
    // a payload that ended early.
    switch (static_cast<ValueTag>(U8())) {
    case ValueTag::Null: return QVariant();
    case ValueTag::Integer: return QVariant(static_cast<qlonglong>(I64()));
    case ValueTag::Real: return QVariant(F64());
    case ValueTag::Text: return QVariant(Text());
    case ValueTag::Blob: return QVariant(Bytes());
    }
    // An unknown tag gives no length to skip by, so nothing after it can be read.
    ok_ = false;
    return QVariant();
}

QStringList Reader::TextList() {
    const quint32 n = U32();
    QStringList out;
    if (!CountFits(n, 4)) return out;
    out.reserve(static_cast<qsizetype>(n));
    for (quint32 i = 0; i < n && ok_; ++i) out << Text();
    return out;
}

void Reader::Error(QString &message, QString &statement, int &code) {
    message = Text();
    statement = Text();
    // Nothing left after the statement means code 0 and no failure; 1 to 3 stray bytes do make the
    // read fail.
    code = ok_ && !AtEnd() ? I32() : 0;
}

Params Reader::ParamList() {
    const quint32 n = U32();
    Params out;
    if (!CountFits(n, 5)) return out;
    // A count that fits the payload but exceeds the limit throws instead of clearing the flag, so
    // callers have to handle both outcomes.
    if (n > kMaxParams)
        throw DbError(QStringLiteral("Request with %1 parameters refused: a statement takes at most %2")
                          .arg(n)
                          .arg(kMaxParams),
                      QString(), DbFault::Statement, SQLITE_TOOBIG);
    for (quint32 i = 0; i < n && ok_; ++i) {
        const QString name = Text();
        const QVariant v = Value();
        // A pair cut short is not stored; the entries before it stay in the result, which counts
        // only if Ok() holds.
        if (ok_) out.Set(name, v);
    }
    return out;
}

Result Reader::ResultRows() {
    Result r;
    r.columns = TextList();
    r.declaredTypes = TextList();
    r.rowsAffected = I64();
    const quint32 nrows = U32();
    const qint64 nc = r.columns.size();
    // A row is at least one tag byte per column; rows without columns carry nothing.
    if (nc == 0) {
        // With no columns the check below would multiply by zero and let any row count through.
        if (nrows != 0) ok_ = false;
        return r;
    }
    if (!CountFits(nrows, nc)) return r;
    r.rows.reserve(nrows);
    for (quint32 i = 0; i < nrows && ok_; ++i) {
        QVariantList row;
        row.reserve(nc);
        for (qint64 c = 0; c < nc && ok_; ++c) row << Value();
        r.rows.push_back(std::move(row));
    }
    return r;
}

// ---------------------------------------------------------------- FrameReader

bool FrameReader::Next(QByteArray &payload) {
    if (failed_) return false;
    if (buf_.size() - pos_ < 4) return false;
    const quint32 len = qFromBigEndian<quint32>(buf_.constData() + pos_);
    // Tested as soon as the length is known, before waiting for the payload; a length equal to the
    // limit is accepted.
    if (static_cast<qint64>(len) > max_) {
        failed_ = true;
        buf_.clear();
        pos_ = 0;
        return false;
    }
    // The position stays on the length, which is read again once more bytes are fed. Callers
    // repeat Next until it returns false, as one feed may complete several frames.
    if (buf_.size() - pos_ - 4 < static_cast<qint64>(len)) return false;
    payload = buf_.mid(pos_ + 4, len);
    pos_ += 4 + len;
    // Drop consumed bytes now and then, not on every frame.
    if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 1024 * 1024) {
        buf_.remove(0, pos_);
        pos_ = 0;
    }
    return true;
}

// ---------------------------------------------------------------- keys and TLS

namespace {
// The key depends on this count and the salt below, so both ends must use the same values to agree
// on it.
constexpr int kPskIterations = 100000;
const QByteArray kPskSalt = QByteArrayLiteral("Corvane5 database server pre-shared key");

// PBKDF2-HMAC-SHA256, 32 bytes. OpenSSL's is several times faster than Qt's digestor;
// both give the same bytes, so keys and stored hashes stay as they were.
QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations) {
    QByteArray out(32, Qt::Uninitialized);
    if (iterations > 0 &&
        PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) == 1)
        return out;
    // Reached when OpenSSL reports a failure or the iteration count is not positive.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, 32);
}
}  // namespace

QByteArray PreSharedKey(const QString &encryptionPassword) {
    static std::mutex mu;
    static QHash<QString, QByteArray> cache;
    // Held during the derivation too, so a second thread asking for the same password waits and
    // then finds the key in the cache.
    std::lock_guard lock(mu);
    auto it = cache.constFind(encryptionPassword);
    if (it != cache.constEnd()) return *it;
    const QByteArray key = Pbkdf2Sha256(encryptionPassword.toUtf8(), kPskSalt, kPskIterations);
    cache.insert(encryptionPassword, key);
    return key;
}

QByteArray PskIdentity() { return QByteArrayLiteral("Corvane5"); }

QSslConfiguration TlsConfiguration() {
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setProtocol(QSsl::TlsV1_2);
    cfg.setPeerVerifyMode(QSslSocket::VerifyNone);
    // AEAD first; no SHA-1 suites.
    static const char *const names[] = {"ECDHE-PSK-CHACHA20-POLY1305", "ECDHE-PSK-AES256-CBC-SHA384",
                                        "ECDHE-PSK-AES128-CBC-SHA256"};
    QList<QSslCipher> ciphers;
    const QList<QSslCipher> supported = QSslConfiguration::supportedCiphers();
    // The outer loop runs over the names, so their order becomes the order of preference; a suite
    // the TLS library lacks is left out silently.
    for (const char *n : names)
        for (const QSslCipher &c : supported)
            if (c.name() == QLatin1String(n)) {
                ciphers << c;
                break;
            }
    cfg.setCiphers(ciphers);
    return cfg;
}

QByteArray HashPassword(const QString &password, const QByteArray &salt, int iterations) {
    // A stored hash can be matched only with the same salt and iteration count it was made with.
    return Pbkdf2Sha256(password.toUtf8(), salt, iterations);
}

}  // namespace corvane::db::wire
