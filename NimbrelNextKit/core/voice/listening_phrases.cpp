#include "core/voice/listening_phrases.h"

#include <algorithm>

#include "core/util/unicode_text.h"

namespace nimbrel {

namespace {

// ASCII characters that end a word; bytes of multi-byte UTF-8 sequences are letters here, so a
// word such as "café" stays whole (the dictionary lookup decides whether it can be spotted).
bool isWordBreak(unsigned char c) {
  if (c >= 0x80) return false;
  if (c >= 'a' && c <= 'z') return false;
  if (c >= '0' && c <= '9') return false;
  return c != '\'';
}

}  // namespace

std::string normalizedListeningPhrase(std::string_view text) {
  const std::string lowered = unicodeLowercased(text);
  std::string out;
  out.reserve(lowered.size());
  bool pendingSpace = false;
  for (const char ch : lowered) {
    if (isWordBreak(static_cast<unsigned char>(ch))) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += ch;
  }
  return out;
}

std::vector<std::string> listeningPhrases(VoiceAppDomain domain) {
  std::vector<std::string> phrases;
  const auto add = [&](std::string_view text) {
    std::string phrase = normalizedListeningPhrase(text);
    if (phrase.empty() || std::find(phrases.begin(), phrases.end(), phrase) != phrases.end()) return;
    phrases.push_back(std::move(phrase));
  };
  for (const auto command : quickCommands(domain)) add(command);
  for (const auto& intent : voiceIntents(domain)) {
    for (const auto keyword : intent.keywords) add(keyword);
  }
  return phrases;
}

}  // namespace nimbrel
