/*
 * Checks renaming of a SPIR-V entry point on a small hand-written module. Names are stored inside
 * the instruction, so a longer one changes the instruction's word count and shifts everything
 * behind it. The tests check that shift, then feed in broken modules, which must give an empty
 * result.
 */
#include "core/gpu/spirv_entry_point.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

// A header, OpEntryPoint GLCompute %4 "main" %7 %9, and OpExecutionMode %4 LocalSize 16 16 1.
const std::vector<std::uint32_t> kModule = {
    0x07230203,      0x00010600, 0, 10,         0,  //
    (7u << 16) | 15, 5,          4, 0x6E69616D, 0, 7, 9, (6u << 16) | 16, 4, 17, 16, 16, 1,
};

TEST(SpirvEntryPoint, RenamesTheEntryPointAndKeepsItsInterface) {
  const auto renamed = renameSpirvEntryPoint(kModule, "main", "nm_temporal_restir_accumulate");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(spirvHasEntryPoint(*renamed, "nm_temporal_restir_accumulate"));
  EXPECT_FALSE(spirvHasEntryPoint(*renamed, "main"));
  // 29 characters and a zero take 8 words: 3 + 8 + 2 interface ids.
  ASSERT_EQ(renamed->size(), kModule.size() - 7 + 13);
  // The first instruction follows the five header words; its high half holds the new length, 13,
  // and its low half the opcode, 15.
  EXPECT_EQ((*renamed)[5], (13u << 16) | 15);
  EXPECT_EQ((*renamed)[16], 7u);
  EXPECT_EQ((*renamed)[17], 9u);
  EXPECT_EQ(std::vector<std::uint32_t>(renamed->end() - 6, renamed->end()),
            std::vector<std::uint32_t>(kModule.end() - 6, kModule.end()));
}

TEST(SpirvEntryPoint, MalformedModulesAndMissingNamesGiveNothing) {
  auto badCount = kModule;
  badCount[5] = (40u << 16) | 15;  // runs past the end
  auto unterminated = kModule;
  // The name fills the last word of a four-word instruction, leaving no zero byte to end the
  // string.
  unterminated[8] = 0x6E69616D;
  unterminated[5] = (4u << 16) | 15;
  unterminated.resize(9);
  const std::vector<std::vector<std::uint32_t>> modules = {{}, {0x07230203}, badCount, unterminated};
  for (const auto& m : modules) {
    EXPECT_FALSE(renameSpirvEntryPoint(m, "main", "x"));
    EXPECT_FALSE(spirvHasEntryPoint(m, "main"));
  }
  EXPECT_FALSE(renameSpirvEntryPoint(kModule, "other", "x"));
}

}  // namespace
}  // namespace nimbrel
