// The wire form on its own: frame limits, discovery datagrams, resource frames.
#include "platform/tether/TetherWire.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtEndian>

using namespace quillon::tether;

namespace {
QByteArray header(quint32 length, char type) {
    QByteArray out(4, 0);
    qToBigEndian(length, out.data());
    out.append(type);
    return out;
}
}  // namespace

TEST(TetherFrames, SplitArrivalYieldsFramesInOrder) {
    const QByteArray bytes = encodeControl({{"t", "a"}}) + encodeControl({{"t", "b"}});
    FrameReader reader;
    reader.setLimits(kMaxControlBody, 0);
    QStringList seen;
    for (char c : bytes) {  // one byte at a time
        reader.append(QByteArray(1, c));
        FrameType type;
        QByteArray payload;
        while (reader.next(type, payload) == FrameReader::Status::Frame)
            seen << decodeControl(payload)->value("t").toString();
    }
    EXPECT_EQ(seen, QStringList({"a", "b"}));
}

TEST(TetherFrames, ALargeFrameGoesIntoTheMemoryOfOneNobodyHoldsAnyMore) {
    // Pictures as a window takes them: it holds the one it shows until the next replaces it.
    FrameReader reader;
    reader.setLimits(kMaxControlBody, kMaxResourceBody);
    const QByteArray frame = encodeFrame(FrameType::Resource, QByteArray(2 << 20, 'p'));
    auto arrive = [&] {
        FrameType type;
        QByteArray payload;
        reader.append(frame.left(5));  // the header first: room is made for the frame
        EXPECT_EQ(reader.next(type, payload), FrameReader::Status::NeedMore);
        reader.append(frame.mid(5));
        EXPECT_EQ(reader.next(type, payload), FrameReader::Status::Frame);
        EXPECT_EQ(payload.size(), frame.size() - 5);
        reader.keepSpare(payload);
        return payload;
    };
    QByteArray shown = arrive();
    const auto* firstMemory = shown.data_ptr().d_ptr();
    QByteArray before = std::exchange(shown, arrive());
    EXPECT_FALSE(before.isDetached()) << "the reader keeps the first picture's memory for later";
    before = QByteArray();  // the window let go of the first picture
    shown = arrive();
    EXPECT_EQ(shown.data_ptr().d_ptr(), firstMemory);
}

TEST(TetherFrames, HeadersBeyondTheLimitsAreRefusedBeforeTheBody) {
    struct Case {
        const char* name;
        QByteArray bytes;
        quint32 maxControl, maxResource;
    };
    const Case cases[] = {
        {"control over its limit", header(kMaxControlBody + 2, 'C'), kMaxControlBody, kMaxResourceBody},
        {"resource over 64 MiB", header(kMaxResourceBody + 2, 'R'), kMaxControlBody, kMaxResourceBody},
        {"largest length", header(0xFFFFFFFFu, 'R'), kMaxControlBody, kMaxResourceBody},
        {"resource while not accepted", header(20, 'R'), kMaxHandshakeBody, 0},
        {"unknown type", header(3, 'X'), kMaxControlBody, kMaxResourceBody},
        {"empty body", header(0, 'C'), kMaxControlBody, kMaxResourceBody},
    };
    for (const Case& c : cases) {
        FrameReader reader;
        reader.setLimits(c.maxControl, c.maxResource);
        reader.append(c.bytes);
        FrameType type;
        QByteArray payload;
        EXPECT_EQ(reader.next(type, payload), FrameReader::Status::Refused) << c.name;
        // Spent: even a good frame is refused afterwards.
        reader.append(encodeControl({{"t", "x"}}));
        EXPECT_EQ(reader.next(type, payload), FrameReader::Status::Refused) << c.name;
    }
}

TEST(TetherFrames, TruncatedInputWaitsForTheRestAndNeverYieldsAPart) {
    const QByteArray first = encodeControl({{"t", "a"}});
    const QByteArray second = encodeResource({newIdentity(), newIdentity(), "Picture|/p.png",
                                              QByteArray("\x89PNG\r\n\x1a\nbody", 12)});
    const QByteArray both = first + second;
    // Every cut of the stream: whole frames before the cut come out, nothing of the one cut.
    for (qsizetype cut = 0; cut <= both.size(); ++cut) {
        FrameReader reader;
        reader.setLimits(kMaxControlBody, kMaxResourceBody);
        reader.append(both.left(cut));
        FrameType type;
        QByteArray payload;
        int frames = 0;
        FrameReader::Status status;
        while ((status = reader.next(type, payload)) == FrameReader::Status::Frame) ++frames;
        EXPECT_EQ(status, FrameReader::Status::NeedMore) << cut;
        EXPECT_EQ(frames, (cut >= first.size()) + (cut == both.size())) << cut;
        EXPECT_EQ(reader.buffered(), cut - (cut >= first.size() ? first.size() : 0) -
                                         (cut == both.size() ? second.size() : 0))
            << cut;
    }
}

TEST(TetherFrames, RandomAndMutatedInputNeverCrashesAndARefusalIsFinal) {
    QRandomGenerator random(20240611);  // fixed, so a failure can be replayed
    const QByteArray good = encodeControl({{"t", "profiles?"}}) +
                            encodeResource({newIdentity(), newIdentity(), "Picture",
                                            QByteArray("\x89PNG\r\n\x1a\n", 8) + "x"});
    for (int run = 0; run < 3000; ++run) {
        QByteArray input;
        if (run % 2 == 0) {  // pure noise
            input.resize(random.bounded(0, 200));
            for (char& c : input) c = char(random.bounded(256));
        } else {  // a good stream with bytes flipped, cut short or grown
            input = good;
            for (int flips = random.bounded(1, 6); flips > 0; --flips)
                input[random.bounded(int(input.size()))] = char(random.bounded(256));
            input = input.left(random.bounded(int(input.size()) + 1));
        }
        const quint32 maxControl = run % 3 == 0 ? kMaxHandshakeBody : kMaxControlBody;
        const quint32 maxResource = run % 3 == 0 ? 0 : 256;
        FrameReader reader;
        reader.setLimits(maxControl, maxResource);
        qsizetype at = 0;
        bool refused = false;
        while (at < input.size()) {  // in random pieces
            const int piece = random.bounded(1, 40);
            reader.append(input.mid(at, piece));
            at += piece;
            FrameType type;
            QByteArray payload;
            for (;;) {
                const auto status = reader.next(type, payload);
                if (status == FrameReader::Status::NeedMore) break;
                if (status == FrameReader::Status::Refused) {
                    refused = true;
                    break;
                }
                ASSERT_FALSE(refused) << "a frame after a refusal, run " << run;
                ASSERT_TRUE(type == FrameType::Control || type == FrameType::Resource);
                ASSERT_LE(quint32(payload.size()),
                          type == FrameType::Control ? maxControl : maxResource);
                // The decoders take whatever a frame holds.
                if (type == FrameType::Control) {
                    decodeControl(payload);
                } else if (const auto r = decodeResource(payload)) {
                    ASSERT_TRUE(isIdentity(r->fromProfile) && isIdentity(r->toProfile));
                }
            }
            if (refused) {
                EXPECT_EQ(reader.buffered(), 0) << "a refused reader keeps nothing, run " << run;
                break;
            }
        }
        parseDatagram(input);
    }
}

TEST(TetherFrames, ResourceRoundTripsAndDamagedOnesAreRejected) {
    const Resource r{newIdentity(), newIdentity(), QString::fromUtf8("Picture Åsa|/home/å.png"),
                     QByteArray("\x89PNG\r\n\x1a\nrest", 12)};
    const QByteArray frame = encodeResource(r);
    const QByteArray payload = frame.mid(5);
    const auto back = decodeResource(payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fromProfile, r.fromProfile);
    EXPECT_EQ(back->toProfile, r.toProfile);
    EXPECT_EQ(back->description, r.description);
    EXPECT_EQ(back->stream, r.stream);

    QByteArray longDescription = payload;
    qToBigEndian<quint32>(0x7FFFFFFF, longDescription.data() + 2 + 38 + 2 + 38);
    QByteArray badId = payload;
    badId[3] = 'x';
    for (const QByteArray& damaged :
         {payload.left(1), payload.left(30), payload.left(2 + 38 + 2 + 38 + 3), longDescription,
          badId, QByteArray()})
        EXPECT_FALSE(decodeResource(damaged)) << damaged.left(20).toHex().constData();

    EXPECT_THROW(encodeResource({r.fromProfile, r.toProfile, {}, QByteArray(kMaxStreamBytes + 1, 0)}),
                 std::runtime_error);
}

TEST(TetherFrames, PngSignature) {
    EXPECT_TRUE(hasPngSignature(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    EXPECT_FALSE(hasPngSignature(QByteArray("\x89PNG\r\n\x1a", 7)));
    EXPECT_FALSE(hasPngSignature("GIF89a......"));
    EXPECT_FALSE(hasPngSignature({}));
}

TEST(TetherDiscovery, DatagramsOfOursParseAndAnythingElseIsIgnored) {
    DiscoveryMessage m{DiscoveryMessage::Kind::Here, newIdentity(), "Vireland", 40123};
    const auto back = parseDatagram(encodeDatagram(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, DiscoveryMessage::Kind::Here);
    EXPECT_EQ(back->id, m.id);
    EXPECT_EQ(back->name, "Vireland");
    EXPECT_EQ(back->port, 40123);

    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = QJsonDocument::fromJson(encodeDatagram(m)).object();
        o[key] = v;
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const QByteArray rejected[] = {
        "", "garbage", "[1,2]", with("q", "other-program"), with("v", 1), with("k", "hello"),
        with("id", "not-an-id"), with("name", 5), with("name", QString(kMaxNameChars + 1, 'a')),
        with("port", 0), with("port", 70000), with("port", 1.5), with("port", "80"),
        encodeDatagram(m) + QByteArray(kMaxDatagramBytes, ' '),
    };
    for (const QByteArray& d : rejected) EXPECT_FALSE(parseDatagram(d)) << d.left(60).constData();
}
