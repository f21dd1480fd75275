// Writes the manual page: the page's own text with its OPTIONS section made
// from the program's option table, so that the manual and --help never part.
//   skyloom_manual IN OUT
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/options/option_table.h"

namespace {

// The line of the page that the options replace.
constexpr std::string_view optionsMark = ".\\\" The options: made from the program's option table.";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: skyloom_manual IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "skyloom_manual: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream page;
    std::string line;
    int marks = 0;
    while (std::getline(in, line)) {
        if (line == optionsMark) {
            page << skyloom::manualOptions();
            ++marks;
        } else {
            page << line << '\n';
        }
    }
    if (marks != 1) {
        std::cerr << "skyloom_manual: " << argv[1] << " has " << marks
                  << " lines for the options, not one\n";
        return 1;
    }
    // Whole or not at all: a build that stops half way leaves no page it
    // would take for made.
    const std::string partial = std::string(argv[2]) + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    std::error_code error;
    if (out) std::filesystem::rename(partial, argv[2], error);
    if (!out || error) {
        std::cerr << "skyloom_manual: cannot write " << argv[2] << "\n";
        std::filesystem::remove(partial, error);
        return 1;
    }
    return 0;
}
