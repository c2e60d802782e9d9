// Where the two folder-backed stores live. The local store is the app's own preferences folder;
// the shared store is one per-user folder that every app of the portfolio on this machine reads
// and writes (and that a file-sync tool may replicate between machines).
#pragma once

#include <filesystem>
#include <string_view>

namespace nimbrel {

inline constexpr std::string_view kDefaultAppFolder = "cragline3d";

// $XDG_CONFIG_HOME/<appFolder>/defaults (XDG_CONFIG_HOME defaults to ~/.config).
std::filesystem::path localStoreDirectory(std::string_view appFolder = kDefaultAppFolder);

// $NIMBREL_CLOUD_DIR if set, otherwise $XDG_DATA_HOME/nimbrel/cloud-kv (XDG_DATA_HOME defaults
// to ~/.local/share).
std::filesystem::path sharedStoreDirectory();

}  // namespace nimbrel
