// The data file listing of a directory (filtering and order), the scratch file written from it,
// and the directory as text.
#include "util/platform.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/os_only.hpp"
#include "support/scripted_console.hpp"

namespace rivo {
namespace {

using testing::read_file;

class DataFileListing : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "1\n"; }
  testing::TempDir temp_;
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(DataFileListing, SortedIgnoringCaseWithTiesInByteOrder) {
  RIVO_LINUX_ONLY("names that differ only in letter case are different files");
  for (const char* name : {"b.dat", "c.DAT", "a.dat", "A.dat", "B.Dat", "_u.dat", "Z1.dAt"}) {
    touch(name);
  }
  // In byte order upper case and "_" would come before every lower-case name.
  EXPECT_EQ(
      platform::list_data_files(dir_),
      (std::vector<std::string>{"_u.dat", "A.dat", "a.dat", "B.Dat", "b.dat", "c.DAT", "Z1.dAt"}));
}

// Names that differ only in letter case name one file: the name it was made with is listed.
TEST_F(DataFileListing, NamesDifferingOnlyInCaseAreOneFile) {
  RIVO_WINDOWS_ONLY("names that differ only in letter case are different files");
  for (const char* name : {"b.dat", "c.DAT", "a.dat", "A.dat", "B.Dat", "_u.dat", "Z1.dAt"}) {
    touch(name);
  }
  EXPECT_EQ(platform::list_data_files(dir_),
            (std::vector<std::string>{"_u.dat", "a.dat", "b.dat", "c.DAT", "Z1.dAt"}));
}

TEST_F(DataFileListing, SortedIgnoringCase) {
  for (const char* name : {"b.dat", "c.DAT", "a.dat", "B2.Dat", "_u.dat", "Z1.dAt"}) touch(name);
  // In byte order "B2", "Z1" and "_u" would come before every lower-case name.
  EXPECT_EQ(platform::list_data_files(dir_),
            (std::vector<std::string>{"_u.dat", "a.dat", "b.dat", "B2.Dat", "c.DAT", "Z1.dAt"}));
}

TEST_F(DataFileListing, OnlyRegularDataFilesAndLinksToThem) {
  RIVO_LINUX_ONLY("symbolic links (Windows lets only administrators make them)");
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

TEST_F(DataFileListing, OnlyRegularDataFiles) {
  touch("enzyme.dat");
  touch(".hidden.dat");
  touch("notes.txt");
  touch("x.data");
  touch("y.dat.bak");
  touch("dat");
  touch("my file.dat");
  std::filesystem::create_directory(dir_ / "x.dat");
  EXPECT_EQ(platform::list_data_files(dir_),
            (std::vector<std::string>{"enzyme.dat", "my file.dat"}));
}

// Names are UTF-8 in the program whatever the system holds them as, so every listed name
// reaches its file again.
TEST_F(DataFileListing, NonAsciiNamesAreListedAsUtf8AndReachTheirFiles) {
  const std::vector<std::string> names{
      "\xc3\x84rger donn\xc3\xa9"
      "es.dat",
      "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.dat"};
  for (const std::string& name : names) {
    std::ofstream(dir_ / platform::path_from_text(name)) << "1\n";
  }
  const std::vector<std::string> listed = platform::list_data_files(dir_);
  EXPECT_EQ(listed, names);
  for (const std::string& name : listed) {
    const std::filesystem::path path = dir_ / platform::path_from_text(name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << name;
    EXPECT_EQ(platform::path_text(path.filename()), name);
  }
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
  EXPECT_EQ(read_file(scratch), testing::file_lines({"a.dat", "b.dat", "c.dat"}));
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
  RIVO_LINUX_ONLY("Linux paths");
  EXPECT_EQ(platform::directory_text("/home/my data"), "/home/my data");
  EXPECT_EQ(platform::directory_text("/home/my data/"), "/home/my data");
  EXPECT_EQ(platform::directory_text("/work/a b "), "/work/a b ");
  EXPECT_EQ(platform::directory_text("/"), "");  // the caller's separator makes it the root
}

TEST(Platform, WindowsDirectoryText) {
  RIVO_WINDOWS_ONLY("Windows paths");
  EXPECT_EQ(platform::directory_text(L"C:\\my data"), "C:\\my data");
  EXPECT_EQ(platform::directory_text(L"C:\\my data\\"), "C:\\my data");
  EXPECT_EQ(platform::directory_text(L"C:\\a b "), "C:\\a b ");
  EXPECT_EQ(platform::directory_text(L"C:\\"), "C:");  // the caller's separator makes it "C:\"
  EXPECT_EQ(platform::directory_text(L"C:\\Daten\\\u00c4rger"), "C:\\Daten\\\xc3\x84rger");
  EXPECT_EQ(platform::directory_text(L"C:/data/examples/"), "C:\\data\\examples");
  EXPECT_EQ(platform::directory_text(L"\\\\?\\C:\\data"), "\\\\?\\C:\\data");
}

// Names the file system tells apart: on Windows letter case and the dots and blanks it drops at
// the end of a name do not count (except in a path beginning with \\?\, which it takes as
// given); on Linux every byte counts.
TEST(Platform, NamesAreComparedAsTheFileSystemComparesThem) {
  const struct {
    std::string a, b;
    bool same_on_windows, same_on_linux;
  } cases[] = {
      {"r.json", "r.json", true, true},
      {"r.json", "R.JSON", true, false},
      {"out/r.json", "OUT/r.JSON", true, false},
      {"r.json.", "r.json", true, false},
      {"r.json . .", "r.json", true, false},
      {"sub./r.json", "sub/r.json", true, false},
      {"\xc3\x84rger.svg", "\xc3\xa4RGER.SVG", true, false},  // \u00c4 and \u00e4
      {"r.json", "r.jsn", false, false},
      {"r.json", "r..json", false, false},
      {"\\\\?\\C:\\d\\r.json.", "\\\\?\\C:\\d\\r.json", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    const bool same = testing::on_windows ? c.same_on_windows : c.same_on_linux;
    EXPECT_EQ(platform::same_name(platform::path_from_text(c.a), platform::path_from_text(c.b)),
              same);
  }
}

// A plot is named after the file as the file system keeps its name.
TEST(Platform, FileSystemName) {
  const auto kept = [](const char* name) {
    return platform::path_text(platform::file_system_name(platform::path_from_text(name)));
  };
  EXPECT_EQ(kept("hill.dat"), "hill.dat");
  EXPECT_EQ(kept("data/hill.dat. "), testing::on_windows ? "data/hill.dat" : "data/hill.dat. ");
  EXPECT_EQ(kept(".."), "..");
  if constexpr (testing::on_windows) {
    EXPECT_EQ(kept("\\\\?\\C:\\hill.dat."), "\\\\?\\C:\\hill.dat.");
  }
}

// The device names of Windows name a device in any folder and with any extension; on Linux
// they are ordinary names.
TEST(Platform, DeviceNamesOfWindowsAreNoOutput) {
  const char* const devices[] = {"NUL",      "nul.json", "NUL:",     "CON",
                                 "aux.csv",  "Prn.x.y",  "COM1",     "com9.svg",
                                 "LPT5.txt", "sub/lpt1", "con .txt", "\\\\.\\pipe\\x"};
  for (const char* name : devices) {
    SCOPED_TRACE(name);
    const std::string why = platform::unusable_output(platform::path_from_text(name));
    EXPECT_EQ(why.starts_with("names a device of Windows"), testing::on_windows) << why;
  }
  for (const char* name : {"COM10.json", "COM0", "LPT", "console.txt", "nul_x.json", "null"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::unusable_output(platform::path_from_text(name)), "");
  }
}

// UTF-8 inside, UTF-16 at a Windows system; a text that is not UTF-8 names no file there.
TEST(Platform, PathsFromUtf8Texts) {
  const std::string name = "\xc3\x84rger \xe3\x83\x87.dat";
  EXPECT_EQ(platform::path_text(platform::path_from_text(name)), name);
  EXPECT_EQ(platform::path_text(platform::path_from_text("")), "");
  if constexpr (testing::on_windows) {
    EXPECT_EQ(platform::path_from_text(name).native(),
              std::filesystem::path(L"\u00c4rger \u30c7.dat").native());
    EXPECT_EQ(platform::path_text(platform::path_from_text("a\xff.dat")), "a\xef\xbf\xbd.dat");
  }
}

TEST(Platform, BitWidth) { EXPECT_EQ(platform::bit_width, 64); }

}  // namespace
}  // namespace rivo
