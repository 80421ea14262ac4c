#include "shell/src/lib/bridge/body_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

TEST(BodyParts, HeaderNamesTheBodyThePlaceAndTheLength) {
    struct Row {
        const char* header;
        bool valid;
        std::size_t offset, total;
    };
    const Row rows[] = {
        {"7 0 3145728", true, 0, 3145728},
        {"7 2097152 3145728", true, 2097152, 3145728},
        {"abc 4 5", true, 4, 5},
        {"7 5 5", false, 0, 0},  // a part begins inside its body
        {"7 0 0", false, 0, 0},
        {"7 0 4294967296", true, 0, 4294967296},
        {"7 0 4294967297", false, 0, 0},  // past what is held for one body
        {"7 -1 5", false, 0, 0},
        {"7 1x 5", false, 0, 0},
        {"7 0 18446744073709551616", false, 0, 0},
        {" 0 5", false, 0, 0},
        {"7 0", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& row : rows) {
        const auto part = parseBodyPart(row.header);
        ASSERT_EQ(part.has_value(), row.valid) << row.header;
        if (part) {
            EXPECT_EQ(part->offset, row.offset) << row.header;
            EXPECT_EQ(part->total, row.total) << row.header;
        }
    }
}

// Fills the room with `bytes`, as a part's stream would.
BodyParts::Fill bytesOf(const std::string& bytes) {
    return [bytes](std::uint8_t* into, std::size_t room) {
        if (bytes.size() > room) throw std::runtime_error("a part reaches past the end of its body");
        std::memcpy(into, bytes.data(), bytes.size());
        return bytes.size();
    };
}

TEST(BodyParts, PartsInAnyOrderMakeTheBodyOnceAllHaveCome) {
    BodyParts parts;
    EXPECT_EQ(parts.deposit({"1", 6, 9}, bytesOf("ghi")), "");
    EXPECT_FALSE(parts.take("1"));  // not all there yet
    EXPECT_EQ(parts.deposit({"1", 0, 9}, bytesOf("abc")), "");
    EXPECT_EQ(parts.deposit({"2", 0, 2}, bytesOf("xy")), "");
    EXPECT_EQ(parts.deposit({"1", 3, 9}, bytesOf("def")), "");
    const auto whole = parts.take("1");
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), "abcdefghi");
    EXPECT_FALSE(parts.take("1"));  // taken once
    parts.clear();
    EXPECT_FALSE(parts.take("2"));
}

TEST(BodyParts, APartThatContradictsItsBodyIsRefused) {
    BodyParts parts;
    EXPECT_EQ(parts.deposit({"1", 0, 6}, bytesOf("abc")), "");
    EXPECT_EQ(parts.deposit({"1", 3, 7}, bytesOf("def")), "a part of body 1 gives another length");
    EXPECT_EQ(parts.deposit({"1", 4, 6}, bytesOf("efg")), "a part reaches past the end of its body");
    EXPECT_FALSE(parts.take("1"));
}

TEST(BodyParts, PartsOfOneBodyArriveSideBySide) {
    BodyParts parts;
    const std::size_t part = 1 << 16, count = 32;
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < count; ++i) {
        senders.emplace_back([&, i] {
            EXPECT_EQ(parts.deposit({"big", i * part, part * count},
                                    bytesOf(std::string(part, static_cast<char>('a' + i % 26)))),
                      "");
        });
    }
    for (auto& sender : senders) sender.join();
    const auto whole = parts.take("big");
    ASSERT_TRUE(whole);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ((*whole)[i * part + part / 2], 'a' + i % 26) << i;
}

}  // namespace
}  // namespace pelmora
