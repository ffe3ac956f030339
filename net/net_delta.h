// The unit images of the battle traffic and the server's memory of what it sent: the full soldier,
// team, vehicle and weapon images written from and read into the instances field by field, the
// per-client shadows, the comparers that name the changed fields, the two delta messages and the
// message bundle of one battle tick.
#pragma once
#include <cstdint>

#include "net/net_msg.h"

struct SoldierInstance;
struct TeamInstance;
struct VehicleInstance;
struct WeaponInstance;

constexpr int32_t kSoldierImageBytes = 136, kTeamImageBytes = 164, kVehicleImageBytes = 140, kVehicleUpdateBytes = 56,
                  kWeaponImageBytes = 24;
constexpr int32_t kVehicleLayoutWords = 13;
// A bundle holds at most 10,239 bytes: a message that would reach the capacity is sent at once.
constexpr int32_t kBundleCapacity = 10240;

// Full images (the id included). The writers read the instance as it stands; the soldier writer
// puts changedSlot at +80. The readers write every carried field; marker colours arrive as
// palette indexes and are stored as 16-bit colours.
void net_WriteSoldierImage(const SoldierInstance& soldier, uint8_t changedSlot, uint8_t* image);
void net_ReadSoldierImage(const uint8_t* image, SoldierInstance& soldier);
void net_WriteTeamImage(const TeamInstance& team, uint8_t* image);
void net_ReadTeamImage(const uint8_t* image, TeamInstance& team);
void net_WriteVehicleImage(const VehicleInstance& vehicle, uint8_t* image);
void net_ReadVehicleImage(const uint8_t* image, VehicleInstance& vehicle);
void net_WriteVehicleUpdate(const VehicleInstance& vehicle, uint8_t* image);
void net_ReadVehicleUpdate(const uint8_t* image, VehicleInstance& vehicle);
// The weapon image names the weapon by its place in the pool (its own index field, outside the
// pool); a weapon whose own index field was cleared (a spent flame thrower) carries state bit 3.
void net_WriteWeaponImage(const WeaponInstance& weapon, uint8_t* image);
void net_ReadWeaponImage(const uint8_t* image, WeaponInstance& weapon);
// The weapon's place in the battle's weapon pool; its own index field when it lies outside.
int32_t net_WeaponSlot(const WeaponInstance& weapon);

// Shadows of the one client (peerIndex 0); other indexes have none.
void net_CreateShadows(int32_t peerIndex);
void net_FreeShadows(int32_t peerIndex);
bool net_HasShadows(int32_t peerIndex);
void net_StoreSoldierShadow(const uint8_t* image, int32_t peerIndex);
void net_StoreTeamShadow(const uint8_t* image, int32_t peerIndex);
void net_StoreWeaponShadow(const uint8_t* image, int32_t peerIndex);
// True when what the vehicle's update carries changed since the last time it was asked (or there
// is no shadow for it); the shadow takes the new values.
bool net_VehicleUpdateChanged(const VehicleInstance& vehicle, int32_t peerIndex);

// Comparers: n -1 send the full image, 0 unchanged, else the payload length with the masks set;
// the shadow takes the current values of the changed fields.
int32_t net_CompareSoldier(const SoldierInstance& soldier, int32_t peerIndex, uint32_t masks[2]);
int32_t net_CompareTeam(const TeamInstance& team, int32_t peerIndex, uint32_t masks[3]);
// 0 unchanged, 2 changed or no shadow.
int32_t net_CompareWeapon(const WeaponInstance& weapon, int32_t peerIndex);
int32_t net_VehicleLayoutChanged(int32_t peerIndex, uint8_t side, int32_t index);
void net_CopyVehicleLayout(int32_t peerIndex, uint8_t side, int32_t index);

// The two delta messages; length 0 when n is not positive.
NetPacket net_PackSoldierDelta(const SoldierInstance& soldier, uint8_t changedSlot, int32_t n, uint32_t mask1,
                               uint32_t mask2);
NetPacket net_PackTeamDelta(const TeamInstance& team, int32_t n, uint32_t mask1, uint32_t mask2, uint32_t mask3);
// Apply a delta whose whole length has been checked; false when its masks and n disagree (nothing
// written). slot receives the changed action slot (255 when none).
bool net_ApplySoldierDelta(const uint8_t* msg, int32_t length, SoldierInstance& soldier, uint8_t* slot);
bool net_ApplyTeamDelta(const uint8_t* msg, int32_t length, TeamInstance& team);

// Bundle: a message goes into the peer's bundle when bundling applies and it fits, else at once.
// True when queued or sent.
bool net_QueueOrSend(int32_t peerIndex, const uint8_t* msg, int32_t length);
// Whether a bundled message is queued now: battle started, the other side began, not leaving.
bool net_BundlingApplies();
int32_t net_BundleLength();

// SM_UNIT_COUNTS has gone out in this battle: no unit message is sent before it.
bool net_GetUnitCountsSent();
void net_SetUnitCountsSent(bool sent);
