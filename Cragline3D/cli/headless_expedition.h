// A fresh expedition store for the command line, with a muted foley player so headless runs
// never open an audio device. Its blueprints are saved in the standard stores, as the game's are.
#pragma once

#include "cragline_store.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace cragline::cli {

struct HeadlessExpedition {
  HeadlessExpedition() {
    foley.setMuted(true);
    store.setFoleyPlayer(&foley);
  }
  nimbrel::NimbrelSoundFab3Foley foley{nimbrel::FoleySink::memory()};
  CraglineStore store;
};

}  // namespace cragline::cli
