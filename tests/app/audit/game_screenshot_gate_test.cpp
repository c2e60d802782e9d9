// The game must pass its own release gate: the window at the smallest size and at full HD, as it
// opens and after a gust with rockfall, each saved by cragline3d --screenshot and audited here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"
#include "platform/audit/tesseract_text_recognizer.h"
#include "platform/util/outside_image_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel;

// One audited case. The name labels the test and its output and also becomes the screenshot's file
// name, so it must suit both.
struct View {
  const char* name;
  int width, height;
  bool afterGust;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of View.
void PrintTo(const View& view, std::ostream* out) {
  *out << view.name;
}

// A folder of its own for one test's screenshot, removed with everything in it.
struct ScratchFolder {
  // The process ID keeps test processes running side by side apart. Cases within one process share
  // the path, so each must remove it before the next starts.
  fs::path path = fs::temp_directory_path() / ("cragline3d-audit-" + std::to_string(::getpid()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder() { fs::remove_all(path); }
};

class GameScreenshotGate : public ::testing::TestWithParam<View> {};

TEST_P(GameScreenshotGate, PassesTheReleaseAudit) {
  const View& view = GetParam();
  const ScratchFolder scratch;
  const fs::path& dir = scratch.path;
  const fs::path shot = dir / (std::string(view.name) + ".png");
  const std::string size = std::to_string(view.width) + "x" + std::to_string(view.height);
  // CRAGLINE3D_EXE must be a string literal, since it is joined to its neighbours at compile time.
  // SmallAfterGust yields --size 960x680 --gust before the screenshot path.
  const std::string command = "'" CRAGLINE3D_EXE "' --size " + size + (view.afterGust ? " --gust" : "") +
                              " --screenshot '" + shot.string() + "' >/dev/null 2>'" +
                              (dir / "stderr").string() + "'";
  // A failed assertion returns from the test body, and the scratch folder is still removed by its
  // destructor.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  QString reason;
  const QImage image = readOutsideImageFile(QString::fromStdString(shot.string()), &reason);
  ASSERT_FALSE(image.isNull()) << reason.toStdString();
  ASSERT_EQ(image.width(), view.width);
  ASSERT_EQ(image.height(), view.height);

  std::string error;
  const auto recognizer = TesseractTextRecognizer::open(&error);
  // Must stop here on failure, because the recognizer is dereferenced for the audit.
  ASSERT_TRUE(recognizer) << error;
  const FullAppRealismReport report =
      NimbrelRealismAndOCRGate::runFullAudit("cragline3d", image, 2, *recognizer);
  // A report that cannot be encoded leaves an empty text, and the checks below still run.
  const std::string json = report.encodeJSON().value_or("");
  std::cout << view.name << ": " << json << '\n';
  RecordProperty("realismScoreOutOf100", static_cast<int>(report.realismScoreOutOf100));
  // These expectations don't stop the test, so one run shows every criterion that failed.
  EXPECT_GE(report.realismScoreOutOf100, 80) << json;
  EXPECT_EQ(report.ocr.overlapPairs, 0) << json;
  EXPECT_TRUE(report.ocr.leakedDevJargonTerms.empty()) << json;
  EXPECT_TRUE(report.overallPassed) << json;
}

// The last argument names each case, as in Views/GameScreenshotGate.PassesTheReleaseAudit/FullHD.
// GoogleTest needs these names unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Views, GameScreenshotGate,
    ::testing::Values(View{"Small", 960, 680, false}, View{"SmallAfterGust", 960, 680, true},
                      View{"FullHD", 1920, 1080, false}, View{"FullHDAfterGust", 1920, 1080, true}),
    [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

}  // namespace
