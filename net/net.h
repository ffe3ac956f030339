// The multiplayer network: the session state every subsystem asks about, the per-frame service,
// the link-up handshake, the begin-battle exchange, pause and game speed.
#pragma once
#include <cstdint>

#include "base/net_role.h"
#include "net/cmsg.h"
#include "net/dp.h"

struct TeamInstance;

constexpr char kNetVersionText[] = "5.0 2000.02.09.01";
// The session record (base/net_role.h).
NetSessionState* net_State();
// Back to the initial values (start-up; tests).
void net_ResetState();

// This machine's role, as the lower folders ask it through base/net_role.h.
bool net_RoleIsServer();
bool net_RoleIsClient();

void net_Init();      // start-up: transport, defaults, game speed factor from preference 5
void net_Shutdown();  // stops the transport, frees the lobby record, releases the session
// 3 when the link is up, 1 when down.
int32_t net_GetLinkState();
// Clears the version and dropped flags, creates this machine's player, clears both pause bytes.
int32_t net_OpenLink();
void net_BeginBattle();
void net_OnPeerBegan();
void net_ApplyPeerPause(uint8_t bits);
void net_SendVersion();
void net_StorePeerVersion(const char* text);
void net_SetVersionReceived(uint8_t on);
// The game speed factor in use (the client's from the last SM_GAME_SPEED).
float net_GetSpeedFactor();
void net_SetSpeedFactor(float factor);
bool net_CheckVersion();
void net_CheckSessionValues(const int32_t values[6]);
void net_FollowPeerToMenu(int32_t mode);
int32_t net_GetPeerScreenMode();
// Tells the other player which screen mode this machine shows (0: a modal window is open).
void net_SendScreenMode(int32_t mode);
// Client: a deploying team turned at once; CM_NEW_SCAN_DIRECTION with its new facing.
void net_SendScanDirection(TeamInstance* team);
// Server: SM_GAME_SETUP to the client when it is connected.
void net_GateGameSetup();
// Server: the start button of the network screen, SM_GAME_START.
void net_SendGameStart();
// Client, once the battle has started: the selected team (none: side 255, index -1).
void net_ReportSelectedTeam(const TeamInstance* team);
// Client: sends this machine's display options to the server.
void net_SendClientOptions();
// Server: the battle clock advanced; SM_CLOCK to a client that may get battle data while the
// battle is active, one more unanswered clock.
void net_SendClock();
// The side cohesion values of the last SM_CLOCK (client).
int32_t net_PeerCohesion(int32_t side);
void net_SetPeerCohesion(int32_t side0, int32_t side1);
// Chat line of this player to the other one.
void net_SendChat(const char* text, int32_t colour);
// Trace sink of the network code: discards everything.
void net_Trace(const char* format, ...);
// One pass of the network service; 0 while the battle tick must wait for the client, else 1.
int32_t net_Service();
// Server: opens (1) or closes (0) the running game to joining.
void net_SetJoinable(int32_t open);
// Pause bits: 1 pause, 2 suspended, 253 clears suspended, 254 clears both players' pause bits.
void net_SetPauseFlags(uint8_t value, uint8_t flag);
void net_OnConnectionLost();
// Server: the client has not reported its battle set up; client: the battle's full state has not
// arrived (false outside a network game).
bool net_IsPeerNotReady();
// Server only: sends a side sound to the client (x and y -1 for a sound without position).
void net_SendSound(int32_t type, int32_t side, int32_t x, int32_t y);

struct StrategicTurnBlock;
struct SupportBlock;
struct ForcePool;

void net_BattleSetupDone();
// The battle result exchanged at the end of a network battle; the code itself otherwise.
uint8_t net_SyncBattleResult();
// Swaps the strategic turn block with the peer: sends this side's, waits for the other side's and
// copies it over the block. Unchanged when there is no network game or the wait ended on Escape, a
// dropped link or the end of the network game.
void net_ExchangeStrategicTurn(StrategicTurnBlock* block);
// Keeps a copy of the other side's 1,056-byte strategic turn block until the exchange takes it.
void net_StorePeerTurn(const uint8_t* bytes);
void net_FlushBundle();
void net_SendCeasefire(uint8_t side, int16_t kind);
// Raised by the client's handler when the host has saved after a turn.
extern uint8_t net_HostSavedFlag;
// Lobby-launched runs: ends the running report of a network game to the lobby, when there is one,
// and frees it.
void net_EndLobbyReport();
// The outside lobby service's web page in the browser; its client program "lobbyclient.exe" of the
// program's folder. False when it could not be opened or started.
bool net_OpenLobbyPage();
bool net_StartLobbyProgram();
void net_PeriodicUpdate();
// Client: asks for the host's game file and waits for it; true when it arrived and was unpacked
// (a failure is shown), false when the wait ended otherwise.
bool net_RequestGameFile();
// Start of a network game on both machines (the server when both players are ready, the client
// on the server's start message): the server builds or resumes the game and saves it for the
// client, the client receives and loads it; then both go to the battle groups or the strategic turn.
void net_StartGame();
// The size of the container the host announced (progress of the client's wait).
void net_SetExpectedTransfer(uint32_t total);
struct TeamInstance;
// Client: the team under the cursor (null for none), sent to the server once the battle has started,
// only when it changed and at most once every 5 battle ticks.
void net_ReportHoverUnit(const TeamInstance* team);
void net_ResetBattle();
void net_SendBattleEnd();
void net_SendBattleEndData();
void net_WaitBattleEndData();
// Server: SM_NOTIFY with the code when the link is up; the send's result (0 when not sent).
int32_t net_SendNotify(int32_t code);
void net_GateStrategicResult(uint8_t entrySide0, uint8_t entrySide1);
void net_GateSupportAvailable(const SupportBlock* block);
void net_SetResultsRequested(uint8_t on);
void net_SetBattleDataComplete(uint8_t on);
void net_SetPeerScreenMode(int32_t mode);
void net_SetStrategicResultFlag(uint8_t value);
uint8_t net_StrategicResultFlag();
uint8_t net_SideResult(int32_t side);
// The banner that says this player waits for the other one.
void net_ShowPeerWaitBanner();
// The server's strategic result of one side, kept until the operation manager reads it.
void net_SetSideResult(int32_t side, uint8_t value);
// The battle-group screen is done: SM_GROUPS_READY from the server, CM_GROUPS_READY from the client.
void net_SendGroupsReady();
// Client: the 20 slots of its force pool, one CM_FORCE_POOL_UNIT each.
void net_SendForcePoolUnits(const ForcePool& pool);
// Client: the names of the roster teams of its battle group (that index in the game record's list).
void net_SendTeamNames(int32_t group);
// The other player has finished the battle-group screen: the peer-ready flag and a chat line; when
// this player on the battle-group screen is ready already, the battle is launched.
void net_OnPeerGroupsReady();
// The client's battle-group data (its team names or force-pool slots) has arrived on the server.
void net_SetClientDataArrived(uint8_t on);
uint8_t net_ClientDataArrived();
// Server: services the network until the client's battle-group data has arrived, then clears the
// mark; true when it came, false when Escape, a dropped link or the end of the network game ended
// the wait.
bool net_WaitGroupsReady();
// The other player pressed on from the strategic map (notice 17): the peer-ready flag; when
// this player already waits, the banner goes, and with a mode (not 0) the screens move on (clearing
// both flags first when asked).
void net_OnPeerPressedOn(int32_t modeIfWaiting, bool clearFlags);
// The other player pressed Continue on its debriefing (notice 16): the debriefing's peer-continue is set.
void net_OnPeerContinued();
uint8_t net_PeerGroupsReady();
// Client: its battle group's roster to the server: section -1, the 150 soldiers, section 0 with the
// soldier count, the 15 vehicles, section 1, the 15 teams, section 2 (all entries, whatever the group
// holds).
void net_SendBattleGroupRoster();
// Server, on the client's section -1: empties the client group's roster and serves the link until
// section 2 has arrived, Escape or a dropped link (the connection is closed) or the game's end.
void net_WaitClientRoster();
// The last roster section mark received from the client (-1 while the roster comes).
void net_SetRosterSection(int32_t code);
int32_t net_RosterSection();
void net_SetPeerGroupsReady(uint8_t value);
// The speed factor of the game: 1.0, 2.0 or 4.0 from preference 5 (GameSpeed) 0, 1 or 2.
float net_SyncGameSpeed();
void net_WaitFullState();
// Client: the units of this battle are made here, so the server's full state may now be applied
// (set by the full-state wait, cleared at the battle's end). A full state that comes earlier waits
// in the transport: applied before, the client's own set-up would overwrite it.
uint8_t net_TakesBattleState();
// The full-state wait ended without the state (Escape, a lost game, or the mode's abort).
void net_SetWaitAborted(uint8_t on);
uint8_t net_WaitAborted();

// Network forwards of the simulation's hooks: each sends only on the server of a network game.
struct TeamInstance;
struct SoldierInstance;
struct VehicleInstance;
struct WeaponInstance;
void net_SendTeamDelta(TeamInstance* team);  // the changes, or the full state when due
void net_SendTeamState(TeamInstance* team);
void net_SendVehicleState(VehicleInstance* vehicle);
// The tick's sweep: the vehicle's update when what it carries changed (its destination, turrets,
// speed), its full image when its crew or weapons changed.
void net_SendChangedVehicle(VehicleInstance* vehicle);
void net_RegisterNewTeam(TeamInstance* team);
// A team's abandoned-vehicle mark changed: the mark its messages carry follows it, SM_TEAM_MARK.
void net_SendTeamMark(TeamInstance* team);
void net_SendTeamMessage(TeamInstance* team, const char* text, int32_t colourClass);
void net_SendSoldierState(SoldierInstance* soldier);
void net_SendSoldierAction(int16_t soldier, uint8_t side, int32_t tick, int32_t slot);
void net_SendSoldierHit(SoldierInstance* soldier, int32_t previousHealth, int32_t tick, int32_t flag);
void net_SendVehicleEvent(VehicleInstance* vehicle, int32_t hitPart, uint8_t condition, int32_t damageKind);
void net_SendEffect(int32_t effect);
void net_SendWeapon(WeaponInstance* weapon);
void net_SendMapPointOwner(uint8_t side, int32_t location, int32_t state);
void net_SendDeadline(int32_t endTime);
// Server, after the game choice changed on the command screen: refill the record and send it,
// or retitle the session while no client is connected.
void net_PublishGameSetup();
// The exchange flags of a battle: the client's full state, the battle result, the progress count.
void net_SetFullStateReceived(uint8_t on);
uint8_t net_HasFullState();
void net_SetBattleStateReceived(uint8_t on);
uint8_t net_BattleStateReceived();
void net_CountStartItem();
int32_t net_ReceivedItems();
// Server: SM_BATTLE_STATE with both sides' cohesion when the client is connected; the battle's end
// sends it after the battle stopped being active, so it needs no unit gate.
void net_SendBattleResult();
