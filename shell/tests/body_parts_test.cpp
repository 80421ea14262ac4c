// Large bodies that arrive in parts ahead of their call: the part header, assembly in any order,
// sinks, refusals, and a page that goes away.
#include "shell/src/lib/bridge/body_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

// A header is "<id> <offset> <total>". The id may be any nonempty token, and the offset must be
// below the total. A total of zero is rejected, and 4294967296 is the largest total accepted. A
// negative offset, trailing junk, a number past 64 bits, an empty id, a missing field and an empty
// header are all refused.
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

// Reads `bytes` into the room as a part's stream would: as many as fit, then the rest.
BodyParts::Fill bytesOf(const std::string& bytes) {
    // The remaining bytes are shared between calls of the returned Fill, so the reads drain one
    // string: "abc" read with room 2 gives 2 bytes, then 1, then 0.
    auto left = std::make_shared<std::string>(bytes);
    return [left](std::uint8_t* into, std::size_t room) {
        const std::size_t n = std::min(room, left->size());
        std::memcpy(into, left->data(), n);
        left->erase(0, n);
        return n;
    };
}

// A read that throws; its message is expected to come back as the part's refusal.
BodyParts::Fill failing() {
    return [](std::uint8_t*, std::size_t) -> std::size_t { throw std::runtime_error("the part could not be read"); };
}

// A command's sink that keeps what it was given, and whether it is still held.
struct Kept {
    // Guards bytes against the concurrent writes that the side-by-side test makes.
    std::mutex mutex;
    std::string bytes;
    // Atomic because the sink may be destroyed on a thread other than the one that checks it.
    std::atomic<bool> dropped = false;
    std::string refuseAt;  // a write carrying this text is refused
};

class KeepingSink : public BodySink {
public:
    explicit KeepingSink(std::shared_ptr<Kept> kept) : kept_(std::move(kept)) {}
    ~KeepingSink() override { kept_->dropped = true; }
    // Refuses only a write whose bytes equal refuseAt exactly. Otherwise it pads with '.' up to
    // offset + size so that gaps stay visible: writing "xyz" at offset 3 into an empty buffer
    // gives "...xyz". An empty return means the write was accepted.
    std::string write(std::size_t offset, const std::uint8_t* bytes, std::size_t size) override {
        std::lock_guard lock(kept_->mutex);
        const std::string part(reinterpret_cast<const char*>(bytes), size);
        if (!kept_->refuseAt.empty() && part == kept_->refuseAt) return "No space left on device";
        if (kept_->bytes.size() < offset + size) kept_->bytes.resize(offset + size, '.');
        kept_->bytes.replace(offset, size, part);
        return "";
    }
    // Answers everything written so far as one JSON string.
    Answer finish() override { return Answer::json(kept_->bytes); }

private:
    std::shared_ptr<Kept> kept_;
};

// An opening with neither a sink nor a refusal, which these tests use to have the body held in
// memory.
const BodyParts::Open inBuffer = [] { return BodyOpening{}; };

// Each opening makes a new KeepingSink over the same Kept, and opened counts the openings so tests
// can check that a body is opened only once.
BodyParts::Open intoSink(const std::shared_ptr<Kept>& kept, int* opened = nullptr) {
    return [kept, opened] {
        if (opened) ++*opened;
        return BodyOpening{std::make_shared<KeepingSink>(kept), ""};
    };
}

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Body 1 (total 9) arrives as parts at offsets 6, 0 and 3, with body 2 interleaved. take returns
// the assembled bytes, and a second take of the same id finds nothing left.
TEST(BodyParts, PartsInAnyOrderMakeTheBodyOnceAllHaveCome) {
    BodyParts parts;
    EXPECT_EQ(parts.deposit({"1", 6, 9}, "write", inBuffer, bytesOf("ghi")), "");
    EXPECT_EQ(parts.deposit({"1", 0, 9}, "write", inBuffer, bytesOf("abc")), "");
    EXPECT_EQ(parts.deposit({"2", 0, 2}, "write", inBuffer, bytesOf("xy")), "");
    EXPECT_EQ(parts.deposit({"1", 3, 9}, "write", inBuffer, bytesOf("def")), "");
    const auto whole = parts.take("1", "write");
    EXPECT_EQ(whole.refusal, "");
    EXPECT_EQ(text(whole.bytes), "abcdefghi");
    EXPECT_EQ(parts.take("1", "write").refusal, "the call's body arrived incomplete");  // taken once
    EXPECT_EQ(parts.take("2", "write").bytes, (Bytes{'x', 'y'}));
}

TEST(BodyParts, ABodyWithASinkGoesToItPartByPartAndTheCallTakesTheSink) {
    BodyParts parts;
    auto kept = std::make_shared<Kept>();
    int opened = 0;
    const std::string big(3 << 20, 'b');  // more than passes through at once
    // The part starts at offset 3 of a body of 3 + big + 3 bytes, and it is written straight into
    // the sink at that offset, so the sink shows three pad dots ahead of big.
    EXPECT_EQ(parts.deposit({"1", 3, 3 + big.size() + 3}, "write", intoSink(kept, &opened), bytesOf(big)), "");
    EXPECT_EQ(kept->bytes, "..." + big);  // there already, before the call
    EXPECT_EQ(
        parts.deposit({"1", 3 + big.size(), 3 + big.size() + 3}, "write", intoSink(kept, &opened), bytesOf("end")), "");
    // Bytes 0 to 3 never came, so take refuses the body and the sink must be destroyed.
    EXPECT_EQ(parts.take("1", "write").refusal, "the call's body arrived incomplete");
    EXPECT_TRUE(kept->dropped) << "a body taken short is abandoned";

    // A second body arrives in reverse order but complete. take hands over the sink with no bytes
    // held, and finish yields "abcdef". Two openings over both bodies means one per body.
    kept = std::make_shared<Kept>();
    EXPECT_EQ(parts.deposit({"2", 3, 6}, "write", intoSink(kept, &opened), bytesOf("def")), "");
    EXPECT_EQ(parts.deposit({"2", 0, 6}, "write", intoSink(kept, &opened), bytesOf("abc")), "");
    auto whole = parts.take("2", "write");
    ASSERT_TRUE(whole.sink);
    EXPECT_TRUE(whole.bytes.empty());
    EXPECT_EQ(whole.sink->finish().value(), "abcdef");
    EXPECT_EQ(opened, 2) << "once for each body";
}

// Every way a part can spoil its body: the part is refused, the body is let go (its sink dropped,
// nothing left of it), and its later parts and its call fail with the same text.
TEST(BodyParts, ASpoiledBodyIsAbandonedAndItsLaterPartsAndCallFail) {
    // In each row a first part "abcd" at offset 0 of a 9-byte body is accepted, then the row's
    // part spoils the body. The rows use a total of 10 instead of 9, the call "remove" instead of
    // "write", 6 bytes at offset 4 that reach 10, a part at offset 2 that overlaps 0 to 4, a
    // throwing read, and a sink refusal.
    struct Row {
        const char* what;
        BodyPart part;
        const char* call;
        std::function<BodyParts::Fill()> fill;
        std::string refusal;
    };
    const Row rows[] = {
        {"another length",
         {"1", 4, 10},
         "write",
         [] { return bytesOf("efgh"); },
         "a part of body 1 gives another length"},
        {"another call", {"1", 4, 9}, "remove", [] { return bytesOf("efgh"); }, "a part of body 1 is for another call"},
        {"past the end",
         {"1", 4, 9},
         "write",
         [] { return bytesOf("efghij"); },
         "a part reaches past the end of its body"},
        {"overlapping", {"1", 2, 9}, "write", [] { return bytesOf("cd"); }, "a part of body 1 overlaps another"},
        {"a failing read", {"1", 4, 9}, "write", [] { return failing(); }, "the part could not be read"},
        {"refused by the sink", {"1", 4, 9}, "write", [] { return bytesOf("full"); }, "No space left on device"},
    };
    for (const Row& row : rows) {
        BodyParts parts;
        auto kept = std::make_shared<Kept>();
        // Only the last row's fill carries exactly "full", so only that row is refused by the
        // sink.
        kept->refuseAt = "full";
        EXPECT_EQ(parts.deposit({"1", 0, 9}, "write", intoSink(kept), bytesOf("abcd")), "") << row.what;
        EXPECT_EQ(parts.deposit(row.part, row.call, intoSink(kept), row.fill()), row.refusal) << row.what;
        EXPECT_TRUE(kept->dropped) << row.what;
        // A later part that would otherwise fit (offset 8) still gets the first refusal's text,
        // and so does the take.
        EXPECT_EQ(parts.deposit({"1", 8, 9}, "write", intoSink(kept), bytesOf("i")), row.refusal) << row.what;
        EXPECT_EQ(parts.take("1", "write").refusal, row.refusal) << row.what;
    }
}

// The refusal from the first opening answers every later part and the take. Open runs once and
// Fill never runs, so no byte is read.
TEST(BodyParts, ARefusedOpeningTakesNoByte) {
    BodyParts parts;
    int opened = 0;
    const BodyParts::Open refuse = [&] {
        ++opened;
        return BodyOpening{nullptr, "forbidden path: /etc/x"};
    };
    bool read = false;
    const BodyParts::Fill watched = [&](std::uint8_t*, std::size_t) -> std::size_t {
        read = true;
        return 0;
    };
    EXPECT_EQ(parts.deposit({"1", 0, 9}, "write", refuse, watched), "forbidden path: /etc/x");
    EXPECT_EQ(parts.deposit({"1", 4, 9}, "write", refuse, watched), "forbidden path: /etc/x");
    EXPECT_EQ(parts.take("1", "write").refusal, "forbidden path: /etc/x");
    EXPECT_FALSE(read);
    EXPECT_EQ(opened, 1);
}

// After close, a further part of an open body and the first part of a new body are both refused,
// and take reports body 1 as incomplete.
TEST(BodyParts, WhenThePageGoesAwayItsBodiesAreLetGoAndLatePartsRefused) {
    auto kept = std::make_shared<Kept>();
    {
        BodyParts parts;
        EXPECT_EQ(parts.deposit({"1", 0, 9}, "write", intoSink(kept), bytesOf("abc")), "");
        parts.close();
        EXPECT_EQ(parts.deposit({"1", 3, 9}, "write", intoSink(kept), bytesOf("def")),
                  "the page that sent the body went away");
        EXPECT_EQ(parts.deposit({"2", 0, 9}, "write", inBuffer, bytesOf("abc")),
                  "the page that sent the body went away");
        EXPECT_EQ(parts.take("1", "write").refusal, "the call's body arrived incomplete");
    }
    // The sink is let go beside the main thread, which closed the bodies.
    for (int i = 0; i < 500 && !kept->dropped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(kept->dropped);
}

// Runs once with the body held in memory and once with a sink. Each of 32 threads deposits one
// part with its own letter, and the slow Open makes the other parts arrive while the body is still
// being opened.
TEST(BodyParts, PartsOfOneBodyArriveSideBySide) {
    for (const bool sink : {false, true}) {
        BodyParts parts;
        auto kept = std::make_shared<Kept>();
        std::atomic<int> opened = 0;
        const BodyParts::Open open = [&] {
            ++opened;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the others wait meanwhile
            return sink ? BodyOpening{std::make_shared<KeepingSink>(kept), ""} : BodyOpening{};
        };
        // 65536-byte parts, 32 of them, make a body of 2097152 bytes.
        const std::size_t part = 1 << 16, count = 32;
        std::vector<std::thread> senders;
        for (std::size_t i = 0; i < count; ++i) {
            senders.emplace_back([&, i] {
                EXPECT_EQ(parts.deposit({"big", i * part, part * count}, "write", open,
                                        bytesOf(std::string(part, static_cast<char>('a' + i % 26)))),
                          "");
            });
        }
        for (auto& sender : senders) sender.join();
        auto whole = parts.take("big", "write");
        ASSERT_EQ(whole.refusal, "");
        const std::string body = sink ? whole.sink->finish().value().get<std::string>() : text(whole.bytes);
        ASSERT_EQ(body.size(), part * count);
        // Samples the middle of each part: part i is at i × 65536 + 32768 and must hold 'a' + i %
        // 26, so part 27 holds 'b'.
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(body[i * part + part / 2], 'a' + i % 26) << i;
        // Even with 32 first arrivals racing, the body is expected to be opened exactly once.
        EXPECT_EQ(opened, 1);
    }
}

}  // namespace
}  // namespace pelmora
