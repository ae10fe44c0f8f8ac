// Stand-ins of the instruments for functions whose issues have not landed. None at present:
// the monitor scopes' hand-over lives in app/monitor_scopes.h.
#pragma once
