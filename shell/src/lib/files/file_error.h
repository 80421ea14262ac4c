// A refused or failed file or dialog call. Its message is the text the page receives.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmora {

class FileError : public std::runtime_error {
public:
    explicit FileError(std::string text) : std::runtime_error(text), text_(std::move(text)) {}

    // The whole text, including any NUL that a path the page gave carries; what() ends at the first.
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The system's description of `errnoValue` followed by " (os error N)", as the page shows it.
std::string osErrorText(int errnoValue);

// "failed to open file at path: " `given` " with error: " and the system's description.
[[noreturn]] void failToOpen(std::string_view given, int errnoValue);

}  // namespace pelmora
