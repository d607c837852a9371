// The gate's command line as getopt_long reads it.
#include "sealwright-verify/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gate::Options;
using gate::ParsedOptions;
using gate::Requirement;

ParsedOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sealwright-verify");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return gate::ParseOptions(static_cast<int>(args.size()), argv.data());
}

TEST(GateOptions, Values) {
  const std::string id(64, 'A');
  ParsedOptions parsed = parse({"rel", "-qk", "pub.pem", "--require=both", "--manifest", "m",
                                "--allow-extra", "--json", "--key-id", id, "--", "-x"});
  auto* o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->keyFiles, (std::vector<std::string>{"pub.pem"}));
  EXPECT_EQ(o->require, Requirement::Both);
  EXPECT_EQ(o->manifest, "m");
  EXPECT_TRUE(o->allowExtra && o->quiet && o->json);
  EXPECT_FALSE(o->list || o->printKeyId);
  EXPECT_EQ(o->keyIds, (std::vector<std::string>{std::string(64, 'a')}));
  EXPECT_EQ(o->paths, (std::vector<std::string>{"rel", "-x"}));

  // Defaults, an unambiguous prefix, and a second parse in one process.
  parsed = parse({"--lis", "a", "b"});
  o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->keyFiles, (std::vector<std::string>{"public.key"}));
  EXPECT_EQ(o->require, Requirement::SHA256);
  EXPECT_TRUE(o->list);
  EXPECT_FALSE(o->manifest);
  EXPECT_TRUE(o->keyIds.empty());
  EXPECT_EQ(o->paths, (std::vector<std::string>{"a", "b"}));
}

// The options that repeat keep every value, in order.
TEST(GateOptions, RepeatedAndGateOnly) {
  const std::string a(64, 'a'), b(64, 'B');
  ParsedOptions parsed =
      parse({"-k", "old.pem", "--key=new.pem", "--key-id", a, "--key-id=" + b, "--include=*.audit",
             "--exclude", "*.md", "--min-key-bits", "3072", "--allow-noncanonical", "rel"});
  auto* o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->keyFiles, (std::vector<std::string>{"old.pem", "new.pem"}));
  EXPECT_EQ(o->keyIds, (std::vector<std::string>{a, std::string(64, 'b')}));
  EXPECT_TRUE(o->patterns.Keeps("sub/x.audit"));
  EXPECT_FALSE(o->patterns.Keeps("README.md"));
  EXPECT_FALSE(o->patterns.Keeps("notes.txt"));
  EXPECT_EQ(o->minKeyBits, 3072);
  EXPECT_TRUE(o->allowNoncanonical);

  parsed = parse({"rel"});
  o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->minKeyBits, 2048);
  EXPECT_FALSE(o->allowNoncanonical);
  EXPECT_TRUE(o->patterns.Keeps("README.md"));
}

TEST(GateOptions, AsksForJson) {
  auto asks = [](std::vector<std::string> args) {
    args.insert(args.begin(), "sealwright-verify");
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (std::string& arg : args) argv.push_back(arg.data());
    return gate::AsksForJson(static_cast<int>(argv.size()), argv.data());
  };
  EXPECT_TRUE(asks({"--bad", "--json"}));
  EXPECT_TRUE(asks({"--j", "rel"}));
  EXPECT_FALSE(asks({"--", "--json"}));
  EXPECT_FALSE(asks({"--jsonx", "-j"}));
}

TEST(GateOptions, HelpVersionAndErrors) {
  EXPECT_TRUE(std::holds_alternative<gate::ShowHelp>(parse({"--version", "-h"})));
  EXPECT_TRUE(std::holds_alternative<gate::ShowVersion>(parse({"--version"})));
  ParsedOptions printOnly = parse({"--print-key-id"});
  ASSERT_TRUE(std::holds_alternative<Options>(printOnly));

  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no paths given"},
      {{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
      {{"--ke", "x", "a"}, "unknown option '--ke'"},
      {{"-qx", "a"}, "unknown option '-x'"},
      {{"-xq", "a"}, "unknown option '-x'"},
      {{"-k"}, "option '-k' needs a value"},
      {{"a", "--key"}, "option '--key' needs a value"},
      {{"--json=yes", "a"}, "option '--json' takes no value"},
      {{"--quiet=yes", "a"}, "option '--quiet' takes no value"},
      {{"--require=SHA256", "a"}, "--require must be sha256, both or any, not 'SHA256'"},
      {{"--min-key-bits", "-1", "a"},
       "--min-key-bits must be a whole number of bits up to 1048576, not '-1'"},
      {{"--min-key-bits=99999999", "a"},
       "--min-key-bits must be a whole number of bits up to 1048576, not '99999999'"},
      {{"--key-id", std::string(63, 'a') + "g", "a"},
       "--key-id must be 64 hex digits, not '" + std::string(63, 'a') + "g'"},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.args);
    auto* error = std::get_if<gate::UsageError>(&parsed);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

}  // namespace
