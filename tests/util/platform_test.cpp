// The data file listing of a directory (filtering and order), the scratch file written from it,
// and the directory as text.
#include "util/platform.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rivo {
namespace {

class DataFileListing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "rivo_pl_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "1\n"; }
  [[nodiscard]] std::string read_file(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(DataFileListing, SortedIgnoringCaseWithTiesInByteOrder) {
  for (const char* name : {"b.dat", "c.DAT", "a.dat", "A.dat", "B.Dat", "_u.dat", "Z1.dAt"}) {
    touch(name);
  }
  // In byte order upper case and "_" would come before every lower-case name.
  EXPECT_EQ(
      platform::list_data_files(dir_),
      (std::vector<std::string>{"_u.dat", "A.dat", "a.dat", "B.Dat", "b.dat", "c.DAT", "Z1.dAt"}));
}

TEST_F(DataFileListing, OnlyRegularDataFilesAndLinksToThem) {
  touch("enzyme.dat");
  touch(".hidden.dat");
  touch("notes.txt");
  touch("x.data");
  touch("y.dat.bak");
  touch("dat");
  touch("my file.dat");
  std::filesystem::create_directory(dir_ / "x.dat");
  std::filesystem::create_symlink(dir_ / "enzyme.dat", dir_ / "link.dat");
  std::filesystem::create_symlink(dir_ / "missing", dir_ / "broken.dat");
  std::filesystem::create_directory_symlink(dir_ / "x.dat", dir_ / "dirlink.dat");
  EXPECT_EQ(platform::list_data_files(dir_),
            (std::vector<std::string>{"enzyme.dat", "link.dat", "my file.dat"}));
}

TEST_F(DataFileListing, EmptyOrMissingDirectory) {
  EXPECT_TRUE(platform::list_data_files(dir_).empty());
  EXPECT_TRUE(platform::list_data_files(dir_ / "nowhere").empty());
}

TEST_F(DataFileListing, ScratchFileHoldsOneBareNamePerLine) {
  touch("b.dat");
  touch("a.dat");
  touch("c.dat");
  const auto scratch = dir_ / "DirContents.txt";
  std::ofstream(scratch) << "an older and much longer listing\nwith two lines\n";
  ASSERT_TRUE(platform::write_data_file_listing(dir_, scratch));
  EXPECT_EQ(read_file(scratch), "a.dat\nb.dat\nc.dat\n");
}

TEST_F(DataFileListing, ScratchFileIsWrittenWhenNothingIsFound) {
  const auto scratch = dir_ / "DirContents.txt";
  ASSERT_TRUE(platform::write_data_file_listing(dir_, scratch));
  EXPECT_TRUE(std::filesystem::exists(scratch));
  EXPECT_EQ(read_file(scratch), "");
}

TEST_F(DataFileListing, UnwritableScratchFileIsReported) {
  std::filesystem::create_directory(dir_ / "taken");
  EXPECT_FALSE(platform::write_data_file_listing(dir_, dir_ / "taken"));
  EXPECT_FALSE(platform::write_data_file_listing(dir_, dir_ / "no" / "such" / "dir.txt"));
}

TEST(Platform, DirectoryText) {
  EXPECT_EQ(platform::directory_text("/home/my data"), "/home/my data");
  EXPECT_EQ(platform::directory_text("/home/my data/"), "/home/my data");
  EXPECT_EQ(platform::directory_text("/work/a b "), "/work/a b ");
  EXPECT_EQ(platform::directory_text("/"), "");  // the caller's separator makes it the root
}

TEST(Platform, BitWidth) { EXPECT_EQ(platform::bit_width, 64); }

}  // namespace
}  // namespace rivo
