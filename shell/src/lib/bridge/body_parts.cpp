#include "shell/src/lib/bridge/body_parts.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "shell/src/lib/release_aside.h"

namespace pelmora {
namespace {

// A part bound for a sink passes through a buffer of this size on its worker.
constexpr std::size_t kPourBytes = std::size_t{1} << 20;

std::optional<std::size_t> number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A part that filled its room to the body's end must end there.
void requireEnd(const BodyParts::Fill& fill) {
    std::uint8_t extra = 0;
    if (fill(&extra, 1) != 0) throw std::runtime_error("a part reaches past the end of its body");
}

// Reads the part into its place in the body's buffer: how many bytes came.
std::size_t fillBuffer(std::uint8_t* into, std::size_t room, const BodyParts::Fill& fill) {
    const std::size_t n = fill(into, room);
    if (n == room) requireEnd(fill);
    return n;
}

// Hands the part to `sink` as it is read: how many bytes it took, with `refused` set where it
// refused some.
std::size_t pour(BodySink& sink, std::size_t offset, std::size_t room, const BodyParts::Fill& fill,
                 std::string& refused) {
    static thread_local std::vector<std::uint8_t> through(kPourBytes);
    std::size_t done = 0;
    while (done < room) {
        const std::size_t want = std::min(through.size(), room - done);
        const std::size_t n = fill(through.data(), want);
        if (n > 0) {
            refused = sink.write(offset + done, through.data(), n);
            if (!refused.empty()) return done;
        }
        done += n;
        if (n < want) return done;
    }
    requireEnd(fill);
    return done;
}

}  // namespace

std::optional<BodyPart> parseBodyPart(std::string_view header) {
    const auto first = header.find(' ');
    const auto second = first == std::string_view::npos ? first : header.find(' ', first + 1);
    if (first == 0 || second == std::string_view::npos) return std::nullopt;
    const auto offset = number(header.substr(first + 1, second - first - 1));
    const auto total = number(header.substr(second + 1));
    if (!offset || !total || *total == 0 || *total > kMaxBodyBytes || *offset >= *total) return std::nullopt;
    return BodyPart{std::string(header.substr(0, first)), *offset, *total};
}

struct BodyParts::Body {
    std::string call;
    std::size_t total = 0;
    std::once_flag opened;
    std::optional<std::string> failed;  // abandoned, and why
    std::shared_ptr<BodySink> sink;
    std::shared_ptr<Bytes> bytes;
    std::map<std::size_t, std::size_t> arrived;  // the places filled: offset to end
    std::size_t arrivedBytes = 0;
    int filling = 0;  // parts being read in now
};

// What an abandoned body let go of: dropped once the lock is released, since the last hold on a
// sink may be the removal of a file.
struct BodyParts::Released {
    std::vector<std::shared_ptr<BodySink>> sinks;
    std::vector<std::shared_ptr<Bytes>> buffers;
};

std::string BodyParts::abandon(Body& body, std::string reason, Released& released) {
    if (!body.failed) body.failed = std::move(reason);
    if (body.sink) released.sinks.push_back(std::move(body.sink));
    if (body.bytes) released.buffers.push_back(std::move(body.bytes));
    return *body.failed;
}

std::string BodyParts::deposit(const BodyPart& part, const std::string& call, const Open& open, const Fill& fill) {
    Released released;
    std::shared_ptr<Body> body;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return "the page that sent the body went away";
        auto& slot = bodies_[part.id];
        if (!slot) {
            slot = std::make_shared<Body>();
            slot->call = call;
            slot->total = part.total;
        }
        body = slot;
        if (body->failed) return *body->failed;
        if (body->total != part.total)
            return abandon(*body, "a part of body " + part.id + " gives another length", released);
        if (body->call != call) return abandon(*body, "a part of body " + part.id + " is for another call", released);
    }
    std::call_once(body->opened, [&] {
        BodyOpening opening;
        std::shared_ptr<Bytes> buffer;
        try {
            opening = open();
            if (opening.refusal.empty() && !opening.sink) buffer = std::make_shared<Bytes>(part.total);
        } catch (const std::bad_alloc&) {
            opening.refusal = "a body of " + std::to_string(part.total) + " bytes cannot be held";
        } catch (const std::exception& e) {
            opening.refusal = e.what();
        }
        std::lock_guard lock(mutex_);
        if (!opening.refusal.empty()) {
            abandon(*body, opening.refusal, released);
        } else {
            body->sink = std::move(opening.sink);
            body->bytes = std::move(buffer);
            // Abandoned while it opened: what it opened goes too.
            if (body->failed) abandon(*body, "", released);
        }
    });

    std::shared_ptr<BodySink> sink;
    std::shared_ptr<Bytes> bytes;
    {
        std::lock_guard lock(mutex_);
        if (body->failed) return *body->failed;
        sink = body->sink;
        bytes = body->bytes;
        ++body->filling;
    }
    // Parts of one body fill places of their own, in a sink or a buffer whose size never changes:
    // no lock.
    std::string refused;
    std::size_t wrote = 0;
    const std::size_t room = part.total - part.offset;
    try {
        wrote =
            sink ? pour(*sink, part.offset, room, fill, refused) : fillBuffer(bytes->data() + part.offset, room, fill);
    } catch (const std::exception& e) {
        refused = e.what();
    }
    std::lock_guard lock(mutex_);
    --body->filling;
    if (body->failed) return *body->failed;
    if (!refused.empty()) return abandon(*body, refused, released);
    if (wrote == 0) return "";
    const std::size_t end = part.offset + wrote;
    const auto next = body->arrived.lower_bound(part.offset);
    const bool overlaps = (next != body->arrived.end() && next->first < end) ||
                          (next != body->arrived.begin() && std::prev(next)->second > part.offset);
    if (overlaps) return abandon(*body, "a part of body " + part.id + " overlaps another", released);
    body->arrived.emplace(part.offset, end);
    body->arrivedBytes += wrote;
    return "";
}

BodyParts::Whole BodyParts::take(const std::string& id, const std::string& call) {
    Released released;
    std::lock_guard lock(mutex_);
    const auto it = bodies_.find(id);
    if (it == bodies_.end()) return {"the call's body arrived incomplete", nullptr, {}};
    Body& body = *it->second;
    Whole whole;
    if (body.failed) {
        whole.refusal = *body.failed;
    } else if (body.call != call) {
        whole.refusal = abandon(body, "a part of body " + id + " is for another call", released);
    } else if (body.arrivedBytes != body.total || body.filling != 0) {
        whole.refusal = abandon(body, "the call's body arrived incomplete", released);
    } else {
        whole.sink = std::move(body.sink);
        if (body.bytes) whole.bytes = std::move(*body.bytes);
    }
    bodies_.erase(it);
    return whole;
}

void BodyParts::close() {
    Released released;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (auto& [id, body] : bodies_) abandon(*body, "the page that sent the body went away", released);
        bodies_.clear();
    }
    // The page went away on the main thread, which must not wait for files to be removed.
    if (!released.sinks.empty()) releaseAside(std::move(released));
}

}  // namespace pelmora
