/*
 * Pins the text form of a blueprint and the rules that judge its content. Blueprints go through
 * writeBlueprintJson and back through readBlueprintJson, with the shared fixture text as the fixed
 * point. Unreadable documents are made by editing a parsed copy of that text and dumping it again,
 * so the reader under test still starts from plain text. Validation is a separate step on a
 * blueprint in memory: it returns notes and an empty list means that no rule is broken.
 */
#include "core/blueprint/nimbrel_3d_blueprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "blueprint_fixtures.h"
#include "core/blueprint/blueprint_validation.h"

namespace nimbrel {
namespace {

using testing::kStoreBlueprintJson;
using testing::storeBlueprint;

TEST(BlueprintSceneKind, RawValuesRoundTripAndAreCaseSensitive) {
  // This has to stop the test on failure, because index 11 is read below.
  ASSERT_EQ(kAllBlueprintSceneKinds.size(), 12u);
  EXPECT_EQ(rawValue(kAllBlueprintSceneKinds[0]), "roomLayout");
  EXPECT_EQ(rawValue(kAllBlueprintSceneKinds[11]), "defenseArena");
  // The round trip also proves that the names are distinct: if two kinds shared a name, one of
  // them would come back as the other.
  for (auto kind : kAllBlueprintSceneKinds) EXPECT_EQ(blueprintSceneKindFromRawValue(rawValue(kind)), kind);
  // Lookup neither folds case nor trims spaces.
  EXPECT_FALSE(blueprintSceneKindFromRawValue("DefenseArena"));
  EXPECT_FALSE(blueprintSceneKindFromRawValue("defenseArena "));
  EXPECT_FALSE(blueprintSceneKindFromRawValue(""));
}

TEST(BlueprintJson, StoreBlueprintWritesTheExactText) {
  EXPECT_EQ(writeBlueprintJson(storeBlueprint()), kStoreBlueprintJson);
  EXPECT_EQ(readBlueprintJson(kStoreBlueprintJson), storeBlueprint());
}

TEST(BlueprintJson, NodesWriteSortedAndReadBackExactly) {
  auto b = storeBlueprint();
  b.nodes.push_back({"crate", 0.1f, -2.5f, 1e-3f, 359.9f, 0.0f});
  b.nodes.push_back({"rope \"A\"", 10000.0f, -10000.0f, 3.0f, -1e6f, 7.0f});
  const auto text = writeBlueprintJson(b);
  ASSERT_TRUE(text);
  // Node keys are sorted as well, which puts yawDeg between y and z. The zero scale is written as
  // 0, without a fraction.
  EXPECT_NE(text->find(R"({"kind":"crate","scale":0,"x":0.1,"y":-2.5,"yawDeg":359.9,"z":0.001})"),
            std::string::npos)
      << *text;
  EXPECT_EQ(readBlueprintJson(*text), b);
}

// JSON has no text for NaN or infinity. A single such number, whether in a parameter, a scale or a
// yaw, makes the whole write fail instead of being replaced or left out.
TEST(BlueprintJson, NonFiniteNumbersCannotBeWritten) {
  const float inf = std::numeric_limits<float>::infinity();
  auto withParameter = storeBlueprint();
  withParameter.parameters["windKt"] = std::numeric_limits<double>::infinity();
  auto withNode = storeBlueprint();
  withNode.nodes.push_back({"n", 0, 0, 0, 0, std::nanf("")});
  auto withYaw = storeBlueprint();
  withYaw.nodes.push_back({"n", 0, 0, 0, -inf, 1});
  for (const auto& b : {withParameter, withNode, withYaw}) EXPECT_FALSE(writeBlueprintJson(b));
}

TEST(BlueprintJson, ReadingRequiresEveryKeyWithItsType) {
  const nlohmann::json base = nlohmann::json::parse(kStoreBlueprintJson);
  // Cases that need a node copy this complete one and then spoil a single thing, so a refusal can
  // be traced to that edit.
  const nlohmann::json node = {{"kind", "n"}, {"x", 1}, {"y", 2}, {"z", 3}, {"yawDeg", 4}, {"scale", 5}};
  // Each case edits a sound document and states whether the result may still be read. Extra keys
  // are ignored, and a schemaVersion of 1.0 counts as the integer 1 while 1.5 does not. The value
  // 2^63 is one more than an int64 can hold.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    bool readable;
  } cases[] = {
      {"extra top-level key",
       [](auto& j) {
         j["extra"] = {1, 2};
       },
       true},
      {"integral number as parameter", [](auto& j) { j["parameters"]["n"] = 7; }, true},
      {"node with extra key",
       [&](auto& j) {
         j["nodes"] = {node};
         j["nodes"][0]["colour"] = "red";
       },
       true},
      {"kind in other case", [](auto& j) { j["kind"] = "DefenseArena"; }, false},
      {"unknown kind", [](auto& j) { j["kind"] = "volcano"; }, false},
      {"schemaVersion as fraction", [](auto& j) { j["schemaVersion"] = 1.5; }, false},
      {"schemaVersion as whole number with fraction", [](auto& j) { j["schemaVersion"] = 1.0; }, true},
      {"schemaVersion beyond int64", [](auto& j) { j["schemaVersion"] = std::uint64_t{1} << 63; }, false},
      {"title as number", [](auto& j) { j["title"] = 3; }, false},
      {"flag as number", [](auto& j) { j["flags"]["belayLocked"] = 1; }, false},
      {"parameter as string", [](auto& j) { j["parameters"]["altM"] = "3840"; }, false},
      {"nodes as object", [](auto& j) { j["nodes"] = nlohmann::json::object(); }, false},
      {"node without scale",
       [&](auto& j) {
         j["nodes"] = {node};
         j["nodes"][0].erase("scale");
       },
       false},
      {"node coordinate beyond float",
       [&](auto& j) {
         j["nodes"] = {node};
         // 1e39 is a finite double but lies above the largest float, about 3.4e38.
         j["nodes"][0]["x"] = 1e39;
       },
       false},
      {"node coordinate rounding to infinity as a float",
       [&](auto& j) {
         j["nodes"] = {node};
         // This double lies exactly halfway between the largest float and 2^128. Ties round to
         // even, which here means infinity, so the reader has to refuse it.
         j["nodes"][0]["x"] = 0x1.ffffffp+127;
       },
       false},
      {"node coordinate rounding to the largest float",
       [&](auto& j) {
         j["nodes"] = {node};
         // One step of a double closer to zero than the halfway point, this rounds to the lowest
         // finite float. Its magnitude still exceeds the largest float, so a plain comparison
         // against that limit would wrongly refuse it.
         j["nodes"][0]["x"] = -0x1.fffffefffffffp+127;
       },
       true},
      {"node as array",
       [](auto& j) {
         j["nodes"] = {{1, 2}};
       },
       false},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps earlier edits from leaking into later ones.
    nlohmann::json j = base;
    c.edit(j);
    EXPECT_EQ(readBlueprintJson(j.dump()).has_value(), c.readable) << c.name;
  }
  // Each top-level key is removed in turn. None has a default, so one missing key makes the
  // document unreadable.
  for (const char* key : {"schemaVersion", "kind", "title", "presetID", "parameters", "flags", "nodes"}) {
    nlohmann::json j = base;
    j.erase(key);
    EXPECT_FALSE(readBlueprintJson(j.dump())) << "without " << key;
  }
}

TEST(BlueprintJson, MalformedOrHostileTextIsUnreadable) {
  // A reader that recursed once per bracket could run out of stack here, so nesting this deep must
  // end in a refusal and not in a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The wrapper adds ten characters to the padding, which puts the text ten bytes over the size
  // cap.
  const std::string huge = R"({"pad":")" + std::string(kMaxBlueprintJsonBytes, 'x') + "\"}";
  for (const std::string& text :
       {std::string(""), std::string("null"), std::string("[]"), std::string("{"),
        std::string(kStoreBlueprintJson).substr(0, 60), deep, huge,
        std::string(R"({"parameters":{"a":1e400}})"), std::string(R"({"title":"\ud800"})")}) {
    EXPECT_FALSE(readBlueprintJson(text)) << text.substr(0, 40);
  }
  std::string overflow = kStoreBlueprintJson;
  // The comma in the search skips "3840m" in the title and finds the parameter. Replacing four
  // characters keeps the comma, so the text stays well formed and only the number is out of range
  // for a double.
  overflow.replace(overflow.find("3840,"), 4, "1e400");
  EXPECT_FALSE(readBlueprintJson(overflow));
}

// Notes come in a fixed order: title, node count, then coordinates.
TEST(BlueprintValidation, AppliesTheRulesInOrder) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::string title;
    std::vector<BlueprintPlacedNode> nodes;
    std::vector<std::string> notes;
  };
  // The bounds are inclusive at plus and minus 10000. Yaw and scale are not limited, so a yaw of
  // 1e6 and a scale of 0 pass.
  const std::vector<BlueprintPlacedNode> edges = {{"a", 10000, -10000, 0, 1e6f, 0}};
  // The blank title includes an ideographic space, which counts as white space too. NaN must be
  // reported as out of bounds even though every ordered comparison with it is false. When several
  // nodes are bad, the first one in list order is named and the rest stay silent.
  std::vector<Case> cases = {
      {"passes", "x", {}, {}},
      {"single letter with spaces", "  x  ", {}, {}},
      {"blank title", " \n\t\u3000 ", {}, {"Blueprint title cannot be empty."}},
      {"bounds edges, huge yaw, zero scale", "x", edges, {}},
      {"just outside", "x", {{"b", 10000.5f, 0, 0, 0, 1}}, {"Node 'b' coordinates out of playable bounds."}},
      {"NaN y", "x", {{"c", 0, nan, 0, 0, 1}}, {"Node 'c' coordinates out of playable bounds."}},
      {"first bad node only",
       "x",
       {{"ok", 0, 0, 0, 0, 1}, {"second", 0, 0, -2e4f, 0, 1}, {"third", 3e4f, 0, 0, 0, 1}},
       {"Node 'second' coordinates out of playable bounds."}},
  };
  for (auto& c : cases) {
    auto b = storeBlueprint();
    b.title = c.title;
    b.nodes = c.nodes;
    EXPECT_EQ(blueprintValidationNotes(b), c.notes) << c.name;
  }

  // Exactly 256 nodes are allowed, and the generated coordinates stay well inside the bounds: the
  // last x is 255 * 1.25 - 100 = 218.75.
  auto many = testing::blueprintWithNodes(256);
  EXPECT_TRUE(blueprintValidationNotes(many).empty());
  // The 257th node is past the limit and out of bounds. It is still named, so the count rule does
  // not cut the coordinate check short.
  many.nodes.push_back({"last", 0, 0, 1e5f, 0, 1});
  many.title = "";
  EXPECT_EQ(blueprintValidationNotes(many),
            (std::vector<std::string>{"Blueprint title cannot be empty.", "Node count exceeds 256 limit.",
                                      "Node 'last' coordinates out of playable bounds."}));
}

}  // namespace
}  // namespace nimbrel
