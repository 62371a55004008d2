// The look every window shares, set once for the whole program before the first window: the
// shop's faces (ui/fonts.h) and colours in which every text stands out from what is behind
// it, a disabled or selected one too, by at least 4.5:1.
#pragma once

namespace ui {

void installLook();

}  // namespace ui
