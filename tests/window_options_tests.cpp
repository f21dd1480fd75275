// The window's options: what they set, that they ask for the window, and the
// one line each wrong use gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/options/options.h"

namespace skyloom {
namespace {

// Puts a program name in front, because parseOptions gets a count and an array in main's form:
// {"--scale", "3"} goes in as three entries. The list is taken by value so that the insertion
// leaves the caller's copy alone.
bool parse(std::vector<const char*> args, Options& options, std::string& error) {
    args.insert(args.begin(), "skyloom");
    return parseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(WindowOptionsTest, SetWhatTheySayAndAskForTheWindow) {
    Options options;
    std::string error;
    ASSERT_TRUE(parse({"--scaling", "nearest", "--fullscreen", "--scale", "3", "--no-config",
                       "--capture-dir", "shots"},
                      options, error))
        << error;
    EXPECT_EQ(options.scaling, Scaling::nearest);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.windowScale, 3u);
    EXPECT_TRUE(options.noConfig);
    EXPECT_EQ(options.captureDir, "shots");
    // The arguments name no host, so this value has to follow from the window's own options; the
    // plain parse below gives automatic.
    EXPECT_EQ(options.host, HostChoice::window);

    // A fresh object, so that the values checked are defaults and not left over from the first
    // parse.
    Options plain;
    ASSERT_TRUE(parse({}, plain, error));
    EXPECT_EQ(plain.scaling, Scaling::sharp);
    EXPECT_FALSE(plain.fullscreen);
    // 0 lies outside the 1 to 8 that --scale accepts, so it can't be mistaken for a scale the user
    // gave.
    EXPECT_EQ(plain.windowScale, 0u);
    EXPECT_FALSE(plain.noConfig);
    EXPECT_EQ(plain.host, HostChoice::automatic);
}

TEST(WindowOptionsTest, WrongUsesAreRefusedWithTheirReason) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // The clashes come in both orders: the host stands before --fullscreen but after --no-config,
    // and each is refused. 0 and 9 are the nearest values outside the range.
    const Case cases[] = {
        {{"--scale", "0"}, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"--scale", "9"}, "--scale takes a whole number from 1 to 8, not '9'"},
        {{"--scale"}, "option --scale needs a value"},
        {{"--scaling", "bilinear"}, "--scaling takes sharp or nearest, not 'bilinear'"},
        {{"--headless", "--fullscreen"}, "--fullscreen is for the window, not the headless host"},
        {{"--scale", "2", "--terminal"}, "--scale is for the window, not the terminal"},
        {{"--no-config", "--headless"}, "--no-config is for the window, not the headless host"},
        {{"--capture-dir", ""}, "--capture-dir takes a folder, not ''"},
        {{"--terminal", "--capture-dir", "/tmp"},
         "--capture-dir is for the window, not the terminal"},
        {{"--present", "surface", "--headless"},
         "--present is for the window, not the headless host"},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace skyloom
