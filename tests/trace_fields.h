#pragma once
// Reading a headless trace line without a JSON library: the text of one
// field's value, up to the comma or brace that closes it ("" when absent).
#include <string>

namespace skyloom::testing {

inline std::string traceField(const std::string& line, const std::string& name) {
    const std::string label = "\"" + name + "\":";
    const size_t start = line.find(label);
    if (start == std::string::npos) return "";
    size_t end = start + label.size();
    int depth = 0;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '"') {
            for (++end; end < line.size() && line[end] != '"'; ++end)
                if (line[end] == '\\') ++end;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if ((c == ',' || c == '}') && depth == 0) {
            break;
        }
    }
    return line.substr(start + label.size(), end - start - label.size());
}

}  // namespace skyloom::testing
