#pragma once
// The wire form of tethering between copies of the program.
//
// Discovery (UDP): one small JSON datagram, a probe or its answer, carrying only the manager's
// identity, name and TCP port. Anything else is ignored.
//
// Connections (TCP): frames of a 4-byte big-endian body length, then the body: one type byte
// ('C' control: a JSON object, 'R' resource: a stream with its description), then the payload.
// Every connection starts with a password-authenticated key exchange in small clear control frames
// (TetherCrypto.h); until both sides have confirmed the key nothing else is read, and from then on
// the frames travel only inside sealed records.
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace quillon::tether {

constexpr int kMaxDatagramBytes = 512;
constexpr int kMaxNameChars = 200;
constexpr int kMaxIdBytes = 64;
constexpr int kNonceBytes = 32;
constexpr qint64 kMaxStreamBytes = 64LL * 1024 * 1024;
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;
constexpr quint32 kMaxHandshakeBody = 4 * 1024;
constexpr quint32 kMaxControlBody = 256 * 1024;
constexpr quint32 kMaxResourceBody =
    quint32(1 + 2 + kMaxIdBytes + 2 + kMaxIdBytes + 4 + kMaxDescriptionBytes + kMaxStreamBytes);

enum class FrameType : quint8 { Control = 'C', Resource = 'R' };

QByteArray encodeFrame(FrameType type, const QByteArray& payload);
QByteArray encodeControl(const QJsonObject& message);

struct Resource {
    QString fromProfile;
    QString toProfile;
    QString description;
    QByteArray stream;
};
// The frame of a resource (type byte included). Throws std::runtime_error when a part is too long.
QByteArray encodeResource(const Resource& resource);
// The same frame without the stream's bytes, which follow it on the wire: a large stream is then
// written as it is, without being copied into a frame.
QByteArray encodeResourceHead(const Resource& resource);
// Nullopt when the payload (after the type byte) is malformed. Pass the payload as an rvalue to
// let the stream keep its bytes.
std::optional<Resource> decodeResource(QByteArray payload);
// Nullopt when the payload is not a JSON object.
std::optional<QJsonObject> decodeControl(const QByteArray& payload);

bool hasPngSignature(const QByteArray& bytes);

// Cuts frames out of the bytes received so far.
class FrameReader {
public:
    enum class Status { NeedMore, Frame, Refused };
    // Largest body accepted per frame type (0: the type is not accepted now).
    void setLimits(quint32 maxControlBody, quint32 maxResourceBody) {
        maxControl_ = maxControlBody;
        maxResource_ = maxResourceBody;
    }
    void append(const QByteArray& bytes) { buffer_.append(bytes); }
    // Appends what the device has ready to be read.
    void readFrom(QIODevice& device);
    // Refused: the frame announced is unknown or larger than allowed; the reader is then spent.
    // The header is judged as soon as it is in, before any of the body has to be kept.
    Status next(FrameType& type, QByteArray& payload);
    qsizetype buffered() const { return buffer_.size(); }
    // True when the buffer holds all of a frame whose header next() has judged already (its
    // bytes may still be on their way into the buffer).
    bool frameSizeReached() const { return announced_ > 0 && buffer_.size() >= announced_; }
    // Where bytes go in (sealed records open straight into it).
    QByteArray& buffer() { return buffer_; }
    // Hands over what is buffered beyond the frames read so far.
    QByteArray takeRest() { return std::exchange(buffer_, QByteArray()); }
    // Gives back the bytes of a large frame read before. Once nobody else holds them any more,
    // a later large frame is read into the same memory instead of fresh pages. The last two are
    // kept: a window holds the picture it shows until the next one replaces it, so when a third
    // arrives, the first is the one free again.
    void keepSpare(QByteArray bytes) {
        spares_.append(std::move(bytes));
        if (spares_.size() > 2) spares_.removeFirst();
    }

private:
    QByteArray buffer_;
    QList<QByteArray> spares_;
    qsizetype announced_ = 0;  // the size of the frame whose header was judged, with its header
    quint32 maxControl_ = 0;
    quint32 maxResource_ = 0;
};

struct DiscoveryMessage {
    enum class Kind { Probe, Here };
    Kind kind = Kind::Probe;
    QString id;
    QString name;
    quint16 port = 0;
};
QByteArray encodeDatagram(const DiscoveryMessage& message);
// Nullopt for anything that is not a well-formed message of ours.
std::optional<DiscoveryMessage> parseDatagram(const QByteArray& datagram);

// True for an identity of the form a manager or profile uses (a braced UUID).
bool isIdentity(const QString& id);
QString newIdentity();
QByteArray randomNonce();

}  // namespace quillon::tether
