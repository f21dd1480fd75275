// The window's captures: numbered names in the folder, the first number
// whose names are free, the folder made when first needed, and
// --capture-dir's folder as a whole path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/capture_folders.h"

namespace skyloom {
namespace {

// Each test works in a temporary folder of its own, made before the test body and removed with all
// it holds afterwards. CaptureFolders gets a folder path and hands out file names on request,
// making the folder at that moment; wholeCaptureFolder() checks a path and rewrites it in place.
// Both return false and fill in the error text when the folder cannot be used.
class CaptureFoldersTest : public ::testing::Test {
  protected:
    std::string dir = [] {
        // mkdtemp() writes the folder's real name over the X's, so this has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/skyloom-test-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(CaptureFoldersTest, NamesAreNumberedInTheFolderMadeWhenFirstNeeded) {
    const std::string folder = dir + "/shots/new";
    CaptureFolders captures(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));
    std::string exact;
    std::string shown;
    std::string error;
    ASSERT_TRUE(captures.nextScreenshot(exact, shown, error)) << error;
    EXPECT_EQ(exact, folder + "/skyloom-0001.png");
    EXPECT_EQ(shown, folder + "/skyloom-0001-4x3.png");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A number of which either name is taken is passed over.
    std::ofstream(folder + "/skyloom-0002-4x3.png") << "x";
    ASSERT_TRUE(captures.nextScreenshot(exact, shown, error)) << error;
    EXPECT_EQ(exact, folder + "/skyloom-0003.png");
    std::string video;
    // Videos are counted apart from screenshots: the first is 0001 although the screenshots have
    // reached 0003.
    ASSERT_TRUE(captures.nextVideo(video, error)) << error;
    EXPECT_EQ(video, folder + "/skyloom-0001.mp4");
    // The folder gone meanwhile is made again.
    std::filesystem::remove_all(dir + "/shots");
    ASSERT_TRUE(captures.nextVideo(video, error)) << error;
    // The folder was emptied by its removal, yet the number is 2: the count is kept in the object,
    // not only read from the disk.
    EXPECT_EQ(video, folder + "/skyloom-0002.mp4");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(CaptureFoldersTest, AFileInTheFoldersPlaceIsSaid) {
    // A plain file stands where the parent folder would have to be, so the error names both the
    // folder wanted and the path in its way.
    std::ofstream(dir + "/taken") << "x";
    CaptureFolders captures(dir + "/taken/Skyloom");
    std::string exact;
    std::string shown;
    std::string error;
    EXPECT_FALSE(captures.nextScreenshot(exact, shown, error));
    EXPECT_EQ(error, "cannot make the folder " + dir + "/taken/Skyloom: " + dir +
                         "/taken is not a folder");
}

TEST_F(CaptureFoldersTest, TheChosenFolderIsAWholePathThatNeedNotBeThereYet) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string path = "shots/new/";
    std::string error;
    ASSERT_TRUE(wholeCaptureFolder(path, error)) << error;
    // The relative path is joined to the current folder and loses its closing slash. canonical()
    // resolves symbolic links in the temporary path, as the system does when it reports the
    // current folder.
    EXPECT_EQ(path, std::filesystem::canonical(dir).string() + "/shots/new");
    path = "/tmp";
    ASSERT_TRUE(wholeCaptureFolder(path, error)) << error;
    EXPECT_EQ(path, "/tmp");
    path = "/dev/null";
    EXPECT_FALSE(wholeCaptureFolder(path, error));
    EXPECT_EQ(error, "--capture-dir /dev/null is not a folder");
}

}  // namespace
}  // namespace skyloom
