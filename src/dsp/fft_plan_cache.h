// FFTW plans, made once per transform kind, size and precision and kept for the life of the
// process. A size's first plan is an FFTW_ESTIMATE plan, made at once; a planner thread then
// makes a measured plan of the same transform off the callers' threads and swaps it in. Every
// call into FFTW's planner (which is not thread-safe) holds one lock; finding a plan takes no
// lock, and a plan once handed out is never destroyed, so a block running a plan while it is
// replaced finishes with the old one and the next block takes the new one. Executing a plan
// on new arrays (fftw_execute_dft, fftw_execute_dft_r2c, ...) is thread-safe. Every plan is
// made for arrays with FFTW's own alignment (fftw_malloc), and may only run on such arrays.
// The measured plans' wisdom is kept in a file of the data-files folder, so that later starts
// find their measured plans at once: a size the wisdom holds gets its measured (or upgraded)
// plan as its first plan.
#pragma once

#include <fftw3.h>
#include <sys/types.h>

#include <string>

enum class T_FftPlanKind {
    ComplexInPlace,      // forward complex DFT of n interleaved values, in place
    RealInPlace,         // r2c of n reals into n/2 + 1 interleaved bins, in place (n + 2 floats)
    RealInverseInPlace,  // c2r of n/2 + 1 interleaved bins into n reals, in place
    Complex,             // forward complex DFT, interleaved, separate input and output
    Real,                // r2c, separate real input and interleaved complex output
    RealInverse,         // c2r, separate interleaved complex input and real output
    ComplexInverseInPlace,  // backward complex DFT of n interleaved values, in place
};

inline constexpr int FFTPLAN_MAX_LOG2_SIZE = 30;

// The file of the data-files folder that holds FFTW's wisdom.
inline constexpr const char* FFTPLAN_WISDOM_FILE_NAME = "fftw_wisdom.txt";

// The best plan ready for 2^log2Size points: the measured one once it exists, else the
// estimated one (made here when the size is new, and the size then waits for measuring).
// Null when the size is out of range or FFTW cannot make it.
fftwf_plan FFTPLAN_GetFloatPlan(T_FftPlanKind kind, int log2Size);
fftw_plan FFTPLAN_GetDoublePlan(T_FftPlanKind kind, int log2Size);

// True when the plan of that slot is the measured one.
bool FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind kind, int log2Size);
bool FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind kind, int log2Size);

// log2 of n when n is a power of two of at most 2^FFTPLAN_MAX_LOG2_SIZE, else -1.
int FFTPLAN_Log2OfPowerOfTwo(int n);

// True when the float plan of that slot was made with the upgrade flags.
bool FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind kind, int log2Size);

// The planner thread. Until it is started, plans stay estimated (unit tests and tools do not
// spend seconds measuring); started, it measures every estimated plan, those made before
// included, and then upgrades each measured plan when upgrade flags are set. It measures in a
// child process made when measuring starts; stopping ends that process, also in the middle of
// a measurement, and the thread at once.
void FFTPLAN_StartMeasuring();
void FFTPLAN_StopMeasuring();
// The measuring child's process id while it exists, else 0.
pid_t FFTPLAN_MeasuringProcess();
// Whether FFTPLAN_Init starts the planner thread (it does unless told otherwise). The window
// tests turn it off: each of them starts the program in a fresh data folder without wisdom, so
// every start would measure every plan again in child processes, which slows all of them down.
void FFTPLAN_SetMeasuringAtInit(bool measure);
// Waits until no estimated plan is left to measure (or measuring is stopped).
void FFTPLAN_WaitUntilMeasured();
// Waits until no plan is left to measure or upgrade (or measuring is stopped); upgrades held
// back by FFTPLAN_HoldUpgradesFor start at once.
void FFTPLAN_WaitUntilUpgraded();
// Upgrades begin no earlier than that many seconds from now (measuring is not held back).
// An upgrade's trials take seconds to minutes and are lost when the program ends before they
// finish, so a short run (a script that analyses a file and quits) would pay for them at every
// start and keep nothing. 0 lets them begin at once.
void FFTPLAN_HoldUpgradesFor(double seconds);
// How long the program's start-up holds upgrades back.
inline constexpr double FFTPLAN_UPGRADE_HOLD_SECONDS = 30.0;
// The FFTW planner flags of the upgraded plans (FFTW_PATIENT from FFTPLAN_Init on); 0 for no
// upgrades, as before FFTPLAN_Init.
void FFTPLAN_SetUpgradeFlags(unsigned flags);
// Empties the table (for tests that start afresh); the plans it held stay valid.
void FFTPLAN_ForgetPlans();
// The FFTW planner flags of the measured plans (FFTW_MEASURE unless changed), and the largest
// size measured with them (larger ones are planned again with FFTW_ESTIMATE). Tests change
// them to stay short.
void FFTPLAN_SetMeasureFlags(unsigned flags, int largestMeasuredLog2Size = FFTPLAN_MAX_LOG2_SIZE);
// FFTW's time limits in seconds of wall-clock time for one measurement and one upgrade. The measuring child runs at the lowest priority, so on a busy machine a
// limit can run out before the child had the processor for long; tests that wait for a
// measurement to finish lift the limits.
inline constexpr double FFTPLAN_MEASURE_SECONDS = 20.0;
inline constexpr double FFTPLAN_UPGRADE_SECONDS = 300.0;
void FFTPLAN_SetTimeLimits(double measureSeconds = FFTPLAN_MEASURE_SECONDS,
                           double upgradeSeconds = FFTPLAN_UPGRADE_SECONDS);

// Reads FFTW wisdom (single and double precision) from the file; a missing file is no error.
// A file FFTW cannot read is ignored with a line in the error history, and no wisdom of it is
// kept. False when the file exists but was not taken.
bool FFTPLAN_LoadWisdom(const std::string& path);
// Stores the wisdom gathered so far, replacing the file atomically; false when it could not.
bool FFTPLAN_SaveWisdom(const std::string& path);
// Forgets all wisdom (a fresh start, for tests); plans that exist stay.
void FFTPLAN_ForgetWisdom();
// True when the wisdom held now lets FFTW make that plan with the measured flags without
// measuring again.
bool FFTPLAN_HasFloatWisdom(T_FftPlanKind kind, int log2Size);

// Start-up and shut-down of the program: wisdom from the data-files folder, upgrades to
// FFTW_PATIENT (held back for FFTPLAN_UPGRADE_HOLD_SECONDS), and the planner thread, which
// writes the wisdom back after each plan it measured; at exit the thread stops without waiting for a measurement and the wisdom is
// written back.
void FFTPLAN_Init();
void FFTPLAN_Exit();
