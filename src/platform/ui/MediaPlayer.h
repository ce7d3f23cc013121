#pragma once
// Playing a video or music file. Loading is asynchronous: after setSource() the duration and
// hasMedia() are known only when durationChanged / statusChanged(Loaded) arrive; a file that cannot
// be played ends in statusChanged(Invalid). Times are milliseconds; volume is 0.0 to 1.0.
#include <QObject>
#include <QString>

#include <memory>

class QVideoWidget;

namespace quillon {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class Status { NoMedia, Loading, Loaded, EndOfMedia, Invalid };
    Q_ENUM(Status)

    using QObject::QObject;

    virtual void setSource(const QString& file) = 0;
    virtual QString source() const = 0;
    virtual Status status() const = 0;
    bool hasMedia() const { return status() == Status::Loaded || status() == Status::EndOfMedia; }
    virtual qint64 duration() const = 0;  // 0 until known
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;  // clamped to 0..1
    virtual void play() = 0;  // before loading has finished: starts once it has
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Where the picture goes; nullptr: nowhere. The widget belongs to the caller.
    virtual void setVideoOutput(QVideoWidget* widget) = 0;
    // False while the player plays without sound (the machine has no sound output): pictures
    // still show, and the volume is kept for when sound comes back.
    virtual bool hasAudioOutput() const { return true; }

signals:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void statusChanged(quillon::MediaPlayer::Status status);
};

// Where the player's sound goes: the machine's default output when it has one (looked at again for
// every file, so an output plugged in later is used), or nowhere.
enum class AudioOutput { IfPresent, None };

// The player of the running program (Qt Multimedia). Chooses the media back end first (below).
std::unique_ptr<MediaPlayer> createMediaPlayer(QObject* parent = nullptr, AudioOutput audio = AudioOutput::IfPresent);

// Makes Qt Multimedia use its FFmpeg back end unless QT_MEDIA_BACKEND says otherwise: its libraries
// come with Qt Multimedia itself, while the GStreamer back end needs plugin packages that may be
// missing (and then crashes when a player is created). Takes effect only before the first
// multimedia object (player, video widget) exists, so the program calls it at start.
void chooseMediaBackend();

}  // namespace quillon
