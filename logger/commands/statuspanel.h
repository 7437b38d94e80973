// The status panel: the red box at the top left of the main screen (screen
// columns 2..61, rows 1..8) that shows the contest file, the station call and
// the keyer settings, and the two small cyan boxes at the right edge that go
// with it (the clock label on row 1, the help hint on rows 24..25).
//
// The panel is screen content only: it is drawn whole at start-up and after a
// set-up file was loaded, and its fields are then rewritten one by one by the
// command words (ShowStatusField). Nothing here is stored; a field shows what
// the last word or key wrote into it.
//
// Callers: the start-up, the set-up file loader, the command words. Foreground
// only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Draws the two boxes and the whole panel from the settings as they are now;
// the port name is cut to 4 characters, the set-up name to 12. Leaves the
// panel as the current text window with background 4; the caller makes the
// log window current again.
void DrawStatusPanel(std::string_view port_name, std::string_view setup_name);

// The fields that are rewritten in place, by the column and row (inside the
// panel) where their value starts.
enum class StatusField : std::uint8_t {
  kAccel,      // 19, 6: "20 WPM "
  kPort,       // 19, 7: "COM2"
  kRts,        // 46, 4: "+12 V" / "0 V  "
  kTone,       // 46, 5: "700 Hz  " / "OFF   "
  kSpeed,      // 46, 6
  kAbbrev,     // 46, 7: "ON " / "OFF"
  kLoop,       // 46, 8: "ON 5 sec.  " / "OFF        "
  kFixPrefix,  // 55, 3, right of the title frame: "FIXPA" / blanks
  kNetLink,    // 55, 1, right of the title frame: "NET UP", "NET DN", or with QSOs still
               // to send the link and their count: "DN  12"
  kNetHeard,   // 55, 2: the other computers heard, "AC    "
};

// Writes text at the field's place in the panel (background 4, colour 15,
// not cleared), then makes the log window current again.
void ShowStatusField(StatusField field, std::string_view text);

// The station network's two fields as they are now (blanks without a
// network); the cursor and colours of the log window are kept. The key wait
// calls it between keys.
void ShowNetworkFields();
std::string NetLinkFieldText();
std::string NetHeardFieldText();

// The values as the words write them into their fields.
std::string AccelFieldText(int wpm);
std::string ToneFieldText(bool on, int hz);
std::string LoopFieldText(bool on, std::int32_t delay_ticks);

// A delay in user ticks as whole seconds (18 ticks a second), rounded to the
// nearest, halves away from zero.
constexpr std::int32_t DelaySeconds(std::int32_t ticks) { return (ticks >= 0 ? ticks + 9 : ticks - 9) / 18; }
static_assert(DelaySeconds(35) == 2 && DelaySeconds(90) == 5 && DelaySeconds(27) == 2 &&
              DelaySeconds(26) == 1);
