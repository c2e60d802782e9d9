/*
 * Covers the content behind the live-ops catalog: decoding a JSON payload, the season built in as
 * a default, and the table of portal destinations. The decoder is all or nothing, returning a
 * complete payload or none, and it takes no partial list of drops. The built-in rows and portal
 * rows are compared as literal values, so a change to that content has to be made here as well.
 */
#include "core/liveops/live_ops_catalog_payload.h"

#include <gtest/gtest.h>

#include "core/liveops/ecosystem_portals.h"

namespace {

using namespace nimbrel;
namespace data = NimbrelLiveOpsCatalogData;

TEST(LiveOpsCatalogPayload, DecodesEveryFieldAndIgnoresExtraKeys) {
  // The two raw strings join into one document. A version written as 7.0 counts as the integer 7,
  // and the extra keys "x" and "more" are skipped at both levels.
  const auto payload = data::decodePayload(std::string_view(
      R"({"schemaVersion":7.0,"seasonTitle":"Spring","x":[1],"drops":[)"
      R"({"id":"i","title":"T","subtitle":"S","badge":"B","presetKey":"P","priceLabel":"L","more":null}]})"));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->schemaVersion, 7);
  EXPECT_EQ(payload->seasonTitle, "Spring");
  ASSERT_EQ(payload->drops.size(), 1u);
  EXPECT_EQ(payload->drops[0], (LiveOpsFeaturedDrop{"i", "T", "S", "B", "P", "L"}));
}

TEST(LiveOpsCatalogPayload, RejectsMissingKeysAndWrongTypes) {
  const char* drop = R"({"id":"i","title":"T","subtitle":"S","badge":"B","presetKey":"P","priceLabel":"L"})";
  // Each JSON object below has a single fault, so a failure points at one check. The version rows
  // cover a string, a fraction and two numbers too large for the field, the last being 2^64 - 1.
  // The valid drop followed by 3 shows that one bad element refuses the whole document, and null
  // does not pass for a string.
  const std::string bad[] = {
      "",
      "[]",
      "{",
      R"({"seasonTitle":"S","drops":[]})",
      R"({"schemaVersion":1,"drops":[]})",
      R"({"schemaVersion":1,"seasonTitle":"S"})",
      R"({"schemaVersion":"1","seasonTitle":"S","drops":[]})",
      R"({"schemaVersion":1.5,"seasonTitle":"S","drops":[]})",
      R"({"schemaVersion":1e300,"seasonTitle":"S","drops":[]})",
      R"({"schemaVersion":18446744073709551615,"seasonTitle":"S","drops":[]})",
      R"({"schemaVersion":1,"seasonTitle":7,"drops":[]})",
      R"({"schemaVersion":1,"seasonTitle":"S","drops":{}})",
      std::string(R"({"schemaVersion":1,"seasonTitle":"S","drops":[)") + drop + R"(,3]})",
      R"({"schemaVersion":1,"seasonTitle":"S","drops":[{"id":"i","title":"T","subtitle":"S","badge":"B","presetKey":"P","priceLabel":null}]})",
  };
  for (const auto& text : bad) {
    EXPECT_FALSE(data::decodePayload(std::string_view(text))) << text;
  }
  // The empty list itself is a well-formed document; the catalog decides not to apply it.
  EXPECT_TRUE(data::decodePayload(std::string_view(R"({"schemaVersion":1,"seasonTitle":"S","drops":[]})")));
}

TEST(LiveOpsCatalogPayload, RefusesBodiesOverTheCap) {
  // The title alone is as long as the cap, so the JSON around it pushes the body over. The text is
  // otherwise well formed, which leaves size as the only ground for refusal.
  std::string big =
      R"({"schemaVersion":1,"seasonTitle":")" + std::string(data::kMaxPayloadBytes, 'a') + R"(","drops":[]})";
  EXPECT_FALSE(data::decodePayload(std::string_view(big)));
}

TEST(LiveOpsCatalogPayload, BuiltInSeason) {
  // This wording is shown to users, so it is pinned exactly.
  EXPECT_EQ(data::kBuiltInSeasonTitle, "Winter Studio Collection");
  const auto& drops = data::builtInDrops();
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_EQ(drops[0].badge, "SEASON DROP");
  EXPECT_EQ(drops[1], (LiveOpsFeaturedDrop{"drop_dolby_midnight", "Midnight Atmos Acoustics",
                                           "Acoustic walnut slat & laser calibration suite", "NEW",
                                           "midnight_atmos", "Included in Studio Pass"}));
  EXPECT_EQ(drops[2].priceLabel, "Free Seasonal Drop");
  EXPECT_EQ(data::defaultEndpoint(), "https://hub.nimbrel.dev/api/liveops-catalog.json");
}

TEST(EcosystemPortals, NineRowsWithCraglineAtRowSeven) {
  const auto& all = NimbrelEcosystemPortals::allDestinations();
  ASSERT_EQ(all.size(), 9u);
  // The pitch is copied from the row under test, so this comparison leaves its wording free. The
  // loop below only requires that it is not empty.
  EXPECT_EQ(all[7], (EcosystemPortalDestination{"cragline", "Cragline 3D", all[7].doorwayPitch,
                                                "figure.climbing", "#FACC15", "cragline3d://open",
                                                "https://hub.nimbrel.dev/app/cragline3d"}));
  for (const auto& d : all) {
    SCOPED_TRACE(d.id);
    EXPECT_TRUE(d.title.ends_with(" 3D"));
    EXPECT_TRUE(d.urlScheme.ends_with("://open"));
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(d.webPreviewURL.rfind("https://hub.nimbrel.dev/app/", 0), 0u);
    // Seven characters leave room for "#" and six digits, and the next check allows upper-case hex
    // only.
    ASSERT_EQ(d.accentHex.size(), 7u);
    EXPECT_EQ(d.accentHex.find_first_not_of("#0123456789ABCDEF"), std::string::npos);
    EXPECT_FALSE(d.doorwayPitch.empty());
  }
}

}  // namespace
