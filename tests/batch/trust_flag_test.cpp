// The trust flags' table: each kind's name and value key as the JSON Schema of the batch
// document lists them, and the summary's short texts.
#include "batch/trust_flag.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using Kind = TrustFlag::Kind;

// This list is kept by hand, and nothing here ties it to the enum. A kind left out is noticed only
// if the schema lists its name, when the two sets of names are compared.
const std::vector<Kind> every_kind{
    Kind::at_bound,        Kind::bound_in_interval,     Kind::ill_determined,
    Kind::inverted_bounds, Kind::start_outside_bounds,  Kind::not_at_optimum,
    Kind::inversion_abort, Kind::no_degrees_of_freedom, Kind::se_floor};

[[nodiscard]] nlohmann::json trust_flag_schema() {
  const std::filesystem::path file =
      std::filesystem::path(RIVO_SOURCE_DIR) / "schema" / "batch-result.schema.json";
  // Indexing gives a reference into the temporary document, so the return by value copies the
  // subtree out before that document is destroyed.
  return nlohmann::json::parse(testing::read_file(file))["$defs"]["trust_flag"];
}

TEST(TrustKinds, EveryKindIsNamedAndCarriesItsValueAsTheSchemaSays) {
  const nlohmann::json schema = trust_flag_schema();
  std::set<std::string> names;
  for (const Kind kind : every_kind) {
    const TrustKindFacts& facts = trust_kind_facts(kind);
    EXPECT_EQ(facts.kind, kind);
    EXPECT_EQ(trust_kind_name(kind), facts.name);
    EXPECT_FALSE(facts.message.empty()) << facts.name;
    EXPECT_FALSE(facts.summary.empty()) << facts.name;
    // With no parameters, bound or value set, the message has to come from the kind alone.
    const TrustFlag flag{kind, {}, "", 0.0};
    EXPECT_EQ(flag.message(), facts.message);
    // Two kinds sharing a name would collapse into one entry and leave the set short of the
    // schema's list. The insertion comes before the skip below so that kinds without a value key
    // are counted too.
    names.insert(std::string(facts.name));
    if (facts.value_key.empty()) continue;
    const std::string key(facts.value_key);
    // This must end the test on failure, because the next line indexes a const object, where a
    // missing key is undefined behaviour.
    ASSERT_TRUE(schema["properties"].contains(key)) << facts.name << ": " << key;
    // Checked both ways: a count must be an integer in the schema and any other value must not; an
    // absent type reads as not integer.
    EXPECT_EQ(schema["properties"][key].value("type", "") == "integer", facts.value_is_count)
        << key;
  }
  const std::vector<std::string> schema_kinds = schema["properties"]["kind"]["enum"];
  EXPECT_EQ(names, std::set<std::string>(schema_kinds.begin(), schema_kinds.end()));
}

TEST(TrustKinds, TheSummaryNamesTheParametersAndTheBound) {
  const std::vector<std::string> names{"Km", "Vmax"};
  struct Case {
    TrustFlag flag;
    const char* summary;
  };
  // Parameter numbers start at 1, so {2} gives Vmax, while 3 lies past the two names and becomes
  // P3.
  const std::vector<Case> cases{
      {{Kind::at_bound, {1}, "lower", 0.001}, "Km at lower bound"},
      {{Kind::at_bound, {3}, "upper", 10.0}, "P3 at upper bound"},
      {{Kind::bound_in_interval, {2}, "upper", 1000.0}, "Vmax upper bound in 95% interval"},
      {{Kind::ill_determined, {1, 2}, "", 0.995}, "Km, Vmax ill-determined"},
      {{Kind::inverted_bounds, {2}, "", 0.0}, "Vmax bounds swapped"},
      {{Kind::start_outside_bounds, {1}, "", 20.0}, "Km start outside bounds"},
      {{Kind::not_at_optimum, {}, "", 0.3}, "not at optimum"},
      {{Kind::inversion_abort, {}, "", 0.0}, "matrix inversion aborted"},
      {{Kind::no_degrees_of_freedom, {}, "", -1.0}, "no degrees of freedom"},
      {{Kind::se_floor, {}, "", 146.0}, "standard errors inflated by the floor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trust_flag_summary(c.flag, names), c.summary);
  }
  const TrustFlag unnamed{Kind::ill_determined, {1, 3}, "", 0.999};
  EXPECT_EQ(trust_flag_summary(unnamed, {}), "P1, P3 ill-determined");
}

}  // namespace
}  // namespace rivo
