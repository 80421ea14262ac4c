// Path patterns of the file scope.
//
// A pattern is an absolute path in which, unless it was made literal, three marks act as wildcards:
//   "*"   any run of characters within one folder or file name;
//   "?"   exactly one character within a name;
//   "**"  as a whole name: any number of names, none included.
// No wildcard matches the "." that begins a name, so "/home/ann/**" reaches neither
// "/home/ann/.config/x" nor "/home/ann/.profile": only a literal "." does. Names match byte for
// byte (a folder "Ann" is not a folder "ann" on this system).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class PathPattern {
public:
    // Every character of `text` stands for itself.
    static PathPattern literal(std::string_view text);
    // `literalHead` stands for itself (a home folder may hold a "*"), then `globTail` with its
    // wildcards.
    static PathPattern glob(std::string_view literalHead, std::string_view globTail);

    bool matches(std::string_view path) const;

    // The pattern as written, for listing the scope.
    const std::string& text() const { return text_; }

    bool operator==(const PathPattern& other) const { return text_ == other.text_ && literal_ == other.literal_; }

private:
    enum class Token : unsigned char { Char, One, Many };
    struct Piece {
        Token token;
        char c;
    };
    struct Name {
        bool anyNames = false;  // a whole "**"
        std::vector<Piece> pieces;
    };

    static void appendNames(std::vector<Name>& names, std::string_view text, bool wild);
    static bool nameMatches(const std::vector<Piece>& pieces, std::string_view name);

    std::string text_;
    bool literal_ = false;
    std::vector<Name> names_;
};

}  // namespace pelmora
