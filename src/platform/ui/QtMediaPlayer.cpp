#include "platform/ui/MediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

namespace quillon {
namespace {

class QtMediaPlayer final : public MediaPlayer {
public:
    explicit QtMediaPlayer(QObject* parent) : MediaPlayer(parent), player_(new QMediaPlayer(this)), audio_(new QAudioOutput(this)) {
        player_->setAudioOutput(audio_);
        connect(player_, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
        connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { emit statusChanged(status()); });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { emit statusChanged(status()); });
    }

    void setSource(const QString& file) override {
        source_ = file;
        player_->setSource(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
    }
    QString source() const override { return source_; }

    Status status() const override {
        if (player_->error() != QMediaPlayer::NoError) return Status::Invalid;
        switch (player_->mediaStatus()) {
        case QMediaPlayer::NoMedia: return Status::NoMedia;
        case QMediaPlayer::LoadingMedia: return Status::Loading;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia: return Status::Loaded;
        case QMediaPlayer::EndOfMedia: return Status::EndOfMedia;
        case QMediaPlayer::InvalidMedia: return Status::Invalid;
        }
        return Status::Invalid;
    }

    qint64 duration() const override { return player_->duration(); }
    qint64 position() const override { return player_->position(); }
    void setPosition(qint64 ms) override { player_->setPosition(ms); }
    double volume() const override { return audio_->volume(); }
    void setVolume(double v) override { audio_->setVolume(float(qBound(0.0, v, 1.0))); }
    void play() override { player_->play(); }
    void stop() override { player_->stop(); }
    bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    void setVideoOutput(QVideoWidget* widget) override { player_->setVideoOutput(widget); }

private:
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QString source_;
};

}  // namespace

void chooseMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

std::unique_ptr<MediaPlayer> createMediaPlayer(QObject* parent) {
    chooseMediaBackend();
    return std::make_unique<QtMediaPlayer>(parent);
}

}  // namespace quillon
