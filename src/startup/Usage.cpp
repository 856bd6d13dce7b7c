#include "startup/Usage.h"

#include "app/UsageText.h"
#include "platform/dos/Console.h"
#include "screen/TypeDiagram.h"

namespace kavlo {

void ShowUsage() {
  ClearWindow();
  for (const std::string& line : UsageLines(UsagePage::UsageScreen)) WriteLine(line);
  WaitForAnyKey();
  ClearWindow();
  DrawTypeDiagrams();
  GoToXY(1, 20);
}

}  // namespace kavlo
