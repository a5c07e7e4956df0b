#pragma once
// Texts handed to the system's own windows (the error box) are UTF-8.

namespace sg {

// While one lives, libraries that take their character set from the
// environment's locale read UTF-8 there, whatever the player's locale is;
// the environment is given back as it was at the end. A locale that is
// UTF-8 already is left alone. Not for use while other threads read the
// environment.
class Utf8Environment {
public:
    Utf8Environment();
    ~Utf8Environment();
    Utf8Environment(const Utf8Environment&) = delete;
    Utf8Environment& operator=(const Utf8Environment&) = delete;

private:
    bool changed_ = false;
    bool had_ = false;
    char* before_ = nullptr;  // LC_ALL as it was
};

}  // namespace sg
