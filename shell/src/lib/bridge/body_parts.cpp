#include "shell/src/lib/bridge/body_parts.h"

#include <charconv>
#include <exception>

namespace pelmora {
namespace {

std::optional<std::size_t> number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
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

std::string BodyParts::deposit(const BodyPart& part, const Fill& fill) {
    std::shared_ptr<Body> body;
    {
        std::lock_guard lock(mutex_);
        auto& slot = bodies_[part.id];
        if (!slot) {
            slot = std::make_shared<Body>();
            try {
                slot->bytes.resize(part.total);
            } catch (const std::exception&) {
                bodies_.erase(part.id);
                return "a body of " + std::to_string(part.total) + " bytes cannot be held";
            }
        }
        if (slot->bytes.size() != part.total) return "a part of body " + part.id + " gives another length";
        body = slot;
    }
    // Parts of one body fill places of their own in its buffer, whose size never changes: no lock.
    std::size_t wrote = 0;
    try {
        wrote = fill(body->bytes.data() + part.offset, part.total - part.offset);
    } catch (const std::exception& e) {
        return e.what();
    }
    std::lock_guard lock(mutex_);
    body->arrived += wrote;
    return "";
}

std::optional<Bytes> BodyParts::take(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto it = bodies_.find(id);
    if (it == bodies_.end() || it->second->arrived != it->second->bytes.size()) return std::nullopt;
    Bytes whole = std::move(it->second->bytes);
    bodies_.erase(it);
    return whole;
}

void BodyParts::clear() {
    std::lock_guard lock(mutex_);
    bodies_.clear();
}

}  // namespace pelmora
