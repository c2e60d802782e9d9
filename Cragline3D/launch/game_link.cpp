/*
 * Sorts a link by its prefix, then either reports success or imports the blueprint it carries and
 * applies that to the store. open() is the entry: it checks the length, converts and classifies
 * the text, and passes blueprint links to openBlueprint(). A refusal shows a toast and returns a
 * message that adds the reason.
 */
#include "game_link.h"

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "cragline_store.h"
#include "platform/blueprint/nimbrel_blueprint_share_sheet_model.h"

namespace cragline {

namespace {

const QString kUnknownLinkToast = QStringLiteral("Cragline 3D cannot open this link.");

bool startsWithScheme(QStringView link, QLatin1StringView scheme) {
  return link.startsWith(scheme, Qt::CaseInsensitive);
}

}  // namespace

GameLinkKind classifyGameLink(QStringView link) {
  // The prefix alone decides, so a malformed blueprint link gets the share codec's failure text
  // and not the unknown-link toast.
  if (startsWithScheme(link, QLatin1StringView("nimbrel-3d:"))) return GameLinkKind::blueprint;
  constexpr QLatin1StringView open("cragline3d://open");
  if (startsWithScheme(link, open)) {
    const QStringView rest = link.sliced(open.size());
    if (rest.isEmpty() || rest == u"/") return GameLinkKind::open;
  }
  return GameLinkKind::unknown;
}

GameLinkOpener::GameLinkOpener(CraglineStore& store, Toast toast) : store_(store), toast_(std::move(toast)) {}

GameLinkOutcome GameLinkOpener::open(const QByteArray& link) const {
  // The share codec refuses such a text before any other work; so does the opener, before the
  // text is even converted.
  const QString text =
      link.size() > static_cast<qsizetype>(kMaxGameLinkBytes) ? QString() : QString::fromUtf8(link);
  // An over-long link has become a null text. It counts as a blueprint so that the switch refuses
  // it in the words used for a bad share code.
  const GameLinkKind kind = text.isNull() ? GameLinkKind::blueprint : classifyGameLink(text);
  switch (kind) {
    case GameLinkKind::open:
      return {true, QStringLiteral("Opened Cragline 3D.")};
    case GameLinkKind::blueprint:
      if (text.isNull()) {
        const auto cause =
            nimbrel::NimbrelUGCShareCodec::failureDescription(nimbrel::ShareCodeFailure::notAShareCode);
        toast_(QStringLiteral("Invalid or incomplete NM3D share code."));
        return {false, QStringLiteral("Invalid or incomplete NM3D share code. ") +
                           QString::fromUtf8(cause.data(), static_cast<qsizetype>(cause.size()))};
      }
      return openBlueprint(text);
    case GameLinkKind::unknown:
      break;
  }
  toast_(kUnknownLinkToast);
  return {false, kUnknownLinkToast + QStringLiteral(" It opens nimbrel-3d://blueprint?code=… and "
                                                    "cragline3d://open links.")};
}

GameLinkOutcome GameLinkOpener::openBlueprint(const QString& link) const {
  // The share sheet's own import: the same decoding, failure text and share record.
  nimbrel::NimbrelBlueprintShareSheetModel sheet;
  const std::string_view app = nimbrel::rawValue(nimbrel::NimbrelAppID::tidewatch);
  sheet.setAppID(QString::fromUtf8(app.data(), static_cast<qsizetype>(app.size())));
  QString importedJson;
  // importedJson is read as soon as load() returns true, so this connection has to exist before
  // that call.
  QObject::connect(&sheet, &nimbrel::NimbrelBlueprintShareSheetModel::imported,
                   [&importedJson](const QString& json) { importedJson = json; });
  sheet.setImportText(link);
  // A failed load and JSON that does not parse both end as an empty optional, so the store changes
  // for a parsed blueprint only.
  const auto blueprint = sheet.load() ? nimbrel::readBlueprintJson(importedJson.toStdString()) : std::nullopt;
  if (!blueprint) {
    toast_(sheet.statusBanner());
    return {false, sheet.statusBanner() + u' ' + sheet.failureCause()};
  }
  store_.applyBlueprint(*blueprint);
  const QString loaded = QStringLiteral("Loaded 3D Blueprint: ") + QString::fromStdString(blueprint->title);
  toast_(loaded);
  return {true, loaded};
}

}  // namespace cragline
