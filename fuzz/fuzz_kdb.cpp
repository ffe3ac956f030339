// The database container: any bytes under every table's layout (first byte chooses the layout).
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/kdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const KdbLayout layouts[] = {db_SoldierLayout(), db_TeamLayout(), db_VehicleLayout(),
                               db_WeaponLayout(),  fp_PoolLayout(), bg_TypeLayout()};
  KdbFile out;
  kdb_Decode(data + 1, size - 1, layouts[data[0] % 6], out);
  return 0;
}
