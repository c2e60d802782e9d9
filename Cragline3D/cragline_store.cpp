/*
 * Advances the expedition's ropes and crate one frame at a time and applies the player's actions
 * to the state they depend on. step() turns the wind, the belay flag and the haul height into rope
 * pins and crate holds, so an action shows in the simulation from the next step on. Action ids and
 * voice commands meet in perform(), and the setters signal only real changes. makeBlueprint()
 * saves and returns a summary of the state, and applyBlueprint() takes one back within limits;
 * neither covers the rope nodes, the crate or the haul height.
 */
#include "cragline_store.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/portfolio/nimbrel_app_id.h"
#include "expedition_pitch.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/portfolio/nimbrel_cloud_workspace_sync.h"

namespace cragline {

using nimbrel::CoopGrabHandle;
using nimbrel::NimbrelHapticSignature;
using nimbrel::SoundFab3FoleyCue;
using nimbrel::SoundFabAcousticSpace;
using nimbrel::Vec2f;
using nimbrel::Vec3f;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kMaxHaulHeightMeters = 4.2f;

}  // namespace

CraglineStore::CraglineStore(QObject* parent)
    : QObject(parent),
      climbingRope_(14, pitch::kLaidTopAnchor, pitch::kLaidBelayStation),
      haulRope_(10, pitch::kLaidBelayStation, pitch::kCrateStart),
      cargoBody_(nimbrel::FragileCargoType::blackBoxRecorder, pitch::kCrateStart, kGravity),
      coopSession_(nimbrel::ZeroServerMatchMode::stormRescueCoop2P),
      statusBanner_(QStringLiteral("3,840 m Summit Pitch · 4P Roped Co-Op Active")) {
  // The three bot climbers of crew slots 2 to 4, seeded once; only their history matters.
  for (std::uint8_t slot = 2; slot <= 4; ++slot) {
    // Slots start at 2 and the anchor table at 0, hence slot - 2.
    coopSession_.stepBotBackfill(slot, pitch::kCoopBotAnchors[slot - 2], 1.0f, 100);
  }

  // Leaves the clock near 24 / 60 = 0.4 s. Nothing can be connected to the signals yet, and
  // notifiedCargoValueUSD_ comes to match the crate's value here, so the first real frame does not
  // announce it as a change.
  for (int i = 0; i < kWarmUpSteps; ++i) step(1.0f / 60.0f);
}

void CraglineStore::step(float dt) {
  // Upper bound first, then the lower; written so a NaN frame time falls to the lower bound
  // instead of poisoning the clock and every rope node for good.
  float stepDt = dt > kMaxStepSec ? kMaxStepSec : dt;
  // A 0.1 s hitch is simulated as 0.033 s, so after long frames the simulation falls behind real
  // time rather than taking one large step.
  stepDt = stepDt >= kMinStepSec ? stepDt : kMinStepSec;

  simTime_ += stepDt;
  const float t = simTime_;

  // The starting 24 kt gives w = 1.08, so gx swings within 1.08 either way and gz within 0.43.
  // Their different rates keep the push from running back and forth along one line.
  const float w = static_cast<float>(windKnots_) * 0.045f;
  const float gx = std::sin(1.6f * t) * w;
  const float gz = std::cos(1.1f * t) * w * 0.4f;

  const Vec3f topAnchor{pitch::kTopAnchorX, pitch::kTopAnchorRestY + 0.04f * std::sin(0.8f * t),
                        pitch::kTopAnchorZ};

  // A locked belay lets the pack swing 6 cm to each side, a slack one 24 cm.
  const float sway = belayLocked_ ? 0.06f : 0.24f;
  // The starting haul height of 2.65 puts the pack pin at 1.40 and the highest, 4.2, at 2.95. Both
  // lie inside the clamp.
  const float packY = std::clamp(haulHeightMeters_ - 1.25f, 1.15f, 3.5f);
  const float packX = pitch::kPackPinRestX + sway * std::sin(1.3f * t);

  // The ropes and the crate do not touch each other, so they may be stepped in any order; the
  // two ropes go together, which lets their corrections overlap.
  const std::array<nimbrel::VerletCableSolver::StepRequest, 2> ropes{
      nimbrel::VerletCableSolver::StepRequest{
          &climbingRope_, topAnchor, pitch::kBelayStation, {gx, gz}, kGravity, stepDt},
      nimbrel::VerletCableSolver::StepRequest{&haulRope_,
                                              pitch::kBelayStation,
                                              Vec3f{packX, packY, pitch::kPackPinZ},
                                              {1.25f * gx, 1.25f * gz},
                                              kGravity,
                                              stepDt},
  };
  nimbrel::VerletCableSolver::stepTogether(ropes);

  // Player 1 holds at the belay station and player 2 at the bobbing top anchor computed above. The
  // belay lock changes only player 1's hold.
  const std::array<CoopGrabHandle, 2> hands{
      CoopGrabHandle{1, {-0.2f, 0.3f, 0.0f}, pitch::kBelayStation, belayLocked_ ? 2800.0f : 1200.0f, true},
      CoopGrabHandle{2, {0.2f, 0.3f, 0.0f}, topAnchor, 2600.0f, true},
  };
  cargoBody_.step(hands, pitch::kCargoFloorY, {0.0f, 0.0f}, stepDt);

  // Signals go out only after the ropes and the crate have moved, so a directly connected slot
  // reads one consistent frame.
  emit simTimeChanged();
  emit cargoBodyChanged();
  if (cargoBody_.currentValueUSD != notifiedCargoValueUSD_) {
    // Recorded before the signal, so a slot that causes another step does not see the same value
    // announced twice.
    notifiedCargoValueUSD_ = cargoBody_.currentValueUSD;
    emit cargoValueUSDChanged();
  }
}

// Each action changes the state first and sets the status line last, from the new state.

void CraglineStore::toggleBelayLock() {
  setBelayLocked(!belayLocked_);
  foley().play(SoundFab3FoleyCue::softCloseLatch, NimbrelHapticSignature::heavyLatch);
  setStatusBanner(belayLocked_ ? QStringLiteral("Belay Brake Locked · Rope Tension Nominal")
                               : QStringLiteral("Belay Slack — Paying Out Lead Rope"));
}

void CraglineStore::placePiton() {
  // Both numbers always change, so they are written and signalled here without the setters'
  // equality test. The first piton on a fresh store gives #4 at 3875 m.
  pitonCount_ += 1;
  emit pitonCountChanged();
  altitudeMeters_ += 35;
  emit altitudeMetersChanged();
  foley().setAcousticSpace(SoundFabAcousticSpace::outdoorOpen);
  foley().play(SoundFab3FoleyCue::softCloseLatch, NimbrelHapticSignature::heavyLatch);
  setStatusBanner(QStringLiteral("Titanium Piton #%1 Anchored · %2 m").arg(pitonCount_).arg(altitudeMeters_));
}

void CraglineStore::haulExpeditionPack() {
  // At the cap the setter finds no change and sends no signal, but the sound still plays.
  setHaulHeightMeters(std::min(haulHeightMeters_ + 0.45f, kMaxHaulHeightMeters));
  foley().play(SoundFab3FoleyCue::steelHawserCreak, NimbrelHapticSignature::softClick);
  setStatusBanner(QStringLiteral("Hauling $") + QLocale().toString(cargoBody_.currentValueUSD) +
                  QStringLiteral(" Expedition Pack Up Pitch!"));
}

void CraglineStore::triggerAlpineGustAndRockfall() {
  // Alternates between storm and calm: 24 kt becomes 48, then 22, then 48 again. The rockfall
  // counter rises on both kinds of call, while the banner below follows the new wind.
  setWindKnots(windKnots_ > 38.0 ? 22.0 : 48.0);
  rockfallCounter_ += 1;
  emit rockfallCounterChanged();
  foley().play(SoundFab3FoleyCue::steelHawserCreak, NimbrelHapticSignature::rumbleImpact);
  setStatusBanner(windKnots_ > 38.0 ? QStringLiteral("48 kt Crosswind & Loose Granite Rockfall!")
                                    : QStringLiteral("Summit Wind Stabilized (22 kt)"));
}

void CraglineStore::perform(ExpeditionAction action) {
  switch (action) {
    case ExpeditionAction::toggleBelayLock:
      toggleBelayLock();
      return;
    case ExpeditionAction::placePiton:
      placePiton();
      return;
    case ExpeditionAction::haulExpeditionPack:
      haulExpeditionPack();
      return;
    case ExpeditionAction::triggerAlpineGustAndRockfall:
      triggerAlpineGustAndRockfall();
      return;
  }
}

bool CraglineStore::perform(const QString& actionID) {
  // expeditionActionFromID takes a view, so the bytes must stay alive in this local until it
  // returns.
  const QByteArray utf8 = actionID.toUtf8();
  const auto action = expeditionActionFromID(std::string_view(utf8.constData(), std::size_t(utf8.size())));
  if (action) perform(*action);
  return action.has_value();
}

void CraglineStore::handleVoice(const nimbrel::VoiceCommandResolution& resolution) {
  if (const auto action = expeditionActionFromID(resolution.actionID)) perform(*action);
}

nimbrel::Nimbrel3DBlueprint CraglineStore::makeBlueprint() {
  nimbrel::Nimbrel3DBlueprint blueprint{
      1,
      nimbrel::BlueprintSceneKind::defenseArena,
      QStringLiteral("Alpine Pitch %1m · %2 Pitons").arg(altitudeMeters_).arg(pitonCount_).toStdString(),
      windKnots_ > 35.0 ? "stormGust" : "alpenglow",
      {{"altM", double(altitudeMeters_)}, {"windKt", windKnots_}, {"pitons", double(pitonCount_)}},
      {{"belayLocked", belayLocked_}},
      {},
  };
  // A fresh sync per save: it loads what both stores hold now, so the save merges into the
  // current ledger rather than into a copy loaded long ago.
  nimbrel::NimbrelCloudWorkspaceSync ledger(
      nimbrel::NimbrelAppID::tidewatch,
      workspaceStores_ ? *workspaceStores_ : nimbrel::PortfolioStores::standard());
  ledger.saveBlueprint("alpine_latest", blueprint);
  // Copied out before the ledger goes out of scope; each call replaces the status of the one
  // before.
  lastBlueprintSaveStatus_ = ledger.lastWriteStatus();
  return blueprint;
}

namespace {

// Truncates toward zero and clamps to [lo, hi]; values beyond the range (infinities included)
// take the nearest bound, so the conversion to an integer is always defined.
qint64 truncatedClamp(double v, qint64 lo, qint64 hi) {
  // Callers must rule out NaN first: it fails both comparisons and would reach the cast, which is
  // undefined for it. For altitude, 3840.9 gives 3840 and 9000 gives 8848.
  if (v <= double(lo)) return lo;
  if (v >= double(hi)) return hi;
  return static_cast<qint64>(std::trunc(v));
}

}  // namespace

// Each entry is handled on its own, so a partial blueprint changes just what it names. Wind is
// clamped here because setWindKnots() stores whatever it is given.
void CraglineStore::applyBlueprint(const nimbrel::Nimbrel3DBlueprint& blueprint) {
  const auto& p = blueprint.parameters;
  if (auto it = p.find("altM"); it != p.end() && !std::isnan(it->second)) {
    setAltitudeMeters(truncatedClamp(it->second, 1200, 8848));
  }
  if (auto it = p.find("windKt"); it != p.end() && !std::isnan(it->second)) {
    setWindKnots(std::clamp(it->second, 5.0, 65.0));
  }
  if (auto it = p.find("pitons"); it != p.end() && !std::isnan(it->second)) {
    setPitonCount(truncatedClamp(it->second, 1, 12));
  }
  if (auto it = blueprint.flags.find("belayLocked"); it != blueprint.flags.end()) {
    setBelayLocked(it->second);
  }
}

nimbrel::NimbrelSoundFab3Foley& CraglineStore::foley() {
  // The store holds a plain pointer and never deletes the player, so a player that was set must
  // outlive its use here.
  return foley_ ? *foley_ : nimbrel::NimbrelSoundFab3Foley::shared();
}

void CraglineStore::setAltitudeMeters(qint64 meters) {
  // Returning early on an equal value keeps bindings from being re-evaluated for nothing. The
  // field is written before the signal, so slots read the new value; the setters below work the
  // same way.
  if (altitudeMeters_ == meters) return;
  altitudeMeters_ = meters;
  emit altitudeMetersChanged();
}

void CraglineStore::setPitonCount(qint64 count) {
  if (pitonCount_ == count) return;
  pitonCount_ = count;
  emit pitonCountChanged();
}

void CraglineStore::setBelayLocked(bool locked) {
  if (belayLocked_ == locked) return;
  belayLocked_ = locked;
  emit belayLockedChanged();
}

void CraglineStore::setWindKnots(double knots) {
  if (windKnots_ == knots) return;
  windKnots_ = knots;
  emit windKnotsChanged();
}

void CraglineStore::setHaulHeightMeters(float meters) {
  if (haulHeightMeters_ == meters) return;
  haulHeightMeters_ = meters;
  emit haulHeightMetersChanged();
}

void CraglineStore::setStatusBanner(const QString& banner) {
  if (statusBanner_ == banner) return;
  statusBanner_ = banner;
  emit statusBannerChanged();
}

}  // namespace cragline
