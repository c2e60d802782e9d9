// The direct writer and reader must agree byte for byte and verdict for verdict with the general
// JSON path they stand in for.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "blueprint_fixtures.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/util/canonical_json.h"

namespace nimbrel {
namespace {

// Builds each blueprint twice into text, once with the direct writer and once through
// blueprintJsonValue and writeCanonicalJson, and requires the same bytes or the same refusal.
TEST(BlueprintJsonPaths, DirectWriterMatchesTheCanonicalWriter) {
  // The fixed seed makes a failing round repeatable. The default range of the distribution covers
  // all 32-bit values, so the bit casts below can yield any float or double pattern.
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int round = 0; round < 200; ++round) {
    auto b = testing::blueprintWithNodes(round % 9);
    // Rounds divisible by three get an empty title. The others carry quotes, a line feed, a slash
    // and a two-byte character, so both writers must escape and pass through the same characters.
    b.title = round % 3 ? "Route \"" + std::to_string(round) + "\"\n/é" : "";
    // Random bits can form a NaN, an infinity or a subnormal. When the value is not finite, both
    // writers have to refuse the blueprint.
    b.parameters["p" + std::to_string(round)] =
        std::bit_cast<double>((std::uint64_t{bits(rng)} << 32) | bits(rng));
    // Whole doubles up to 199,000,000 check that both writers choose the same form for numbers
    // without a fraction.
    b.parameters["whole"] = round * 1e6;
    b.flags["f" + std::to_string(round % 4)] = round % 2;
    for (auto& n : b.nodes) {
      n.x = std::bit_cast<float>(bits(rng));
      n.yawDeg = static_cast<float>(round) * 1e7f;
      // Negative zero compares equal to zero, so it is the byte comparison of the texts that would
      // reveal a writer dropping the sign.
      n.scale = -0.0f;
    }
    const auto value = blueprintJsonValue(b);
    // Either step of the general path may give nothing. Both cases collapse into an empty
    // optional, which the direct writer must match.
    const auto canonical = value ? writeCanonicalJson(*value) : std::nullopt;
    EXPECT_EQ(writeBlueprintJson(b), canonical) << round;
    if (canonical) {
      // Reading back is checked only for rounds that produced text.
      EXPECT_EQ(readBlueprintJson(*canonical), b);
    }
  }
}

// The table lists no expected verdicts: the general reader supplies them, so a new document can be
// added without working out its result by hand.
TEST(BlueprintJsonPaths, DirectReaderAgreesWithTheGeneralReader) {
  const std::string base = testing::kStoreBlueprintJson;
  const std::string node = R"({"kind":"n","x":1,"y":2,"z":3,"yawDeg":4,"scale":5})";
  auto withNodes = [&](const std::string& nodes) {
    std::string s = base;
    // The count of 10 is the length of "nodes":[] with its quotes, so the empty list is replaced
    // together with its key.
    s.replace(s.find(R"("nodes":[])"), 10, "\"nodes\":" + nodes);
    return s;
  };
  // The groups cover text around the document, node lists, number grammar, float range, escapes,
  // repeated keys, int64 range, wrong types and UTF-8. Repeated keys come with the wrong type
  // first and then last, which shows whether both readers let the same occurrence count. In the
  // float range, 3.4028235e+38 still rounds to the largest float, while 3.4028236e38 lies past the
  // halfway point to the next power of two. For int64, 9223372036854775808 is one above the
  // maximum and -9223372036854775808 is exactly the minimum.
  const std::vector<std::string> documents = {
      base,
      "\xEF\xBB\xBF" + base,
      " \t\r\n" + base + " \n",
      base + ",",
      base + "{}",
      withNodes("[" + node + "," + node + "]"),
      withNodes("[" + node + ",]"),
      withNodes(R"([{"kind":"n","x":1,"y":2,"z":3,"yawDeg":4}])"),
      withNodes(
          R"([{"kind":"n","x":-0,"y":2e-400,"z":1E+2,"yawDeg":-4.5e-1,"scale":123456789012345678901234567890}])"),
      withNodes(R"([{"kind":"n","x":01,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":1.,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":3.5e38,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":3.4028235e+38,"y":-3.40282356e38,"z":1e-45,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":3.4028236e38,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"\u00e9\ud83e\uddd7\/","x":1,"y":2,"z":3,"yawDeg":4,"scale":5,"extra":[{}]}])"),
      withNodes(R"([{"kind":"\ud83e","x":1,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"\udc00","x":1,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":1,"x":"one","y":2,"z":3,"yawDeg":4,"scale":5}])"),
      withNodes(R"([{"kind":"n","x":"one","x":1,"y":2,"z":3,"yawDeg":4,"scale":5}])"),
      R"({"kind":5,"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","kind":5,"schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":-0,"title":"t","presetID":"p","parameters":{"a":"x","a":1},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{"a":1,"a":"x"},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{"a":true,"a":false},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1.0,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1e0,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":-9223372036854775809,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":18446744073709551616,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":9223372036854775808,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":-9223372036854775808,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{"big":1e309},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"tab	raw","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"\x","presetID":"p","parameters":{},"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{"a":null},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{"a":tru},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":{}})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":[],"flags":{},"nodes":[]})",
      R"({"kind":"golfHole","schemaVersion":1,"title":"t","presetID":"p","parameters":{},"flags":{},"nodes":[],"x":[1,{"a":[null,true,false,-1.5e3,"s"]}]})",
      "{\"kind\":\"golfHole\",\"schemaVersion\":1,\"title\":\"\xC0\xAF\",\"presetID\":\"p\",\"parameters\":{}"
      ",\"flags\":{},\"nodes\":[]}",
      "{\"kind\":\"golfHole\",\"schemaVersion\":1,\"title\":\"\xED\xA0\x80\",\"presetID\":\"p\","
      "\"parameters\":{},\"flags\":{},\"nodes\":[]}",
      "{\"kind\":\"golfHole\",\"schemaVersion\":1,\"title\":\"\xF0\x9F\xA7\x97\",\"presetID\":\"p\","
      "\"parameters\":{},\"flags\":{},\"nodes\":[]}",
      "{}",
      "[]",
      "",
      "\xEF\xBB",
  };
  for (const auto& doc : documents) {
    // Comparing optionals checks verdict and content at once: two refusals are equal, and two
    // accepted documents must hold equal blueprints.
    EXPECT_EQ(readBlueprintJson(doc), readBlueprintJsonGeneral(doc)) << doc;
  }
  // The table must exercise both verdicts, not just one.
  int readable = 0;
  for (const auto& doc : documents) readable += readBlueprintJson(doc).has_value();
  // Two readers that refused everything would also agree with each other. With the 45 documents
  // above, between 9 and 36 must be readable.
  EXPECT_GT(readable, 8);
  EXPECT_LT(readable, static_cast<int>(documents.size()) - 8);
}

}  // namespace
}  // namespace nimbrel
