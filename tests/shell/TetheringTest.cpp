// The main window's picture exchange: the naming and filter rules, and the window against other
// copies' managers in this process (loopback scope, a port range of each test's own).
#include "shell/QuillonM.h"

#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"
#include "platform/tether/TetherManager.h"
#include "platform/tether/TetherWire.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "support/DataSetFiles.h"
#include "support/TestSupport.h"
#include "../platform/tether/TetherTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace quillon;
using namespace quillon::test;

namespace {

// Beyond the ranges the tethering layer's own tests use, which may run at the same time.
quint16 portBase() { return quint16(testPortBase() + 5000); }

// Builds a square of one colour, `side` pixels each way (8 by default), encoded as PNG. The tests
// compare these pictures only after decoding, so the exact bytes written do not matter.
QByteArray png(const QColor& colour, int side = 8) {
    return solidPicture(colour, {side, side}, "PNG", QImage::Format_ARGB32);
}

// Converts to ARGB32 because QImage equality also compares formats, and a decoded PNG may come
// back in another format. Bytes that do not decode give a null image, so two undecodable inputs
// compare equal.
QImage decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

// A main window in a fresh folder whose tethering uses the test's own loopback port range and
// a short discovery; its profile number is 37.
struct TetheringWindow : ::testing::Test {
    // Members are built in declaration order, so this folder exists before `cwd` takes its path.
    // They are destroyed in reverse, so the folder outlives the working-folder guard.
    TempFolder folder;
    ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    // Captured when the fixture is constructed, before SetUp replaces the static source, so
    // TearDown can put back whatever the rest of the run expects.
    std::function<int()> previousNumber = TQuillon1::tetherNumberSource;
    // Built in SetUp and reset in TearDown, so every test gets a window of its own and the window
    // is gone before the number source is restored.
    std::unique_ptr<TQuillon1> w;

    // Clears any stored password left by an earlier test. It then fixes the number to 37 before
    // the window is constructed, so a shown window's profile reads for example "VirelandApp1:Ann
    // 37".
    void SetUp() override {
        SecretStore::instance().remove("tethering/password");
        TQuillon1::tetherNumberSource = [] { return 37; };
        w = std::make_unique<TQuillon1>();
        // Ports and discovery length are set after construction but before any show. The first
        // test shows that nothing is enabled until the window is shown.
        w->TethMangr1->setDiscoveryPort(portBase());
        w->TethMangr1->setDiscoveryDurationMs(300);
    }
    void TearDown() override {
        // The window goes first, so nothing still running in it can call the number source while
        // it is being swapped back.
        w.reset();
        TQuillon1::tetherNumberSource = previousNumber;
        SecretStore::instance().remove("tethering/password");
    }
    // An empty password writes nothing. Together with the removal in SetUp, this leaves the store
    // without a tethering password. The user is set before show because the shown profile name is
    // built from it.
    void showWithPassword(const QString& password, const QString& user = "Ann") {
        if (!password.isEmpty()) SecretStore::instance().write("tethering/password", password);
        w->LOCAL_USER = user;
        w->show();
    }
};

// The far side of one pairing, driven by hand: it runs the key exchange, lists the profiles it
// is given, answers every connect and keeps (and acknowledges) what arrives, answering as soon as
// bytes come in.
class FakeCopy : public QObject {
public:
    struct Profile {
        QString id;
        QString text;
    };
    // Listening on port 0 lets the system choose a free loopback port, which info() reads back.
    // Each new connection replaces `socket_` and `end_` with a fresh WireEnd, so only the latest
    // connection is served and its key exchange starts from nothing.
    explicit FakeCopy(QList<Profile> profiles) : profiles_(std::move(profiles)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            end_ = std::make_unique<WireEnd>();
            connect(socket_, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        });
    }
    // Exactly what pairManager needs: this copy's identity, the manager name the window accepts,
    // loopback and the port chosen at listen time.
    RemoteManagerInfo info() const {
        return {id, "Vireland", QHostAddress(QHostAddress::LocalHost), server_.serverPort()};
    }
    // Sends sealed frames to the copy that paired with this one.
    void sendFrames(const QByteArray& frames) { socket_->write(end_->wire(frames)); }
    // False until a connection has arrived, because `socket_` starts null.
    bool connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
    // A fresh identity per fake, so several fakes in one test count as different copies.
    QString id = tether::newIdentity();
    // Matches the password the tests give the window. Setting another value before pairing makes
    // serverConfirm fail, and the window then reads "denied" with reason "proof".
    QString password = "1234";
    // Sent as the `ok` field of every "connected" reply. False makes each connect a refusal, which
    // is how the window is made to report a picture that was not sent.
    bool acceptConnects = true;
    // When false, each connect is still counted but gets no reply, leaving the window's request
    // open.
    bool answerConnects = true;
    bool acknowledge = true;  // says that each picture arrived, as a copy does
    // Counts every "connect" request, answered or not. The window connects once while filling its
    // list and once more on the first send to a user.
    int connects = 0;
    // Only resources that decoded are kept, in arrival order.
    QList<tether::Resource> resources;

private:
    // Goes through sendFrames, so control messages are sealed by `end_`. It is only used after the
    // handshake.
    void control(const QJsonObject& m) { sendFrames(tether::encodeControl(m)); }
    // Feeds everything readable, then drains every complete frame. A partial frame stays inside
    // `end_` until the next readyRead brings the rest.
    void onBytes() {
        end_->feed(socket_->readAll());
        tether::FrameType type;
        QByteArray payload;
        // Resource frames are handled before any control decoding. They are acknowledged even when
        // decodeResource fails, so an undecodable payload still reads as "received".
        while (end_->next(type, payload) == tether::FrameReader::Status::Frame) {
            if (type == tether::FrameType::Resource) {
                if (auto r = tether::decodeResource(payload)) resources << *r;
                if (acknowledge) control({{"t", "received"}, {"ok", true}});
                continue;
            }
            // A payload that is not a control message becomes an empty object. Its `t` is then
            // empty and matches no branch below, so the frame is dropped.
            const QJsonObject m = tether::decodeControl(payload).value_or(QJsonObject());
            const QString t = m.value("t").toString();
            // Before the channel is secure only the two handshake messages are answered. Anything
            // else, including "profiles?", is ignored until then.
            if (!end_->secure()) {
                if (t == "hello") {
                    // The share comes from WireEnd ready to send, so it is written straight to the
                    // socket rather than sealed through sendFrames.
                    socket_->write(end_->serverShare(m, id, password));
                } else if (t == "confirm") {
                    // An empty answer means the client's proof did not match this copy's password.
                    // The plain "denied" then tells the window why.
                    const QByteArray answer = end_->serverConfirm(m);
                    socket_->write(answer.isEmpty() ? tether::encodeControl({{"t", "denied"},
                                                                             {"reason", "proof"}})
                                                    : answer);
                }
            } else if (t == "profiles?") {
                // Profiles are listed in the order given to the constructor, which is the order
                // the window's list is expected to show.
                QJsonArray list;
                for (const Profile& p : profiles_) list.append(QJsonObject{{"id", p.id}, {"text", p.text}});
                control({{"t", "profiles"}, {"name", "Vireland"}, {"profiles", list}});
            } else if (t == "connect") {
                // The request's `seq` is echoed so the window can match this reply to its own
                // request.
                ++connects;
                if (answerConnects)
                    control({{"t", "connected"}, {"seq", m.value("seq")}, {"ok", acceptConnects}});
            }
        }
    }
    // Fixed at construction. A fake answers every "profiles?" with the same list.
    QList<Profile> profiles_;
    QTcpServer server_;
    // Owned by the server as its child and replaced, not deleted, when another connection arrives.
    QTcpSocket* socket_ = nullptr;
    std::unique_ptr<WireEnd> end_;
};

// A black RGB picture as PNG, written by hand so that a picture of any size costs a few MB: its
// rows of zeros deflated as runs of 258 bytes.
QByteArray blackPng(quint32 width, quint32 height) {
    // The standard CRC-32 used by PNG chunks, with the reflected polynomial. The mask `0u - (c &
    // 1u)` is all ones when the low bit is set and zero otherwise, which avoids a branch.
    auto crc32 = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Big-endian, as every PNG length, size and CRC field is.
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    // The CRC covers the chunk type and data but not the length, as PNG requires.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(crc32(body));
    };
    // Deflate, one block of fixed codes: a literal zero, then copies of 258 from one back.
    QByteArray deflate("\x78\x01", 2);
    // Bits are packed into each output byte starting from its lowest bit. `used` counts how many
    // bits of the pending byte are already filled.
    quint32 bits = 0;
    int used = 0;
    // Deflate packs Huffman codes most significant bit first and other fields least significant
    // bit first. The flag picks the order, so 0xC5 as an 8-bit code goes out as its bits from the
    // top down.
    auto put = [&](quint32 value, int count, bool huffman) {
        for (int i = 0; i < count; ++i) {
            const int bit = huffman ? (value >> (count - 1 - i)) & 1 : (value >> i) & 1;
            bits |= quint32(bit) << used;
            if (++used == 8) {
                deflate.append(char(bits));
                bits = 0;
                used = 0;
            }
        }
    };
    // Each row is one filter byte (zero, meaning no filter) followed by 3 bytes per pixel. For
    // 15000×11500 this is 11500 × 45001 = 517,511,500 zero bytes.
    const qint64 total = qint64(height) * (1 + 3 * qint64(width));
    put(1, 1, false);  // the last block
    put(1, 2, false);  // fixed codes
    put(0x30, 8, true);  // literal 0
    // The first zero is written as a literal, so the copies that follow have a byte one back to
    // repeat.
    qint64 left = total - 1;
    // Each copy costs 13 bits for 258 bytes. The 517,511,499 bytes left for 15000×11500 take about
    // 2,005,858 copies, roughly 3.3 MB of output.
    for (; left >= 258; left -= 258) {
        put(0xC5, 8, true);  // length 258
        put(0, 5, true);     // distance 1
    }
    // Fewer than 258 bytes remain, so they are written as literals, at most 257 of them.
    for (; left > 0; --left) put(0x30, 8, true);
    put(0, 7, true);  // end of block
    // Flushes the last partial byte. Its unused high bits stay zero.
    if (used > 0) deflate.append(char(bits));
    // For all-zero input Adler-32's low sum stays 1, and the high sum gains 1 per byte, giving
    // total mod 65521. A 2×1 picture, with 7 bytes, gives 0x00070001.
    deflate += be32(quint32((total % 65521) << 16 | 1));  // Adler-32 of zeros
    QByteArray header = be32(width) + be32(height);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflate) +
           chunk("IEND", {});
}

// A photo of `size` with a smooth gradient (its PNG is small), or with noise in every pixel.
QImage photo(QSize size, bool noisy) {
    // RGB32 ignores the alpha byte, so the random words written below still give opaque pixels.
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same noise every run, so the size of the noisy photo's PNG is the
    // same each time.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (noisy) {
            // Fills each row with random 32-bit words, one per pixel. This leaves nothing for PNG
            // to compress.
            random.fillRange(reinterpret_cast<quint32*>(line), image.width());
            continue;
        }
        // Red rises with x and green with y. For a width of 8000, x = 7999 gives 7999 × 255 / 8000
        // = 254, so the values never pass 255.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256);
    }
    return image;
}

}  // namespace

// The user is kept exactly as stored, and a single space separates it from the number. A blank or
// whitespace-only user is left out, as "   " with 0 gives "VirelandApp1:0". The spaces of " Ann B
// " stay, leaving two spaces before 149.
TEST(TetheringRules, ProfileNameKeepsTheUserAsStoredAndLeavesOutABlankOne) {
    const struct {
        QString user;
        int number;
        QString name;
    } cases[] = {
        {"Ann", 37, "VirelandApp1:Ann 37"},
        {"", 37, "VirelandApp1:37"},
        {"   ", 0, "VirelandApp1:0"},
        {" Ann B ", 149, "VirelandApp1: Ann B  149"},
        {"7", 5, "VirelandApp1:7 5"},
    };
    // Streams the user into any failure message, since several cases differ only in spaces.
    for (const auto& c : cases)
        EXPECT_EQ(TQuillon1::tetherProfileName(c.user, c.number), c.name) << c.user.toStdString();
}

// The manager name must equal "Vireland" exactly, with no case folding and no trimming. A profile
// only needs the case-sensitive prefix "VirelandApp1", so "VirelandApp10" and the bare prefix both
// pass while "VirelandApp2:…" and "VirelandApp" fail.
TEST(TetheringRules, ManagersByExactNameProfilesByCaseSensitivePrefix) {
    const struct {
        QString text;
        bool manager;
        bool profile;
    } cases[] = {
        {"Vireland", true, false},
        {"Vireland2", false, false},
        {"vireland", false, false},
        {"Vireland ", false, false},
        {"VirelandApp1", false, true},
        {"VirelandApp1:Ann 37", false, true},
        {"VirelandApp10", false, true},
        {"VirelandApp2:Bo 3", false, false},
        {"virelandapp1:Bo 3", false, false},
        {"VirelandApp", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TQuillon1::isTetherManagerName(c.text), c.manager) << c.text.toStdString();
        EXPECT_EQ(TQuillon1::isTetherUserProfile(c.text), c.profile) << c.text.toStdString();
    }
}

// A description is "Picture" + profile text + "|" + path, so an empty path leaves a trailing bar.
// A description is recognised by its first seven characters alone, compared case-sensitively with
// no trimming.
TEST(TetheringRules, PictureDescriptionsByTheirFirstSevenCharacters) {
    EXPECT_EQ(TQuillon1::pictureDescription("VirelandApp1:Ann 37", "/Users/me/Pictures/x.jpg"),
              "PictureVirelandApp1:Ann 37|/Users/me/Pictures/x.jpg");
    EXPECT_EQ(TQuillon1::pictureDescription("VirelandApp1:37", ""), "PictureVirelandApp1:37|");
    for (const char* accepted : {"PictureVirelandApp1:Ann 37|/x.png", "Pictures of Ann", "Picture"})
        EXPECT_TRUE(TQuillon1::isPictureDescription(accepted)) << accepted;
    for (const char* refused : {"picture of Ann", "PICTURE", "Pictur", " Picture", ""})
        EXPECT_FALSE(TQuillon1::isPictureDescription(refused)) << refused;
}

// Until the first show both objects carry their design-time texts and stay disabled.
TEST_F(TetheringWindow, BeforeTheFirstShowNothingRunsUnderTheDesignNames) {
    EXPECT_EQ(w->TethMangr1->text(), "Vireland");
    EXPECT_EQ(w->TetheringAppProfile1->text(), "VirelandApp1");
    EXPECT_FALSE(w->TethMangr1->isEnabled());
    EXPECT_FALSE(w->TetheringAppProfile1->isEnabled());
}

// A whitespace-only user gives a profile name without a user. Both objects are enabled, yet no
// discovery runs.
TEST_F(TetheringWindow, WithoutAPasswordTheFirstShowSearchesNothingAndRefusesPairing) {
    showWithPassword({}, "   ");
    EXPECT_EQ(w->TetheringAppProfile1->text(), "VirelandApp1:37");
    EXPECT_TRUE(w->TethMangr1->isEnabled());
    EXPECT_TRUE(w->TetheringAppProfile1->isEnabled());
    EXPECT_FALSE(w->TethMangr1->isDiscovering());
    EXPECT_TRUE(w->Label2->text().contains("No tethering password is set")) << w->Label2->text().toStdString();

    // It neither listens nor answers: another copy does not even find it.
    EXPECT_EQ(w->TethMangr1->tcpPort(), 0);
    // Both ports read zero, so no socket was opened. A node on the same discovery port therefore
    // finds nothing.
    EXPECT_EQ(w->TethMangr1->discoveryListenPort(), 0);
    auto other = makeNode("Vireland", "VirelandApp1:Bo 1", "1234", portBase());
    ASSERT_TRUE(discoverAll({other.get()}));
    EXPECT_TRUE(other->discovered->isEmpty());
    EXPECT_TRUE(w->TethMangr1->remoteProfiles().isEmpty());

    // "Connect" says so again instead of searching.
    w->Label2->clear();
    // With no password the button only repeats the message in the status bar. It starts no search
    // and opens no dialog.
    w->TConnectBtn->click();
    EXPECT_FALSE(w->TethMangr1->isDiscovering());
    EXPECT_TRUE(w->Label2->text().contains("password")) << w->Label2->text().toStdString();
    EXPECT_TRUE(dialogs->shown().empty());
}

// On one copy: the main profile "Bo 5", a bare "VirelandApp1", and another program's
// "VirelandApp2:Cy 9". Two more copies are named "Vireland2" and "vireland". Only the exact
// manager name is paired, and only profiles with the right prefix are listed.
TEST_F(TetheringWindow, FirstShowPairsOnlyVirelandListsOnlyItsUsersAndExchangesPictures) {
    const quint16 base = portBase();
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", base);
    TetherProfile bare(bo->manager.get());  // a copy whose window was not shown yet
    bare.setText("VirelandApp1");
    bare.setEnabled(true);
    QList<QPair<QString, QByteArray>> bareReceived;
    QObject::connect(&bare, &TetherProfile::resourceReceived,
                     [&](const QString& d, const QByteArray& b) { bareReceived.append({d, b}); });
    TetherProfile other(bo->manager.get());  // another program's profile on the same copy
    other.setText("VirelandApp2:Cy 9");
    other.setEnabled(true);
    auto near = makeNode("Vireland2", "VirelandApp1:Di 2", "1234", base);
    auto lower = makeNode("vireland", "VirelandApp1:Ed 3", "1234", base);

    showWithPassword("1234");
    EXPECT_EQ(w->TetheringAppProfile1->text(), "VirelandApp1:Ann 37");
    // Two entries, because Cy 9 fails the prefix rule. They appear in the copy's order, and the
    // first is selected.
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 2; }, 5000));
    EXPECT_EQ(test::itemTexts(*w->CMBUSERS), (QStringList{"VirelandApp1:Bo 5", "VirelandApp1"}));
    EXPECT_EQ(w->CMBUSERS->currentIndex(), 0);
    ASSERT_EQ(w->TethMangr1->pairedManagers().size(), 1);
    EXPECT_EQ(w->TethMangr1->pairedManagers()[0].id, bo->manager->id());
    // Pairing is mutual: Bo's copy lists Ann's profile too.
    ASSERT_TRUE(waitUntil([&] { return !bo->remoteProfileText("VirelandApp1:Ann 37").isNull(); }, 3000));
    // Neither near-named copy was paired with, so neither lists any profile.
    EXPECT_TRUE(near->manager->remoteProfiles().isEmpty());
    EXPECT_TRUE(lower->manager->remoteProfiles().isEmpty());

    // A send reaches the profile behind the selected entry, with the picture as PNG.
    const QByteArray red = png(Qt::red);
    // The preview's picture is sent. PICTFILENAME becomes the part of the description after the
    // bar.
    ASSERT_TRUE(w->Image1->loadFromData(red));
    w->PICTFILENAME = "/home/ann/Pictures/red.png";
    w->CMBUSERS->setCurrentIndex(1);
    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return !bareReceived.isEmpty(); }, 3000));
    // The description carries the receiving profile's text, here the bare "VirelandApp1", and not
    // the sender's name.
    EXPECT_EQ(bareReceived[0].first, "PictureVirelandApp1|/home/ann/Pictures/red.png");
    EXPECT_EQ(decoded(bareReceived[0].second), decoded(red));
    // Only the selected entry's profile received the picture. Bo 5's profile got nothing.
    EXPECT_TRUE(bo->received.isEmpty());

    // Received pictures: by the first seven characters only; undecodable ones are ignored.
    const RemoteProfileInfo ann = bo->remoteProfileText("VirelandApp1:Ann 37");
    // Opens Bo's connection to Ann's profile now, so each send below goes straight out.
    ASSERT_TRUE(connectNow(*bo->profile, ann));
    const QByteArray blue = png(Qt::blue), green = png(Qt::green);
    // Passes the description check but does not decode. The preview must keep its previous
    // picture.
    const QByteArray broken = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x');
    const struct {
        const char* description;
        QByteArray bytes;
        QByteArray shown;
    } arrivals[] = {
        {"PicturesVirelandApp1:Bo 5|/b.png", blue, blue},
        {"pictureVirelandApp1:Bo 5|/g.png", green, blue},
        {"PictureVirelandApp1:Bo 5|/x.png", broken, blue},
        {"PictureVirelandApp1:Bo 5|/g.png", green, green},
    };
    for (const auto& a : arrivals) {
        // A picture is decoded off the window's thread; the preview changes when that is done.
        int seen = 0, loads = 0;
        auto counter = QObject::connect(w->TetheringAppProfile1, &TetherProfile::resourceReceived,
                                        [&] { ++seen; });
        auto decodes = QObject::connect(w->Image1, &ImageView::backgroundLoadFinished,
                                        [&] { ++loads; });
        // Every accepted description starts a background decode, including the broken one, which
        // finishes without changing the preview. The lowercase "picture" starts none, yet it is
        // still received.
        const int loadsExpected = QString(a.description).startsWith("Picture") ? 1 : 0;
        ASSERT_TRUE(bo->profile->sendStream(ann, a.description, a.bytes)) << a.description;
        // Counters are connected anew for each arrival, so a late signal from the previous row
        // cannot satisfy this wait.
        ASSERT_TRUE(waitUntil([&] { return seen == 1 && loads == loadsExpected; }, 3000))
            << a.description;
        QObject::disconnect(counter);
        QObject::disconnect(decodes);
        EXPECT_EQ(w->Image1->image().convertToFormat(QImage::Format_ARGB32), decoded(a.shown))
            << a.description;
    }
    EXPECT_TRUE(dialogs->shown().empty());

    // A copy that leaves disappears from the list.
    bo->manager->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 0; }, 3000));
}

TEST_F(TetheringWindow, ACopyWithAnotherPasswordIsRefusedAndTheStatusBarSaysWhy) {
    // Same manager name and discovery port as the window, but a password the window does not
    // share.
    auto eve = makeNode("Vireland", "VirelandApp1:Eve 1", "9999", portBase());
    showWithPassword("1234");
    ASSERT_TRUE(waitUntil([&] { return w->Label2->text().contains("password"); }, 5000));
    // Either wording is accepted, depending on which side detects the mismatch first.
    EXPECT_TRUE(w->Label2->text().contains("different tethering password") ||
                w->Label2->text().contains("prove"))
        << w->Label2->text().toStdString();
    EXPECT_EQ(w->CMBUSERS->count(), 0);
    EXPECT_TRUE(eve->manager->remoteProfiles().isEmpty());
}

TEST_F(TetheringWindow, SendingTwiceToOneUserConnectsOnceMore) {
    showWithPassword("1234");
    // pairManager is given the fake's details directly, so these tests do not depend on discovery
    // timing.
    FakeCopy fake({{tether::newIdentity(), "VirelandApp1:Raw 1"}});
    ASSERT_TRUE(w->TethMangr1->pairManager(fake.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1 && fake.connects == 1; }, 5000));
    // Filling the list connected once; the first send connects once more, the second not.
    ASSERT_TRUE(w->Image1->loadFromData(png(Qt::yellow)));
    // Two clicks in a row. The first opens one more connection and the second reuses it, so
    // `connects` ends at 2 and not 3.
    w->PSendBtn->click();
    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return fake.resources.size() == 2; }, 3000));
    EXPECT_EQ(fake.connects, 2);
    // With no file name the description ends with its bar.
    EXPECT_EQ(fake.resources[1].description, "PictureVirelandApp1:Raw 1|");
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, AnEmptyPreviewOrNoUserSendsNothingAndSaysWhy) {
    showWithPassword("1234");
    FakeCopy fake({{tether::newIdentity(), "VirelandApp1:Raw 1"}});
    ASSERT_TRUE(w->TethMangr1->pairManager(fake.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1 && fake.connects == 1; }, 5000));
    // Nothing was loaded, so the first click must stop at the "select a photo" message.
    ASSERT_TRUE(w->Image1->isEmpty());
    w->PSendBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Please, Select a Photo before Sending"});

    // An empty list means no user is selected, even though a picture is now loaded.
    w->CMBUSERS->clear();
    ASSERT_TRUE(w->Image1->loadFromData(png(Qt::yellow)));
    w->PSendBtn->click();
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(dialogs->texts("error")[0].startsWith("No user is selected"));
    // A wait whose condition is never true, used as a 200 ms pause so any stray send could arrive
    // before the counts are checked.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(fake.resources.isEmpty());
    EXPECT_EQ(fake.connects, 1);
}

TEST_F(TetheringWindow, AFailedPairingOrAnUnpairingRebuildsTheListAndASendToNobodySaysSo) {
    showWithPassword("1234");
    FakeCopy fake({{tether::newIdentity(), "VirelandApp1:Raw 1"}});
    ASSERT_TRUE(w->TethMangr1->pairManager(fake.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1 && fake.connects == 1; }, 5000));
    // Connect unpairs first: the user disappears at once, not when the search ends.
    w->TConnectBtn->click();
    EXPECT_EQ(w->CMBUSERS->count(), 0);

    // Pairing again fails (the other copy's password changed): the list stays empty.
    FakeCopy changed({{tether::newIdentity(), "VirelandApp1:Raw 2"}});
    // Set before pairing, so the proof in the handshake fails against the window's "1234".
    changed.password = "9999";
    ASSERT_TRUE(w->TethMangr1->pairManager(changed.info()));
    ASSERT_TRUE(waitUntil([&] { return w->Label2->text().contains("password check failed"); }, 5000))
        << w->Label2->text().toStdString();
    EXPECT_EQ(w->CMBUSERS->count(), 0);

    // A user who refuses the connection: the Send says it reached nobody.
    FakeCopy refusing({{tether::newIdentity(), "VirelandApp1:Raw 3"}});
    // The profile is still listed, but every connect for a send is answered with `ok` false.
    refusing.acceptConnects = false;
    ASSERT_TRUE(w->TethMangr1->pairManager(refusing.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    ASSERT_TRUE(w->Image1->loadFromData(png(Qt::yellow)));
    w->Label2->clear();
    w->PSendBtn->click();
    // Up to 8 s, to cover the window's handling of the refused connect before it reports.
    ASSERT_TRUE(waitUntil([&] { return w->Label2->text().contains("was not sent"); }, 8000));
    EXPECT_TRUE(w->Label2->text().contains("VirelandApp1:Raw 3"));
    EXPECT_TRUE(refusing.resources.isEmpty());
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, APeerThatFloodsOrNeverAnswersLeavesTheWindowResponsive) {
    showWithPassword("1234");
    // 256 profiles whose connections are never answered: nothing waits for them.
    QList<FakeCopy::Profile> many;
    // 256 profiles, each of which the window connects to while filling its list. With
    // `answerConnects` false, none of these connects gets a reply.
    for (int i = 0; i < 256; ++i) many.append({tether::newIdentity(), "VirelandApp1:Mute " + QString::number(i)});
    FakeCopy mute(many);
    mute.answerConnects = false;
    ASSERT_TRUE(w->TethMangr1->pairManager(mute.info()));
    // largestLateness waits up to 3000 ms for the condition and returns the largest lateness it
    // measured during that wait. The expected bound shows the window kept up while 256 connects
    // stayed unanswered.
    const qint64 lateWhileListing =
        largestLateness(3000, [&] { return w->CMBUSERS->count() == 256 && mute.connects == 256; });
    EXPECT_EQ(w->CMBUSERS->count(), 256);
    EXPECT_LT(lateWhileListing, 500);  // a nested wait per profile froze it for minutes; a busy machine adds some

    // Then it floods the window with profile lists nobody asked for.
    QByteArray flood;
    // 20,000 unrequested "profiles" messages with empty lists, sent in a single write.
    for (int i = 0; i < 20'000; ++i)
        flood += tether::encodeControl({{"t", "profiles"}, {"name", "Vireland"}, {"profiles", QJsonArray()}});
    mute.sendFrames(flood);
    // The list must empty, which means the copy is dropped, while the window keeps up throughout.
    const qint64 lateWhileFlooded = largestLateness(5000, [&] { return w->CMBUSERS->count() == 0; });
    EXPECT_EQ(w->CMBUSERS->count(), 0) << "the flooding copy was dropped";
    EXPECT_LT(lateWhileFlooded, 500);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, IdleConnectionsHeldByAStrangerDoNotStopTheFirstConnect) {
    showWithPassword("1234");
    // Bo's copy, whose every slot for unproven connections a stranger holds open in silence,
    // taking a new one whenever one is closed.
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    // Eight more idle connections than the copy's limit for connections that have not yet proven
    // the password.
    SlotHolder stranger(bo->manager->tcpPort(), TetherManager::kMaxPreProof + 8);
    // A fixed 200 ms pause so the stranger's connections are open before Connect starts.
    waitUntil([] { return false; }, 200);

    w->TConnectBtn->click();
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000))
        << w->Label2->text().toStdString();
    EXPECT_EQ(w->CMBUSERS->itemText(0), "VirelandApp1:Bo 5");
    // Pairing stays mutual even while the stranger holds connections: Bo's copy lists Ann.
    EXPECT_TRUE(waitUntil([&] { return !bo->remoteProfileText("VirelandApp1:Ann 37").isNull(); }, 3000));

    // The stranger's connections were closed after a short silence, each told why.
    EXPECT_TRUE(waitUntil([&] { return stranger.closed >= TetherManager::kMaxPreProof; },
                          4000));
    ASSERT_FALSE(stranger.told.isEmpty());
    for (const QJsonObject& m : stranger.told) {
        EXPECT_EQ(m.value("t").toString(), "denied");
        EXPECT_EQ(m.value("reason").toString(), "busy");
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, StrangersWhoReopenEveryClosedConnectionAtOnceDoNotStopAConnect) {
    showWithPassword("1234");
    // Waits for the first show's search to end, so each press below starts a search of its own.
    ASSERT_TRUE(waitUntil([&] { return !w->TethMangr1->isDiscovering(); }, 3000));
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    const struct {
        const char* name;
        SlotHolder::Speech speech;
        int sources;
    } strangers[] = {
        {"silent", SlotHolder::Speech::Silent, 0},
        {"saying hello", SlotHolder::Speech::Hello, 0},
        {"silent, from eight addresses", SlotHolder::Speech::Silent, 8},
        {"saying hello, from eight addresses", SlotHolder::Speech::Hello, 8},
    };
    for (const auto& s : strangers) {
        SCOPED_TRACE(s.name);
        // Forty connections to Bo's copy, each reopened as soon as the copy closes it, from a
        // thread of their own: more than the copy has slots for.
        SlotHolderThread stranger(bo->manager->tcpPort(), TetherManager::kMaxPreProof + 8,
                                  s.speech, s.sources);
        // Lets the stranger fill the copy's slots before the first press.
        waitUntil([] { return false; }, 200);
        const int closedBefore = stranger.closed();
        QStringList failures;
        auto boListed = [&] { return w->CMBUSERS->findText("VirelandApp1:Bo 5") >= 0; };
        for (int press = 0; press < 5; ++press) {
            w->Label2->clear();
            w->TConnectBtn->click();
            // The wait ends when Bo is listed or when any status text appears, at most 5 s per
            // press.
            waitUntil([&] { return boListed() || !w->Label2->text().isEmpty(); }, 5000);
            if (boListed()) continue;
            const QList<RemoteManagerInfo> found = w->TethMangr1->remoteManagers();
            // A failure says whether discovery missed the copy entirely or found it and the
            // connection failed. In the second case the status text tells why.
            failures << (std::none_of(found.begin(), found.end(),
                                      [&](const RemoteManagerInfo& m) {
                                          return m.id == bo->manager->id();
                                      })
                             ? QString("Bo's copy was not found")
                             : w->Label2->text());
        }
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // More closings than there are slots shows the copy kept freeing them while the strangers
        // reopened.
        EXPECT_GT(stranger.closed() - closedBefore, TetherManager::kMaxPreProof)
            << "the strangers kept the copy's slots full";
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, APhotoOpenedInTheWindowIsSentWholeNotAsThePreviewShowsIt) {
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    showWithPassword("1234");
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));

    // A camera-sized photo, opened as the user opens one: far larger than the preview.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        // A pattern that differs at every pixel. It is saved as JPEG, so the test compares against
        // the decoded file, not this image.
        for (int x = 0; x < photo.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
    }
    const QString path = folder.file("camera.jpg");
    ASSERT_TRUE(photo.save(path, "JPG", 90));
    // The scripted dialog answers the next file prompt with this path, so Open loads it as a user
    // would.
    dialogs->chooseFile(path);
    w->POpenBtn->click();
    ASSERT_FALSE(w->Image1->isEmpty());
    // The preview holds a reduced decode. The check below proves the send goes back to the whole
    // file.
    ASSERT_LT(w->Image1->image().width(), 4000) << "the preview paints a smaller decode";

    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return !bo->received.isEmpty(); }, 60'000));
    // What the other copy received is the photo itself, pixel for pixel, as PNG.
    const QByteArray& sent = bo->received[0].second;
    ASSERT_TRUE(tether::hasPngSignature(sent));
    const QImage received = QImage::fromData(sent, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(received.width(), 4000);
    EXPECT_EQ(received.height(), 3000);
    // Compared with a full decode of the saved JPEG, because JPEG is lossy and the source QImage
    // would not match.
    EXPECT_TRUE(received == QImage(path).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(TetheringWindow, A48MegapixelPhotoIsSentWholeAndTheCopyThatGetsItPassesItOnWhole) {
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    showWithPassword("1234");
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));

    // What current phones take, opened as the user opens a photo.
    const QString path = folder.file("phone.jpg");
    // 8000 × 6000 = 48,000,000 pixels, with a gradient so that its PNG stays small.
    ASSERT_TRUE(photo({8000, 6000}, false).save(path, "JPG", 90));
    dialogs->chooseFile(path);
    w->POpenBtn->click();
    ASSERT_FALSE(w->Image1->isEmpty());
    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return !bo->received.isEmpty(); }, 60'000))
        << w->Label2->text().toStdString();
    const QImage sent = QImage::fromData(bo->received[0].second, "PNG");
    EXPECT_EQ(sent.size(), QSize(8000, 6000));
    EXPECT_TRUE(sent.convertToFormat(QImage::Format_RGB32) ==
                QImage(path).convertToFormat(QImage::Format_RGB32));

    // Bo sends it back; the window shows it and sends it on: whole again.
    const RemoteProfileInfo ann = bo->remoteProfileText("VirelandApp1:Ann 37");
    ASSERT_TRUE(connectNow(*bo->profile, ann));
    bool shown = false;
    // The slot records whether the decode succeeded, so a failed decode would not end the wait
    // below.
    QObject::connect(w->Image1, &ImageView::backgroundLoadFinished, [&](bool ok) { shown = ok; });
    // The description starts with "Picture", so the window decodes and shows what Bo received.
    ASSERT_TRUE(bo->profile->sendStream(ann, "PictureVirelandApp1:Ann 37|/b.png",
                                        bo->received[0].second));
    ASSERT_TRUE(waitUntil([&] { return shown; }, 30'000));
    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return bo->received.size() == 2; }, 60'000))
        << w->Label2->text().toStdString();
    // QImageReader reads only the header, which confirms the size without a second 48 MP decode.
    EXPECT_EQ(QImageReader(new QBuffer(&bo->received[1].second)).size(), QSize(8000, 6000));
    // An empty status bar means neither send reported a problem.
    EXPECT_EQ(w->Label2->text().toStdString(), "");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(TetheringWindow, APhotoThatCannotTravelWholeSaysItIsTooLargeAndNothingIsSent) {
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    showWithPassword("1234");
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    const struct {
        const char* name;
        std::function<bool(const QString&)> write;
    } photos[] = {
        {"more pixels than a whole decode may take",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(blackPng(15000, 11500)) > 0;
         }},
        {"a noisy photo whose PNG passes 64 MiB",
         [](const QString& path) { return photo({8000, 6000}, true).save(path, "JPG", 90); }},
    };
    int round = 0;
    for (const auto& p : photos) {
        SCOPED_TRACE(p.name);
        // The prefix increment names the files photo1.img and photo2.img.
        const QString path = folder.file(QString("photo%1.img").arg(++round));
        ASSERT_TRUE(p.write(path));
        dialogs->chooseFile(path);
        w->POpenBtn->click();
        ASSERT_FALSE(w->Image1->isEmpty()) << "the preview shows it";
        w->Label2->clear();
        w->PSendBtn->click();
        ASSERT_TRUE(waitUntil([&] { return !w->Label2->text().isEmpty(); }, 60'000));
        EXPECT_EQ(w->Label2->text().toStdString(), "The photo is too large to send");
        // A 300 ms pause so a send that was wrongly started would have time to arrive.
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(bo->received.isEmpty());
    }
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(TetheringWindow, APhotoTheOtherCopyDoesNotAcknowledgeIsReported) {
    showWithPassword("1234");
    // A short receipt time, so the unacknowledged round is reported quickly.
    w->TethMangr1->setReceiptTimeMs(300);
    for (const bool acknowledge : {true, false}) {
        SCOPED_TRACE(acknowledge);
        FakeCopy fake({{tether::newIdentity(), "VirelandApp1:Raw 1"}});
        fake.acknowledge = acknowledge;
        w->TConnectBtn->click();  // forgets the copy of the round before
        ASSERT_TRUE(w->TethMangr1->pairManager(fake.info()));
        ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1 && fake.connects == 1; }, 5000));
        ASSERT_TRUE(w->Image1->loadFromData(png(Qt::yellow)));
        w->Label2->clear();
        w->PSendBtn->click();
        // The picture does arrive in both rounds. Only the acknowledgement differs.
        ASSERT_TRUE(waitUntil([&] { return fake.resources.size() == 1; }, 3000));
        // 800 ms is well past the 300 ms receipt time, so the report, if any, is already in the
        // status bar.
        waitUntil([] { return false; }, 800);  // the time for the receipt runs out meanwhile
        EXPECT_EQ(w->Label2->text().toStdString(),
                  acknowledge ? "" : "VirelandApp1:Raw 1 did not receive the photo");
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(TetheringWindow, A12MegapixelPhotoToACopyBehindASlowNetworkIsReportedReceived) {
    auto bo = makeNode("Vireland", "VirelandApp1:Bo 5", "1234", portBase());
    showWithPassword("1234");
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    // Bo's copy is reached through a network that carries 600 kB a second.
    Relay relay(bo->manager->tcpPort());
    // The same copy, but reached through the relay's port, so every byte passes the throttle.
    RemoteManagerInfo viaRelay = infoOf(*bo);
    viaRelay.port = relay.port();
    // Unpairs the copy found directly, so the only route to Bo is through the relay.
    w->TConnectBtn->click();
    ASSERT_TRUE(w->TethMangr1->pairManager(viaRelay));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    // Traffic already went through the relay, which proves this pairing uses it.
    ASSERT_FALSE(relay.seenTowardsTarget.isEmpty());
    // At 600,000 bytes a second, the more than 2,500,000 bytes checked below need over 4 s. That
    // is four times the 1000 ms receipt time set next.
    relay.throttle(600'000);
    // A short time for the receipt, so that the test is short: the photo needs far longer than
    // that time and the time its bytes need at 1 MiB a second together.
    w->TethMangr1->setReceiptTimeMs(1000);

    // A 4000x3000 photo whose PNG is about 3 MB, opened as the user opens one.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // Small noise of 0 to 2 in the top 2000 rows only, keeping the PNG near 3 MB. The
            // channels peak at 249 + 2 = 251, so they stay within 255.
            const int n = y < 2000 ? int(noise.bounded(3)) : 0;
            line[x] = qRgb(x / 16 + n, y / 12 + n, (x + y) / 28 + n);
        }
    }
    const QString path = folder.file("smooth.jpg");
    ASSERT_TRUE(photo.save(path, "JPG", 90));
    dialogs->chooseFile(path);
    w->POpenBtn->click();
    // sendFinished reports whether the copy acknowledged receipt. Only the first report is
    // checked.
    QList<bool> finished;
    QObject::connect(w->TetheringAppProfile1, &TetherProfile::sendFinished,
                     [&](const RemoteProfileInfo&, bool received) { finished << received; });
    QElapsedTimer clock;
    clock.start();
    w->PSendBtn->click();
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30'000));
    EXPECT_TRUE(finished[0]);
    ASSERT_EQ(bo->received.size(), 1);
    EXPECT_GT(bo->received[0].second.size(), 2'500'000);
    // More than 4 s shows the throttle really slowed the transfer, so the receipt was judged under
    // slow delivery.
    EXPECT_GT(clock.elapsed(), 4000) << "the network was not slow";
    EXPECT_EQ(QImage::fromData(bo->received[0].second).size(), QSize(4000, 3000));
    EXPECT_EQ(w->Label2->text().toStdString(), "");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(TetheringWindow, APairingThatSucceedsReplacesTheFailureItMakesOutOfDate) {
    showWithPassword("1234");
    const QString failed = "The password check failed";
    FakeCopy bad({{tether::newIdentity(), "VirelandApp1:Bad 1"}});
    bad.password = "9999";
    // Fails the proof, which leaves "The password check failed" in the status bar.
    ASSERT_TRUE(w->TethMangr1->pairManager(bad.info()));
    ASSERT_TRUE(waitUntil([&] { return w->Label2->text().startsWith(failed); }, 5000))
        << w->Label2->text().toStdString();

    // Another copy pairs in the same search: the failure still concerns a copy that is missing.
    FakeCopy good({{tether::newIdentity(), "VirelandApp1:Good 2"}});
    ASSERT_TRUE(w->TethMangr1->pairManager(good.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    waitUntil([] { return false; }, 100);
    // The failed copy is still missing after another copy pairs, so its failure stays.
    EXPECT_TRUE(w->Label2->text().startsWith(failed)) << w->Label2->text().toStdString();

    // The copy that failed pairs now: its failure goes.
    bad.password = "1234";
    ASSERT_TRUE(w->TethMangr1->pairManager(bad.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 2; }, 5000));
    EXPECT_EQ(w->Label2->text().toStdString(), "");

    // A failure of the search before goes when a pairing of a new search succeeds.
    FakeCopy other({{tether::newIdentity(), "VirelandApp1:Other 3"}});
    other.password = "9999";
    ASSERT_TRUE(w->TethMangr1->pairManager(other.info()));
    ASSERT_TRUE(waitUntil([&] { return w->Label2->text().startsWith(failed); }, 5000));
    // Starts a new search, unpairing every copy. The earlier search's failure then goes with the
    // next successful pairing.
    w->TConnectBtn->click();
    ASSERT_TRUE(w->TethMangr1->pairManager(good.info()));
    ASSERT_TRUE(waitUntil([&] { return w->CMBUSERS->count() == 1; }, 5000));
    EXPECT_EQ(w->Label2->text().toStdString(), "");
    EXPECT_TRUE(dialogs->shown().empty());
}
