// The batch tool's JSON documents against the JSON Schema in schema/batch-result.schema.json.
// The check is a small validator of the schema rules the file uses ($ref, type, const, enum,
// minimum, maximum, required, properties, additionalProperties, items, oneOf); a keyword it does
// not know fails the test, so the schema cannot use a rule that goes unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using json = nlohmann::json;
using testing::CommandResult;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

class SchemaChecker {
 public:
  explicit SchemaChecker(json root) : root_(std::move(root)) {}

  [[nodiscard]] std::vector<std::string> errors(const json& value) const {
    std::vector<std::string> out;
    check(root_, value, "$", out);
    return out;
  }

 private:
  [[nodiscard]] const json& resolve(const std::string& ref) const {
    const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0) throw std::runtime_error("unsupported $ref " + ref);
    return root_.at("$defs").at(ref.substr(prefix.size()));
  }

  [[nodiscard]] static bool has_type(const json& v, const std::string& type) {
    if (type == "null") return v.is_null();
    if (type == "boolean") return v.is_boolean();
    if (type == "string") return v.is_string();
    if (type == "integer") return v.is_number_integer();
    if (type == "number") return v.is_number();
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    throw std::runtime_error("unknown type " + type);
  }

  void check(const json& schema, const json& v, const std::string& path,
             std::vector<std::string>& out) const {
    static const std::set<std::string> known{"$schema",    "$id",
                                             "title",      "description",
                                             "$defs",      "$ref",
                                             "type",       "const",
                                             "enum",       "minimum",
                                             "maximum",    "required",
                                             "properties", "additionalProperties",
                                             "items",      "oneOf"};
    for (const auto& [key, rule] : schema.items()) {
      if (!known.count(key)) throw std::runtime_error("schema keyword not checked: " + key);
    }
    if (schema.contains("$ref")) check(resolve(schema["$ref"]), v, path, out);
    if (schema.contains("type")) {
      const json& t = schema["type"];
      bool ok = false;
      if (t.is_string()) {
        ok = has_type(v, t);
      } else {
        for (const json& one : t) ok = ok || has_type(v, one);
      }
      if (!ok) out.push_back(path + ": not of type " + t.dump() + ": " + v.dump());
    }
    if (schema.contains("const") && v != schema["const"]) {
      out.push_back(path + ": not " + schema["const"].dump());
    }
    if (schema.contains("enum")) {
      const json& e = schema["enum"];
      if (std::find(e.begin(), e.end(), v) == e.end()) {
        out.push_back(path + ": " + v.dump() + " not one of " + e.dump());
      }
    }
    if (v.is_number()) {
      if (schema.contains("minimum") && v.get<double>() < schema["minimum"].get<double>()) {
        out.push_back(path + ": below the minimum");
      }
      if (schema.contains("maximum") && v.get<double>() > schema["maximum"].get<double>()) {
        out.push_back(path + ": above the maximum");
      }
    }
    if (v.is_object()) {
      for (const json& name : schema.value("required", json::array())) {
        if (!v.contains(name.get<std::string>())) out.push_back(path + ": no " + name.dump());
      }
      const json properties = schema.value("properties", json::object());
      for (const auto& [key, item] : v.items()) {
        if (properties.contains(key)) {
          check(properties[key], item, path + "." + key, out);
        } else if (schema.contains("additionalProperties") &&
                   schema["additionalProperties"] == false) {
          out.push_back(path + ": unexpected \"" + key + "\"");
        }
      }
    }
    if (v.is_array() && schema.contains("items")) {
      for (std::size_t i = 0; i < v.size(); ++i) {
        check(schema["items"], v[i], path + "[" + std::to_string(i) + "]", out);
      }
    }
    if (schema.contains("oneOf")) {
      int matches = 0;
      std::vector<std::string> closest;  // the errors of the option that came nearest
      for (const json& option : schema["oneOf"]) {
        std::vector<std::string> sub;
        check(option, v, path, sub);
        if (sub.empty()) {
          ++matches;
        } else if (closest.empty() || sub.size() < closest.size()) {
          closest = std::move(sub);
        }
      }
      if (matches != 1) {
        out.push_back(path + ": " + std::to_string(matches) + " of oneOf match");
        if (matches == 0) out.insert(out.end(), closest.begin(), closest.end());
      }
    }
  }

  json root_;
};

[[nodiscard]] SchemaChecker the_schema() {
  return SchemaChecker(
      json::parse(read_file(std::string(RIVO_SOURCE_DIR) + "/schema/batch-result.schema.json")));
}

[[nodiscard]] std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(JsonSchemaChecker, RejectsWhatTheSchemaForbids) {
  const SchemaChecker schema = the_schema();
  json doc = {{"program", "rivolantrex-batch"}, {"version", "1"}, {"files", json::array()}};
  EXPECT_TRUE(schema.errors(doc).empty()) << joined(schema.errors(doc));
  json extra = doc;
  extra["surprise"] = 1;
  EXPECT_FALSE(schema.errors(extra).empty());
  json missing = doc;
  missing.erase("version");
  EXPECT_FALSE(schema.errors(missing).empty());
  json refused = doc;
  refused["files"].push_back(
      {{"file", "a.dat"}, {"status", "refused"}, {"reason", {{"kind", "bad_value"}}}});
  EXPECT_FALSE(schema.errors(refused).empty()) << "a reason without its message";
  refused["files"][0]["reason"]["message"] = "bad value";
  EXPECT_TRUE(schema.errors(refused).empty()) << joined(schema.errors(refused));
  refused["files"][0]["reason"]["kind"] = "bad";
  EXPECT_FALSE(schema.errors(refused).empty()) << "an unknown kind";
  refused["files"][0]["reason"]["kind"] = "no_such_file";
  refused["files"][0]["reason"]["line"] = "9";
  EXPECT_FALSE(schema.errors(refused).empty()) << "a line that is text";
}

// A negative zero anywhere in the text of a document: "-0", "-0.0", "-0e..." as a whole number.
[[nodiscard]] bool has_negative_zero(const std::string& text) {
  static const std::regex negative_zero(R"([\[,:\s]-0(\.0*)?([eE][-+]?\d+)?[\],\s}])");
  return std::regex_search(text, negative_zero);
}

TEST(JsonSchemaChecker, NegativeZeroIsFoundInText) {
  EXPECT_TRUE(has_negative_zero("[1.0, -0.0]"));
  EXPECT_TRUE(has_negative_zero("\"x\": -0,"));
  EXPECT_FALSE(has_negative_zero("[-0.5, 0.0, -0.01e3]"));
}

void expect_valid(const std::string& text, const std::string& what) {
  const json doc = json::parse(text);
  const std::vector<std::string> errors = the_schema().errors(doc);
  EXPECT_TRUE(errors.empty()) << what << "\n" << joined(errors);
  EXPECT_FALSE(has_negative_zero(text)) << what;
}

TEST(BatchJsonSchema, EveryShippedExampleAloneAndAllTogetherWithTheComparison) {
  REQUIRE_EXE();
  TempDir dir;
  const std::vector<std::string>& examples = testing::shipped_examples;
  for (const std::string& name : examples) {
    dir.write(name, testing::example(name));
    const CommandResult one = run_batch_exe({"--json", "-", name}, dir.path());
    ASSERT_EQ(one.status, 0) << one.err;
    expect_valid(one.out, name);
  }
  std::vector<std::string> args{"--compare", "--json", "-"};
  args.insert(args.end(), examples.begin(), examples.end());
  const CommandResult all = run_batch_exe(args, dir.path());
  ASSERT_EQ(all.status, 0) << all.err;
  expect_valid(all.out, "all examples with --compare");
  EXPECT_EQ(json::parse(all.out)["files"].size(), examples.size());
}

TEST(BatchJsonSchema, FixedParametersAndTheirRefusal) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", testing::example("puromycin.dat"));
  const CommandResult held = run_batch_exe({"--model", "1", "--fix", "Vmax=200", "--profile",
                                            "--compare", "--json", "-", "puromycin.dat"},
                                           dir.path());
  ASSERT_EQ(held.status, 0) << held.err;
  expect_valid(held.out, "--fix with --profile --compare");
  EXPECT_EQ(json::parse(held.out)["files"][0]["parameters"][1]["fixed"], true);
  const CommandResult outside = run_batch_exe(
      {"--model", "1", "--fix", "Vmax=5000", "--json", "-", "puromycin.dat"}, dir.path());
  ASSERT_EQ(outside.status, 1) << outside.err;
  expect_valid(outside.out, "--fix outside the file's bounds");
}

TEST(BatchJsonSchema, ProfileLimitsOfEveryExampleAndOfOpenSides) {
  REQUIRE_EXE();
  TempDir dir;
  std::vector<std::string> args{"--profile", "--compare", "--json", "-"};
  for (const auto& entry : std::filesystem::directory_iterator(RIVO_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".dat") continue;
    const std::string name = entry.path().filename().string();
    dir.write(name, read_file(entry.path()));
    args.push_back(name);
  }
  // No degrees of freedom: every limit null.
  dir.write("two.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 97\n");
  args.push_back("two.dat");
  const CommandResult r = run_batch_exe(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_valid(r.out, "every example with --profile --compare");
  const json doc = json::parse(r.out);
  bool open_side = false;
  for (const json& f : doc["files"]) {
    ASSERT_TRUE(f.contains("profile")) << f["file"];
    for (const json& p : f["parameters"]) {
      EXPECT_EQ(p["profile_lower"].is_null(), p["profile_lower_end"] != "found") << f["file"];
      EXPECT_EQ(p["profile_upper"].is_null(), p["profile_upper_end"] != "found") << f["file"];
      open_side = open_side || p["profile_upper"].is_null();
    }
  }
  EXPECT_TRUE(open_side) << "the mixed model's Ki1 has no upper limit within its bound";
  EXPECT_EQ(doc["files"].back()["parameters"][0]["profile_lower_end"], "no_degrees_of_freedom");
}

TEST(BatchJsonSchema, RefusedFilesAndDegenerateFits) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("badvalue.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.5 abc\n");
  dir.write("norows.dat", "1\n0.1 200\n0.001 1\n10 1000\n\n");
  dir.write("model7.dat", "7\n0.1 200\n0.001 1\n10 1000\n0.02 76\n");
  dir.write("count.dat", "1\n0.1,200\n0.001 1\n10 1000\n0.02 76\n");
  dir.write("short.dat", "3\n1 2 3\n0 0 0\n9 9 9\n1 2\n");
  dir.write("empty.dat", "");
  std::filesystem::create_directory(dir.path() / "folder.dat");
  // Two points for two parameters: no degrees of freedom, the AICc is not defined.
  dir.write("two.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 97\n");
  // Swapped bounds: fitted, with flags.
  dir.write("swapped.dat",
            "1\n0.1 200\n10 1000\n0.001 1\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n");
  const CommandResult r =
      run_batch_exe({"--json", "-", "missing.dat", "badvalue.dat", "norows.dat", "model7.dat",
                     "count.dat", "short.dat", "empty.dat", "folder.dat", "two.dat", "swapped.dat"},
                    dir.path());
  EXPECT_EQ(r.status, 1);
  expect_valid(r.out, "refused files");
  const json doc = json::parse(r.out);
  const std::vector<std::string> kinds{"no_such_file",
                                       "bad_value",
                                       "no_data_rows",
                                       "model_out_of_range",
                                       "parameter_count_mismatch",
                                       "ends_early",
                                       "empty_file",
                                       "cannot_open"};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(doc["files"][i]["reason"]["kind"], kinds[i]) << i;
  }
  const json& two = doc["files"][8];
  ASSERT_EQ(two["status"], "fitted");
  EXPECT_EQ(two["dof"], 0);
  EXPECT_TRUE(two["statistics"]["aicc"].is_null());
  const json& swapped = doc["files"][9];
  ASSERT_EQ(swapped["status"], "fitted");
  EXPECT_EQ(swapped["trust_flags"][0]["kind"], "inverted_bounds");
}

// An equation that is no number at any point (the root of -1) is refused, from a data file and
// from a table's curve alike, and the run goes on.
TEST(BatchJsonSchema, AModelThatIsNoNumberAtTheStartIsRefused) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  dir.write("t.csv", "S,v\n0.02,76\n0.06,97\n0.11,123\n0.22,159\n");
  const CommandResult r = run_batch_exe(
      {"--json", "-", "--summary-csv", "s.csv", "--equation", "Y = SQRT(0.0-C1)*P1*P2", "--start",
       "1,1", "--lower", "0,0", "--upper", "10,10", "p.dat", "t.csv"},
      dir.path());
  EXPECT_EQ(r.status, 1);
  expect_valid(r.out, "a model that is no number");
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 2U);
  for (const json& f : doc["files"]) {
    EXPECT_EQ(f["status"], "refused");
    EXPECT_EQ(f["reason"]["kind"], "not_finite");
  }
  EXPECT_EQ(doc["files"][0]["reason"]["message"],
            "the sum of squares at the start values is NaN (the model is not a finite number at "
            "some point), so the file is not fitted");
  EXPECT_NE(r.err.find("rivolantrex-batch: t.csv: the sum of squares at the start values is NaN "
                       "(the model is not a finite number at some point), so the curve is not "
                       "fitted\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("rivolantrex-batch: 2 of 2 fits not done\n"), std::string::npos) << r.err;
  EXPECT_NE(read_file(dir.path() / "s.csv").find("\np.dat,,refused,"), std::string::npos);
}

TEST(BatchJsonSchema, TablesGroupsAndEquations) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("plate.csv",
            "well,conc,rate\nA,0.02,76\nB,0.02,67\nA,0.06,97\nB,0.06,84\nA,0.11,123\nB,0.11,98\n"
            "A,0.22,159\nB,0.22,131\nA,0.56,191\nB,,144\nA,1.10,207\nB,1.10,160\n");
  dir.write("bad.csv", "conc,rate\n0.02,n/a\n");
  const CommandResult grouped = run_batch_exe({"--json", "-", "--model", "1", "--group", "well",
                                               "--names", "Km,Vmax", "plate.csv", "bad.csv"},
                                              dir.path());
  EXPECT_EQ(grouped.status, 1) << grouped.err;
  expect_valid(grouped.out, "grouped table and a refused table");
  const json doc = json::parse(grouped.out);
  ASSERT_EQ(doc["files"].size(), 3U);
  EXPECT_EQ(doc["files"][1]["group"], "B");
  EXPECT_EQ(doc["files"][1]["table"]["rows_skipped"], 1);
  EXPECT_EQ(doc["files"][2]["reason"]["kind"], "table");

  const CommandResult own =
      run_batch_exe({"--json", "-", "--equation", "Y = P2*X1/(P1 + X1*(1 + X1/P3))", "--start",
                     "1,40,100", "--lower", "0.01,1,1", "--upper", "100,1000,10000",
                     std::string(RIVO_EXAMPLES_DIR) + "/recipes/substrate_inhibition.csv"},
                    dir.path());
  ASSERT_EQ(own.status, 0) << own.err;
  expect_valid(own.out, "an equation of one's own on a table");
  const json e = json::parse(own.out)["files"][0];
  EXPECT_TRUE(e["model"].is_null());
  // Km and Ksi carry the unit of [S], Vmax that of the rate, inferred from the equation.
  EXPECT_EQ(e["rescaled"]["units"], (json{{"P1", "X1"}, {"P2", "Y"}, {"P3", "X1"}}));
}

// The fields of wide tables, of X2 read from the headers and of rows left out.
TEST(BatchJsonSchema, WideTablesAndRowsLeftOut) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("wide.csv",
            "S,0 uM,5 uM\n0.5,10,6\n1,18,OVRFLW\n2,30,19\n4,45,30\n8,55,41\n16,62,50\n");
  for (const bool merged : {false, true}) {
    std::vector<std::string> args{"--json", "-", "--model", merged ? "3" : "1", "--wide"};
    if (merged) args.emplace_back("--x2-from-header");
    args.emplace_back("wide.csv");
    const CommandResult r = run_batch_exe(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    expect_valid(r.out, merged ? "X2 from the headers" : "a wide table");
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["files"].back()["table"]["rows_left_out"].size(), 1U);
  }
}

TEST(BatchJsonSchema, WeightedFitsAndWeightRefusals) {
  REQUIRE_EXE();
  TempDir dir;
  const std::string head = "1\n0.1 200\n0.001 1\n10 1000\n";
  dir.write("sd.dat", head + "0.02 76 4\n0.06 97 5\n0.11 123 6\n0.22 159 8\n0.56 191 9\n");
  dir.write("zero.dat", head + "0.02 76 4\n0.06 97 0\n0.11 123 6\n0.22 159 8\n");
  dir.write("gap.dat", head + "0.02 76 4\n0.06 97\n0.11 123 6\n0.22 159 8\n");
  const CommandResult files = run_batch_exe(
      {"--weight", "sd", "--compare", "--json", "-", "sd.dat", "zero.dat", "gap.dat"}, dir.path());
  EXPECT_EQ(files.status, 1) << files.err;
  expect_valid(files.out, "SD weights, a zero SD and a missing one");
  const json doc = json::parse(files.out);
  EXPECT_EQ(doc["files"][0]["weighting"], "sd");
  EXPECT_EQ(doc["files"][1]["reason"]["kind"], "weight");
  EXPECT_EQ(doc["files"][2]["reason"]["kind"], "sd_missing");

  dir.write("t.csv", "S,v\n0.02,76\n0.06,0\n0.11,123\n");
  dir.write("u.csv", "S,v\n0.02,76\n0.06,97\n0.11,123\n0.22,159\n");
  const CommandResult tables = run_batch_exe(
      {"--weight", "poisson", "--model", "1", "--json", "-", "t.csv", "u.csv"}, dir.path());
  EXPECT_EQ(tables.status, 1) << tables.err;
  expect_valid(tables.out, "a table refused for its weights, a weighted table");
  EXPECT_EQ(json::parse(tables.out)["files"][0]["reason"]["row"], 3);
}

}  // namespace
}  // namespace rivo
