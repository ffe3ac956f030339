// Test equipment for driving the program without a display: a timed input script, scripted
// answers for boxes and dialogs, and an event log that tests read back.
//
//   QV5_INPUT_SCRIPT  file of lines, '#' starts a comment:
//     <ms> key <vk>            key down and up (with the character for printable keys)
//     <ms> keydown <vk> | keyup <vk>
//     <ms> char <code>         one character message
//     <ms> down <x> <y> [right] | up <x> <y> [right] | click <x> <y> [right]
//     <ms> move <x> <y>        the cursor moves
//     <ms> command <id>        a menu or accelerator command
//     <ms> close               the window's close request
//     <ms> activate 0|1        the application loses or gains the foreground
//     <ms> quit                the platform's quit message
//     <ms> dump [path]         writes the presented frame as PNG (default QV5_PRIMARY_DUMP)
//     <ms> wait <text>         holds the script here until an event-log line containing <text> is
//                              logged (after the previous wait's line); the clock then reads <ms>, so
//                              the items after it keep their spacing from it
//     <ms> log <text>          appends <text> to the event log (a driving test sees the script got here)
//     <ms> follow              from here on, lines appended to the script file are read as they
//                              come (a driving test reacts to the event log; "0 ..." acts at once);
//                              once every line is taken the clock stands still until more come
//     answer <word> [text]     next answer of a box or dialog: ok, cancel, yes, no, abort, ignore,
//                              retry, button <id>, text <typed text>, check <0|1>
//   Times are milliseconds of the program's clock since the main window was created. A scripted
//   headless run keeps virtual time (platform/thread/thread.h): the clock moves only while the
//   program waits (by the time a sleep asks, to the next item when it waits for a message, to the
//   display's next refresh after a frame shown), so "2000 key 27" comes 2,000 ms of program time
//   after the start however busy the machine is, and the run goes as fast as the machine allows.
//   QV5_CLOCK=wall keeps the wall's time instead, for runs that meet the world in real time (two
//   copies over a network, a sound capture); such a run's script waits on event-log lines.
//   QV5_EVENT_LOG     file to which boxes, dialogs and other visible events are appended.
//   QV5_PRIMARY_DUMP  PNG written at the end of the process and by "dump" without a path.
//   QV5_SEED          decimal number: both random generators start from it instead of the clock,
//                     so that two runs with one script play the same battle.
#pragma once
#include <cstdint>
#include <string>

namespace pf {

struct ScriptItem {
  uint32_t at = 0;     // ms after the start
  std::string verb;    // key, keydown, keyup, char, down, up, click, command, close, activate, quit, dump
  int a = 0, b = 0;    // first and second numbers
  bool right = false;  // right mouse button
  std::string text;    // dump path, awaited log text
};

// Loads QV5_INPUT_SCRIPT once; later calls do nothing. Also usable by tests with an explicit text.
void hl_LoadScript();
void hl_LoadScriptText(const std::string& text);
// Starts the script's clock (the main window's creation).
void hl_StartClock();
// Takes the next script item that is due; false when none is due yet.
bool hl_TakeDue(ScriptItem* out);
// Milliseconds until the next item is due (a short poll while a wait is unmet); 0xFFFFFFFF when the
// script has no more timed items.
uint32_t hl_MsUntilNext();
bool hl_HasTimedItems();
// Takes the next scripted answer; false when there is none (the caller then takes its default).
bool hl_TakeAnswer(std::string* word, std::string* text);

// QV5_SEED's value; false when it is not set (or not a number).
bool hl_FixedSeed(uint32_t* seed);

// Appends a line to QV5_EVENT_LOG (and, headless, to stderr).
void hl_Log(const std::string& line);

}  // namespace pf
