// Call keys: twenty printable characters, new at each make.
#include <gtest/gtest.h>

#include <set>

#include "shell/src/lib/bridge/call_key.h"

namespace pelmora {
namespace {

TEST(CallKey, KeysAreTwentyPrintableCharactersAndDiffer) {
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
