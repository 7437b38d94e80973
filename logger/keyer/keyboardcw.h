// The speed and weighting keys and keyboard sending (Alt-K).
//
// AdjustKeying applies one of eight Ctrl keys to CwSpeed, DashRatio or
// SpaceRatio within their limits, shows the new value (the ratio windows at
// the bottom right, which stay on screen, or the speed in the status panel)
// and always ends with ApplySpeed, so the element lengths follow at once and
// held-down keys do not run on.
//
// KeyboardCw is modal: every letter, digit, "/", "?" and "=" typed is sent at
// once; F1, F3, F4, F6..F9 send their memories, F2 the report and serial
// text, F5 the entry line's call, Ins replaces the queue by the exchange; Esc
// stops the sending, or leaves when nothing is being sent; Alt-K and Alt-X
// leave. It changes neither the F1 loop nor the entry line.
//
// Callers: the call, report and province field editors.
// Foreground only; every change of the settings and of the CW send buffer
// takes the keyer lock (through keyer.h).
#pragma once

#include "platform/keycodes.h"

// Ctrl-F1/F2: DashRatio +/- 25 within 400..1200; Ctrl-F3/F4: SpaceRatio +/-
// 0.1 within 0.6..1.5; Ctrl-Left/Right: CwSpeed -/+ 2 within 10..44;
// Ctrl-PgDn/PgUp: CwSpeed -/+ 10, stopping at 10 and 44. Other keys change
// nothing; every key ends with ApplySpeed(CwSpeed).
void AdjustKeying(key::Code key, bool show);

// The SpaceRatio limits are met within this tolerance, so the steps of 0.1
// from 1.0 stop at 0.6 and 1.5 in binary arithmetic too.
constexpr double kSpaceRatioTolerance = 1e-6;

void KeyboardCw();
