// One private PulseAudio server for the whole voice test program, started on first use. Qt's
// audio output connects to a sound server once, on its first use, and keeps that connection, so
// every test that speaks must find the same server.
#pragma once

#include "private_pulse_audio.h"

namespace nimbrel::testing {

inline PrivatePulseAudio& programSoundServer() {
  static PrivatePulseAudio server;
  return server;
}

}  // namespace nimbrel::testing
