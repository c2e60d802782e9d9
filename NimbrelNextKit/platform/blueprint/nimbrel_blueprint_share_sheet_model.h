// The blueprint share sheet's state and actions apart from its drawing: the current scene's share
// code and room invite, the import field, the status banner and the cause of a failed import.
// NimbrelBlueprintShareSheet.qml draws it; tests drive it without a window. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_cloudflare_room_link.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/portfolio/nimbrel_app_id.h"

namespace nimbrel {

class NimbrelBlueprintShareSheetModel : public QObject {
  Q_OBJECT
  // The two inputs, fixed for the life of one sheet: each keeps the first value it is given and
  // ignores later ones. `appID` is an app's raw value ("com.nimbrel.tidewatch"); it names the app
  // that shares and gives the room prefix. `currentBlueprint` is the blueprint's JSON text (its
  // canonical form, as a blueprint's writer makes it); setting it makes the package and the invite.
  Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY inputsChanged)
  Q_PROPERTY(QString currentBlueprint READ currentBlueprint WRITE setCurrentBlueprint NOTIFY inputsChanged)
  // False until both inputs are known, or when either could not be read.
  Q_PROPERTY(bool ready READ ready NOTIFY inputsChanged)

  Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
  Q_PROPERTY(QString shareCode READ shareCode NOTIFY inputsChanged)
  Q_PROPERTY(QString deepLinkURL READ deepLinkURL NOTIFY inputsChanged)
  Q_PROPERTY(qint64 compressedBytes READ compressedBytes NOTIFY inputsChanged)
  // "Compact <bytes>-byte share code — send by message or AirDrop so anyone can open ..."
  Q_PROPERTY(QString sizeCaption READ sizeCaption NOTIFY inputsChanged)
  Q_PROPERTY(QString roomCode READ roomCode NOTIFY inputsChanged)
  Q_PROPERTY(QString previewURL READ previewURL NOTIFY inputsChanged)

  Q_PROPERTY(QString importText READ importText WRITE setImportText NOTIFY importTextChanged)
  // What the one-line import field shows: the import text, or only its first `fieldLimit`
  // characters when it is longer. Laying out megabytes in one line would stall the window for
  // seconds, and a text that long is far beyond any share code; the whole of it is still what
  // "Load 3D Scene" reads.
  Q_PROPERTY(QString fieldText READ fieldText NOTIFY importTextChanged)
  Q_PROPERTY(int fieldLimit READ fieldLimit CONSTANT)
  // Empty unless the field shows only part of the text: then a line saying how much it shows.
  Q_PROPERTY(QString fieldNote READ fieldNote NOTIFY importTextChanged)
  // "Load 3D Scene" is enabled: the import text holds something besides white space and line breaks.
  Q_PROPERTY(bool canLoad READ canLoad NOTIFY canLoadChanged)
  // Empty while there is no banner.
  Q_PROPERTY(QString statusBanner READ statusBanner NOTIFY statusChanged)
  // Why the last import failed, in one sentence; empty after a success or before any import.
  Q_PROPERTY(QString failureCause READ failureCause NOTIFY statusChanged)

 public:
  // For QML: the inputs arrive as properties when the sheet makes the model.
  explicit NimbrelBlueprintShareSheetModel(QObject* parent = nullptr);
  NimbrelBlueprintShareSheetModel(NimbrelAppID appID, const Nimbrel3DBlueprint& currentBlueprint,
                                  QObject* parent = nullptr);

  QString appID() const;
  void setAppID(const QString& rawValue);
  QString currentBlueprint() const { return blueprintJson_; }
  void setCurrentBlueprint(const QString& json);
  bool ready() const { return app_.has_value() && blueprint_.has_value(); }

  QString title() const;
  QString shareCode() const;
  QString deepLinkURL() const;
  qint64 compressedBytes() const { return package_ ? package_->compressedBytes : 0; }
  QString sizeCaption() const;
  QString roomCode() const;
  QString previewURL() const;
  const std::optional<BlueprintSharePackage>& package() const { return package_; }
  const std::optional<CloudflareRoomInvite>& invite() const { return invite_; }

  QString importText() const { return importText_; }
  void setImportText(const QString& text);
  QString fieldText() const;
  static constexpr int fieldLimit() { return kFieldLimit; }
  QString fieldNote() const;
  bool canLoad() const { return canLoad_; }
  QString statusBanner() const { return statusBanner_; }
  QString failureCause() const { return failureCause_; }

  // Ctrl+V (or a middle click, with `fromSelection`) in the import field: the clipboard's text
  // replaces the characters `start` to `end` of what the field shows (a range reaching the end of
  // a field that shows only part of the text reaches the end of the text). Returns where the cursor
  // goes in the field: just after the pasted text, or at the field's end when the field is full.
  Q_INVOKABLE int paste(int start, int end, bool fromSelection = false);
  // A typed edit: what the field now shows becomes the whole import text.
  Q_INVOKABLE void editField(const QString& shown);

  // "Load 3D Scene": decodes the import text. A blueprint records one share, is handed on through
  // imported(), sets the banner "Loaded "<title>"!" and asks for the sheet to close. Anything
  // else sets the banner "Invalid or incomplete NM3D share code." and the cause, and leaves the
  // import text as it is. Returns whether a blueprint was loaded.
  Q_INVOKABLE bool load();
  // "Share Code": copies the share code to the clipboard and records one share per press.
  // Returns whether the text reached the clipboard.
  Q_INVOKABLE bool share();
  // "Invite": copies the room's preview link to the clipboard; records nothing.
  Q_INVOKABLE bool shareInvite();

 signals:
  void inputsChanged();
  void importTextChanged();
  void canLoadChanged();
  void statusChanged();
  // A loaded blueprint as its canonical JSON, ready for the app to read and apply.
  void imported(const QString& blueprintJson);
  // The sheet should close (after a successful import).
  void dismissRequested();

 private:
  void setStatus(const QString& banner, const QString& cause);
  void makeInvite();
  void recordShare() const;

  static constexpr int kFieldLimit = 32768;

  std::optional<NimbrelAppID> app_;
  std::optional<Nimbrel3DBlueprint> blueprint_;
  bool blueprintGiven_ = false;
  bool loaded_ = false;
  QString blueprintJson_;
  std::optional<BlueprintSharePackage> package_;
  std::optional<CloudflareRoomInvite> invite_;
  QString importText_;
  bool canLoad_ = false;
  QString statusBanner_;
  QString failureCause_;
};

}  // namespace nimbrel
