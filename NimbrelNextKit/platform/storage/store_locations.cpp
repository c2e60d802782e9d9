/*
 * Builds the paths of the two stores from environment variables, with the home directory as the
 * fallback, and creates no folder. Each call reads the environment again, so a variable changed
 * between calls moves the result.
 */
#include "platform/storage/store_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace nimbrel {

namespace {

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::filesystem::temp_directory_path();
}

// XDG base directories must be absolute; a relative value is ignored.
std::filesystem::path xdgDirectory(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return homeDirectory() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path localStoreDirectory(std::string_view appFolder) {
  return xdgDirectory("XDG_CONFIG_HOME", ".config") / std::string(appFolder) / "defaults";
}

std::filesystem::path sharedStoreDirectory() {
  // A relative override is resolved against the working directory, whereas a relative XDG value is
  // skipped.
  if (const char* dir = std::getenv("NIMBREL_CLOUD_DIR"); dir && *dir) return std::filesystem::absolute(dir);
  return xdgDirectory("XDG_DATA_HOME", ".local/share") / "nimbrel" / "cloud-kv";
}

}  // namespace nimbrel
