// The planner's measuring process: one child process, made once while the program is still
// small, that runs FFTW's trial transforms on request and hands back the wisdom it found.
// One long-lived child rather than one per measurement: while a child shares the parent's
// memory, every page the parent writes first is copied, and a child made while the analysis
// runs would make the analysis pay that for each of its buffers again and again. A child made
// early shares only the few pages of that moment.
//
// Requests and answers travel over one socket pair: a fixed header and the wisdom text.
// Not thread-safe: one thread (the planner thread) starts, asks and ends it; another may end
// a running trial by killing the process with the id it read under the caller's own lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// The measuring process's nice value: the lowest priority there is.
constexpr int kMeasuringNiceness = 19;

// One measurement: the transform, FFTW's planner flags and time limit, and the wisdom the
// child starts from (that of the asking process, so the child knows what it knows).
struct T_FftMeasureRequest {
    uint32_t doublePrecision;  // 0: single, 1: double
    uint32_t kind;             // a T_FftPlanKind
    uint32_t size;             // points
    uint32_t flags;            // FFTW planner flags
    double seconds;            // FFTW's time limit for the trial
    uint32_t wisdomBytes;      // length of the wisdom text that follows the header
    uint32_t reserved;         // 0
};
static_assert(sizeof(T_FftMeasureRequest) == 32, "the request header is a wire record");

struct T_FftMeasureAnswerHeader {
    uint32_t planned;      // 1 when FFTW made the plan, 0 when not
    uint32_t wisdomBytes;  // length of the wisdom text that follows
};
static_assert(sizeof(T_FftMeasureAnswerHeader) == 8, "the answer header is a wire record");

// Runs in the child for each request: makes the plan from the given wisdom and returns the
// wisdom afterwards; false when FFTW made no plan.
using T_FftMeasureFunction = bool (*)(const T_FftMeasureRequest& request, const std::string& wisdom,
                                      std::string* wisdomAfter);

enum class T_FftMeasureOutcome {
    Planned,   // the child answered with its wisdom
    NoPlan,    // the child answered that FFTW made no plan
    Gone,      // the child ended (killed, or crashed) before it answered
};

class CFftMeasuringChild {
public:
    CFftMeasuringChild() = default;
    ~CFftMeasuringChild();
    CFftMeasuringChild(const CFftMeasuringChild&) = delete;
    CFftMeasuringChild& operator=(const CFftMeasuringChild&) = delete;

    // Makes the child process; false when none can be made. The child ends when the calling
    // thread ends, and keeps none of the parent's files or sockets.
    bool Start(T_FftMeasureFunction measure);
    bool IsRunning() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Sends the request and waits for the answer. After Gone the caller ends it (End reaps
    // the process; until then its id is not reused) and may start a new one.
    T_FftMeasureOutcome Measure(const T_FftMeasureRequest& request, const std::string& wisdom, std::string* answer);
    // Ends the process (at once, also in the middle of a trial) and reaps it.
    void End();

private:
    pid_t pid_ = 0;
    int socket_ = -1;
};
