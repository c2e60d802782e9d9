/*
 * Tests the ledger that holds an app's saved blueprints, high scores and preferences. A merge
 * takes a base and an incoming copy, compares their two timestamps once and lets the outcome
 * decide conflicts over blueprints, while entries found on one side are kept. Encoding gives a
 * fixed text that is also the input of the digest, and decoding accepts a text only if every
 * expected field is there with the right type.
 */
#include "core/portfolio/universal_workspace_ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util/sha256.h"

using namespace nimbrel;

namespace {

// The time comes first and the app id last, so that tests can leave out what they don't use; the
// braces put the values back into the order of the struct.
UniversalWorkspaceLedger ledger(double t, std::map<std::string, std::string> blueprints,
                                std::map<std::string, std::int64_t> scores = {},
                                std::map<std::string, std::string> prefs = {},
                                std::string app = "com.nimbrel.tidewatch") {
  return {std::move(app), t, std::move(blueprints), std::move(scores), std::move(prefs)};
}

}  // namespace

TEST(UniversalWorkspaceLedger, MergeDecidesByWholeLedgerTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    UniversalWorkspaceLedger a, b;
    std::map<std::string, std::string> blueprints;
    double time;
  };
  // Entries have no time of their own. In the third case 300 beats 100, so x becomes B, yet z
  // stays because the incoming copy lacks it: a missing entry is not a deletion.
  const Case cases[] = {
      {"tie goes to the incoming copy",
       ledger(100, {{"x", "A"}}),
       ledger(100, {{"x", "B"}, {"y", "C"}}),
       {{"x", "B"}, {"y", "C"}},
       100},
      {"newer base keeps its entries",
       ledger(200, {{"x", "A"}}),
       ledger(100, {{"x", "B"}, {"y", "C"}}),
       {{"x", "A"}, {"y", "C"}},
       200},
      {"newer incoming replaces",
       ledger(100, {{"x", "A"}, {"z", "Z"}}),
       ledger(300, {{"x", "B"}}),
       {{"x", "B"}, {"z", "Z"}},
       300},
      {"future base: old code stays, new id added",
       ledger(9e9, {{"x", "old"}}),
       ledger(1e9, {{"x", "new"}, {"n", "N"}}),
       {{"x", "old"}, {"n", "N"}},
       9e9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = UniversalWorkspaceLedger::mergeCRDT(c.a, c.b);
    EXPECT_EQ(m.savedBlueprintsByID, c.blueprints);
    EXPECT_EQ(m.updatedEpochSec, c.time);
  }
  const auto withNaN =
      UniversalWorkspaceLedger::mergeCRDT(ledger(nan, {{"x", "A"}}), ledger(5, {{"x", "B"}, {"y", "C"}}));
  // No comparison with a NaN time succeeds, so the incoming copy does not count as newer. The base
  // keeps its x, and y is still added because nothing conflicts with it.
  EXPECT_EQ(withNaN.savedBlueprintsByID, (std::map<std::string, std::string>{{"x", "A"}, {"y", "C"}}));
}

TEST(UniversalWorkspaceLedger, MergeScoresPreferencesAndAppID) {
  const auto m = UniversalWorkspaceLedger::mergeCRDT(
      ledger(200, {}, {{"run", 5}}, {{"theme", "dark"}}),
      ledger(100, {}, {{"run", 3}, {"best", -7}}, {{"theme", "light"}, {"units", "m"}},
             "com.nimbrel.voltyard"));
  // The score of -7 exists only in the incoming copy and enters unchanged; it is not measured
  // against an assumed 0.
  EXPECT_EQ(m.highScores, (std::map<std::string, std::int64_t>{{"run", 5}, {"best", -7}}));
  // The base is newer, 200 against 100, so its theme stays, and units is added. The merged ledger
  // also keeps the app id of the base.
  EXPECT_EQ(m.preferences, (std::map<std::string, std::string>{{"theme", "dark"}, {"units", "m"}}));
  EXPECT_EQ(m.appID, "com.nimbrel.tidewatch");
  const auto same = ledger(5, {{"x", "A"}}, {{"run", 1}});
  EXPECT_EQ(UniversalWorkspaceLedger::mergeCRDT(same, same), same);
}

TEST(UniversalWorkspaceLedger, JsonTextDigestAndRoundTrip) {
  const auto l =
      ledger(1700000000.25, {{"b2", "NM3D-2"}, {"b1", "NM3D-1"}}, {{"run", 12}}, {{"z", "1"}, {"a", "2"}});
  const auto text = l.encodeJSON();
  ASSERT_TRUE(text);
  // The entries were given as b2, b1 and z, a but come out sorted, because std::map orders its
  // keys. Equal ledgers therefore give equal texts.
  EXPECT_EQ(*text,
            R"({"appID":"com.nimbrel.tidewatch","highScores":{"run":12},"preferences":{"a":"2","z":"1"},)"
            R"("savedBlueprintsByID":{"b1":"NM3D-1","b2":"NM3D-2"},"updatedEpochSec":1700000000.25})");
  // The digest is taken over the whole encoded text, timestamp included, so a ledger that differs
  // only in its time has another digest. An infinite time cannot be written as JSON and leaves the
  // digest empty.
  EXPECT_EQ(l.canonicalSHA256(), toLowerHex(sha256(*text)));
  EXPECT_EQ(UniversalWorkspaceLedger::decodeJSON(*text), l);

  auto bad = l;
  bad.updatedEpochSec = std::numeric_limits<double>::infinity();
  EXPECT_EQ(bad.canonicalSHA256(), "");
}

TEST(UniversalWorkspaceLedger, UnreadableCopiesDecodeToNothing) {
  const std::string good = *ledger(100, {{"x", "A"}}, {{"s", 1}}, {{"p", "v"}}).encodeJSON();
  std::vector<std::string> bad = {"", "{}", "[1]", good.substr(0, good.size() - 1), "\xff\xfe"};
  for (const char* key : {"appID", "updatedEpochSec", "savedBlueprintsByID", "highScores", "preferences"}) {
    auto json = nlohmann::json::parse(good);
    json.erase(key);
    bad.push_back(json.dump());
    // Assigning to the erased key puts it back, now as an empty array. For the three maps this
    // checks that [] is not taken for an empty object.
    json[key] = nlohmann::json::array();
    bad.push_back(json.dump());
  }
  for (const char* patch :
       {R"({"highScores":{"s":1.5}})", R"({"highScores":{"s":"1"}})", R"({"savedBlueprintsByID":{"x":7}})",
        R"({"preferences":{"p":[1]}})", R"({"appID":5})", R"({"updatedEpochSec":"100"})"}) {
    auto json = nlohmann::json::parse(good);
    // merge_patch goes into nested objects and replaces only what the patch names, so each text
    // differs from the good one in a single value.
    json.merge_patch(nlohmann::json::parse(patch));
    bad.push_back(json.dump());
  }
  for (const auto& text : bad) EXPECT_EQ(UniversalWorkspaceLedger::decodeJSON(text), std::nullopt) << text;
  // The closing brace is cut off and written again after an additional key, which gives a valid
  // text. Unknown keys are ignored, also when their values are nested.
  EXPECT_TRUE(UniversalWorkspaceLedger::decodeJSON(good.substr(0, good.size() - 1) + R"(,"extra":[{}]})"));
}
