// The expedition's single observable model: climbing state, the two simulated ropes, the
// shared crate, the co-op session, the simulation clock and the status line. The frame loop
// calls step() once per frame; the HUD, the shortcuts and the voice mapping call the actions.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include "cargo_body_state.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/peer/nimbrel_zero_server_session.h"
#include "core/physics/coop_shared_cargo_body.h"
#include "core/physics/verlet_cable_solver.h"
#include "core/voice/voice_command_resolution.h"
#include "expedition_action.h"
#include "platform/portfolio/portfolio_stores.h"
#include "platform/storage/store_write_status.h"

namespace nimbrel {
class NimbrelSoundFab3Foley;
}

namespace cragline {

class CraglineStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 altitudeMeters READ altitudeMeters NOTIFY altitudeMetersChanged)
  Q_PROPERTY(qint64 pitonCount READ pitonCount NOTIFY pitonCountChanged)
  Q_PROPERTY(bool belayLocked READ belayLocked NOTIFY belayLockedChanged)
  Q_PROPERTY(double windKnots READ windKnots WRITE setWindKnots NOTIFY windKnotsChanged)
  Q_PROPERTY(qint64 crewCount READ crewCount NOTIFY crewCountChanged)
  Q_PROPERTY(qint64 rockfallCounter READ rockfallCounter NOTIFY rockfallCounterChanged)
  Q_PROPERTY(float haulHeightMeters READ haulHeightMeters NOTIFY haulHeightMetersChanged)
  Q_PROPERTY(cragline::CargoBodyState cargoBody READ cargoBodyState NOTIFY cargoBodyChanged)
  // The crate's dollar value alone, notified only when it changes: what the HUD shows, without
  // re-evaluating on every frame's cargoBody notification.
  Q_PROPERTY(qint64 cargoValueUSD READ cargoValueUSD NOTIFY cargoValueUSDChanged)
  Q_PROPERTY(float simTime READ simTime NOTIFY simTimeChanged)
  Q_PROPERTY(QString statusBanner READ statusBanner NOTIFY statusBannerChanged)

 public:
  // Builds the pitch, seeds the co-op bots into crew slots 2 to 4 and runs 24 warm-up steps
  // of 1/60 s so the ropes and the crate have settled before the first frame.
  explicit CraglineStore(QObject* parent = nullptr);

  qint64 altitudeMeters() const { return altitudeMeters_; }
  qint64 pitonCount() const { return pitonCount_; }
  bool belayLocked() const { return belayLocked_; }
  double windKnots() const { return windKnots_; }
  qint64 crewCount() const { return crewCount_; }
  qint64 rockfallCounter() const { return rockfallCounter_; }
  float haulHeightMeters() const { return haulHeightMeters_; }
  CargoBodyState cargoBodyState() const { return CargoBodyState(cargoBody_); }
  qint64 cargoValueUSD() const { return cargoBody_.currentValueUSD; }
  float simTime() const { return simTime_; }
  QString statusBanner() const { return statusBanner_; }

  // The simulation itself, read by the scene every frame.
  const nimbrel::VerletCableSolver& climbingRope() const { return climbingRope_; }
  const nimbrel::VerletCableSolver& haulRope() const { return haulRope_; }
  const nimbrel::CoopSharedCargoBody& cargoBody() const { return cargoBody_; }
  nimbrel::NimbrelZeroServerSession& coopSession() { return coopSession_; }
  const nimbrel::NimbrelZeroServerSession& coopSession() const { return coopSession_; }

  // One frame; dt is clamped to [0.004, 0.033] s.
  void step(float dt);

  // The four player actions: each changes the state, plays its sound, then sets the banner.
  void toggleBelayLock();
  void placePiton();
  void haulExpeditionPack();
  void triggerAlpineGustAndRockfall();
  // The way keys, voice, the HUD and the command line reach the four actions above.
  void perform(ExpeditionAction action);
  // The HUD's form: runs the action with this id ("place_piton", as in kExpeditionActionNames);
  // any other id does nothing and gives false.
  Q_INVOKABLE bool perform(const QString& actionID);

  // The wind slider: changes the wind only (no sound, no banner).
  void setWindKnots(double knots);

  // Runs the action a resolved voice command names ("lock_belay", "place_piton", "haul_pack",
  // "trigger_gust", compared exactly); any other action id does nothing.
  void handleVoice(const nimbrel::VoiceCommandResolution& resolution);
  // The expedition as a blueprint, after saving it as "alpine_latest" in this app's workspace
  // ledger (both stores). lastBlueprintSaveStatus() says which stores the save reached.
  nimbrel::Nimbrel3DBlueprint makeBlueprint();
  // Where the latest makeBlueprint() save went; no value before the first one (or when the
  // blueprint could not be shared, so nothing was saved).
  const std::optional<nimbrel::StoreWriteStatus>& lastBlueprintSaveStatus() const {
    return lastBlueprintSaveStatus_;
  }
  // Copies altitude, wind, pitons and the belay flag from a blueprint, clamped to the game's
  // ranges; missing entries (and NaN numbers) leave their property alone. No sound, no banner.
  void applyBlueprint(const nimbrel::Nimbrel3DBlueprint& blueprint);

  // The player the actions' sounds go to; the process-wide foley player unless set.
  void setFoleyPlayer(nimbrel::NimbrelSoundFab3Foley* player) { foley_ = player; }
  // The stores the workspace ledger lives in; unless set, the standard local and shared stores
  // as the environment names them at each save. Every makeBlueprint() loads the ledger afresh
  // from them before it saves, so entries that other writers changed meanwhile are kept.
  void setWorkspaceStores(nimbrel::PortfolioStores stores) { workspaceStores_ = std::move(stores); }

  static constexpr float kMinStepSec = 0.004f;
  static constexpr float kMaxStepSec = 0.033f;
  static constexpr int kWarmUpSteps = 24;

 signals:
  void altitudeMetersChanged();
  void pitonCountChanged();
  void belayLockedChanged();
  void windKnotsChanged();
  void crewCountChanged();
  void rockfallCounterChanged();
  void haulHeightMetersChanged();
  void cargoBodyChanged();
  void cargoValueUSDChanged();
  void simTimeChanged();
  void statusBannerChanged();

 private:
  void setBelayLocked(bool locked);
  void setAltitudeMeters(qint64 meters);
  void setPitonCount(qint64 count);
  nimbrel::NimbrelSoundFab3Foley& foley();
  void setHaulHeightMeters(float meters);
  void setStatusBanner(const QString& banner);

  qint64 altitudeMeters_ = 3840;
  qint64 pitonCount_ = 3;
  bool belayLocked_ = true;
  double windKnots_ = 24.0;
  qint64 crewCount_ = 4;
  qint64 rockfallCounter_ = 0;
  float haulHeightMeters_ = 2.65f;
  nimbrel::VerletCableSolver climbingRope_;
  nimbrel::VerletCableSolver haulRope_;
  nimbrel::CoopSharedCargoBody cargoBody_;
  nimbrel::NimbrelZeroServerSession coopSession_;
  float simTime_ = 0.0f;
  QString statusBanner_;
  nimbrel::NimbrelSoundFab3Foley* foley_ = nullptr;
  std::optional<nimbrel::PortfolioStores> workspaceStores_;
  qint64 notifiedCargoValueUSD_ = 0;
  std::optional<nimbrel::StoreWriteStatus> lastBlueprintSaveStatus_;
};

}  // namespace cragline
