#pragma once
// An analog clock face that shows a given time of day (it does not run) with a caption inside the
// face below its centre.
#include <QString>
#include <QTime>
#include <QWidget>

namespace quillon {

class ClockFace : public QWidget {
    Q_OBJECT
public:
    explicit ClockFace(QWidget* parent = nullptr);

    QTime time() const { return time_; }
    void setTime(const QTime& time);  // an invalid time shows the face without hands
    // Reads texts such as "09:15:00 AM" or "14:30" (see readTimeOfDay); false, and the face
    // unchanged, when the text holds no time.
    bool setTimeText(const QString& text);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QSize sizeHint() const override { return QSize(160, 156); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTime time_;
    QString caption_;
};

}  // namespace quillon
