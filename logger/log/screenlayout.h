// Where things are on the logger's main screen (80 x 25, 1-based columns and
// rows): the status panel at the top, the log window with its frame, the
// lower area below it (dupe window, notes, matching calls, partial check
// list) and the statistics panel on the right.
#pragma once

#include "platform/console.h"

namespace screen {

constexpr int kWidth = 80, kHeight = 25;

struct Rect {
  int left, top, right, bottom;
  constexpr int Width() const { return right - left + 1; }
  constexpr int Height() const { return bottom - top + 1; }
};

constexpr Rect kWhole{1, 1, kWidth, kHeight};
constexpr Rect kStatusPanel{2, 1, 61, 8};
constexpr Rect kLogFrame{1, 9, 61, 18};
constexpr Rect kLogWindow{2, 10, 60, 17};  // inside the frame
constexpr Rect kLowerArea{1, 19, 61, 25};
constexpr Rect kStatisticsPanel{62, 2, 80, 23};
// The bottom right corner below the statistics panel: the radio's frequency.
constexpr Rect kFrequencyCell{62, 25, 80, 25};
// The row of the one-line notes, the lower area's first.
constexpr int kNoteRow = kLowerArea.top;

static_assert(kLogWindow.left == kLogFrame.left + 1 && kLogWindow.bottom == kLogFrame.bottom - 1);
static_assert(kLowerArea.top == kLogFrame.bottom + 1 && kStatisticsPanel.left == kLogFrame.right + 1);
static_assert(kFrequencyCell.left == kStatisticsPanel.left && kFrequencyCell.bottom == kHeight);
static_assert(kLogWindow.Height() == 8 && kLogWindow.Width() == 59);

// Makes the rectangle the current text window.
inline void SelectWindow(const Rect& r) { SetTextWindow(r.left, r.top, r.right, r.bottom); }

}  // namespace screen
