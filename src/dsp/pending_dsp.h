// Stand-ins for DSP blocks that are not built yet. Every block of the chain exists now; the
// header stays for the includes of its former users until they are tidied.
#pragma once
