// Links reach the browser only as https URLs with a host; everything else is refused before the
// desktop is asked.
#include "platform/util/https_link_opener.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace opener = nimbrel::HttpsLinkOpener;

// The launcher is replaced by one that records each URL and answers with `desktopAccepts_`, so no
// browser starts. It captures the fixture, which is why TearDown() has to put the previous
// launcher back before the fixture is destroyed.
class HttpsLinkOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = opener::setLauncher([this](const QUrl& url) {
      asked_.push_back(url);
      return desktopAccepts_;
    });
  }
  void TearDown() override { opener::setLauncher(previous_); }

  opener::Launcher previous_;
  std::vector<QUrl> asked_;
  bool desktopAccepts_ = true;
};

TEST_F(HttpsLinkOpener, OpensOnlyHttpsUrlsWithAHost) {
  const struct {
    const char* text;
    const char* opened;  // what the desktop is asked to open; null when refused
  } cases[] = {
      {"https://hub.nimbrel.dev/app/cragline3d", "https://hub.nimbrel.dev/app/cragline3d"},
      {"HTTPS://Apps.Nimbrel.dev/app/id6470215501", "https://apps.nimbrel.dev/app/id6470215501"},
      {"  https://hub.nimbrel.dev/app/x  ", "https://hub.nimbrel.dev/app/x"},
      {"http://hub.nimbrel.dev/app/cragline3d", nullptr},
      {"file:///etc/passwd", nullptr},
      {"cragline3d://open", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://hub.nimbrel.dev/x", nullptr},
      {"https://", nullptr},
      {"https:///path-without-host", nullptr},
      {"//hub.nimbrel.dev/app/x", nullptr},
      {"/app/cragline3d", nullptr},
      {"https://hub nimbrel.dev/app", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    asked_.clear();
    EXPECT_EQ(opener::open(c.text), c.opened != nullptr);
    EXPECT_EQ(opener::isOpenable(c.text), c.opened != nullptr);
    if (c.opened) {
      // The count is taken after both calls, so it also shows that isOpenable() does not ask the
      // desktop.
      ASSERT_EQ(asked_.size(), 1u);
      EXPECT_EQ(asked_[0].toString(), c.opened);
    } else {
      EXPECT_TRUE(asked_.empty());
    }
  }
}

TEST_F(HttpsLinkOpener, ReportsWhenTheDesktopCouldNotOpenTheLink) {
  desktopAccepts_ = false;
  EXPECT_FALSE(opener::open("https://hub.nimbrel.dev/app/cragline3d"));
  // The link was handed over exactly once: the desktop's refusal is passed on as false and not
  // retried.
  EXPECT_EQ(asked_.size(), 1u);
}

}  // namespace
