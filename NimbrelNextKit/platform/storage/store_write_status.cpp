/*
 * Turns a save result into one line of text, joining the clauses of the failed stores with
 * semicolons.
 */
#include "platform/storage/store_write_status.h"

namespace nimbrel {

std::string StoreWriteStatus::describe() const {
  std::string text;
  const auto add = [&text](const char* name, const Store& store) {
    if (store.written) return;
    if (!text.empty()) text += "; ";
    text += "not saved to the ";
    text += name;
    text +=
        " (" + store.directory.string() + "): " + (store.reason.empty() ? "unknown reason" : store.reason);
  };
  // With one folder only local is read, so a failure is told once, not twice.
  if (oneFolder) {
    add("local and shared store", local);
  } else {
    add("local store", local);
    add("shared store", cloud);
  }
  return text;
}

}  // namespace nimbrel
