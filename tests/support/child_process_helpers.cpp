// The leak check of the test programs' forked children (test_support::RunInChild): off, since
// a child of a threaded process cannot tell its own leaks from what its parent's other threads
// hold. The parent's own check at its exit still runs.
#include "support/test_support.h"

namespace test_support {

bool InForkedChild = false;

}  // namespace test_support

// LeakSanitizer asks this hook before its check at exit; other builds never call it.
extern "C" int __lsan_is_turned_off()
{
    return test_support::InForkedChild ? 1 : 0;
}
