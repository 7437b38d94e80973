// The programs' own log of notes for the user: which scheduling the keyer
// thread got, ports that could not be opened, the sound device. One line per
// note with its UTC time, appended to $XDG_STATE_HOME/morlik/morlik.log (by
// default ~/.local/state/morlik/morlik.log), never in the contest folder.
// Foreground only; a log that cannot be written is silently skipped, since
// the notes are only for the user's information.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace notes {

void Log(std::string_view line);
// The file the notes go to (empty when neither XDG_STATE_HOME nor HOME is set).
std::string LogPath();
// Notes of this run, for a status line or a test.
const std::vector<std::string>& ThisRun();
void Reset();  // no notes this run (tests; the file keeps them)

}  // namespace notes
