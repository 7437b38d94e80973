// The clock dialogs: " GMT OK? ", which confirms or sets the program clock
// (every QSO is stamped with it, so it must run on UTC), and the date and time
// correction of the logged QSO on the entry line.
//
// Callers: the start-up, Alt-T and the word TIME (ConfirmClock); Alt-F while a
// logged QSO is re-edited (EditQsoTime). Foreground only.
#pragma once

// Shows the time and date; an edited time is set with Enter, the date is set
// whenever its field is left with Enter. Values the clock refuses (hour 25,
// month 13) leave it as it was, without a message.
void ConfirmClock();

// Edits Utc and Date of slot CurQso as typed (no check); does nothing while a
// new QSO is on the entry line. The slot reaches the file with the next
// WriteQso or SaveLog.
void EditQsoTime();
