// Points read elsewhere than from a data file become the result the import of a data file of
// the same points gives: the fit and the reports cannot tell the two apart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data_input/data_import.hpp"
#include "support/scripted_console.hpp"

namespace rivo {
namespace {

using testing::TempDir;

// The fields a fit or a report reads.
void expect_same_import(const ImportResult& made, const ImportResult& read) {
  EXPECT_EQ(made.model, read.model);
  EXPECT_EQ(made.modelname, read.modelname);
  EXPECT_EQ(made.np, read.np);
  EXPECT_EQ(made.nx, read.nx);
  EXPECT_EQ(made.nc, read.nc);
  EXPECT_EQ(made.ndata, read.ndata);
  EXPECT_EQ(made.status, read.status);
  EXPECT_EQ(made.outcome.kind, read.outcome.kind);
  EXPECT_EQ(made.start, read.start);
  EXPECT_EQ(made.lower, read.lower);
  EXPECT_EQ(made.upper, read.upper);
  EXPECT_EQ(made.x1, read.x1);
  EXPECT_EQ(made.x2, read.x2);
  EXPECT_EQ(made.x3, read.x3);
  EXPECT_EQ(made.y, read.y);
  EXPECT_EQ(made.sd, read.sd);
  EXPECT_EQ(made.point_lines, read.point_lines);
}

// Model 3 (two X columns) with an SD after each Y, `count` points on lines 5, 6, ...
void expect_points_as_a_data_file_gives_them(int count) {
  std::vector<std::vector<double>> x(2);
  std::vector<double> y, sd;
  std::vector<int> lines;
  std::string file = "3\n0 0 0\n0 0 0\n0 0 0\n";
  for (int i = 1; i <= count; ++i) {
    x[0].push_back(0.5 * i);
    x[1].push_back(i % 3);
    y.push_back(10.0 + i);
    sd.push_back(0.25 * i);
    lines.push_back(4 + i);
    file += std::to_string(0.5 * i) + " " + std::to_string(i % 3) + " " + std::to_string(10.0 + i) +
            " " + std::to_string(0.25 * i) + "\n";
  }
  TempDir dir;
  dir.write("points.dat", file);
  std::ostringstream out;
  const ImportResult read =
      import_data_file(out, "points.dat", dir.path(), highest_model, nullptr, NameForm::exact,
                       DataColumns::with_sd, PointColumns::stored);
  ASSERT_TRUE(read.outcome.ok()) << out.str();
  const ImportResult made = imported_points(GivenModel{3, npar(3)}, GivenPoints{x, y, sd, lines});
  expect_same_import(made, read);
}

TEST(ImportedPoints, AreWhatTheImportOfTheSameDataFileGives) {
  expect_points_as_a_data_file_gives_them(7);
}

TEST(ImportedPoints, OfMoreThan1004PointsTheFirst1004AreStoredAndAllCounted) {
  expect_points_as_a_data_file_gives_them(1006);
}

TEST(ImportedPoints, WithoutStandardDeviationsHoldNone) {
  const std::vector<std::vector<double>> x{{1.0, 2.0}};
  const std::vector<double> y{3.0, 4.0};
  const std::vector<int> rows{2, 5};
  const ImportResult made = imported_points(GivenModel{1, npar(1)}, GivenPoints{x, y, {}, rows});
  EXPECT_TRUE(made.sd.empty());
  EXPECT_EQ(made.x1, x[0]);
  EXPECT_EQ(made.x2, std::vector<double>(2, 0.0));
  EXPECT_EQ(made.point_lines, rows);
}

}  // namespace
}  // namespace rivo
