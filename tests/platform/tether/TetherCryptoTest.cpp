// The key exchange against the known answers of the CFRG CPace draft (ristretto255, SHA-512,
// draft-irtf-cfrg-cpace-21, appendices A and B.3), the key confirmation, the sealed records and
// the failure budget.
#include "platform/tether/TetherCrypto.h"
#include "platform/tether/TetherPipeline.h"

#include "TetherTestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace quillon::tether;

namespace {

// Checks the tether crypto layer against fixed known-answer values and against itself: the
// length-prefix string helpers, generator derivation, scalar multiplication with point checks, and
// a full CPace exchange that must leave initiator and responder with mirrored send and receive
// keys. It then passes sealed records from SealWriter through a SealedReceiver in 100 000-byte
// pieces for both record ciphers, and expects every altered, replayed, reordered or rekeyed stream
// to be refused. Finally it drives FailureBudget with an injected clock, so refill times, per-key
// and shared buckets and the table bound can be checked at exact millisecond steps.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Result of pushing a whole stream through a fresh receiver in the sealed-record test, so each
// expectation names what happened to the stream.
enum class Outcome { Opened, Refused };

// The draft's inputs and outputs for ristretto255 with SHA-512.
const QByteArray kPrs = "Password";
// Channel id, session id, both scalars, both shares and the shared point are fixed. Each derived
// value below can then be compared byte for byte, and passing kYa or kYb to CPace replaces the
// scalar it would otherwise draw at random.
const QByteArray kCi = hex("0b415f696e69746961746f720b425f726573706f6e646572");
const QByteArray kSid = hex("7e4b4791d6a8ef019b936c79fb7f2c57");
const QByteArray kYa = hex("da3d23700a9e5699258aef94dc060dfda5ebb61f02a5ea77fad53f4ff0976d08");
const QByteArray kYb = hex("d2316b454718c35362d83d69df6320f38578ed5984651435e2949762d900b80d");
const QByteArray kShareA = hex("d6bac480f2c386c394efc7c47adb9925dcd2630b64f240c50f8d0eec482b9157");
const QByteArray kShareB = hex("3ea7e0b19560d7c0b0f5734f63b955286dfa8232b5ebe63324e2d9e7433f7258");
const QByteArray kK = hex("80b69a8a76457ab6a4d7f887a4bf6b55a2f80ac19c333f917a05fc9887c8b40f");

}  // namespace

TEST(CPaceKnownAnswers, StringFunctions) {
    EXPECT_EQ(prependLen(""), hex("00"));
    EXPECT_EQ(prependLen("1234"), hex("0431323334"));
    QByteArray range127, range128;
    // Puts bytes 0 to 126 in range127 and the single byte 127 in range128, then joins them, so
    // range128 holds 0 to 127. At 128 bytes the prefix grows from the one byte 7f to the two bytes
    // 80 01.
    for (int i = 0; i < 128; ++i) (i < 127 ? range127 : range128).append(char(i));
    range128 = range127 + range128;
    EXPECT_EQ(prependLen(range127), hex("7f") + range127);
    EXPECT_EQ(prependLen(range128), hex("8001") + range128);
    // Each part gets its own length prefix, so the empty part still adds its zero byte and stays
    // visible between its neighbours.
    EXPECT_EQ(lvCat({"1234", "5", "", "678"}), hex("043132333401350003363738"));
    // Initiator share and data come first, then responder share and data, each prefixed. The
    // second case uses four-byte shares, which change only the prefixes and not the layout.
    EXPECT_EQ(transcriptIr("123", "PartyA", "234", "PartyB"),
              hex("03313233065061727479410332333406506172747942"));
    EXPECT_EQ(transcriptIr("3456", "PartyA", "2345", "PartyB"),
              hex("043334353606506172747941043233343506506172747942"));
}

TEST(CPaceKnownAnswers, GeneratorSharesKeyAndSessionKey) {
    // The expected bytes are the prefixed fields, then 100 zero bytes of padding, then the
    // prefixed channel id and session id. The total must be exactly 170.
    const QByteArray genStr = generatorString("CPaceRistretto255", kPrs, kCi, kSid);
    EXPECT_EQ(genStr.size(), 170);
    EXPECT_EQ(genStr, hex("11435061636552697374726574746f3235350850617373776f726464") +
                          QByteArray(100, '\0') +
                          hex("180b415f696e69746961746f720b425f726573706f6e646572107e4b4791d6a8ef"
                              "019b936c79fb7f2c57"));
    EXPECT_EQ(sha512(genStr).toHex(),
              "da6d3ddc8802fca9058755ffd3ebde08a9c2c74945901a258482a288b6663af06bf645c93cd1c515"
              "12307199c80e84908916d983b34af77205f90851a657ee27");
    // The digest of the string is checked on its own first, so a mismatch here points at the step
    // that turns it into a 32-byte element rather than at the string.
    const QByteArray g = calculateGenerator(kPrs, kCi, kSid);
    EXPECT_EQ(g.toHex(), "222b6b195fe84b1652badb6f6a3ae3d24341e7306967f0b8115b40d5698c7e56");

    // Each share is its own scalar times the generator. Each scalar times the other side's share
    // gives the same point kK, which is why both ends can agree.
    EXPECT_EQ(scalarMultVfy(kYa, g), kShareA);
    EXPECT_EQ(scalarMultVfy(kYb, g), kShareB);
    EXPECT_EQ(scalarMultVfy(kYa, kShareB), kK);
    EXPECT_EQ(scalarMultVfy(kYb, kShareA), kK);
    // The intermediate key takes the session id, kK and both shares with their associated data.
    // The second hash is built from the transcript alone, without kK.
    EXPECT_EQ(intermediateSessionKey(kSid, kK, kShareA, "ADa", kShareB, "ADb").toHex(),
              "b69effbf61b51d56401c0f65601abe428de8206feaaf0e32198896dcae7b35cd2b38950a39dfd5d4"
              "a79164614c2984f7daa460b588c1e80c3fa2068af7900447");
    EXPECT_EQ(sha512("CPaceSidOutput" + transcriptIr(kShareA, "ADa", kShareB, "ADb")).toHex(),
              "bb1c449b35f0ea79a65c209f329a693d475e0ce2387bed9fe4b78f60b2a27c219813fb2cfe175ef4"
              "0d2222d9261e66da7d78f7c55a303b1b8611dcdfab880c47");

    // Both sides of the exchange class, with the draft's scalars, reach the same key.
    CPace a(CPace::Role::Initiator, kPrs, kCi, kSid, "ADa", kYa);
    CPace b(CPace::Role::Responder, kPrs, kCi, kSid, "ADb", kYb);
    EXPECT_EQ(a.share(), kShareA);
    EXPECT_EQ(b.share(), kShareB);
    // receive takes the peer's share and associated data and returns false for an invalid share.
    // The refused-share test below shows ownTag stays empty when it fails.
    ASSERT_TRUE(a.receive(b.share(), "ADb"));
    ASSERT_TRUE(b.receive(a.share(), "ADa"));
    EXPECT_TRUE(b.remoteTagValid(a.ownTag()));
    EXPECT_TRUE(a.remoteTagValid(b.ownTag()));
    // Keys are directional: A's send key is B's receive key and the reverse, and the two
    // directions differ, so one key never protects both ways.
    EXPECT_EQ(a.sendKey(), b.receiveKey());
    EXPECT_EQ(a.receiveKey(), b.sendKey());
    EXPECT_NE(a.sendKey(), a.receiveKey());
}

TEST(CPaceKnownAnswers, ScalarMultiplicationRefusesInvalidPoints) {
    // With a valid point the product is a known value. value_or("") turns a refusal into an empty
    // array, so a failure still prints a comparison instead of throwing.
    const QByteArray s = hex("7cd0e075fa7955ba52c02759a6c90dbbfc10e6d40aea8d283e407d88cf538a05");
    EXPECT_EQ(scalarMultVfy(s, hex("2c3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c"))
                  .value_or("")
                  .toHex(),
              "7c13645fe790a468f62c39beb7388e541d8405d1ade69d1778c5fe3e7f6b600e");
    // Not an encoding of a group element, the neutral element, and wrong sizes.
    for (const QByteArray& bad :
         {hex("2b3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c"),
          QByteArray(32, '\0'), QByteArray(31, '\x01'), QByteArray()})
        EXPECT_FALSE(scalarMultVfy(s, bad)) << bad.toHex().constData();
    // A side that receives such a share refuses it.
    CPace a(CPace::Role::Initiator, kPrs, kCi, kSid, "ADa");
    // An all-zero share is the neutral element, so receive refuses it and no confirmation tag is
    // ever produced.
    EXPECT_FALSE(a.receive(QByteArray(32, '\0'), "ADb"));
    EXPECT_TRUE(a.ownTag().isEmpty());
}

TEST(CPaceExchange, OnlyTheSamePasswordChannelAndSessionConfirm) {
    // Each case changes one of B's inputs, or the data B sees for A. Only the first keeps
    // everything equal, so only it expects tags to verify and keys to match.
    struct Case {
        const char* name;
        QByteArray passwordB, ciB, sidB, adAasSeenByB;
        bool agree;
    };
    // A random 64-byte session id shared by both sides in every case except the one that draws its
    // own.
    const QByteArray sid = randomBytes(64);
    const Case cases[] = {
        {"same inputs", "4711", kCi, sid, "ADa", true},
        {"other password", "4712", kCi, sid, "ADa", false},
        {"other channel (identities)", "4711", kCi + "x", sid, "ADa", false},
        {"other session (nonces)", "4711", kCi, randomBytes(64), "ADa", false},
        {"changed associated data (port)", "4711", kCi, sid, "ADx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPace a(CPace::Role::Initiator, "4711", kCi, sid, "ADa");
        CPace b(CPace::Role::Responder, c.passwordB, c.ciB, c.sidB, "ADb");
        ASSERT_TRUE(a.receive(b.share(), "ADb"));
        // B is given A's associated data through adAasSeenByB, so the last case models data
        // altered on the way while the password, channel and session all still match.
        ASSERT_TRUE(b.receive(a.share(), c.adAasSeenByB));
        EXPECT_EQ(b.remoteTagValid(a.ownTag()), c.agree);
        EXPECT_EQ(a.remoteTagValid(b.ownTag()), c.agree);
        // Only one key direction is compared here; the known-answer test already showed the two
        // directions mirror each other.
        EXPECT_EQ(a.sendKey() == b.receiveKey(), c.agree);
    }
    // Fresh scalars: the same password never gives the same share twice.
    CPace x(CPace::Role::Initiator, "4711", kCi, sid, "ADa");
    CPace y(CPace::Role::Initiator, "4711", kCi, sid, "ADa");
    EXPECT_NE(x.share(), y.share());
}

TEST(SealedRecords, RoundTripInChunksAndAnyChangeEndsTheStream) {
    // Three full chunks plus 17 bytes force the writer to split the data into several records, the
    // last one short. The i * 7 byte pattern makes shifted or duplicated bytes show in the
    // comparison.
    QByteArray big(3 * kSealedChunkBytes + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    for (const RecordCipher cipher : {RecordCipher::Aes256Gcm, RecordCipher::ChaCha20Poly1305}) {
        SCOPED_TRACE(cipher == RecordCipher::Aes256Gcm ? "AES-256-GCM" : "ChaCha20-Poly1305");
        const QByteArray key = randomBytes(32);
        SealWriter writer(key, cipher);
        QByteArray wire;
        // seal appends to wire and returns false on failure. Two calls give a short first record
        // followed by the chunked large one.
        ASSERT_TRUE(writer.seal("hello", 5, wire));
        ASSERT_TRUE(writer.seal(big.constData(), big.size(), wire));
        // The first record is its 4-byte length, the 5 bytes of "hello" and the tag. Slicing that
        // many bytes isolates it for the replay, reorder, drop and inject cases.
        const QByteArray firstRecord = wire.left(4 + 5 + kRecordTagBytes);

        // Through the receiver a connection uses, the bytes arriving in pieces.
        auto openAll = [&](const QByteArray& bytes, const QByteArray& withKey, QByteArray* plain,
                           const QByteArray& header) {
            // A new receiver for every attempt, so one refused stream cannot affect the next. init
            // gets the header that names the cipher, and refuses a header that does not match.
            SealedReceiver receiver(nullptr, [] {});
            if (!receiver.init(withKey, header)) return Outcome::Refused;
            // Pieces of 100 000 bytes cut records apart across calls, so the receiver has to carry
            // partial records from one piece to the next. The first failing piece stops the loop
            // as Refused.
            for (qsizetype at = 0; at < bytes.size(); at += 100'000)
                if (!quillon::test::openSealed(receiver, bytes.mid(at, 100'000), *plain))
                    return Outcome::Refused;
            return Outcome::Opened;
        };
        QByteArray plain;
        ASSERT_EQ(openAll(wire, key, &plain, writer.header()), Outcome::Opened);
        EXPECT_EQ(plain, "hello" + big);

        QByteArray flipped = wire;
        // Flips the low bit of the middle byte; wherever it lands, the stream must end up refused.
        flipped[wire.size() / 2] = char(flipped[wire.size() / 2] ^ 1);
        QByteArray flippedLength = wire;  // a shorter record: the tag then lies elsewhere
        // Writes one less than the true length into the first length field. The receiver then
        // takes the tag one byte early, and the rest of the stream falls out of frame.
        qToBigEndian<quint32>(5 + kRecordTagBytes - 1, flippedLength.data());
        QByteArray injected = firstRecord;
        // After the genuine first record, adds a record header and random bytes that no key
        // sealed.
        injected.append(QByteArray::fromHex("00000016"));
        injected.append(randomBytes(22));
        QByteArray tooLong = wire;
        qToBigEndian<quint32>(kSealedChunkBytes + kRecordTagBytes + 1, tooLong.data());
        // The header of a writer with the same key but the other cipher, so only the cipher it
        // names differs.
        const QByteArray otherCipher = cipher == RecordCipher::Aes256Gcm
                                           ? SealWriter(key, RecordCipher::ChaCha20Poly1305).header()
                                           : SealWriter(key, RecordCipher::Aes256Gcm).header();
        const struct {
            const char* name;
            QByteArray bytes;
            QByteArray key;
            QByteArray header;
        } refused[] = {
            {"a bit flipped", flipped, key, writer.header()},
            {"a length changed", flippedLength, key, writer.header()},
            {"another key", wire, randomBytes(32), writer.header()},
            {"another cipher named", wire, key, otherCipher},
            {"a cipher of no one's", wire, key, "rot13"},
            {"a record replayed", firstRecord + wire, key, writer.header()},
            {"records reordered", wire.mid(firstRecord.size()) + firstRecord, key,
             writer.header()},
            {"the first record dropped", wire.mid(firstRecord.size()), key, writer.header()},
            {"a record injected in clear", injected, key, writer.header()},
            {"a record longer than allowed", tooLong, key, writer.header()},
        };
        // Every case must end refused. A stream that opens for a few pieces and then fails still
        // counts as refused.
        for (const auto& r : refused) {
            QByteArray out;
            EXPECT_EQ(openAll(r.bytes, r.key, &out, r.header), Outcome::Refused)
                << r.name;
        }
    }
}

TEST(FailureBudgetTest, FailuresDrawOnAKeysBucketThatRefillsAndTheTableStaysBounded) {
    qint64 now = 1'000'000;
    // Read from the expectations below: three tokens per key, one token back every 1000 ms, and at
    // most four keys tracked.
    FailureBudget budget(3, 1000, 4);
    // The clock lambda captures now by reference, so changing now moves the budget's time without
    // any sleeping.
    budget.setClock([&] { return now; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(budget.allows("a")) << i;
        budget.recordFailure("a");
    }
    EXPECT_FALSE(budget.allows("a"));
    EXPECT_TRUE(budget.allows("b")) << "another key keeps its own budget";
    EXPECT_GT(budget.waitFor("a"), 0);
    // At 999 ms no token is back yet; at exactly 1000 ms one is.
    now += 999;
    EXPECT_FALSE(budget.allows("a"));
    now += 1;
    EXPECT_TRUE(budget.allows("a")) << "one token back after the refill time";
    budget.recordFailure("a");
    EXPECT_FALSE(budget.allows("a"));
    // Another 10 000 ms would refill far more than the capacity of three. The bucket is full again
    // and its entry is gone once it has been checked.
    now += 10'000;
    EXPECT_TRUE(budget.allows("a"));
    EXPECT_EQ(budget.entries(), 0) << "a full bucket is forgotten";

    // A flood of keys never grows the table past its bound.
    for (int i = 0; i < 100'000; ++i) budget.recordFailure(QString::number(i));
    EXPECT_LE(budget.entries(), 4);
}

TEST(FailureBudgetTest, ASharedBucketHoldsEverySourceAndAPassedCheckGivesItsTokenBack) {
    qint64 now = 1'000'000;
    // Each source gets four tokens, one back every 15 000 ms. setShared adds a single pool of ten,
    // one back every 6 000 ms, which every source also draws from.
    FailureBudget budget(4, 15'000);
    budget.setShared(10, 6'000);
    budget.setClock([&] { return now; });
    // One source alone spends no more than its own bucket.
    int first = 0;
    while (budget.allows("address:127.0.0.1") && first < 100) {
        budget.recordFailure("address:127.0.0.1");
        ++first;
    }
    // The first source stops at four, its own limit, which leaves six in the shared pool.
    EXPECT_EQ(first, 4);
    // Twenty sources together spend the shared budget once, not twenty times.
    int all = first;
    // Addresses .2 to .21 are twenty fresh keys. Between them they spend only the remaining six
    // shared tokens, so the total stops at ten even though each key has four of its own.
    for (int i = 2; i < 22; ++i) {
        const QString source = "address:127.0.0." + QString::number(i);
        while (budget.allows(source) && all < 1000) {
            budget.recordFailure(source);
            ++all;
        }
    }
    EXPECT_EQ(all, 10);
    // An address never seen still has a full bucket of its own, but the shared pool is empty, so
    // available reports 0.
    EXPECT_EQ(budget.available("address:127.0.0.30"), 0);
    EXPECT_GT(budget.waitFor("address:127.0.0.30"), 0);
    // After 6 000 ms the shared pool has one token back, and that is the most this source can now
    // use.
    now += 6'000;
    EXPECT_EQ(budget.available("address:127.0.0.30"), 1) << "the shared budget refills with time";
    // A check that passes costs nothing in the end.
    budget.recordFailure("address:127.0.0.30");
    EXPECT_FALSE(budget.allows("address:127.0.0.30"));
    // giveBack undoes the token the last failure took, so available is back to 1.
    budget.giveBack("address:127.0.0.30");
    EXPECT_EQ(budget.available("address:127.0.0.30"), 1);
    EXPECT_EQ(budget.available("address:127.0.0.1"), 0) << "the first source's own bucket is still spent";
}
