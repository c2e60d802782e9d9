// A fresh expedition store for the command line: the four actions by name, and a muted foley
// player so headless runs never open an audio device.
#pragma once

#include <optional>
#include <string>

#include "cragline_store.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace nimbrel::cli {

enum class StoreAction { piton, haul, belay, gust };

inline std::optional<StoreAction> actionFromName(const std::string& name) {
  if (name == "piton") return StoreAction::piton;
  if (name == "haul") return StoreAction::haul;
  if (name == "belay") return StoreAction::belay;
  if (name == "gust") return StoreAction::gust;
  return std::nullopt;
}

inline void perform(cragline::CraglineStore& store, StoreAction action) {
  switch (action) {
    case StoreAction::piton:
      store.placePiton();
      break;
    case StoreAction::haul:
      store.haulExpeditionPack();
      break;
    case StoreAction::belay:
      store.toggleBelayLock();
      break;
    case StoreAction::gust:
      store.triggerAlpineGustAndRockfall();
      break;
  }
}

struct HeadlessExpedition {
  HeadlessExpedition() {
    foley.setMuted(true);
    store.setFoleyPlayer(&foley);
  }
  NimbrelSoundFab3Foley foley{FoleySink::memory()};
  cragline::CraglineStore store;
};

}  // namespace nimbrel::cli
