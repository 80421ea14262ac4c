// Z85: the published test vector, and the lengths it refuses.
#include <gtest/gtest.h>

#include "shell/src/lib/bridge/z85.h"

namespace pelmora {
namespace {

TEST(Z85, EncodesThePublishedTestVector) {
    const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85Encode(bytes), "HelloWorld");
}

TEST(Z85, RefusesLengthsThatAreNotWholeGroups) {
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(z85Encode(bytes), std::nullopt);
}

}  // namespace
}  // namespace pelmora
