// SPDX-License-Identifier: Apache-2.0
#pragma once
// A right double-click on the window's frame shows or hides the engineering
// buttons of both configure pages, by the frame part it hit.
namespace qv::pages {

inline constexpr int kHitTestCloseBox = 20;    // shows them
inline constexpr int kHitTestMaximizeBox = 9;  // hides them

// The buttons' new state: shown for the close box, hidden for the maximise
// box, unchanged for any other part.
inline bool engineeringButtonsAfter(int hitTestCode, bool shown) {
    if (hitTestCode == kHitTestCloseBox) {
        return true;
    }
    if (hitTestCode == kHitTestMaximizeBox) {
        return false;
    }
    return shown;
}

}  // namespace qv::pages
