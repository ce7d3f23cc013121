#include "platform/tether/TetherWire.h"

#include "platform/tether/TetherCrypto.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <QtEndian>

#include <stdexcept>

namespace quillon::tether {

namespace {
constexpr char kMagic[] = "quillon-tether";
constexpr int kVersion = 2;

void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}
void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Reads big-endian numbers and byte runs, failing (not throwing) past the end.
struct Cursor {
    const QByteArray& data;
    qsizetype at = 0;
    bool u16(quint16& v) {
        if (data.size() - at < 2) return false;
        v = qFromBigEndian<quint16>(data.constData() + at);
        at += 2;
        return true;
    }
    bool u32(quint32& v) {
        if (data.size() - at < 4) return false;
        v = qFromBigEndian<quint32>(data.constData() + at);
        at += 4;
        return true;
    }
    bool bytes(qsizetype n, QByteArray& out) {
        if (n < 0 || data.size() - at < n) return false;
        out = data.mid(at, n);
        at += n;
        return true;
    }
};
}  // namespace

QByteArray encodeFrame(FrameType type, const QByteArray& payload) {
    QByteArray out;
    out.reserve(5 + payload.size());
    putU32(out, quint32(payload.size() + 1));
    out.append(char(type));
    out.append(payload);
    return out;
}

QByteArray encodeControl(const QJsonObject& message) {
    return encodeFrame(FrameType::Control, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QByteArray encodeResourceHead(const Resource& r) {
    const QByteArray from = r.fromProfile.toUtf8();
    const QByteArray to = r.toProfile.toUtf8();
    const QByteArray description = r.description.toUtf8();
    if (from.size() > kMaxIdBytes || to.size() > kMaxIdBytes)
        throw std::runtime_error("The profile identity is too long to send.");
    if (description.size() > kMaxDescriptionBytes)
        throw std::runtime_error("The description is too long to send.");
    if (r.stream.size() > kMaxStreamBytes)
        throw std::runtime_error("The picture is too large to send (64 MiB at most).");
    const qsizetype body =
        1 + 2 + from.size() + 2 + to.size() + 4 + description.size() + r.stream.size();
    QByteArray head;
    head.reserve(4 + body - r.stream.size());
    putU32(head, quint32(body));
    head.append(char(FrameType::Resource));
    putU16(head, quint16(from.size()));
    head.append(from);
    putU16(head, quint16(to.size()));
    head.append(to);
    putU32(head, quint32(description.size()));
    head.append(description);
    return head;
}

QByteArray encodeResource(const Resource& r) { return encodeResourceHead(r) + r.stream; }

std::optional<Resource> decodeResource(QByteArray payload) {
    Cursor c{payload};
    quint16 fromLen = 0, toLen = 0;
    quint32 descLen = 0;
    QByteArray from, to, description;
    if (!c.u16(fromLen) || fromLen > kMaxIdBytes || !c.bytes(fromLen, from)) return std::nullopt;
    if (!c.u16(toLen) || toLen > kMaxIdBytes || !c.bytes(toLen, to)) return std::nullopt;
    if (!c.u32(descLen) || descLen > kMaxDescriptionBytes || !c.bytes(descLen, description))
        return std::nullopt;
    Resource r;
    r.fromProfile = QString::fromUtf8(from);
    r.toProfile = QString::fromUtf8(to);
    r.description = QString::fromUtf8(description);
    if (payload.size() - c.at > kMaxStreamBytes) return std::nullopt;
    if (!isIdentity(r.fromProfile) || !isIdentity(r.toProfile)) return std::nullopt;
    // The stream is the rest: dropping the front of an array of our own moves no bytes.
    payload.remove(0, c.at);
    r.stream = std::move(payload);
    return r;
}

std::optional<QJsonObject> decodeControl(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

bool hasPngSignature(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return bytes.startsWith(signature);
}

namespace {
constexpr qsizetype kLargeFrame = 64 * 1024;
constexpr qsizetype kSpareSlack = 2 * kMaxDescriptionBytes;
}  // namespace

void FrameReader::readFrom(QIODevice& device) {
    const qint64 available = device.bytesAvailable();
    if (available <= 0) return;
    // Straight into the buffer, which holds room for a frame once its header is judged.
    const qsizetype before = buffer_.size();
    buffer_.resize(before + qsizetype(available));
    const qint64 got = device.read(buffer_.data() + before, available);
    buffer_.resize(before + qsizetype(qMax<qint64>(got, 0)));
}

FrameReader::Status FrameReader::next(FrameType& type, QByteArray& payload) {
    if (buffer_.size() < 5) return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
    const quint8 typeByte = quint8(buffer_.at(4));
    quint32 limit = 0;
    if (typeByte == quint8(FrameType::Control)) limit = maxControl_;
    else if (typeByte == quint8(FrameType::Resource)) limit = maxResource_;
    if (length < 1 || limit == 0 || length - 1 > limit) {
        announced_ = 0;
        buffer_.clear();
        maxControl_ = maxResource_ = 0;
        return Status::Refused;
    }
    const qsizetype frameSize = qsizetype(length) + 4;
    if (buffer_.size() < frameSize) {
        announced_ = frameSize;
        // The announced size passed the limits: make room for the whole frame once, in the
        // memory of an earlier frame when that is free again (fresh pages cost more to touch
        // than the bytes cost to decrypt). A little more room than the frame needs: the front of
        // a frame handed out (its head) is dropped in place, which leaves that much less at the
        // end when the memory comes back.
        if (buffer_.capacity() < frameSize) {
            qsizetype free = -1;
            for (qsizetype i = 0; i < spares_.size() && frameSize > kLargeFrame; ++i)
                if (spares_[i].isDetached() &&
                    spares_[i].capacity() - spares_[i].data_ptr().freeSpaceAtBegin() >= frameSize)
                    free = i;
            if (free >= 0) {
                QByteArray reuse = spares_.takeAt(free);
                reuse.resize(0);
                reuse.append(buffer_);
                buffer_ = std::move(reuse);
            } else {
                buffer_.reserve(frameSize + (frameSize > kLargeFrame ? kSpareSlack : 0));
            }
        }
        return Status::NeedMore;
    }
    type = FrameType(typeByte);
    announced_ = 0;
    if (frameSize > kLargeFrame) {
        // A large frame keeps its bytes: what follows it is copied out instead.
        QByteArray rest = buffer_.mid(frameSize);
        payload = std::move(buffer_);
        payload.truncate(frameSize);
        payload.remove(0, 5);
        buffer_ = std::move(rest);
        return Status::Frame;
    }
    payload = buffer_.mid(5, length - 1);
    buffer_.remove(0, frameSize);
    return Status::Frame;
}

QByteArray encodeDatagram(const DiscoveryMessage& m) {
    QJsonObject o;
    o["q"] = kMagic;
    o["v"] = kVersion;
    o["k"] = m.kind == DiscoveryMessage::Kind::Probe ? "probe" : "here";
    o["id"] = m.id;
    o["name"] = m.name.left(kMaxNameChars);
    o["port"] = int(m.port);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DiscoveryMessage> parseDatagram(const QByteArray& datagram) {
    if (datagram.isEmpty() || datagram.size() > kMaxDatagramBytes) return std::nullopt;
    const auto o = decodeControl(datagram);
    if (!o) return std::nullopt;
    if (o->value("q").toString() != kMagic || o->value("v").toInt() != kVersion) return std::nullopt;
    DiscoveryMessage m;
    const QString kind = o->value("k").toString();
    if (kind == "probe") m.kind = DiscoveryMessage::Kind::Probe;
    else if (kind == "here") m.kind = DiscoveryMessage::Kind::Here;
    else return std::nullopt;
    const QJsonValue id = o->value("id"), name = o->value("name"), port = o->value("port");
    if (!id.isString() || !name.isString() || !port.isDouble()) return std::nullopt;
    m.id = id.toString();
    m.name = name.toString();
    const double p = port.toDouble();
    if (!isIdentity(m.id) || m.name.size() > kMaxNameChars || p < 1 || p > 65535 || p != int(p))
        return std::nullopt;
    m.port = quint16(p);
    return m;
}

bool isIdentity(const QString& id) {
    return id.size() == 38 && id.startsWith('{') && !QUuid::fromString(id).isNull();
}

QString newIdentity() { return QUuid::createUuid().toString(QUuid::WithBraces); }

QByteArray randomNonce() { return randomBytes(kNonceBytes); }

}  // namespace quillon::tether
