#include "base/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace karu {
namespace {

struct Parsed {
  FlagSet::Outcome outcome;
  std::string config;
  bool once;
  std::string community;
  std::vector<std::string> rest;
  std::string err;
};

Parsed parse(std::vector<std::string> args) {
  Parsed p{};
  FlagSet f("prog");
  f.String("config", &p.config, "", "Pfad");
  f.Bool("once", &p.once, false, "Einmal");
  f.String("community", &p.community, "public", "Community");
  std::ostringstream err;
  p.outcome = f.Parse(args, err);
  p.rest = f.Rest();
  p.err = err.str();
  return p;
}

TEST(Flags, Forms) {
  using O = FlagSet::Outcome;
  struct Case {
    std::vector<std::string> args;
    O outcome;
    std::string config;
    bool once;
    std::vector<std::string> rest;
  } cases[] = {
      {{"-config", "a.yml"}, O::kOk, "a.yml", false, {}},
      {{"--config=b.yml", "-once"}, O::kOk, "b.yml", true, {}},
      {{"-once=false", "--config", "-x"}, O::kOk, "-x", false, {}},
      {{"-once", "version", "-config", "c"}, O::kOk, "", true, {"version", "-config", "c"}},
      {{"--", "-once"}, O::kOk, "", false, {"-once"}},
      {{"-", "-once"}, O::kOk, "", false, {"-", "-once"}},
      {{"-once=yes"}, O::kError, "", false, {}},
      {{"-config"}, O::kError, "", false, {}},
      {{"-nope"}, O::kError, "", false, {}},
      {{"---once"}, O::kError, "", false, {}},
      {{"-h"}, O::kHelp, "", false, {}},
      {{"--help"}, O::kHelp, "", false, {}},
  };
  for (const auto& c : cases) {
    auto p = parse(c.args);
    std::string label = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(p.outcome, c.outcome) << label;
    if (c.outcome != O::kOk) continue;
    EXPECT_EQ(p.config, c.config) << label;
    EXPECT_EQ(p.once, c.once) << label;
    EXPECT_EQ(p.rest, c.rest) << label;
  }
}

TEST(Flags, ErrorsNameTheFlagAndListUsage) {
  EXPECT_EQ(parse({"-nope"}).err.substr(0, 42), "flag provided but not defined: -nope\nUsage");
  EXPECT_TRUE(parse({"-config"}).err.starts_with("flag needs an argument: -config\n"));
  EXPECT_TRUE(parse({"-once=maybe"}).err.starts_with("invalid boolean value \"maybe\" for -once: parse error\n"));
  EXPECT_EQ(parse({"-h"}).err,
            "Usage of prog:\n"
            "  -community string\n"
            "    \tCommunity (default \"public\")\n"
            "  -config string\n"
            "    \tPfad\n"
            "  -once\n"
            "    \tEinmal\n");
}

}  // namespace
}  // namespace karu
