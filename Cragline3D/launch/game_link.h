// The links that open the game. "cragline3d://open" starts the game (or brings a running one to
// the front); a blueprint link "nimbrel-3d://blueprint?code=<share code>" also loads the
// blueprint it carries. Schemes are compared without regard to case, as URL schemes are.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <functional>

#include "core/blueprint/nimbrel_ugc_share_codec.h"

namespace cragline {

class CraglineStore;

enum class GameLinkKind {
  open,       // cragline3d://open
  blueprint,  // nimbrel-3d:... (the share codec reads the code out of it)
  unknown,    // anything else
};

GameLinkKind classifyGameLink(QStringView link);

// Longest link, in UTF-8 bytes, that is read at all: no share code that decodes is longer.
inline constexpr std::size_t kMaxGameLinkBytes = nimbrel::NimbrelUGCShareCodec::kMaxShareTextBytes;

// What opening a link did, in one sentence for people: "Loaded 3D Blueprint: <title>" or the
// reason it was refused.
struct GameLinkOutcome {
  bool accepted = false;
  QString message;
};

// Opens links in the running game: a blueprint link goes through the share sheet's import (the
// share codec, one share recorded for this app) and is applied to the store; every outcome is
// shown with `toast` (the control pill's toast) in the share sheet's words.
class GameLinkOpener {
 public:
  using Toast = std::function<void(const QString& text)>;
  GameLinkOpener(CraglineStore& store, Toast toast);

  // `link` is UTF-8 text; one longer than kMaxGameLinkBytes is refused without being decoded.
  GameLinkOutcome open(const QByteArray& link) const;

 private:
  GameLinkOutcome openBlueprint(const QString& link) const;

  CraglineStore& store_;
  Toast toast_;
};

}  // namespace cragline
