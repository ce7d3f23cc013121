#include "platform/core/BlockingWait.h"
#include "support/FakeMediaPlayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVideoWidget>

using namespace quillon;

// As the program does at start: before any multimedia object exists.
static const bool backendChosen = (chooseMediaBackend(), true);

// The way a caller drives the player: the slider maximum is set when the duration arrives, not
// right after the file is chosen.
TEST(FakeMediaPlayer, DurationArrivesAfterLoading) {
    FakeMediaPlayer player;
    qint64 sliderMax = -1;
    QObject::connect(&player, &MediaPlayer::durationChanged, [&](qint64 ms) { sliderMax = ms; });
    QSignalSpy status(&player, &MediaPlayer::statusChanged);

    player.setSource("/videos/beach.mp4");
    EXPECT_EQ(player.source(), "/videos/beach.mp4");
    EXPECT_EQ(player.status(), MediaPlayer::Status::Loading);
    EXPECT_FALSE(player.hasMedia());
    EXPECT_EQ(player.duration(), 0);
    player.play();  // asked before loading finished
    EXPECT_FALSE(player.isPlaying());

    player.finishLoading(90'000);
    EXPECT_EQ(sliderMax, 90'000);
    EXPECT_TRUE(player.hasMedia());
    EXPECT_TRUE(player.isPlaying()) << "play asked during loading starts once loaded";
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(1).at(0).value<MediaPlayer::Status>(), MediaPlayer::Status::Loaded);

    QSignalSpy moved(&player, &MediaPlayer::positionChanged);
    player.advance(1'000);
    EXPECT_EQ(player.position(), 1'000);
    player.setPosition(60'000);
    EXPECT_EQ(player.seeks, QList<qint64>{60'000});
    player.advance(40'000);
    EXPECT_EQ(player.position(), 90'000);
    EXPECT_EQ(player.status(), MediaPlayer::Status::EndOfMedia);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(moved.count(), 3);

    player.setVolume(1.5);
    EXPECT_EQ(player.volume(), 1.0);
    player.setVolume(0.25);
    EXPECT_EQ(player.volume(), 0.25);

    player.stop();
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.stopCalls, 1);

    QVideoWidget video;
    player.setVideoOutput(&video);
    EXPECT_EQ(player.videoOutput(), &video);
}

TEST(FakeMediaPlayer, AFileThatCannotPlayEndsInvalid) {
    FakeMediaPlayer player;
    QSignalSpy duration(&player, &MediaPlayer::durationChanged);
    player.setSource("/videos/broken.mp4");
    player.play();
    player.failLoading();
    EXPECT_EQ(player.status(), MediaPlayer::Status::Invalid);
    EXPECT_FALSE(player.hasMedia());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(duration.count(), 0);

    // A new file starts afresh.
    player.setSource("/videos/next.mp4");
    EXPECT_EQ(player.status(), MediaPlayer::Status::Loading);
}

// The program's player on a file that is not a video: it must end in Invalid (or stay without
// media), never throw or claim to hold media.
TEST(QtMediaPlayer, AFileThatIsNotMediaHoldsNoMedia) {
    test::TempFolder dir;
    const QString path = dir.write("notes.mp4", "plain text, not a video");
    std::unique_ptr<MediaPlayer> player = createMediaPlayer();
    player->setVolume(0.5);
    EXPECT_NEAR(player->volume(), 0.5, 1e-6);
    player->setSource(path);
    EXPECT_EQ(player->source(), path);
    waitUntil([&] { return player->status() == MediaPlayer::Status::Invalid; }, 5000);
    EXPECT_FALSE(player->hasMedia());
    EXPECT_EQ(player->duration(), 0);
}
