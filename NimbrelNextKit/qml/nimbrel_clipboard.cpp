/*
 * Passes the text to the platform helper and returns its result.
 */
#include "nimbrel_clipboard.h"

#include "platform/util/system_clipboard.h"

namespace nimbrel {

bool NimbrelClipboard::copy(const QString& text) const {
  return copyToSystemClipboard(text);
}

}  // namespace nimbrel
