// Starting programs from a command line with posix_spawn: the splitter and the spawn.
#include "platform/process_spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// Turns a command line or a ready argument vector into a child process without a shell. Detached
// starts use the same spawn, then record the child's id in a shared set and give a thread the task
// of collecting it. The functions that wait for detached programs sleep until that thread has
// erased the id. Plain starts leave the collecting to the caller, through PLAT_ReapProgram.
extern char** environ;

std::vector<std::string> PLAT_SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '"') {
            // A doubled quote counts as a character only inside quotes: "say ""hi""" becomes say
            // "hi".
            if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                current += '"';
                ++i;
                continue;
            }
            quoted = !quoted;
            // Set at the quote itself, so that an empty pair of quotes still yields an empty
            // argument.
            inArgument = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    // The last argument has no blank behind it; one with an unclosed quote ends here too.
    if (inArgument) args.push_back(current);
    return args;
}

int PLAT_StartProgram(const std::string& commandLine, pid_t* pid)
{
    return PLAT_StartProgramArgs(PLAT_SplitCommandLine(commandLine), pid);
}

int PLAT_StartProgramArgs(const std::vector<std::string>& args, pid_t* pid)
{
    if (args.empty() || args[0].empty()) return ENOENT;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow the strings of args, which must stay unchanged until the spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int result = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) return result;
    if (pid != nullptr) *pid = child;
    return 0;
}

bool PLAT_ReapProgram(pid_t pid)
{
    // waitpid takes 0 and negative ids as groups of children and could collect a different one.
    if (pid <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A result of 0 means that the child still runs, hence false.
    return r == pid || (r < 0 && errno == ECHILD);
}

namespace {

// The detached children not collected yet. Never destroyed: a reaper thread may still run
// while the program ends.
struct DetachedChildren {
    std::mutex lock;
    std::condition_variable collected;
    std::set<pid_t> running;
};

DetachedChildren& Detached()
{
    static DetachedChildren* children = new DetachedChildren;
    return *children;
}

}  // namespace

int PLAT_StartDetachedArgs(const std::vector<std::string>& args, pid_t* pid)
{
    DetachedChildren& children = Detached();
    pid_t child = -1;
    {
        // Registered under the lock before the reaper can report it gone.
        std::lock_guard<std::mutex> guard(children.lock);
        const int result = PLAT_StartProgramArgs(args, &child);
        if (result != 0) return result;
        children.running.insert(child);
    }
    // The id is captured by value because the thread outlives this call.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        DetachedChildren& c = Detached();
        std::lock_guard<std::mutex> guard(c.lock);
        c.running.erase(child);
        // Waiters may wait for different ids, so all of them wake and test their own condition.
        c.collected.notify_all();
    }).detach();
    if (pid != nullptr) *pid = child;
    return 0;
}

int PLAT_StartDetachedProgram(const std::string& commandLine, pid_t* pid)
{
    return PLAT_StartDetachedArgs(PLAT_SplitCommandLine(commandLine), pid);
}

void PLAT_WaitForDetachedProgram(pid_t pid)
{
    DetachedChildren& children = Detached();
    std::unique_lock<std::mutex> guard(children.lock);
    // The condition is tested before sleeping, so an id already collected or never registered
    // returns at once.
    children.collected.wait(guard, [&] { return children.running.count(pid) == 0; });
}

void PLAT_WaitForAllDetachedPrograms()
{
    DetachedChildren& children = Detached();
    std::unique_lock<std::mutex> guard(children.lock);
    children.collected.wait(guard, [&] { return children.running.empty(); });
}

int PLAT_OpenWithDesktop(const std::string& target)
{
    return PLAT_StartDetachedArgs({"xdg-open", target}, nullptr);
}
