#include "support/FakeMediaPlayer.h"

namespace quillon {

void FakeMediaPlayer::setSource(const QString& file) {
    source_ = file;
    playing_ = false;
    playWhenLoaded_ = false;
    if (position_ != 0) {
        position_ = 0;
        emit positionChanged(0);
    }
    if (duration_ != 0) {
        duration_ = 0;
        emit durationChanged(0);
    }
    setStatus(file.isEmpty() ? Status::NoMedia : Status::Loading);
}

void FakeMediaPlayer::setPosition(qint64 ms) {
    seeks.append(ms);
    const qint64 p = qBound<qint64>(0, ms, duration_);
    if (p != position_) {
        position_ = p;
        emit positionChanged(p);
    }
}

void FakeMediaPlayer::setVolume(double volume) { volume_ = qBound(0.0, volume, 1.0); }

void FakeMediaPlayer::play() {
    ++playCalls;
    if (status_ == Status::Loading) {
        playWhenLoaded_ = true;
    } else if (status_ == Status::EndOfMedia) {  // plays again from the start
        position_ = 0;
        emit positionChanged(0);
        setStatus(Status::Loaded);
        playing_ = true;
    } else if (status_ == Status::Loaded) {
        playing_ = true;
    }
}

void FakeMediaPlayer::stop() {
    ++stopCalls;
    playing_ = false;
    playWhenLoaded_ = false;
    if (position_ != 0) {
        position_ = 0;
        emit positionChanged(0);
    }
}

void FakeMediaPlayer::finishLoading(qint64 durationMs) {
    if (status_ != Status::Loading) return;
    duration_ = durationMs;
    emit durationChanged(durationMs);
    setStatus(Status::Loaded);
    if (playWhenLoaded_) playing_ = true;
    playWhenLoaded_ = false;
}

void FakeMediaPlayer::failLoading() {
    if (status_ != Status::Loading) return;
    playWhenLoaded_ = false;
    setStatus(Status::Invalid);
}

void FakeMediaPlayer::advance(qint64 ms) {
    if (!playing_) return;
    position_ = qMin(duration_, position_ + ms);
    emit positionChanged(position_);
    if (position_ >= duration_) {
        playing_ = false;
        setStatus(Status::EndOfMedia);
    }
}

void FakeMediaPlayer::setStatus(Status s) {
    if (s == status_) return;
    status_ = s;
    emit statusChanged(s);
}

}  // namespace quillon
