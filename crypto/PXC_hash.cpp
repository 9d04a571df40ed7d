/*
 * Text input reaches whichever algorithm class overrides the virtual Update.
 */
#include "crypto/PXC_hash.h"

void TPXC_hash::UpdateString(const AnsiString& Text) {
  Update(Text.data(), static_cast<Cardinal>(Text.size()));
}
