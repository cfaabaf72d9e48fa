// The model options checked together: the choice they make, and every refusal with its message.
#include "batch/model_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rivo {
namespace {

// Each case fills a ModelOptions by hand, passes it to check_model_options and reads back either
// the choice or the error text. An accepted choice then goes to table_refusal, a second and
// separate question: options can pass the check and still not be enough to fit a table. Start
// values, bounds, names and fixed parameters are matched to the model's parameters by position,
// name or P-number. The tests share no state, and no fit is run.
TEST(ModelOptions, Choices) {
  ModelOptions o;
  o.model = 3;
  // The blank after the first comma is dropped, so the list gives 1, 2 and 3, one value for each
  // of the model's three parameters.
  o.start = "1, 2,3";
  o.names = "Km,Vmax,Ki";
  ModelChoiceCheck c = check_model_options(o);
  // An assertion rather than an expectation: the lines below read the choice, which only an
  // accepted check is expected to fill.
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.choice.model, 3);
  EXPECT_EQ(c.choice.start, (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(c.choice.lower.empty());
  EXPECT_EQ(c.choice.names, (std::vector<std::string>{"Km", "Vmax", "Ki"}));
  EXPECT_EQ(c.choice.info().np, 3);
  EXPECT_EQ(c.choice.info().nx, 2);
  EXPECT_EQ(table_refusal(c.choice), "");  // the automatic start fills in the bounds

  ModelOptions e;
  e.equation = "Y = P1*EXP(-P2*X1)";
  // The flag is set apart from the text, so that an empty equation that was given can be told from
  // none given; the refusals below include that case.
  e.equation_given = true;
  e.start = "10,0.5";
  c = check_model_options(e);
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_TRUE(c.choice.equation.has_value());
  // The parameter count comes from the equation text, which uses P1 and P2.
  EXPECT_EQ(c.choice.info().np, 2);
  EXPECT_EQ(c.choice.info().nc, 0);
  // Model 3 above passed with start values alone; an equation must bring its bounds as well.
  EXPECT_EQ(table_refusal(c.choice),
            "an equation fitted to a table needs --start, --lower and --upper");
  // The equation and start values set above stay in e, so the two bounds complete it: P1 from 0 to
  // 100, P2 from 0 to 10.
  e.lower = "0,0";
  e.upper = "100,10";
  EXPECT_EQ(table_refusal(check_model_options(e).choice), "");

  EXPECT_TRUE(check_model_options(ModelOptions{}).ok);  // every file fitted with its own model
  EXPECT_EQ(table_refusal(check_model_options(ModelOptions{}).choice),
            "a table names no model: give --model N or --equation TEXT");
}

TEST(ModelOptions, FixedParameters) {
  ModelOptions o;
  o.model = 3;
  o.names = "K,V,I";
  o.fix = {"I=2.5", "k=0.25"};  // a --names name, then one that differs in letter case only
  const ModelChoiceCheck c = check_model_options(o);
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.choice.fixed.size(), 2U);
  EXPECT_EQ(c.choice.fixed[0].index, 2);
  EXPECT_EQ(c.choice.fixed[0].value, 2.5);
  EXPECT_EQ(c.choice.fixed[0].given, "I=2.5");
  EXPECT_EQ(c.choice.fixed[1].index, 0);
  EXPECT_EQ(c.choice.fixed[1].value, 0.25);

  ModelOptions hill;  // the catalogue's names and P-numbers
  hill.model = 2;
  // P-numbers count from 1 and indexes from 0, so P1 becomes index 0, while n is the third
  // parameter, index 2.
  hill.fix = {"n=1", "P1=0.5"};
  const ModelChoiceCheck h = check_model_options(hill);
  ASSERT_TRUE(h.ok) << h.error;
  EXPECT_EQ(h.choice.fixed[0].index, 2);
  EXPECT_EQ(h.choice.fixed[1].index, 0);
}

TEST(ModelOptions, Refusals) {
  struct Case {
    const char* what;
    ModelOptions options;
    std::string error;
    // True only where the equation's own text is refused, as unreadable or empty; a bad unit or
    // name count beside a good equation leaves it false.
    bool equation_refused;
  };
  // The options are filled by position: model, equation, equation given, start, lower, upper,
  // names, fix, units. A member added in the middle of ModelOptions would shift the values after
  // it. The cases avoid a second fault that could answer first: "0,5 100" splits at its comma into
  // "0" and "5 100", two entries for a model with two parameters, so the count is right and only
  // the number is refused.
  const std::vector<Case> cases{
      {"both",
       {1, "Y=P1*X1", true, "", "", "", "", {}, ""},
       "--model and --equation cannot be given together",
       false},
      {"model out of range",
       {7, "", false, "", "", "", "", {}, ""},
       "--model takes a model number from 1 to 6",
       false},
      {"model 0, which names no model",
       {0, "", false, "", "", "", "", {}, ""},
       "--model takes a model number from 1 to 6",
       false},
      {"negative model",
       {-1, "", false, "", "", "", "", {}, ""},
       "--model takes a model number from 1 to 6",
       false},
      {"equation the parser rejects",
       {std::nullopt, "Y=P1*&X1", true, "", "", "", "", {}, ""},
       "--equation: Tokenization failed: Invalid token: '&'",
       true},
      {"empty equation",
       {std::nullopt, "", true, "", "", "", "", {}, ""},
       "--equation: the equation is empty",
       true},
      {"lists need a model",
       {std::nullopt, "", false, "1,2", "", "", "", {}, ""},
       "--start needs --model or --equation (the data files' own models may differ in their "
       "number of parameters)",
       false},
      {"names need a model",
       {std::nullopt, "", false, "", "", "", "Km,Vmax", {}, ""},
       "--names needs --model or --equation",
       false},
      {"not a number",
       {1, "", false, "", "0.1,abc", "", "", {}, ""},
       "--lower: \"abc\" is not a number",
       false},
      {"decimal comma is no number",
       {1, "", false, "", "", "0,5 100", "", {}, ""},
       "--upper: \"5 100\" is not a number",
       false},
      {"count",
       {1, "", false, "1,2,3", "", "", "", {}, ""},
       "--start has 3 values, the model has 2 parameters",
       false},
      {"units need an equation",
       {1, "", false, "", "", "", "", {}, "P1=X1"},
       "--units gives the units of an equation's parameters: it needs --equation",
       false},
      {"units of no parameter",
       {std::nullopt, "Y=P1*X1", true, "", "", "", "", {}, "P2=Y"},
       "--units: P2 is not a parameter of the equation",
       false},
      {"no unit",
       {std::nullopt, "Y=P1*X1", true, "", "", "", "", {}, "P1=S"},
       "--units: \"S\" is no unit: write a product of X1, X2, X3 and Y (Y/X1, X1^2), or 1",
       false},
      {"names count",
       {std::nullopt, "Y=P1*X1", true, "", "", "", "a,b", {}, ""},
       "--names has 2 values, the model has 1 parameter",
       false},
      {"fix needs a model",
       {std::nullopt, "", false, "", "", "", "", {"Vmax=3.4"}, ""},
       "--fix needs --model or --equation (the data files' own models may differ in their "
       "parameters)",
       false},
      {"fix without a value",
       {1, "", false, "", "", "", "", {"Vmax"}, ""},
       "--fix takes NAME=VALUE (a parameter's name or P-number, e.g. Vmax=3.4), not \"Vmax\"",
       false},
      {"fix value no number",
       {1, "", false, "", "", "", "", {"Vmax=big"}, ""},
       "--fix Vmax=big: \"big\" is not a finite number",
       false},
      {"fix unknown name",
       {1, "", false, "", "", "", "", {"Ki=2"}, ""},
       "--fix Ki=2: the model has no parameter \"Ki\" (its parameters: P1 or Km, P2 or Vmax)",
       false},
      {"fix beyond the parameters",
       {std::nullopt, "Y=P1*X1/(P2+X1)", true, "", "", "", "", {"P3=1"}, ""},
       "--fix P3=1: the model has no parameter \"P3\" (its parameters: P1, P2)",
       false},
      {"fixed twice by two names",
       {3, "", false, "", "", "", "", {"Vmax=3", "p2=4"}, ""},
       "--fix holds P2 twice (Vmax=3 and p2=4)",
       false},
      {"fixed below the lower bound",
       {1, "", false, "", "0.01,5", "1000,10", "", {"Vmax=3.4"}, ""},
       "--fix Vmax=3.4 lies below --lower's 5 for P2",
       false},
      {"fixed above the upper bound",
       {1, "", false, "", "0.01,0.1", "1000,3", "", {"P2=3.4"}, ""},
       "--fix P2=3.4 lies above --upper's 3 for P2",
       false},
      {"every parameter fixed",
       {1, "", false, "", "", "", "", {"Km=0.1", "Vmax=200"}, ""},
       "--fix holds every parameter of the model; at least one must be left to fit",
       false},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the loop's expectations all stand on the same
    // lines.
    SCOPED_TRACE(c.what);
    const ModelChoiceCheck check = check_model_options(c.options);
    EXPECT_FALSE(check.ok);
    // The whole message is compared, so any change of wording must be made here too.
    EXPECT_EQ(check.error, c.error);
    EXPECT_EQ(check.equation_refused, c.equation_refused);
  }
}

}  // namespace
}  // namespace rivo
