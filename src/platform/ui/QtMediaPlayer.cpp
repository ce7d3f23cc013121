#include "platform/ui/MediaPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

namespace quillon {
namespace {

class QtMediaPlayer final : public MediaPlayer {
public:
    QtMediaPlayer(QObject* parent, AudioOutput audio) : MediaPlayer(parent), player_(new QMediaPlayer(this)), audioWanted_(audio) {
        attachAudio();
        connect(player_, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
        connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { emit statusChanged(status()); });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { emit statusChanged(status()); });
    }

    void setSource(const QString& file) override {
        source_ = file;
        attachAudio();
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
    double volume() const override { return volume_; }
    void setVolume(double v) override {
        volume_ = qBound(0.0, v, 1.0);
        if (audio_) audio_->setVolume(float(volume_));
    }
    void play() override { player_->play(); }
    void stop() override { player_->stop(); }
    bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    void setVideoOutput(QVideoWidget* widget) override { player_->setVideoOutput(widget); }
    bool hasAudioOutput() const override { return audio_ != nullptr; }

private:
    // Qt's player crashes in its audio thread when its audio output has no device to play on:
    // without a sound output the player gets no audio output at all and plays the picture only.
    void attachAudio() {
        const QAudioDevice device =
            audioWanted_ == AudioOutput::IfPresent ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
        if (device.isNull()) {
            player_->setAudioOutput(nullptr);
            delete audio_;
            audio_ = nullptr;
            return;
        }
        if (!audio_) {
            audio_ = new QAudioOutput(device, this);
            audio_->setVolume(float(volume_));
            player_->setAudioOutput(audio_);
        } else if (audio_->device() != device) {
            audio_->setDevice(device);
        }
    }

    QMediaPlayer* player_;
    AudioOutput audioWanted_;
    QAudioOutput* audio_ = nullptr;
    double volume_ = 1.0;
    QString source_;
};

}  // namespace

void chooseMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

std::unique_ptr<MediaPlayer> createMediaPlayer(QObject* parent, AudioOutput audio) {
    chooseMediaBackend();
    return std::make_unique<QtMediaPlayer>(parent, audio);
}

}  // namespace quillon
