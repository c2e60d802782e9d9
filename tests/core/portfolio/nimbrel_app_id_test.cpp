/*
 * Walks the table of app ids and checks that the row index, raw value, case name and store id of
 * each app agree with each other and are unique. The lookup from raw value back to app is tested
 * both with the table's own values and with near misses.
 */
#include "core/portfolio/nimbrel_app_id.h"

#include <gtest/gtest.h>

#include <set>

using namespace nimbrel;

TEST(NimbrelAppID, TwentyFourDistinctRowsWithTidewatchAtEleven) {
  const auto& all = allNimbrelAppIDs();
  ASSERT_EQ(all.size(), 24u);
  // Sets drop duplicates, so a size of 24 after the loop proves that no two apps share a value.
  std::set<std::string_view> raws, names, storeIDs, cases;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const NimbrelAppID app = all[i];
    SCOPED_TRACE(caseName(app));
    EXPECT_EQ(rowIndex(app), i);
    EXPECT_EQ(appAtRow(i), app);
    raws.insert(rawValue(app));
    names.insert(displayName(app));
    storeIDs.insert(appleAppID(app));
    cases.insert(caseName(app));
    EXPECT_EQ(rawValue(app), "com.nimbrel." + std::string(caseName(app)));
    EXPECT_EQ(appIDFromRawValue(rawValue(app)), app);
    ASSERT_EQ(appleAppID(app).size(), 10u);
    EXPECT_EQ(appleAppID(app).find_first_not_of("0123456789"), std::string_view::npos);
    EXPECT_EQ(appStoreURL(app), std::string(kAppStoreHost) + "/app/id" + std::string(appleAppID(app)));
    EXPECT_FALSE(iconSymbol(app).empty());
    EXPECT_FALSE(shortTagline(app).empty());
  }
  EXPECT_EQ(raws.size(), 24u);
  EXPECT_EQ(names.size(), 24u);
  EXPECT_EQ(storeIDs.size(), 24u);
  EXPECT_EQ(cases.size(), 24u);

  EXPECT_EQ(all[11], NimbrelAppID::tidewatch);
  EXPECT_EQ(rawValue(NimbrelAppID::tidewatch), "com.nimbrel.tidewatch");
  EXPECT_EQ(displayName(NimbrelAppID::tidewatch), "Tidewatch 3D");
  EXPECT_EQ(iconSymbol(NimbrelAppID::tidewatch), "water.waves");
  // Rows run from 0 to 23, so 24 is the first index past the end and gives no app.
  EXPECT_EQ(appAtRow(24), std::nullopt);
}

TEST(NimbrelAppID, UnknownRawValuesHaveNoRow) {
  // Matching is exact: a missing prefix, a capital letter, a trailing space or the bare prefix
  // finds nothing.
  for (const char* raw :
       {"", "tidewatch", "com.nimbrel.Tidewatch", "com.nimbrel.tidewatch ", "com.nimbrel."}) {
    EXPECT_EQ(appIDFromRawValue(raw), std::nullopt) << raw;
  }
}
