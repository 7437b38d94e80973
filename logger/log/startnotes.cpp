// The notes about this run's machine; see startnotes.h.
#include "logger/log/startnotes.h"

#include "platform/memlock.h"
#include "platform/notes.h"
#include "platform/sidetone.h"
#include "platform/timer.h"

namespace {
struct StartNotesState {
  std::vector<std::string> notes;
  std::string sound_logged;  // the sound device's last note written to the notes log
};
StartNotesState g_start;
}  // namespace

void ResetStartNotes() { g_start = {}; }
void KeepStartNotes(std::vector<std::string> notes) { g_start.notes = std::move(notes); }

void LogStartNotes() {
  for (const std::string& note : g_start.notes) notes::Log(note);
  for (const std::string& note : {timer::PriorityNote(), memlock::Note()})
    if (!note.empty()) notes::Log(note);
  LogNewSoundNote();
}

void LogNewSoundNote() {
  std::string note = sidetone::Note();
  if (note.empty() || note == g_start.sound_logged) return;
  notes::Log(note);
  g_start.sound_logged = std::move(note);
}

const std::vector<std::string>& StartNotes() { return g_start.notes; }
