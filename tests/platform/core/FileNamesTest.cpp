#include "platform/core/FileNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(ResolveCaseInsensitive, FindsTheRealNameInItsFolder) {
    test::TempFolder dir;
    dir.write("Corvella.cds", "x");
    dir.write("TessamorDtl.cds", "x");
    dir.write("exact.cds", "x");
    dir.write("EXACT.cds", "x");
    EXPECT_EQ(resolveCaseInsensitive(dir.file("corvella.cds")), dir.file("Corvella.cds"));
    EXPECT_EQ(resolveCaseInsensitive(dir.file("Tessamordtl.cds")), dir.file("TessamorDtl.cds"));
    EXPECT_EQ(resolveCaseInsensitive(dir.file("exact.cds")), dir.file("exact.cds"));
    EXPECT_EQ(resolveCaseInsensitive(dir.file("none.cds")), dir.file("none.cds"));
    EXPECT_EQ(resolveCaseInsensitive(dir.file("nofolder/corvella.cds")), dir.file("nofolder/corvella.cds"));
}
