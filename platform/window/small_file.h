#pragma once
// The window's own small text files (its settings, the desktop's folder
// names): read whole, never followed into a folder, a device or a pipe.
#include <cstddef>
#include <string>
#include <string_view>

namespace skyloom {

// The whole text of the regular file at path, of at most limit bytes. False
// with why when it cannot be read whole; why is empty when there is no file.
bool readSmallFile(const std::string& path, size_t limit, std::string& text, std::string& why);

// The text without the blanks (spaces, tabs, carriage returns) at its ends.
std::string_view trimmed(std::string_view text);

}  // namespace skyloom
