#pragma once
// Wire format of the database server: length-prefixed frames over TLS 1.2 with a
// pre-shared key, carrying requests (statement, named typed parameters) and replies
// (rows with names and typed values, last insert id, transaction state).
//
// Frame: 4-byte big-endian payload length, then the payload. A payload starts with its
// kind (Op for requests, Reply for replies). Integers are big-endian, texts UTF-8 with a
// 4-byte length, reals IEEE 754 bits as a 64-bit integer.
#include "platform/db/Session.h"

#include <QByteArray>
#include <QList>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace corvane::db::wire {

constexpr quint32 kMagic = 0x43564442;  // "CVDB"
constexpr quint16 kVersion = 1;

// Largest payloads accepted: before the log-in, requests of a logged-in session, replies.
constexpr qint64 kMaxLoginFrame = 64 * 1024;
constexpr qint64 kMaxRequestFrame = 64 * 1024 * 1024;
constexpr qint64 kMaxReplyFrame = 512 * 1024 * 1024;

// Most parameters one request may carry; the server's connections bind no more in one
// statement (SQLite's default limit of host parameters).
constexpr quint32 kMaxParams = 32766;

enum class Op : quint8 {
    Hello = 1,
    Execute = 2,
    ExecuteList = 3,
    Begin = 4,
    Commit = 5,
    Rollback = 6,
    ReadStamp = 7,
    WriteStamp = 8,
    DeleteStamp = 9,
    // Backup files in the served database's folder, made and read by the server.
    BackupList = 10,
    BackupMake = 11,
    BackupRestore = 12,
    BackupDelete = 13,
};

enum class Reply : quint8 {
    Ok = 0,
    Error = 1,      // transaction state, last insert id, then the error (Writer::Error)
    Progress = 2,   // percent of an ExecuteList; the final reply follows
    KeepAlive = 3,  // the server is still working on the request
};

enum class ValueTag : quint8 { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

class Writer {
public:
    explicit Writer(quint8 kind) { U8(kind); }
    Writer &U8(quint8 v);
    Writer &U16(quint16 v);
    Writer &U32(quint32 v);
    Writer &I32(qint32 v) { return U32(static_cast<quint32>(v)); }
    Writer &I64(qint64 v);
    Writer &F64(double v);
    Writer &Bytes(const QByteArray &b);
    Writer &Text(const QString &s) { return Bytes(s.toUtf8()); }
    // A value as the local session binds it: null, integer (bool too), real, text, blob.
    // Throws DbError for a type that cannot be stored.
    Writer &Value(const QVariant &v, const QString &paramName = QString());
    Writer &ParamList(const Params &params);
    Writer &ResultRows(const Result &r);
    Writer &TextList(const QStringList &list);
    // The failure of an Error reply: message, statement, then SQLite's extended result code.
    // A client of an older version reads the two texts and stops before the code.
    Writer &Error(const QString &message, const QString &statement, int code);

    // The payload behind its 4-byte length.
    QByteArray Frame() const;
    const QByteArray &Payload() const { return buf_; }

private:
    QByteArray buf_;
};

// Reads a payload; every read checks the bounds, a failed read sets !Ok() and returns
// zero values from then on.
class Reader {
public:
    explicit Reader(const QByteArray &payload) : data_(payload) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == data_.size(); }

    quint8 U8();
    quint16 U16();
    quint32 U32();
    qint32 I32() { return static_cast<qint32>(U32()); }
    qint64 I64();
    double F64();
    QByteArray Bytes();
    QString Text() { return QString::fromUtf8(Bytes()); }
    QVariant Value();
    Params ParamList();
    Result ResultRows();
    QStringList TextList();
    // The failure of an Error reply; code 0 when it ends after the statement (a server of an
    // older version).
    void Error(QString &message, QString &statement, int &code);

private:
    bool Need(qint64 n);
    // A count of items, each at least `minBytes` long, that the rest of the payload can hold.
    bool CountFits(quint32 count, qint64 minBytes);

    QByteArray data_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

// Splits a byte stream into payloads. A length above the limit is a protocol error:
// the stream cannot be resynchronised and the connection must be closed.
class FrameReader {
public:
    explicit FrameReader(qint64 maxPayload) : max_(maxPayload) {}
    void SetLimit(qint64 maxPayload) { max_ = maxPayload; }
    void Feed(const QByteArray &bytes) { buf_.append(bytes); }
    // Next complete payload; false when none is complete yet or on an error.
    bool Next(QByteArray &payload);
    bool Failed() const { return failed_; }
    qint64 Limit() const { return max_; }

private:
    QByteArray buf_;
    qint64 pos_ = 0;
    qint64 max_;
    bool failed_ = false;
};

// 256-bit pre-shared key derived from the encryption password (PBKDF2-HMAC-SHA256 with a
// fixed context salt, so that both ends derive it on their own). Computed once per
// password and process.
QByteArray PreSharedKey(const QString &encryptionPassword);
// PSK identity the client announces.
QByteArray PskIdentity();

// TLS 1.2 exactly, ECDHE-PSK ciphers only, no certificates.
QSslConfiguration TlsConfiguration();

// PBKDF2-HMAC-SHA256 of a password with a salt (the users' stored hashes).
QByteArray HashPassword(const QString &password, const QByteArray &salt, int iterations);
constexpr int kPasswordIterations = 60000;

}  // namespace corvane::db::wire
