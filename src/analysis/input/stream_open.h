// Opening a network stream as the analysis input without holding up the main thread. Connecting,
// identifying the stream's format and opening the input file object may take seconds (a server
// that never answers, one that trickles its bytes): they run on a worker thread, and the main
// timer finishes the open when the worker is done. While the worker runs it alone touches the
// input file object: the sound thread skips its reads (SOUND_InputFileOpening) and the main
// thread leaves the object alone (StreamOpenRunning).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/play_list.h"

// One open of the play list's current entry, from its start to its end. What the stream's
// connection and open have to say on the way is kept in Notes and shown on the main thread
// afterwards, in order.
struct T_InputOpening {
    // kStreamLogDump: the Text's bytes as a dump in the stream log.
    enum NoteTarget { kClientMessage, kStreamLog, kStreamLogDump, kErrorHistory, kSplash };
    struct Note {
        NoteTarget Target;
        int Flags;
        std::string Text;
    };
    int Mode = 0;
    int Flags = 0;
    bool Interactive = false;
    std::string Name;  // the entry's name; the real stream behind a redirector afterwards
    int Kind = 0;
    bool Stream = false;
    int OpenOptions = 1;        // for the file object's InOpen
    bool RecordStream = false;  // the received audio goes into a log file
    std::string StreamLogPattern;  // its name, date and time tags not yet expanded
    bool Identified = true;
    bool Opened = false;
    std::string Info;    // the info text the open found
    std::string Reason;  // the network client's last complaint, for the error history
    std::vector<Note> Notes;
};

// Whether an entry of this kind is identified over the network before it is opened.
bool NeedsStreamIdentification(int kind);
// Any thread that may touch the input file object: identifies o's stream when its kind asks for
// it, then opens the input file object for it. Leaves o.Opened false when it cannot.
void RunStreamOpening(T_InputOpening& o);
// Identifies o's stream only (the connection, the server's content type and the first bytes):
// o.Identified stays false when it cannot be opened; Kind and Name may change. Any thread.
void IdentifyStream(T_InputOpening& o);
// Main thread: what the opening had to say, in order.
void ShowOpeningNotes(const T_InputOpening& o);

// Called by the main timer with the outcome of an open that OpenAnalysisInputThen began.
using T_StreamOpenDone = std::function<void(bool opened)>;

// Main thread: whether the list's current entry is a network stream.
bool IsStreamEntry(const T_PLAYLIST* list);
// Main thread: opens the list's current entry like OpenAnalysisInput. A stream is opened on a
// worker and done is called by the main timer when it is finished; anything else is opened at
// once and done called before this returns. True when the entry is open or its open runs on the
// worker; false when it could not be opened (done has been told). An open still running is
// abandoned first; while its worker runs on, or the sound thread re-opens a broken stream (which
// is abandoned too), the new open (of any entry) waits for it on the main timer, not here, and
// done is called when the new open is finished. An interactive open
// asks the user, on the main thread, what the file leaves open.
bool OpenAnalysisInputThen(T_PLAYLIST* list, int mode, int flags, T_StreamOpenDone done,
                           bool interactive = false);
// True from the start of a stream's open on a worker until the main timer has taken its outcome
// (or, for an abandoned one, closed what it opened), and while an open waits to begin.
bool StreamOpenRunning();
// Main timer: finishes the open once its worker is done.
void ServiceStreamOpen();
// The open's outcome is no longer wanted: what it opens is closed when it is done, and done is
// not called; an open waiting for it is dropped. Does not wait.
void AbandonStreamOpen();
// Abandons the open (and drops one waiting for it) and waits for its worker (an open or close
// that needs the file object at once, or the program's end).
void WaitForStreamOpen();
