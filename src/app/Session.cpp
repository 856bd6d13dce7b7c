#include "app/Session.h"

#include "app/MainScreen.h"
#include "app/MenuLists.h"
#include "app/OptionsMenu.h"
#include "loaders/Settings.h"
#include "screen/AreaCovers.h"

namespace kavlo {

void ResetSession() {
  LoadMethod = AllBytes;
  FileType = BinaryFileType;
  VerifyWrites = false;
  IgnoreChecksums = false;
  MainChoice = 1;
  FileMenu[MenuHeader].Caption.assign(1, '1');  // the stored choice: the first item
  OptionMenu[MenuHeader].Caption.assign(1, '1');
  ShowOptionCaptions();
  ForgetCovers();
}

}  // namespace kavlo
