#include <gtest/gtest.h>

#include <set>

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

TEST(Z85, CallKeysAreTwentyPrintableCharactersAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string key = makeCallKey();
        ASSERT_EQ(key.size(), 20u);
        for (char c : key) EXPECT_TRUE(c > ' ' && c < 127) << key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace pelmora
