// The script object "stream" over the web stream module's request.
#include "media/webstream_script.h"

#include "media/webstream.h"
#include "script/handler_registry.h"
#include "script/handler_support.h"
#include "script/interpreter.h"

using namespace cli_handler;

// --- stream ---

int CLI_HandleStream(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    CLI_SkipChar(context, '.');
    if (Word(context, "start_input")) {
        WEBSTREAM_ConnectRequest = 1;
        return 0;
    }
    if (Word(context, "stop_input")) {
        WEBSTREAM_ConnectRequest = 2;
        return 0;
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}

int WEBSTREAM_RegisterScriptHandler()
{
    return CLI_RegisterHandler("stream", CLI_HandleStream, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
