// One host seen by the live-sync browser.
#pragma once

#include <string>

namespace nimbrel {

struct BonjourPeerSummary {
  std::string id;    // the advertised service instance name
  std::string name;  // the same name

  friend bool operator==(const BonjourPeerSummary&, const BonjourPeerSummary&) = default;
};

}  // namespace nimbrel
