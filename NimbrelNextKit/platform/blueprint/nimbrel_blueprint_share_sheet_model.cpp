/*
 * Turns one blueprint into a share package and a room invite, and turns pasted text back into a
 * blueprint. The package needs only the blueprint while the invite needs the app too, so whichever
 * input comes second completes the invite. Imported text runs from paste() or editField() through
 * setImportText(), which keeps canLoad_ in step with it, to load(), which decodes it and announces
 * the outcome by signals. The string getters return empty text while the optional value behind
 * them is missing.
 */
#include "platform/blueprint/nimbrel_blueprint_share_sheet_model.h"

#include <QLocale>
#include <QtGlobal>
#include <algorithm>
#include <string_view>

#include "core/util/unicode_text.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/util/system_clipboard.h"

namespace nimbrel {

namespace {

const QString kInvalidCodeBanner = QStringLiteral("Invalid or incomplete NM3D share code.");

// The length is passed along, so the view needs no terminating zero.
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first `count` characters (code points) of UTF-8 text.
std::string_view leadingCharacters(std::string_view utf8, std::size_t count) {
  std::size_t end = 0;
  // Each round takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // falls inside a character: for C3 A9 61 and a count of 1, `end` stops at 2. A shorter text
  // comes back whole.
  for (std::size_t taken = 0; end < utf8.size() && taken < count; ++taken) {
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  return utf8.substr(0, end);
}

// Whether the text keeps anything once white space and line breaks are trimmed from both ends,
// that is, whether it holds any other character. Stops at the first one.
bool hasContent(const QString& text) {
  for (const QChar c : text) {
    // Every white space character lies in the Basic Multilingual Plane.
    if (c.isSurrogate() || !isWhitespaceOrNewline(c.unicode())) return true;
  }
  return false;
}

}  // namespace

NimbrelBlueprintShareSheetModel::NimbrelBlueprintShareSheetModel(QObject* parent) : QObject(parent) {}

NimbrelBlueprintShareSheetModel::NimbrelBlueprintShareSheetModel(NimbrelAppID appID,
                                                                 const Nimbrel3DBlueprint& currentBlueprint,
                                                                 QObject* parent)
    : QObject(parent), app_(appID), blueprint_(currentBlueprint), blueprintGiven_(true) {
  // If the writer fails, only the JSON text stays empty; the package and the invite are made from
  // the blueprint itself.
  if (const auto json = writeBlueprintJson(currentBlueprint)) blueprintJson_ = fromUtf8(*json);
  package_ = NimbrelUGCShareCodec::encode(currentBlueprint);
  makeInvite();
}

QString NimbrelBlueprintShareSheetModel::appID() const {
  return app_ ? fromUtf8(rawValue(*app_)) : QString();
}

void NimbrelBlueprintShareSheetModel::setAppID(const QString& rawValue) {
  if (app_) {
    if (rawValue != appID()) qWarning("NimbrelBlueprintShareSheetModel: the app is fixed once given");
    return;
  }
  // An unknown value leaves app_ empty, so a later write can still supply the app.
  app_ = appIDFromRawValue(rawValue.toStdString());
  if (!app_) {
    qWarning("NimbrelBlueprintShareSheetModel: \"%s\" is no app of the portfolio", qUtf8Printable(rawValue));
    return;
  }
  makeInvite();
  emit inputsChanged();
}

void NimbrelBlueprintShareSheetModel::setCurrentBlueprint(const QString& json) {
  if (blueprintGiven_) {
    if (json != blueprintJson_)
      qWarning("NimbrelBlueprintShareSheetModel: the blueprint is fixed once given");
    return;
  }
  // Set before the JSON is read, so text that cannot be read also uses up the one chance and
  // ready() stays false. inputsChanged() goes out even then, because currentBlueprint() now
  // returns the given text.
  blueprintGiven_ = true;
  blueprintJson_ = json;
  blueprint_ = readBlueprintJson(json.toStdString());
  if (!blueprint_) {
    qWarning("NimbrelBlueprintShareSheetModel: the current blueprint is not blueprint JSON");
  } else {
    package_ = NimbrelUGCShareCodec::encode(*blueprint_);
    makeInvite();
  }
  emit inputsChanged();
}

void NimbrelBlueprintShareSheetModel::makeInvite() {
  // Each setter calls this after storing its value; returning early until both are present makes
  // their order irrelevant.
  if (!app_ || !blueprint_) return;
  invite_ = NimbrelCloudflareRoomLink::makeInvite(leadingCharacters(displayName(*app_), 3), *blueprint_);
}

QString NimbrelBlueprintShareSheetModel::title() const {
  return blueprint_ ? fromUtf8(blueprint_->title) : QString();
}

QString NimbrelBlueprintShareSheetModel::shareCode() const {
  return package_ ? fromUtf8(package_->shareCode) : QString();
}

QString NimbrelBlueprintShareSheetModel::deepLinkURL() const {
  return package_ ? fromUtf8(package_->deepLinkURL) : QString();
}

QString NimbrelBlueprintShareSheetModel::sizeCaption() const {
  if (!package_) return {};
  return QStringLiteral(
             "Compact %1-byte share code — send by message or AirDrop so anyone can open your exact "
             "3D setup.")
      .arg(package_->compressedBytes);
}

QString NimbrelBlueprintShareSheetModel::roomCode() const {
  return invite_ ? fromUtf8(invite_->roomCode) : QString();
}

QString NimbrelBlueprintShareSheetModel::previewURL() const {
  return invite_ ? fromUtf8(invite_->previewURL) : QString();
}

void NimbrelBlueprintShareSheetModel::setImportText(const QString& text) {
  if (text == importText_) return;
  importText_ = text;
  emit importTextChanged();
  // Comparing with the stored answer means canLoadChanged() goes out only when the text turns from
  // blank to non-blank or back, not at each keystroke.
  const bool can = hasContent(importText_);
  if (can != canLoad_) {
    canLoad_ = can;
    emit canLoadChanged();
  }
}

QString NimbrelBlueprintShareSheetModel::fieldText() const {
  // Sizes count UTF-16 code units. If a pair occupies units 32767 and 32768, the cut moves back to
  // 32767 and the pair is left out whole.
  if (importText_.size() <= kFieldLimit) return importText_;
  // Never split a surrogate pair.
  const qsizetype cut = importText_.at(kFieldLimit).isLowSurrogate() ? kFieldLimit - 1 : kFieldLimit;
  return importText_.left(cut);
}

QString NimbrelBlueprintShareSheetModel::fieldNote() const {
  if (importText_.size() <= kFieldLimit) return {};
  // A fixed locale gives the same digit grouping on any desktop, as in "Showing the first 32,768
  // of 40,000 characters."
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  return QStringLiteral("Showing the first %1 of %2 characters.")
      .arg(english.toString(fieldText().size()), english.toString(importText_.size()));
}

int NimbrelBlueprintShareSheetModel::paste(int start, int end, bool fromSelection) {
  const QString pasted = systemClipboardText(fromSelection);
  const qsizetype shown = fieldText().size();
  // The two ends may arrive in either order or out of range. With 40,000 units of text and the
  // whole field selected (0 to 32768), `to` becomes 40,000 below, so the paste replaces the hidden
  // rest as well.
  const qsizetype from = std::clamp<qsizetype>(std::min(start, end), 0, shown);
  qsizetype to = std::clamp<qsizetype>(std::max(start, end), 0, shown);
  // The field's end stands for the rest of a text it shows only in part.
  if (to == shown) to = importText_.size();
  QString text;
  text.reserve(importText_.size() - (to - from) + pasted.size());
  text.append(QStringView(importText_).first(from))
      .append(pasted)
      .append(QStringView(importText_).sliced(to));
  setImportText(text);
  // fieldText() is read again because setImportText() may have changed its length; the cursor must
  // not land beyond the new end.
  return static_cast<int>(std::min<qsizetype>(from + pasted.size(), fieldText().size()));
}

void NimbrelBlueprintShareSheetModel::editField(const QString& shown) {
  // For a long text the field holds only the first part. Comparing with fieldText() instead of
  // importText_ keeps an unchanged field from cutting off the hidden rest.
  if (shown != fieldText()) setImportText(shown);
}

void NimbrelBlueprintShareSheetModel::setStatus(const QString& banner, const QString& cause) {
  // Banner and cause change together under one signal, so a listener never sees a new banner
  // beside an old cause.
  if (banner == statusBanner_ && cause == failureCause_) return;
  statusBanner_ = banner;
  failureCause_ = cause;
  emit statusChanged();
}

void NimbrelBlueprintShareSheetModel::recordShare() const {
  if (!app_) {
    qWarning("NimbrelBlueprintShareSheetModel: no app given, the share is not recorded");
    return;
  }
  NimbrelPortfolioGraph::shared().recordBlueprintShared(*app_);
}

bool NimbrelBlueprintShareSheetModel::load() {
  // One successful import per sheet: it closes right after, and a second press while it slides
  // away must not load the scene again.
  if (!canLoad_ || loaded_) return false;
  ShareCodeDecoding decoded;
  // UTF-8 never takes fewer bytes than UTF-16 takes code units, so an over-long text is refused
  // here before it is converted.
  if (importText_.size() <= static_cast<qsizetype>(NimbrelUGCShareCodec::kMaxShareTextBytes)) {
    const QByteArray utf8 = importText_.toUtf8();
    decoded = NimbrelUGCShareCodec::decodeWithCause(std::string_view(utf8.constData(), utf8.size()));
  }
  // Decoding alone is not enough: imported() carries JSON, so a blueprint that cannot be written
  // back counts as a failure too, reported as notABlueprint.
  const auto json = decoded.blueprint ? writeBlueprintJson(*decoded.blueprint) : std::nullopt;
  if (!json) {
    const auto cause = decoded.blueprint ? ShareCodeFailure::notABlueprint : decoded.failure;
    setStatus(kInvalidCodeBanner, fromUtf8(NimbrelUGCShareCodec::failureDescription(cause)));
    return false;
  }
  // Set before any signal goes out, so a handler that calls load() again gets false. A failed
  // attempt returns above without setting it, and the user can correct the text and retry.
  loaded_ = true;
  recordShare();
  emit imported(fromUtf8(*json));
  setStatus(QStringLiteral("Loaded \"%1\"!").arg(fromUtf8(decoded.blueprint->title)), {});
  emit dismissRequested();
  return true;
}

bool NimbrelBlueprintShareSheetModel::share() {
  if (!package_ || package_->shareCode.empty()) return false;
  // Recorded before the copy is tried, so the press counts even if the clipboard refuses the text.
  recordShare();
  return copyToSystemClipboard(shareCode());
}

bool NimbrelBlueprintShareSheetModel::shareInvite() {
  if (!invite_) return false;
  return copyToSystemClipboard(previewURL());
}

}  // namespace nimbrel
