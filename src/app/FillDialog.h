// The Fill dialog: one byte value over an address range, with a turning spinner, range after
// range until Esc.
#pragma once

namespace kavlo {

void FillDialog();

}  // namespace kavlo
