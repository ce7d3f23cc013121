// Sealed records sealed and opened on the worker threads while the connection's thread goes on:
// what goes in comes out whole and in order, however the pieces and reads fall, and a change
// anywhere on the wire ends the stream without handing on what follows it.
#include "platform/core/BlockingWait.h"
#include "platform/tether/TetherPipeline.h"

#include "TetherTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

using namespace quillon;
using namespace quillon::tether;

namespace {

QByteArray pattern(qsizetype n, int seed) {
    QByteArray bytes(n, '\0');
    for (qsizetype i = 0; i < n; ++i) bytes[i] = char(i * 7 + seed);
    return bytes;
}

// Seals the pieces through a sender the way a connection does and returns the wire.
QByteArray sealThrough(const QByteArray& key, const QList<QByteArray>& pieces, QByteArray* header) {
    QObject owner;
    QBuffer wire;
    wire.open(QIODevice::WriteOnly);
    auto writer = std::make_unique<SealWriter>(key);
    *header = writer->header();
    bool ok = true;
    SealedSender* self = nullptr;
    SealedSender sender(&owner, [&] { ok = ok && self->pump(wire); }, std::move(writer));
    self = &sender;
    for (const QByteArray& piece : pieces) sender.queue(piece);  // as a connection queues a frame
    ok = sender.pump(wire);
    EXPECT_TRUE(waitUntil([&] { return sender.pendingBytes() == 0; }, 10'000));
    EXPECT_TRUE(ok);
    return wire.data();
}

struct Opened {
    SealedReceiver::Status status = SealedReceiver::Status::Waiting;
    QByteArray plain;
};

// Opens the wire through a receiver, the bytes arriving in pieces of `step`, the last ones read
// from the device (as what followed the exchange comes in ahead of the socket's bytes).
Opened openThrough(const QByteArray& key, const QByteArray& header, const QByteArray& wire,
                   qsizetype step) {
    Opened out;
    QByteArray tail = wire.right(std::min<qsizetype>(step, wire.size()));
    QBuffer device(&tail);
    device.open(QIODevice::ReadOnly);
    SealedReceiver receiver(nullptr, [] {});
    bool ok = receiver.init(key, header);
    for (qsizetype at = 0; ok && at < wire.size() - tail.size(); at += step)
        ok = test::openSealed(receiver, wire.mid(at, std::min(step, wire.size() - tail.size() - at)),
                              out.plain);
    ok = ok && test::openSealed(receiver, {}, out.plain, &device);
    out.status = ok ? SealedReceiver::Status::Waiting : SealedReceiver::Status::Refused;
    if (!ok) out.plain.clear();  // nothing of a refused stream is used
    return out;
}

}  // namespace

TEST(SealedPipeline, PiecesComeOutWholeAndInOrderHoweverTheyFall) {
    const QByteArray key = randomBytes(32);
    // Control messages, a frame's head before a large stream, a stream of exactly one record, and
    // small pieces between them.
    const QList<QByteArray> pieces = {
        "control one", pattern(40, 1),  pattern(3 * kSealedChunkBytes + 17, 2), "control two",
        "three",       pattern(90, 3),  pattern(kSealedChunkBytes, 4),         pattern(1'500'000, 5),
        "last"};
    QByteArray all;
    for (const QByteArray& p : pieces) all += p;
    QByteArray header;
    const QByteArray wire = sealThrough(key, pieces, &header);
    ASSERT_FALSE(wire.isEmpty());

    // A frame's head ahead of a large stream travels in a record of its own.
    qsizetype at = 0;
    QList<int> lengths;
    while (at + 4 <= wire.size()) {
        const quint32 length = qFromBigEndian<quint32>(wire.constData() + at);
        lengths << int(length) - kRecordTagBytes;
        at += 4 + length;
    }
    ASSERT_EQ(at, wire.size());
    ASSERT_GE(lengths.size(), 3);
    EXPECT_EQ(lengths.mid(0, 2), (QList<int>{11 + 40, kSealedChunkBytes}));

    for (const qsizetype step : {qsizetype(7), qsizetype(4099), qsizetype(kSealedChunkBytes + 21),
                                 qsizetype(1'000'000), wire.size()}) {
        const Opened opened = openThrough(key, header, wire, step);
        EXPECT_EQ(opened.status, SealedReceiver::Status::Waiting) << "in pieces of " << step;
        EXPECT_TRUE(opened.plain == all) << "in pieces of " << step;
    }
}

TEST(SealedPipeline, AnyChangeOnTheWireEndsTheStream) {
    const QByteArray key = randomBytes(32);
    const QByteArray big = pattern(6 * kSealedChunkBytes + 3, 9);
    QByteArray header;
    const QByteArray wire = sealThrough(key, {"hello", big}, &header);
    const qsizetype firstRecord = 4 + 5 + kRecordTagBytes;
    const qsizetype secondRecord = 4 + kSealedChunkBytes + kRecordTagBytes;

    QByteArray flipped = wire;  // inside a large record, opened on a worker
    flipped[wire.size() / 2] = char(flipped[wire.size() / 2] ^ 1);
    QByteArray tagFlipped = wire;
    tagFlipped[firstRecord + secondRecord - 1] = char(tagFlipped[firstRecord + secondRecord - 1] ^ 0x80);
    QByteArray tooLong = wire;
    qToBigEndian<quint32>(kSealedChunkBytes + kRecordTagBytes + 1, tooLong.data() + firstRecord);
    QByteArray swapped = wire.left(firstRecord) + wire.mid(firstRecord + secondRecord, secondRecord) +
                         wire.mid(firstRecord, secondRecord) + wire.mid(firstRecord + 2 * secondRecord);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray key;
    } refused[] = {
        {"a bit flipped in a large record", flipped, key},
        {"a tag changed", tagFlipped, key},
        {"a length beyond a record", tooLong, key},
        {"two large records swapped", swapped, key},
        {"a large record replayed", wire.left(firstRecord + secondRecord) + wire.mid(firstRecord), key},
        {"the first record dropped", wire.mid(firstRecord), key},
        {"another key", wire, randomBytes(32)},
    };
    for (const auto& r : refused) {
        const Opened opened = openThrough(r.key, header, r.bytes, kSealedChunkBytes / 2 + 5);
        EXPECT_EQ(opened.status, SealedReceiver::Status::Refused) << r.name;
    }
}

// Between two sockets on this machine, as a connection uses them: the sender's clear bytes still in
// its socket's buffer go first, the system stops taking records while the other end reads nothing
// (more than its buffers hold is queued), and once it reads, records come partly through the
// socket's small read buffer and partly straight from the system, and arrive whole and in order.
TEST(SealedPipeline, ThroughSocketsEverythingArrivesInOrderAfterTheSystemStoppedTakingRecords) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* far = server.nextPendingConnection();
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
    far->setReadBufferSize(64 * 1024);
    // Small system buffers, whatever this machine's defaults: 24 MiB cannot all be taken at once.
    client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 256 * 1024);
    far->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);

    const QByteArray key = randomBytes(32);
    const QByteArray clear = "clear end of the exchange";
    const QList<QByteArray> pieces = {"control", pattern(40, 1), pattern(24 * 1024 * 1024 + 5, 2),
                                      "last"};
    QByteArray all;
    for (const QByteArray& p : pieces) all += p;

    QObject owner;
    auto writer = std::make_unique<SealWriter>(key);
    const QByteArray header = writer->header();
    bool sent = true;
    SealedSender* self = nullptr;
    SealedSender sender(&owner, [&] { sent = sent && self->pump(client); }, std::move(writer));
    self = &sender;
    QObject::connect(&client, &QTcpSocket::bytesWritten, &owner,
                     [&] { sent = sent && sender.pump(client); });
    client.write(clear);  // still in the socket's own buffer
    for (const QByteArray& piece : pieces) sender.queue(piece);
    sent = sender.pump(client);

    // Nobody reads at the other end for a while: the system's buffers fill up.
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() > 300; }, 1000);
    EXPECT_GT(sender.pendingBytes(), 0) << "the system took everything: nothing waited";

    ASSERT_TRUE(waitUntil([&] { return far->bytesAvailable() >= clear.size(); }, 5000));
    EXPECT_EQ(far->read(clear.size()), clear);
    // Read as a connection reads: when the socket has news, when records are open, and again
    // after the thread's other work when a run of records was long.
    std::function<void()> read;
    SealedReceiver receiver(&owner, [&] { read(); });
    ASSERT_TRUE(receiver.init(key, header));
    QByteArray plain;
    plain.reserve(all.size() + 1024);
    bool refused = false;
    read = [&] {
        if (receiver.pump(*far, plain) == SealedReceiver::Status::Refused) refused = true;
        if (receiver.yielded()) QTimer::singleShot(0, &owner, read);
    };
    QObject::connect(far, &QTcpSocket::readyRead, &owner, read);
    read();
    EXPECT_TRUE(waitUntil(
        [&] { return refused || (receiver.idle() && plain.size() >= all.size()); }, 30'000));
    receiver.waitIdle();
    EXPECT_FALSE(refused);
    EXPECT_TRUE(sent);
    EXPECT_EQ(sender.pendingBytes(), 0);
    EXPECT_EQ(plain.size(), all.size());
    EXPECT_TRUE(plain == all);
}
