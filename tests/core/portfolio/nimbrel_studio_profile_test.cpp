/*
 * Exercises the studio profile as a record that can be merged, hashed and stored as text. Merging
 * combines two copies field by field, so that copies changed apart come out the same in whatever
 * order they meet. The digest covers the contents without the timestamp, while the JSON text
 * carries every field and must decode to an equal profile. Values that JSON cannot express and
 * texts that are damaged give an empty result instead of a partial one.
 */
#include "core/portfolio/nimbrel_studio_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util/sha256.h"

using namespace nimbrel;

namespace {

// The braces fill the fields by position: schema version, time, visited apps, milestones, reward
// ids, shared blueprints (3), voice commands (10) and metrics. The exact texts and digests below
// depend on these values.
NimbrelStudioProfile sample() {
  return {2,
          1700000000.5,
          {"com.nimbrel.tidewatch", "com.nimbrel.voltyard"},
          {"used_handsfree_voice"},
          {"rw_tidewatch_summit_pennant"},
          3,
          10,
          {{"speed", 12.5}}};
}

}  // namespace

TEST(NimbrelStudioProfile, MergeTakesMaximaUnionsAndNewerTime) {
  // Neither copy wins everywhere: a has the later time, more voice commands and the better speed,
  // b the higher schema version and more shared blueprints. A merge that simply took the newer
  // copy would fail here.
  NimbrelStudioProfile a = sample();
  NimbrelStudioProfile b{
      3, 1600000000, {"com.nimbrel.glasshouse"},        {"shared_first_blueprint"}, {"rw_x"},
      5, 2,          {{"speed", 11.0}, {"height", 3.0}}};
  const auto m = NimbrelStudioProfile::mergeCRDT(a, b);
  EXPECT_EQ(m.schemaVersion, 3);
  EXPECT_EQ(m.updatedEpochSec, 1700000000.5);
  EXPECT_EQ(m.visitedApps, (std::set<std::string>{"com.nimbrel.glasshouse", "com.nimbrel.tidewatch",
                                                  "com.nimbrel.voltyard"}));
  EXPECT_EQ(m.milestones, (std::set<std::string>{"shared_first_blueprint", "used_handsfree_voice"}));
  EXPECT_EQ(m.unlockedRewardIDs, (std::set<std::string>{"rw_tidewatch_summit_pennant", "rw_x"}));
  EXPECT_EQ(m.sharedBlueprintCount, 5);
  EXPECT_EQ(m.voiceCommandsExecuted, 10);
  EXPECT_EQ(m.bestMetrics, (std::map<std::string, double>{{"speed", 12.5}, {"height", 3.0}}));

  // Merging a copy with itself changes nothing, swapping the two sides gives the same result, and
  // the grouping of three copies does not matter. Devices can therefore exchange copies repeatedly
  // and in any order.
  EXPECT_EQ(NimbrelStudioProfile::mergeCRDT(a, a), a);
  EXPECT_EQ(NimbrelStudioProfile::mergeCRDT(b, a), m);
  // A height of -1 loses to the 3 in b, while a depth of -5 has no rival and is taken as it is. A
  // missing metric must not count as 0, or the -5 would be lost.
  const NimbrelStudioProfile c{2, 1800000000, {}, {"x"}, {}, 7, 0, {{"height", -1.0}, {"depth", -5.0}}};
  EXPECT_EQ(NimbrelStudioProfile::mergeCRDT(NimbrelStudioProfile::mergeCRDT(a, b), c),
            NimbrelStudioProfile::mergeCRDT(a, NimbrelStudioProfile::mergeCRDT(b, c)));
}

TEST(NimbrelStudioProfile, MergeOfMetricsThatAreNotNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double lowest = std::numeric_limits<double>::lowest();
  NimbrelStudioProfile a, b;
  a.bestMetrics = {{"kept", 1.0}};
  // Comparisons with NaN are false, so the 1.0 in a stands. A metric that is known only as NaN
  // gets no entry at all, while the lowest finite double is a real value and keeps its entry.
  b.bestMetrics = {{"kept", nan}, {"fresh", nan}, {"floor", lowest}};
  const auto m = NimbrelStudioProfile::mergeCRDT(a, b);
  EXPECT_EQ(m.bestMetrics.at("kept"), 1.0);
  EXPECT_FALSE(m.bestMetrics.contains("fresh")) << "a NaN never replaces the lowest float";
  EXPECT_EQ(m.bestMetrics.at("floor"), lowest);
}

TEST(NimbrelStudioProfile, DigestIgnoresTimeAndOrder) {
  NimbrelStudioProfile a = sample();
  NimbrelStudioProfile b;
  b.updatedEpochSec = 5;
  // Inserting in reverse makes no difference, since std::set keeps its elements sorted and the
  // canonical text follows that order.
  for (auto it = a.visitedApps.rbegin(); it != a.visitedApps.rend(); ++it) b.visitedApps.insert(*it);
  b.milestones = a.milestones;
  b.unlockedRewardIDs = a.unlockedRewardIDs;
  b.sharedBlueprintCount = 3;
  b.voiceCommandsExecuted = 10;
  b.bestMetrics = a.bestMetrics;
  EXPECT_EQ(a.canonicalSHA256(), b.canonicalSHA256());
  EXPECT_EQ(a.canonicalSHA256().size(), 64u);
  // One counter going from 10 to 11 must show in the digest, unlike the timestamps, which differ
  // between a and b from the start.
  b.voiceCommandsExecuted = 11;
  EXPECT_NE(a.canonicalSHA256(), b.canonicalSHA256());

  // The canonical text is fixed by the record; an empty profile has empty metric lists.
  const NimbrelStudioProfile empty = NimbrelStudioProfile::fresh(123);
  // Metrics enter the hashed text as two parallel lists, keys and values, and updatedEpochSec is
  // left out. Any change to key order, spacing or number format changes the digest, so the text is
  // spelled out here.
  EXPECT_EQ(empty.canonicalSHA256(),
            toLowerHex(sha256(R"({"metricKeys":[],"metricVals":[],"milestones":[],"schemaVersion":2,)"
                              R"("sharedBlueprintCount":0,"unlockedRewardIDs":[],"visitedApps":[],)"
                              R"("voiceCommandsExecuted":0})")));
  EXPECT_EQ(a.canonicalSHA256(),
            toLowerHex(
                sha256(R"({"metricKeys":["speed"],"metricVals":[12.5],"milestones":["used_handsfree_voice"],)"
                       R"("schemaVersion":2,"sharedBlueprintCount":3,"unlockedRewardIDs":)"
                       R"(["rw_tidewatch_summit_pennant"],"visitedApps":["com.nimbrel.tidewatch",)"
                       R"("com.nimbrel.voltyard"],"voiceCommandsExecuted":10})")));

  NimbrelStudioProfile bad = sample();
  // JSON has no notation for infinity. One such metric makes the whole profile impossible to
  // encode, which shows as an empty digest and as no text.
  bad.bestMetrics["inf"] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(bad.canonicalSHA256(), "");
  EXPECT_EQ(bad.encodeJSON(), std::nullopt);
}

TEST(NimbrelStudioProfile, JsonRoundTripAndExactText) {
  const auto text = sample().encodeJSON();
  ASSERT_TRUE(text);
  // Keys come out in alphabetical order without spaces. Unlike the hashed text, this one includes
  // the timestamp and writes the metrics as an object.
  EXPECT_EQ(
      *text,
      R"({"bestMetrics":{"speed":12.5},"milestones":["used_handsfree_voice"],"schemaVersion":2,)"
      R"("sharedBlueprintCount":3,"unlockedRewardIDs":["rw_tidewatch_summit_pennant"],"updatedEpochSec":)"
      R"(1700000000.5,"visitedApps":["com.nimbrel.tidewatch","com.nimbrel.voltyard"],)"
      R"("voiceCommandsExecuted":10})");
  EXPECT_EQ(NimbrelStudioProfile::decodeJSON(*text), sample());
  // Whole-number timestamps are written without a fraction and still read as numbers; extra
  // keys from other versions are ignored; duplicates in a set collapse.
  const auto other = NimbrelStudioProfile::decodeJSON(
      R"({"bestMetrics":{},"milestones":["m","m"],"schemaVersion":3.0,"sharedBlueprintCount":0,"unlockedRewardIDs":[],)"
      R"("updatedEpochSec":100,"visitedApps":[],"voiceCommandsExecuted":0,"future":{"nested":[1,2]}})");
  ASSERT_TRUE(other);
  // The 3.0 in the text is a whole number written as a float and is read as 3; the next test shows
  // that a fraction such as 1.5 is refused.
  EXPECT_EQ(other->schemaVersion, 3);
  EXPECT_EQ(other->updatedEpochSec, 100.0);
  EXPECT_EQ(other->milestones.size(), 1u);
}

TEST(NimbrelStudioProfile, UnreadableCopiesDecodeToNothing) {
  const std::string good = *sample().encodeJSON();
  std::vector<std::string> bad = {
      "", "{", "[]", "null", "not json", good.substr(0, good.size() / 2), std::string(40, '[') + "]",
  };
  // Each field is tried twice, once missing and once holding a string, which is the wrong type for
  // all eight. The good text is parsed again in between, so that every copy has exactly one
  // defect.
  for (const char* key :
       {"schemaVersion", "updatedEpochSec", "visitedApps", "milestones", "unlockedRewardIDs",
        "sharedBlueprintCount", "voiceCommandsExecuted", "bestMetrics"}) {
    auto json = nlohmann::json::parse(good);
    json.erase(key);
    bad.push_back(json.dump());
    json = nlohmann::json::parse(good);
    json[key] = "wrong";
    bad.push_back(json.dump());
  }
  auto json = nlohmann::json::parse(good);
  // This list becomes the JSON array ["ok",5]; a single element of the wrong type spoils the whole
  // profile.
  json["visitedApps"] = {"ok", 5};
  bad.push_back(json.dump());
  json = nlohmann::json::parse(good);
  json["sharedBlueprintCount"] = 1.5;
  bad.push_back(json.dump());
  json = nlohmann::json::parse(good);
  // This is 2^64 - 1, which JSON can hold but a signed 64-bit integer cannot. It has to be
  // refused, not wrapped to -1.
  json["voiceCommandsExecuted"] = 18446744073709551615ull;
  bad.push_back(json.dump());
  // 1e999 is too large for a double, and the JSON parser reports that as an error.
  bad.push_back(R"({"bestMetrics":{"x":1e999}})");
  for (const auto& text : bad) EXPECT_EQ(NimbrelStudioProfile::decodeJSON(text), std::nullopt) << text;
}
