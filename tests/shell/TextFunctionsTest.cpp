#include "shell/TextFunctions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(FlopDate, WritesFixedWidthKeysThatSortInTimeOrder) {
    struct Case { QDateTime when; const char* key; };
    const Case cases[] = {
        {QDateTime(QDate(2024, 1, 5), QTime(9, 7, 3, 999)), "20240105090703"},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), "20231231235959"},
        {QDateTime(QDate(2024, 1, 5), QTime(0, 0, 0)), "20240105000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(flopDate(c.when), c.key);
    EXPECT_LT(flopDate(cases[1].when), flopDate(cases[2].when));
    EXPECT_LT(flopDate(cases[2].when), flopDate(cases[0].when));
}

TEST(UnFlopDate, ShowsTheDateAndTheTimeWhenTheKeyHoldsOne) {
    struct Case { const char* key; const char* shown; };
    const Case cases[] = {
        {"20240105090703", "01/05/2024 09:07"},
        {"20240105143520", "01/05/2024 14:35"},
        {"20240105", "01/05/2024"},
        {"2024010500", "01/05/2024"},     // a key cut to ten characters holds no time
        {"202401050930", "01/05/2024 09:30"},
        {"", "//"},
        {"2024", "//2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(unFlopDate(c.key), c.shown) << c.key;
}

TEST(InStrRev, GivesTheOneBasedPositionOfTheLastOccurrence) {
    struct Case { const char* s; char c; int pos; };
    const Case cases[] = {
        {"/Users/ann/a.cds", '/', 11}, {"/Users/ann/a.cds", '.', 13}, {"abc", '.', -1},
        {"", '/', -1},                 {"a.b.c", '.', 4},             {"ABC", 'b', -1},
        {"x", 'x', 1},
    };
    for (const auto& c : cases) EXPECT_EQ(inStrRev(c.s, QChar(c.c)), c.pos) << c.s;
}

TEST(BatchFileName, ReplacesTheExtensionByTwoDotCds) {
    struct Case { const char* path; const char* batch; };
    const Case cases[] = {
        {"/Users/ann/Downloads/Quenloft.cds", "/Users/ann/Downloads/Quenloft2.cds"},
        {"/Users/ann/x.txt", "/Users/ann/x2.cds"},
        {"/Users/ann/sched", "/Users/ann/sched2"},
        {"/home/a.b/sched", "/home/a2.cds"},  // the last dot counts, even in a folder name
        {"", "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(batchFileName(c.path), c.batch) << c.path;
}

TEST(HomeFolderOf, TakesTheFolderAfterUsersOrHome) {
    struct Case { const char* root; const char* home; };
    const Case cases[] = {
        {"/Users/ann/Documents/Quillon", "/Users/ann/"},
        {"/Users/ann", "/Users/ann/"},
        {"/Volumes/Data/Users/ann/Work", "/Volumes/Data/Users/ann/"},
        {"/Applications/Quillon.app/Contents/MacOS", "/Applications/Quillon.app/Contents/MacOS/"},
        {"/", "/"},
        {"/home/ann/Quillon/work", "/home/ann/"},
        {"/home/ann", "/home/ann/"},
        {"/home/ann/Users/bob", "/home/ann/"},  // the first marker wins
        {"/root/Quillon", "/root/Quillon/"},
        {"/data/users/ann", "/data/users/ann/"},  // the marker is case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(homeFolderOf(c.root), c.home) << c.root;
}

TEST(TileIconFolder, IsTheWorkingFoldersBmpsOnlyWhenItHoldsBothIcons) {
    struct Case {
        const char* name;
        QStringList files;  // in the working folder's Bmps
        bool own;
    } cases[] = {
        {"no Bmps folder", {}, false},
        {"both icons", {"PhotoAlbum.icns", "Arrow-up.icns"}, true},
        {"one icon only", {"PhotoAlbum.icns"}, false},
        {"icons of the other type", {"PhotoAlbum.png", "Arrow-up.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder root;
        for (const QString& f : c.files) root.write("Bmps/" + f, "icon");
        EXPECT_EQ(tileIconFolder(root.path(), "/opt/quillon", ".icns"), c.own ? root.path() + "/Bmps/" : "/opt/quillon/Bmps/");
    }
}
