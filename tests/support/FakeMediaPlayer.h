#pragma once
// A media player for tests: nothing is decoded. Loading finishes when the test says so
// (finishLoading / failLoading), and playback moves only through advance().
#include "platform/ui/MediaPlayer.h"

#include <QList>

namespace quillon {

class FakeMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    using MediaPlayer::MediaPlayer;

    void setSource(const QString& file) override;
    QString source() const override { return source_; }
    Status status() const override { return status_; }
    qint64 duration() const override { return duration_; }
    qint64 position() const override { return position_; }
    void setPosition(qint64 ms) override;
    double volume() const override { return volume_; }
    void setVolume(double volume) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    void setVideoOutput(QVideoWidget* widget) override { videoOutput_ = widget; }

    // Test controls.
    void finishLoading(qint64 durationMs);  // Loading -> Loaded with that duration
    void failLoading();                     // Loading -> Invalid
    void advance(qint64 ms);                // while playing: moves the position (to the end at most)

    // What the program asked for.
    QList<qint64> seeks;  // every setPosition
    int playCalls = 0;
    int stopCalls = 0;
    QVideoWidget* videoOutput() const { return videoOutput_; }

private:
    void setStatus(Status s);

    QString source_;
    Status status_ = Status::NoMedia;
    qint64 duration_ = 0;
    qint64 position_ = 0;
    double volume_ = 1.0;
    bool playing_ = false;
    bool playWhenLoaded_ = false;
    QVideoWidget* videoOutput_ = nullptr;
};

}  // namespace quillon
