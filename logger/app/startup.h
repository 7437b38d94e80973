// The logger's start-up: the time stamps of the QSOs (StampDate, StampTime,
// HexByte), the list of archived contests and the file-name prompt, the
// check of a contest file name, the main screen, and RunLogger, which runs
// the start-up steps in their order and then the entry loop.
//
// Steps that belong to modules built later (call database, notebook, set-up
// files, status panel, help pages, dupe window, statistics, keyer) go through
// StartupHooks; an empty hook is skipped.
//
// Callers: main (RunLogger); the entry loop and the clock dialog (the
// stamps). Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Two characters, the high and the low nibble: 0x26 gives "26", 0xAF "AF".
std::string HexByte(std::uint8_t value);
// DDMMYY from the real-time clock.
std::string StampDate();
// HHMM from the BIOS tick count: hours = ticks div 65535, minutes =
// (ticks mod 65535) div 1092, leading zeros kept.
std::string StampTime();
std::string StampTimeFromTicks(std::uint32_t ticks);

// A contest name as typed or given: a..z upper-cased (a longer name is refused, not cut).
std::string ContestNameFrom(std::string_view text);

// The framed list of the contests (files matching pattern) with the free disk
// space; returns the first screen row below its window, which stays open.
int ListArchivedContests(int left, int top, int right, std::string_view pattern, std::uint8_t title_attr,
                         std::uint8_t frame_attr);

// The main screen: the log window's frame and column header, the time and
// help labels; the log window is left selected and cleared.
void DrawMainScreen();

// What the start-up asks of modules built beside it or later.
struct StartupHooks {
  void (*SetKeyerDefaults)() = nullptr;  // speed 22, ratios, tone, port 744, vector
  void (*LoadCallDatabase)() = nullptr;
  void (*ResetTallies)() = nullptr;
  void (*LoadNotebook)() = nullptr;  // only when ContestName.NOT exists
  void (*LoadStartSetup)() = nullptr;
  void (*DrawStatusPanel)(std::string_view port_name, std::string_view setup_name) = nullptr;
  void (*InstallKeyer)() = nullptr;
};
StartupHooks& StartHooks();

// One-line notes of the platforms set-up (ports that could not be opened,
// ...), kept for the status panel.
void KeepStartNotes(std::vector<std::string> notes);
// Writes the kept notes, the keyer's scheduling and the sound device's note to the notes log.
void LogStartNotes();
const std::vector<std::string>& StartNotes();

// The message for a command-line name that is no valid file name.
std::string InvalidNameMessage(std::string_view name);

// The whole program after main's platform set-up: start-up, then the entry
// loop. Ends only through the quit sequence or the exit path.
[[noreturn]] void RunLogger();
