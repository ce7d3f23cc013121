#include "platform/ui/ClockFace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace quillon;

TEST(ClockFace, ShowsTheTimeItIsGiven) {
    ClockFace clock;
    clock.setCaption("Start TIme");
    EXPECT_EQ(clock.caption(), "Start TIme");
    EXPECT_EQ(clock.sizeHint(), QSize(160, 156));

    EXPECT_TRUE(clock.setTimeText("09:15:00 AMM"));
    EXPECT_EQ(clock.time(), QTime(9, 15));
    EXPECT_TRUE(clock.setTimeText(" 1:30:00 PM"));
    EXPECT_EQ(clock.time(), QTime(13, 30));
    EXPECT_FALSE(clock.setTimeText("soon"));
    EXPECT_EQ(clock.time(), QTime(13, 30)) << "a text without a time leaves the face as it was";

    // The face does not run: the time stays what it was given.
    const QImage before = clock.grab().toImage();
    QTime given = clock.time();
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.time(), given);
    clock.setTime(QTime(3, 0));
    EXPECT_NE(clock.grab().toImage(), before) << "another time paints other hands";
}
