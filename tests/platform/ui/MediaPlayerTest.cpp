#include "platform/core/BlockingWait.h"
#include "support/FakeMediaPlayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QVideoWidget>
#include <QtEndian>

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

namespace {

// A sound of `ms` milliseconds: a square wave as 16-bit mono PCM in a WAV file.
QByteArray toneWav(int ms) {
    constexpr quint32 rate = 8000;
    const quint32 samples = rate * quint32(ms) / 1000;
    QByteArray out;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out += "RIFF";
    u32(36 + samples * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(samples * 2);
    for (quint32 i = 0; i < samples; ++i) u16(quint16(i % 40 < 20 ? 8000 : -8000));
    return out;
}

}  // namespace

// Without a sound output (this machine's, or none asked for) the player plays without one: it holds
// the media, keeps the volume for later and says it has no sound, where Qt's player given an audio
// output without a device crashed in its audio thread as soon as playback began.
TEST(QtMediaPlayer, PlaysASoundFileWithoutASoundOutput) {
    test::TempFolder dir;
    const QString path = dir.write("tone.wav", toneWav(800));
    const bool machineHasSound = !QMediaDevices::audioOutputs().isEmpty();
    for (AudioOutput audio : {AudioOutput::IfPresent, AudioOutput::None}) {
        SCOPED_TRACE(audio == AudioOutput::None ? "none asked for" : "the machine's");
        std::unique_ptr<MediaPlayer> player = createMediaPlayer(nullptr, audio);
        EXPECT_EQ(player->hasAudioOutput(), audio == AudioOutput::IfPresent && machineHasSound);
        player->setVolume(0.25);
        player->setSource(path);
        player->play();
        EXPECT_TRUE(waitUntil([&] { return player->hasMedia(); }, 5000));
        EXPECT_NEAR(double(player->duration()), 800.0, 50.0);
        EXPECT_DOUBLE_EQ(player->volume(), 0.25);
        // Past the end of the sound: the crash came while playing.
        waitUntil([] { return false; }, 1200);
        player->stop();
        EXPECT_NE(player->status(), MediaPlayer::Status::Invalid);
    }
}
