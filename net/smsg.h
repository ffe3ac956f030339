// Server packers of the set-up, session and pause messages. Each Pack function builds the bytes;
// each sender packs and sends to the record's client (nothing without a connection).
#pragma once
#include <cstdint>

#include "net/net_msg.h"

NetPacket smsg_PackClock(int32_t clock, int32_t cohesion0, int32_t cohesion1);
NetPacket smsg_PackFileBegin(const char* path, uint32_t size, uint8_t kind);
// Nothing (length 0) for a count outside 0..512.
NetPacket smsg_PackFileChunk(const uint8_t* bytes, int32_t count, uint16_t sequence);
NetPacket smsg_PackChat(const char* name, const char* text, int32_t colour);
NetPacket smsg_PackPause(uint8_t bits);
NetPacket smsg_PackVersion(const char* text);
NetPacket smsg_PackScreenMode(int32_t mode);
NetPacket smsg_PackNotify(int32_t code);
NetPacket smsg_PackGameSpeed(int32_t setting);
NetPacket smsg_PackStrategicResult(uint8_t result0, uint8_t result1);
// The sender's 1,056-byte strategic turn block (the client's message has the same layout).
NetPacket smsg_PackStrategicTurn(const uint8_t* block);
NetPacket smsg_PackPlayerName(const char* name);
NetPacket smsg_PackGameSetup();

bool smsg_Clock(PeerRecord* peer, int32_t clock, int32_t cohesion0, int32_t cohesion1);
bool smsg_FileBegin(PeerRecord* peer, const char* path, uint32_t size, uint8_t kind);
bool smsg_FileChunk(PeerRecord* peer, const uint8_t* bytes, int32_t count, uint16_t sequence);
bool smsg_Chat(PeerRecord* peer, const char* name, const char* text, int32_t colour);
bool smsg_Pause(PeerRecord* peer, uint8_t bits);
bool smsg_GroupsReady(PeerRecord* peer);
bool smsg_GameStart(PeerRecord* peer);
bool smsg_BattleBegun(PeerRecord* peer);
bool smsg_Version(PeerRecord* peer, const char* text);
bool smsg_ScreenMode(PeerRecord* peer, int32_t mode);
bool smsg_Notify(PeerRecord* peer, int32_t code);
bool smsg_GameSpeed(PeerRecord* peer, int32_t setting);
bool smsg_StrategicResult(PeerRecord* peer, uint8_t result0, uint8_t result1);
bool smsg_StrategicTurn(PeerRecord* peer, const uint8_t* block);
bool smsg_PlayerName(PeerRecord* peer);
bool smsg_GameSetup(PeerRecord* peer);

struct SoldierInstance;
struct TeamInstance;
struct VehicleInstance;
struct WeaponInstance;

// Unit state. Nothing goes out before SM_UNIT_COUNTS of this battle, for an index outside the
// side's array, or without a connection; the images go into the bundle when bundling applies.
bool smsg_UnitCounts(PeerRecord* peer);
bool smsg_SoldierFull(PeerRecord* peer, SoldierInstance& soldier, uint8_t changedSlot);
bool smsg_TeamFull(PeerRecord* peer, TeamInstance& team);
bool smsg_VehicleFull(PeerRecord* peer, const VehicleInstance& vehicle);
bool smsg_VehicleUpdate(PeerRecord* peer, const VehicleInstance& vehicle);
bool smsg_Weapon(PeerRecord* peer, const WeaponInstance& weapon);
bool smsg_StateComplete(PeerRecord* peer);
bool smsg_TeamRefresh(PeerRecord* peer, const TeamInstance& team);
bool smsg_TeamMark(PeerRecord* peer, const TeamInstance& team);
bool smsg_TeamCount(PeerRecord* peer, uint8_t side, int16_t count);
bool smsg_SoldierDelta(PeerRecord* peer, const SoldierInstance& soldier, uint8_t changedSlot, int32_t n, uint32_t mask1,
                       uint32_t mask2);
bool smsg_TeamDelta(PeerRecord* peer, const TeamInstance& team, int32_t n, uint32_t mask1, uint32_t mask2,
                    uint32_t mask3);
// SM_BUNDLE of the bytes; nothing before SM_UNIT_COUNTS, without a connection or for length 0.
bool smsg_Bundle(PeerRecord* peer, int32_t length, const uint8_t* data);

// Battle events.
NetPacket smsg_PackUnitCounts();
// Nothing (length 0) when a text is 255 characters or longer.
NetPacket smsg_PackTeamMessage(const TeamInstance& team, const char* text1, const char* text2, int32_t tag,
                               int32_t kind);
NetPacket smsg_PackSoldierHit(const SoldierInstance& soldier, int32_t hitKind, int32_t startTick, int32_t hitType);
NetPacket smsg_PackVehicleEvent(const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now);
NetPacket smsg_PackBattleState(uint8_t code, int32_t value0, int32_t value1);
NetPacket smsg_PackSound(int32_t type, int32_t side, int32_t x, int32_t y);
NetPacket smsg_PackCeasefire(uint8_t side, uint8_t kind);
NetPacket smsg_PackDeadline(int32_t tick);
NetPacket smsg_PackSupportAvailable(uint8_t kind1, uint8_t kind2, uint8_t kind3);
NetPacket smsg_PackMapPointOwner(uint8_t point, uint8_t owner);
NetPacket smsg_PackTeamRefresh(uint8_t side, int16_t index);
NetPacket smsg_PackTeamMark(uint8_t side, int16_t index, uint8_t mark);
NetPacket smsg_PackTeamCount(uint8_t side, int16_t count);
bool smsg_TeamMessage(PeerRecord* peer, const TeamInstance& team, const char* text1, const char* text2, int32_t tag,
                      int32_t kind);
bool smsg_SoldierHit(PeerRecord* peer, const SoldierInstance& soldier, int32_t hitKind, int32_t startTick,
                     int32_t hitType);
bool smsg_VehicleEvent(PeerRecord* peer, const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now);
bool smsg_BattleState(PeerRecord* peer, int32_t value0, int32_t value1);
bool smsg_BattleEnd(PeerRecord* peer);
bool smsg_Sound(PeerRecord* peer, int32_t type, int32_t side, int32_t x, int32_t y);
bool smsg_Ceasefire(PeerRecord* peer, uint8_t side, uint8_t kind);
bool smsg_Deadline(PeerRecord* peer, int32_t tick);
bool smsg_SupportAvailable(PeerRecord* peer, uint8_t kind1, uint8_t kind2, uint8_t kind3);
bool smsg_MapPointOwner(PeerRecord* peer, uint8_t point, uint8_t owner);
NetPacket smsg_PackAirStrike(int32_t x, int32_t y, int32_t heading);
bool smsg_AirStrike(PeerRecord* peer, int32_t x, int32_t y, int32_t heading);
// A flame jet: its map pixel, its angle (sent as radians times 10,000, truncated) and its length.
NetPacket smsg_PackEffectValue(int32_t x, int32_t y, float angle, int32_t length);
bool smsg_EffectValue(PeerRecord* peer, int32_t x, int32_t y, float angle, int32_t length);
bool smsg_BattleDataBegin(PeerRecord* peer);

struct GameRecord;
struct SoldierRecord;
struct Roster;
// The game record's battle results after a battle: both ScoreRecord pairs, the current map's
// control grid, the cease-fire requests and the status fields.
NetPacket smsg_PackCampaignState(const GameRecord& record);
bool smsg_CampaignState(PeerRecord* peer);
// One entry of a side's battle soldier table; nothing (length 0) for a side or index outside it.
NetPacket smsg_PackBattleRosterSoldier(const SoldierRecord& entry, uint8_t side, int16_t index);
bool smsg_BattleRosterSoldier(PeerRecord* peer, const SoldierRecord& entry, uint8_t side, int16_t index);
// The entry at the position of a battle group's roster (nothing for a position outside its table).
bool smsg_RosterSoldier(PeerRecord* peer, const Roster& roster, int32_t position);
bool smsg_RosterVehicle(PeerRecord* peer, const Roster& roster, int32_t position);
bool smsg_RosterTeam(PeerRecord* peer, const Roster& roster, int32_t position);
bool smsg_BattleDataEnd(PeerRecord* peer);

struct OrderRecord;
struct TimedMapEffect;
struct TileEffect;
// The events of the battle's effects and the order messages (SM_ORDER carries the record whole).
NetPacket smsg_PackEffect(const TimedMapEffect& effect);
bool smsg_Effect(PeerRecord* peer, int32_t index);  // nothing for an index outside the table
bool smsg_TileEffect(PeerRecord* peer, const TileEffect& effect);
bool smsg_Order(PeerRecord* peer, const OrderRecord& record);
NetPacket smsg_PackOrderRemove(int8_t side, int16_t teamIndex, int32_t finished);
bool smsg_OrderRemove(PeerRecord* peer, int8_t side, int16_t teamIndex, int32_t finished);
NetPacket smsg_PackOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
bool smsg_OrderUpdate(PeerRecord* peer, int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
// The reserved flee prompt with its text number; no flow of this system sends it.
bool smsg_FleePrompt(PeerRecord* peer, int32_t text);
