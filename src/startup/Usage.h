// The usage screen of "-?": the command syntax and options, then the EPROM type diagrams.
#pragma once

namespace kavlo {

void ShowUsage();

}  // namespace kavlo
