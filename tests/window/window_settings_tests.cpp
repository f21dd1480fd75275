// The window's settings file and the desktop's folders: what a file says,
// what a broken or unreadable one gives (the defaults and why), a file
// written whole, and the folders user-dirs.dirs names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/desktop_folders.h"
#include "platform/window/window_settings.h"

namespace skyloom {
namespace {

// Settings go from text to WindowSettings and back, first in memory, then through real files in a
// temporary folder, and the desktop's folders are looked up from text, from the environment and
// from user-dirs.dirs. Parsing is all or nothing: one bad line leaves the settings as they were,
// and reading such a file gives the defaults with a warning. Tests compare settings through the
// short text of shown(). The fixture for files makes a folder for each test and removes it
// afterwards.
std::string scratchFolder() {
    char pattern[] = "/tmp/skyloom-test-XXXXXX";
    return mkdtemp(pattern);
}

// Leaves out what is at its default, so plain "0x0" stands for untouched settings. The place
// appears only when placed is set, and its plus signs are fixed, so y = -20 reads "+-20".
std::string shown(const WindowSettings& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.placed ? "+" + std::to_string(s.x) + "+" + std::to_string(s.y) : "") +
           (s.fullscreen ? " full" : "") + (s.scaling == Scaling::nearest ? " nearest" : "");
}

TEST(WindowSettingsTest, AFileSaysWhatItsLinesSay) {
    // Blanks around keys and values, carriage returns and a missing last line end are all
    // accepted. A repeated key takes its last value: width 640, then 700, gives 700x480. A place
    // may come without a size.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0x0"},
        {"# nothing yet\n\n", "0x0"},
        {"width = 800\nheight = 600\nx = 100\ny = -20\nfullscreen = yes\nscaling = nearest\n",
         "800x600+100+-20 full nearest"},
        {"  width=1280\r\n\theight =960  \r\nfullscreen = no\n", "1280x960"},
        {"x = 5\ny = 6", "0x0+5+6"},
        {"width = 640\nheight = 480\nwidth = 700\n", "700x480"},
    };
    for (const auto& [text, expected] : cases) {
        WindowSettings settings;
        std::string problem;
        EXPECT_TRUE(parseWindowSettings(text, settings, problem)) << text << ": " << problem;
        EXPECT_EQ(shown(settings), expected) << text;
    }
}

TEST(WindowSettingsTest, ABrokenLineIsNamedAndNothingIsTaken) {
    // A width without its height, or y without x, is known only once the whole text has been read,
    // so those messages carry no line number.
    const std::pair<const char*, const char*> cases[] = {
        {"width = 800\nheight = lots\n",
         "line 2: height takes a number of pixels from 1 to 32767, not 'lots'"},
        {"width = 0\nheight = 1\n",
         "line 1: width takes a number of pixels from 1 to 32767, not '0'"},
        {"x = 40000\ny = 1\n", "line 1: x takes a position from -32768 to 32767, not '40000'"},
        {"fullscreen = true\n", "line 1: fullscreen takes yes or no, not 'true'"},
        {"scaling = blurry\n", "line 1: scaling takes sharp or nearest, not 'blurry'"},
        {"# a comment\nzoom = 2\n", "line 2: no setting is called 'zoom'"},
        {"width 800\n", "line 1: 'width 800' is not key = value"},
        {"width = 800\n", "width without height"},
        {"y = 3\n", "y without x"},
        {"\x7f\x45LF\x02\x01", "line 1: '\x7f\x45LF\x02\x01' is not key = value"},
    };
    for (const auto& [text, expected] : cases) {
        WindowSettings settings;
        settings.width = 123;
        std::string problem;
        EXPECT_FALSE(parseWindowSettings(text, settings, problem)) << text;
        EXPECT_EQ(problem, expected) << text;
        EXPECT_EQ(settings.width, 123) << text;
    }
}

TEST(WindowSettingsTest, WhatIsWrittenReadsBackTheSame) {
    // The default size is 0x0, and the parser refuses a width of 0, so the writer has to leave an
    // unset size out for the first case to read back. The second case carries a negative place
    // through.
    for (const WindowSettings& settings :
         {WindowSettings{}, WindowSettings{1280, 960, true, -1, 39, false, Scaling::sharp},
          WindowSettings{400, 300, false, 0, 0, true, Scaling::nearest}}) {
        WindowSettings back;
        std::string problem;
        ASSERT_TRUE(parseWindowSettings(formatWindowSettings(settings), back, problem)) << problem;
        EXPECT_EQ(shown(back), shown(settings));
    }
}

class SettingsFileTest : public ::testing::Test {
  protected:
    std::string dir = scratchFolder();
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the test reads the file.
    void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(SettingsFileTest, AMissingFileIsTheDefaultsAndABrokenOneSaysWhy) {
    std::string warning;
    // A missing file is an ordinary start: defaults and no warning.
    EXPECT_EQ(shown(readWindowSettings(dir + "/none.conf", warning)), "0x0");
    EXPECT_EQ(warning, "");

    put(dir + "/broken.conf", "width = 800\nheight = 600\nfullscreen = maybe\n");
    EXPECT_EQ(shown(readWindowSettings(dir + "/broken.conf", warning)), "0x0");
    EXPECT_EQ(warning, dir +
                           "/broken.conf, line 3: fullscreen takes yes or no, not 'maybe'; the "
                           "window starts from its defaults");

    std::filesystem::create_directory(dir + "/folder.conf");
    EXPECT_EQ(shown(readWindowSettings(dir + "/folder.conf", warning)), "0x0");
    EXPECT_EQ(warning, "cannot read " + dir +
                           "/folder.conf: it is a folder; the window starts from its defaults");

    // 70000 bytes exceed 64 KiB, which is 65536. The text is one long comment that would parse, so
    // only its size can be the reason for the warning.
    put(dir + "/large.conf", std::string(70000, '#'));
    readWindowSettings(dir + "/large.conf", warning);
    EXPECT_NE(warning.find("larger than the 64 KiB"), std::string::npos) << warning;
}

TEST_F(SettingsFileTest, TheFileIsWrittenWholeWithItsFolders) {
    const std::string path = dir + "/config/skyloom/skyloom.conf";
    const WindowSettings settings{800, 600, true, 100, 80, true, Scaling::sharp};
    std::string error;
    ASSERT_TRUE(writeWindowSettings(path, settings, error)) << error;
    std::string warning;
    EXPECT_EQ(shown(readWindowSettings(path, warning)), shown(settings));
    EXPECT_EQ(warning, "");
    // The folders it made are the user's alone, and no temporary file is left.
    struct stat status {};
    ASSERT_EQ(stat((dir + "/config/skyloom").c_str(), &status), 0);
    // The mask removes the file type bits that st_mode also holds and keeps the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/config/skyloom"),
                            std::filesystem::directory_iterator()),
              1);

    // A folder in the file's place: nothing is written, and the message says where.
    std::filesystem::create_directory(dir + "/taken.conf");
    EXPECT_FALSE(writeWindowSettings(dir + "/taken.conf", settings, error));
    // rfind() with position 0 tests how the message begins; the reason after the colon is left
    // open.
    EXPECT_EQ(error.rfind("cannot keep the window's settings in " + dir + "/taken.conf: ", 0), 0u)
        << error;
    // The two entries are config, made by the first write, and taken.conf, so the failed write
    // left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(DesktopFoldersTest, UserDirsNameTheirFoldersBelowHomeOrWhole) {
    const std::string home = "/home/ada";
    const std::string text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
        "XDG_VIDEOS_DIR=\"/media/films/\"\n"
        "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"
        "XDG_DOWNLOAD_DIR=relative\n"
        "XDG_TEMPLATES_DIR=\"$HOME\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOMEWORK\"\n";
    // $HOME is replaced only as a whole name, alone or before a slash, so $HOMEWORK gives nothing.
    // A closing slash is dropped and escaped quotes are undone. A relative path or a folder not
    // named gives an empty string, which leaves the choice of a default to the caller.
    EXPECT_EQ(userDirFromText(text, "PICTURES", home), "/home/ada/Bilder");
    EXPECT_EQ(userDirFromText(text, "VIDEOS", home), "/media/films");
    EXPECT_EQ(userDirFromText(text, "MUSIC", home), "/home/ada/My \"Music\"");
    EXPECT_EQ(userDirFromText(text, "DOWNLOAD", home), "");
    EXPECT_EQ(userDirFromText(text, "TEMPLATES", home), "/home/ada");
    EXPECT_EQ(userDirFromText(text, "PUBLICSHARE", home), "");
    EXPECT_EQ(userDirFromText(text, "DOCUMENTS", home), "");
    // The last line that names a folder wins, as in the shell.
    EXPECT_EQ(userDirFromText(text + "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "PICTURES", home),
              "/home/ada/Fotos");
}

TEST_F(SettingsFileTest, TheDesktopsFoldersComeFromTheEnvironmentAndUserDirs) {
    const char* savedHome = std::getenv("HOME");
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // The values are copied before the first setenv(), which may make the pointers from getenv()
    // invalid. Later the pointers are only compared with null, to tell whether a variable was set.
    const std::string home = savedHome != nullptr ? savedHome : "";
    const std::string config = savedConfig != nullptr ? savedConfig : "";
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(windowSettingsPath(), dir + "/.config/skyloom/skyloom.conf");
    // No user-dirs.dirs exists yet, so the folders fall back to Pictures and Videos below HOME.
    EXPECT_EQ(userFolder(UserFolder::pictures), dir + "/Pictures");
    EXPECT_EQ(userFolder(UserFolder::videos), dir + "/Videos");
    // A relative XDG_CONFIG_HOME is no folder.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(windowSettingsPath(), dir + "/.config/skyloom/skyloom.conf");
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    EXPECT_EQ(windowSettingsPath(), dir + "/cfg/skyloom/skyloom.conf");
    std::filesystem::create_directory(dir + "/cfg");
    // The file is looked for in XDG_CONFIG_HOME. It names only the pictures, so videos keep their
    // fallback.
    put(dir + "/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(userFolder(UserFolder::pictures), dir + "/Bilder");
    EXPECT_EQ(userFolder(UserFolder::videos), dir + "/Videos");
    // The environment belongs to the whole process and would carry over into later tests. The
    // checks above are EXPECT, not ASSERT, so a failed one still lets the test reach these lines.
    if (savedHome != nullptr) setenv("HOME", home.c_str(), 1);
    if (savedConfig != nullptr) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    } else {
        // A variable that was not set is removed again, not left behind as an empty one.
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(SettingsFileTest, FoldersAreMadeWithThoseAboveThem) {
    std::string error;
    ASSERT_TRUE(makeFolders(dir + "/a/b/c", 0755, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
    // Folders that are already there count as success, so callers need not look first.
    EXPECT_TRUE(makeFolders(dir + "/a/b/c", 0755, error)) << error;
    put(dir + "/file", "x");
    // The plain file stops the walk down the path, and the message names it beside the folder
    // asked for.
    EXPECT_FALSE(makeFolders(dir + "/file/d", 0755, error));
    EXPECT_EQ(error, "cannot make the folder " + dir + "/file/d: " + dir + "/file is not a folder");
}

}  // namespace
}  // namespace skyloom
