// The unit databases: soldiers, teams, vehicles and weapons decoded from a container (first byte
// chooses the table).
#include "data/db.h"
#include "data/kdb.h"

// The input's first byte picks a table layout and the rest is decoded against it; only a container
// that decodes goes on to the table decoder of the same kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A first byte of 6 gives 6 % 4 = 2, the vehicles.
  const int table = data[0] % 4;
  const KdbLayout layout = table == 0   ? db_SoldierLayout()
                           : table == 1 ? db_TeamLayout()
                           : table == 2 ? db_VehicleLayout()
                                        : db_WeaponLayout();
  KdbFile file;
  // A one-byte input arrives here as a container of length 0.
  if (kdb_Decode(data + 1, size - 1, layout, file) != KdbStatus::Ok) return 0;
  if (table == 0) {
    std::vector<SoldierType> out;
    db_DecodeSoldierTable(file, out);
  } else if (table == 1) {
    std::vector<TeamType> out;
    std::vector<TeamTypeExtra> extra;
    db_DecodeTeamTable(file, out, extra);
  } else if (table == 2) {
    std::vector<VehicleType> out;
    db_DecodeVehicleTable(file, out);
  } else {
    std::vector<WeaponType> out;
    db_DecodeWeaponTable(file, out);
  }
  return 0;
}
