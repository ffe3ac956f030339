// Vehicles in battle: the per-tick update of protection, cover and crew seats, crew stations and
// duties, facing classes and armour, damage, mount turning, weapon values and the aircraft choice.
#pragma once
#include <cstdint>

#include "data/instance_types.h"
#include "map/map_types.h"

struct VehicleType;
struct RosterVehicle;

// Drive modes of a vehicle (the drive-state field).
enum DriveState : int32_t {
  kDriveNone = 0,
  kDriveReverse = 1,
  kDriveStopped = 2,
  kDriveCareful = 3,
  kDriveNormal = 4,
  kDriveFast = 5,
};
// Duties of a crewman at his station.
enum VehicleDuty : uint8_t { kDutyCommand = 0, kDutyDrive = 1, kDutyLayGun = 2, kDutySecondGunner = 3 };
inline constexpr uint8_t kNotInCrew = 7;  // crew station of a soldier who is not in the crew
inline constexpr int kCrewStations = 7;
inline constexpr int kDriverStation = 1;
// Modes of the gun crew around a gun.
enum GunCrewMode : int32_t { kGunLifted = 0, kGunPlaced = 1, kGunMoving = 2 };
// Damage kinds passed to veh_ApplyDamage (the condition bits).
enum VehicleDamage : int32_t {
  kDamageMinor = 1,
  kDamageImmobilise = 2,
  kDamageDestroy = 8,
  kDamageBurn = 16,
  kDamageExplode = 32,
};

// ---- Records and type properties ----
const VehicleType* veh_TypeOf(const VehicleInstance& vehicle);             // null when the type is not loaded
TeamInstance* veh_TeamOf(const VehicleInstance& vehicle);                  // null without a team
SoldierInstance* veh_CrewAt(const VehicleInstance& vehicle, int station);  // null when empty
// A fit crewman: a soldier with a type, HealthState below 3 and not captive, gone or led off.
bool veh_IsFit(const SoldierInstance& soldier);
bool veh_StationFit(const VehicleInstance& vehicle, int station);
// Elements the hull covers along its facing, 1..3 (the type's footprint size, clamped).
int32_t veh_Length(const VehicleType& type);
// The type's speed limit; 0 for a type that cannot move.
int16_t veh_MaxSpeed(const VehicleType& type);
// Column of the element types' vehicle movement values for this type.
uint8_t veh_GroundClass(const VehicleType& type);
// Ground value of an element type for the type's ground class (0: the class cannot use it).
int32_t veh_GroundValue(const VehicleType& type, int16_t elementType);
// How the turret follows the hull: 1 always pointing where the hull points, 2 turning on its own.
int32_t veh_MountKind(const VehicleType& type);
// 2 when the mount can be laid (a mount in use), else 0.
int32_t veh_LayingKind(const VehicleType& type, int mount);
// Ticks the mount needs to turn 8 Direction units.
int32_t veh_MountTurnTime(const VehicleType& type, int mount);
// Protection of the mount's crew (0 none) and its enclosure (0 open).
int32_t veh_MountProtection(const VehicleType& type, int mount);
int32_t veh_MountEnclosure(const VehicleType& type, int mount);
// 1 when the gun is worked from outside the vehicle.
uint8_t veh_GunExposed(const VehicleType& type, int mount, int gun);

// ---- Small geometry shared by the vehicle modules ----
int8_t veh_TurnOnce(int facing, uint8_t clockwise);  // one plain Facing step
int8_t veh_HullFacing(const VehicleInstance& vehicle);
// One element step toward the Facing; false (position unchanged) when it leaves the map.
bool veh_StepElement(int facing, int16_t& tile, uint8_t& element);
const ElementType* veh_ElementTypeAt(int16_t tile, uint8_t element);  // null off the map

// ---- Per-tick update and the gun crew ----
void veh_Think(VehicleInstance& vehicle);
// Lifts (0), places (1) or walks (2, duration = the step's ticks) every fit crewman around the gun.
void veh_GunCrewState(VehicleInstance& vehicle, int32_t mode, int32_t duration);
void veh_PlaceCrewman(VehicleInstance& vehicle, SoldierInstance& soldier, int station, int32_t mode, int32_t duration);
// Protection and cover of the vehicle at (tile, element) toward direction 0..9 (8 above, 9 below).
void veh_DirectionValues(VehicleInstance& vehicle, int16_t tile, uint8_t element, int direction, int32_t& protection,
                         int32_t& cover);
// Raises protection and cover by the elements one step from (tile, element) toward d, d + 1 and d - 1.
void veh_SideProtection(int16_t ownType, int direction, int16_t tile, uint8_t element, int32_t& protection,
                        int32_t& cover);

// One vehicle record's defaults; its weapon entries and racks stay as the builder set them.
void veh_InitVehicleInstance(int32_t index, uint8_t side);

// ---- Crew, armour and weapons ----
// 0 on the mount's facing .. 4 opposite; 5 from above (8), 6 from below (9).
int32_t veh_FacingClass(const VehicleInstance& vehicle, int mount, int facing);
uint8_t veh_CrewStation(const SoldierInstance& soldier, const VehicleInstance& vehicle);  // 0..6, 7 none
uint8_t veh_CrewDutyOf(const SoldierInstance& soldier, const VehicleInstance& vehicle);
// 1 when this call destroyed a vehicle that was not yet destroyed, else 0.
int32_t veh_ApplyDamage(VehicleInstance& vehicle, int32_t hitPart, int32_t kind, uint8_t quiet);
bool veh_MainGunInHand(const VehicleInstance& vehicle, const SoldierInstance& soldier);
// Smallest armour toward a Facing (0..7, 8 from above, 255 any) in column 0..2; 10000 when none.
int32_t veh_ArmourToward(const VehicleInstance& vehicle, uint8_t facing, int32_t column);
// Turns mount 0 (hull) or 1 (turret) to Direction 0..127: its current direction (setTarget 0) or
// its target direction (setTarget 1).
void veh_SetMountDirection(VehicleInstance& vehicle, int mount, int16_t direction, uint8_t setTarget);
int32_t veh_BestBandValue(const VehicleInstance& vehicle, int16_t range);  // range in half-elements
bool veh_HasUsableWeapon(const VehicleInstance& vehicle);
uint8_t veh_PickAircraftType(uint8_t side);  // 255 none; one draw when there is any
// Whether the vehicle is hull-down toward the facing at the height level (0..2): the element two
// steps that way shelters its hull. Never from above or at level 2.
bool veh_IsHullDown(const VehicleInstance& vehicle, uint8_t facing, int32_t level);
