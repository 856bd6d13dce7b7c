// Areas drawn over what lies beneath them (a pull-down, a dialog box), each with the cells it saved
// as it opened and gives back as it closes: what lies beneath can be drawn again while they are
// open, and shows once they close, where their shadows are, and around their boxes.
#pragma once

#include "screen/ScreenAreas.h"

namespace kavlo {

// An open cover: the cells it saves, the box it draws in them, and the shadow it shades (to a
// black background) where the box is not. The cells of saved outside both show what is beneath.
struct CoverPlace {
  AreaRect saved, box, shadow;
};

// The cover opened with under just saved (SaveArea of place.saved): its cells are kept here from
// now on. CloseCover gives them, with what was drawn beneath since, back into under before the
// cover's RestoreArea, and ends the cover and every one opened after it.
void OpenCover(const CoverPlace& place, const AreaBuffer& under);
void CloseCover(AreaBuffer& under);
// Forgets every cover: a new session's screen has none.
void ForgetCovers();

// Runs draw, which draws what lies beneath every open cover as though none were open: what it
// draws goes into the covers' saved cells where a box covers it (and shows there once the cover
// closes), is shaded where a shadow lies on it, and shows elsewhere; the boxes stay as they were.
void DrawBeneathCovers(void (*draw)());

}  // namespace kavlo
