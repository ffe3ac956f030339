// The game file transfer: the saved game packed into the container "nettrans.kdb" in the
// temporary folder (kind u8, raw size u32, packed size u32, the zlib stream), sent in chunks of
// at most 512 bytes, written on the client as it arrives and unpacked into the saved-games folder.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kTransferChunkMax = 512;
constexpr uint32_t kTransferRawMax = 16u << 20;  // a larger game file is not sent or taken
constexpr uint8_t kTransferSavedGame = 1;

// The container's game path (the temporary folder and "nettrans.kdb").
std::string net_TransferPath();
// The saved game of the set-up's game file name in the saved-games folder: what the server sends
// and the client's received game is unpacked to.
std::string net_SavedGamePath();
// Server: packs the source into the container and, unless a transfer runs, starts sending it.
// False, with a warning, when the source cannot be read or packed.
bool net_WriteTransferFile(const char* sourcePath, uint8_t kind);
// Server, on the client's request: the saved game of the set-up's game file name; a request while
// a transfer runs is ignored.
void net_OfferGameFile();
bool net_TransferRunning();
// Server: the next chunk (one per poll); the file is closed once it is all sent.
void net_SendFileChunk();
// Server, while a transfer runs: polls the link until the file has gone, then ends the transfer
// (the banner as it was, the container and a single battle's saved game deleted); Escape or a
// dropped link close the client connection instead.
void net_SendGameFileLoop();
// Server: the sending ends (sent or given up): state 0, the banner as it was, the container deleted.
void net_EndServerTransfer();
// Client: the container begins (kind, announced size) and a chunk arrives; false when refused.
bool net_BeginReceivedFile(uint8_t kind, uint32_t total);
// A chunk arrived while the container is open: the transfer has begun (before its sequence is checked).
void net_SetFileChunkSeen();
bool net_ReceiveChunk(uint16_t sequence, const uint8_t* bytes, int32_t count);
bool net_ReceivedFileOpen();
// At least one chunk has arrived for the current transfer.
bool net_ReceiveBegun();
uint32_t net_ReceivedBytes();
// Client: unpacks the received container into the saved-games folder under the set-up's game file
// name (a plain name only); false, writing nothing, on any fault.
bool net_UnpackTransferFile();
// Drops whatever transfer runs on either side (link lost, tests).
void net_ResetTransfer();
