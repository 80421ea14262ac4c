// A refused or failed file or dialog call. Its message is the text the page receives.
#pragma once

#include <stdexcept>
#include <string>

namespace pelmora {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's description of `errnoValue` followed by " (os error N)", as the page shows it.
std::string osErrorText(int errnoValue);

}  // namespace pelmora
