/*
 * Compiles a pattern into a list of names, each a list of pieces: a literal byte, "?" or "*". It
 * matches a path by splitting the path at "/" and pairing names with parts recursively. A literal
 * pattern reads no wildcards, so its "*" and "?" are plain bytes, while a glob reads them only in
 * the tail. For an absolute path the first name is the empty text before the leading "/", matching
 * the empty first part of the path.
 */
#include "shell/src/lib/files/path_pattern.h"

namespace pelmora {

PathPattern PathPattern::literal(std::string_view text) {
    PathPattern p;
    p.text_ = text;
    p.literal_ = true;
    appendNames(p.names_, text, false);
    return p;
}

PathPattern PathPattern::glob(std::string_view literalHead, std::string_view globTail) {
    PathPattern p;
    p.text_ = std::string(literalHead) + std::string(globTail);
    appendNames(p.names_, literalHead, false);
    // The tail goes on with the head's last name (a tail that begins with "/" adds nothing to it).
    std::vector<Name> tail;
    appendNames(tail, globTail, true);
    if (!tail.empty() && !p.names_.empty()) {
        auto& last = p.names_.back().pieces;
        last.insert(last.end(), tail.front().pieces.begin(), tail.front().pieces.end());
        tail.erase(tail.begin());
    }
    for (auto& name : tail) p.names_.push_back(std::move(name));
    // Only a name that is exactly two "*" becomes anyNames. "a**" stays ordinary stars within one
    // name, and literal patterns never get the flag.
    for (auto& name : p.names_) {
        name.anyNames =
            name.pieces.size() == 2 && name.pieces[0].token == Token::Many && name.pieces[1].token == Token::Many;
    }
    return p;
}

// Each "/" starts a new name, so a leading "/" gives an empty first name and a trailing one an
// empty last name. An empty text adds no names.
void PathPattern::appendNames(std::vector<Name>& names, std::string_view text, bool wild) {
    if (text.empty()) return;
    names.emplace_back();
    for (char c : text) {
        if (c == '/') {
            names.emplace_back();
        } else if (wild && c == '*') {
            names.back().pieces.push_back({Token::Many, c});
        } else if (wild && c == '?') {
            names.back().pieces.push_back({Token::One, c});
        } else {
            names.back().pieces.push_back({Token::Char, c});
        }
    }
}

namespace {

// Backtracking match of pieces[i..] against name[j..]. Each "*" tries every end from j onward.
bool piecesMatch(const auto& pieces, std::size_t i, std::string_view name, std::size_t j) {
    if (i == pieces.size()) return j == name.size();
    const auto& piece = pieces[i];
    // A name's leading "." is matched only by a literal ".".
    const bool guardedDot = j == 0 && !name.empty() && name[0] == '.';
    switch (piece.token) {
        case decltype(piece.token)::Char:
            return j < name.size() && name[j] == piece.c && piecesMatch(pieces, i + 1, name, j + 1);
        case decltype(piece.token)::One: {
            if (j >= name.size() || guardedDot) return false;
            std::size_t k = j + 1;  // one whole UTF-8 character
            while (k < name.size() && (static_cast<unsigned char>(name[k]) & 0xC0) == 0x80) ++k;
            return piecesMatch(pieces, i + 1, name, k);
        }
        case decltype(piece.token)::Many:
            for (std::size_t k = j; k <= name.size(); ++k) {
                if (k > j && guardedDot) break;
                if (piecesMatch(pieces, i + 1, name, k)) return true;
            }
            return false;
    }
    return false;
}

}  // namespace

bool PathPattern::nameMatches(const std::vector<Piece>& pieces, std::string_view name) {
    return piecesMatch(pieces, 0, name, 0);
}

bool PathPattern::matches(std::string_view path) const {
    // Empty parts are kept: "/a/" splits into "", "a", "", so it matches only a pattern whose last
    // name is empty or a "**".
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // names_[i..] against parts[k..]; "**" tries every count of names that it may cover.
    auto rest = [&](auto& self, std::size_t i, std::size_t k) -> bool {
        if (i == names_.size()) return k == parts.size();
        if (names_[i].anyNames) {
            for (std::size_t end = k;; ++end) {
                if (self(self, i + 1, end)) return true;
                if (end == parts.size() || parts[end].empty() || parts[end].front() == '.') return false;
            }
        }
        return k < parts.size() && nameMatches(names_[i].pieces, parts[k]) && self(self, i + 1, k + 1);
    };
    return rest(rest, 0, 0);
}

}  // namespace pelmora
