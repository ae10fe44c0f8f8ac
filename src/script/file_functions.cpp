// The script's file slots. Each slot keeps its file open across lines and caller kinds (the
// command window and the periodic actions may write to the same log) until "fclose", another
// "fopen" on it, or the end of the interpreter.
#include "script/file_functions.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/user_config.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/qfile.h"

namespace {

// Gives scripts numbered files to read and write. Each handler first takes the slot digit at the
// cursor, then parses its own arguments, and works on the shared slot array; fopen puts a file
// into a slot, and the read, write and close handlers find it there. Names go through EvalName and
// ResolveName, so fopen and FileExists look in the same place. The handlers that change the string
// mode restore it afterwards, since the context is shared with the rest of the script.
constexpr int kNameSize = 256;   // 255 characters and the terminator
constexpr int kTextMax = 255;    // characters of one fwrite or fprint
constexpr int kReadMax = 1023;   // bytes of one fread or freadln

// The name outlives the file: closing does not clear it, so the fclose message can still show it.
struct FileSlot {
    T_QFile file;
    char name[kNameSize] = "";
};

// Large (a 64 KiB buffer each): made on first use and kept for the program's life.
FileSlot* Slots()
{
    static std::unique_ptr<FileSlot[]> slots(new FileSlot[CLI_NUM_FILE_SLOTS]);
    return slots.get();
}

// Governs only the messages of fopen and fclose; the error codes are returned either way.
bool ShowFileActions()
{
    return (UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0;
}

// The slot digit written directly after the keyword; slot 0 without one.
FileSlot& TakeSlot(T_CLI_Context* context)
{
    int n = 0;
    // Exactly one digit is consumed, so the index stays within 0..9 and matches the ten slots.
    // "fopen3(" uses slot 3, "fopen(" slot 0.
    if (*context->pszCursor >= '0' && *context->pszCursor <= '9') n = *context->pszCursor++ - '0';
    return Slots()[n];
}

// Scripts made on Windows write "\" between folders; a relative name belongs to the
// data-files directory, never to the current directory.
std::string ResolveName(const char* name)
{
    std::string path = name;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // An absolute path is kept and an empty one stays empty. With the data directory "/data",
    // "logs\a.txt" becomes "/data/logs/a.txt".
    if (!path.empty() && path[0] != '/') {
        std::string folder = APP_DataFilesDirectory();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        path = folder + path;
    }
    return path;
}

// A string expression in string mode 2.
int EvalName(T_CLI_Context* context, char* name)
{
    const int32_t saved = context->iStringMode;
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    const int length = CLI_EvalString(context, name, kNameSize);
    // Restored before the length is looked at, so a failed evaluation cannot leave the mode
    // changed.
    context->iStringMode = saved;
    return length;
}

}  // namespace

void CLI_InitFileSlots()
{
    // Files left open by an earlier run are closed first; closing keeps the names, so the loop
    // below clears them.
    CLI_CloseFileSlots();
    for (int i = 0; i < CLI_NUM_FILE_SLOTS; ++i) Slots()[i].name[0] = '\0';
    // The small lambdas adapt handlers without a result parameter to the registered signature.
    CLI_RegisterHandler("fopen", [](T_CLI_Context* c, T_CLI_Value*) { return CLI_HandleFopen(c); },
                        CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("fclose", [](T_CLI_Context* c, T_CLI_Value*) { return CLI_HandleFclose(c); },
                        CLI_HANDLER_SIDE_EFFECT);
    // fread and freadln share one handler and differ only in the last argument, as fwrite and
    // fprint do in their first.
    CLI_RegisterHandler("fread", [](T_CLI_Context* c, T_CLI_Value* r) { return CLI_HandleFread(c, r, 0); },
                        CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("freadln",
                        [](T_CLI_Context* c, T_CLI_Value* r) { return CLI_HandleFread(c, r, 1); },
                        CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("fwrite", [](T_CLI_Context* c, T_CLI_Value*) { return CLI_HandleFwrite(0, c); },
                        CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("fprint", [](T_CLI_Context* c, T_CLI_Value*) { return CLI_HandleFwrite(1, c); },
                        CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("FileExists", CLI_HandleFileExists, CLI_HANDLER_SIDE_EFFECT);
}

void CLI_CloseFileSlots()
{
    for (int i = 0; i < CLI_NUM_FILE_SLOTS; ++i) {
        if (QFILE_IsOpen(&Slots()[i].file)) QFILE_Close(&Slots()[i].file);
    }
}

const char* CLI_GetFileSlotName(int slot)
{
    return (slot >= 0 && slot < CLI_NUM_FILE_SLOTS) ? Slots()[slot].name : "";
}

int CLI_HandleFopen(T_CLI_Context* context)
{
    FileSlot& slot = TakeSlot(context);
    // The old file is closed before the arguments are parsed, so the slot ends up closed even when
    // this call fails.
    if (QFILE_IsOpen(&slot.file)) QFILE_Close(&slot.file);
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char name[kNameSize];
    const int length = EvalName(context, name);
    if (length < 0) return length;
    if (length == 0) return CLI_ERR_STRING_EXPECTED;
    char mode = 'w';
    if (CLI_SkipComma(context)) {
        char letters[kNameSize];
        const int n = CLI_ParseStringOrIdentifier(context, letters, kNameSize - 1);
        if (n < 0) return n;
        // The length test must come first: strchr also finds the terminating zero, so an empty
        // mode would otherwise pass.
        if (n != 1 || std::strchr("war", letters[0]) == nullptr) return CLI_ERR_ILLEGAL_VALUE;
        mode = letters[0];
        // A third argument is accepted and its lowercase letters are skipped without any effect.
        if (CLI_SkipComma(context)) {
            CLI_SkipSpaces(context);
            while (*context->pszCursor >= 'a' && *context->pszCursor <= 'z') ++context->pszCursor;
        }
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;

    // The files are touched only after the whole call has parsed, so a malformed "fopen" does not
    // create or empty one.
    const std::string path = ResolveName(name);
    int32_t opened = 0;
    if (mode == 'w') {
        // A new log replaces the old one completely: a shorter rewrite must not keep its tail.
        opened = QFILE_Create(&slot.file, path.c_str(), 0);
    } else if (mode == 'a') {
        // An existing file keeps its content; the seek further down moves to its end before the
        // first write.
        opened = QFILE_Open(&slot.file, path.c_str(), QFILE_O_RDWR | QFILE_O_CREATE_IF_MISSING);
    } else {
        opened = QFILE_Open(&slot.file, path.c_str(), QFILE_O_RDONLY);
    }
    if (opened == 0) {
        if (ShowFileActions()) CLI_PrintTimedMessage(0, 0, "'fopen' failed to open \"%s\"", name);
        return CLI_ERR_FILE_NOT_OPEN;
    }
    // Stored as the script wrote it, not as the resolved path.
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    if (ShowFileActions()) CLI_PrintTimedMessage(0, 0, "'fopen' opened \"%s\"", name);
    // Origin 2 is the end of the file, as in fseek.
    if (mode == 'a') QFILE_Seek(&slot.file, 0, 2);
    return 0;
}

int CLI_HandleFclose(T_CLI_Context* context)
{
    FileSlot& slot = TakeSlot(context);
    if (QFILE_IsOpen(&slot.file)) {
        QFILE_Close(&slot.file);
        if (ShowFileActions()) CLI_PrintTimedMessage(0, 0, "'fclose' closed \"%s\"", slot.name);
    }
    // Closing a slot that is not open is no error.
    return 0;
}

int CLI_HandleFwrite(int lineEnd, T_CLI_Context* context)
{
    FileSlot& slot = TakeSlot(context);
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    // Room for 255 characters, CR, LF and the terminator: a full line puts them at indexes 255,
    // 256 and 257.
    char text[kTextMax + 3];
    int length = 0;
    {
        const int32_t saved = context->iStringMode;
        context->iStringMode = CLI_STRING_C_ESCAPES;
        length = CLI_EvalListToText(context, text, kTextMax);
        context->iStringMode = saved;
    }
    CLI_SkipChar(context, ')');
    // An error code must leave here, before it could be used as an index for the line end.
    if (length < 0) return length;
    if (lineEnd != 0) {
        // Every line ends, a full-length one too, or it runs into the next.
        text[length++] = '\r';
        text[length++] = '\n';
        text[length] = '\0';
    }
    // Writing nothing succeeds even on a closed slot; fprint never gets here with 0, as its line
    // end counts.
    if (length == 0) return 0;
    if (!QFILE_IsOpen(&slot.file)) return CLI_ERR_FILE_NOT_OPEN;
    return QFILE_Write(&slot.file, text, length) != 0 ? 0 : CLI_ERR_FUNCTION_FAILED;
}

int CLI_HandleFread(T_CLI_Context* context, T_CLI_Value* result, int lineMode)
{
    FileSlot& slot = TakeSlot(context);
    // Stays -1 when the slot is not open, which a caller with a result then receives as the value.
    int read = -1;
    char data[kReadMax + 1] = "";
    int64_t start = 0;
    if (QFILE_IsOpen(&slot.file)) {
        if (lineMode != 0) {
            read = QFILE_ReadLine(&slot.file, data, kReadMax + 1);
        } else {
            // Moving by 0 from the current position (origin 1) returns where the read begins.
            start = QFILE_Seek(&slot.file, 0, 1);
            read = QFILE_Read(&slot.file, data, kReadMax);
            // Terminates the block for the scanner; a failed read leaves an empty text.
            data[read > 0 ? read : 0] = '\0';
        }
    }
    int outcome = read;
    if (read > 0) {
        outcome = 0;
        if (CLI_SkipChar(context, '(')) {
            const int32_t saved = context->iStringMode;
            context->iStringMode = CLI_STRING_C_ESCAPES;
            outcome = CLI_ScanVariables(context, data);
            context->iStringMode = saved;
            CLI_SkipChar(context, ')');
        }
        // The block read is larger than what the variables need, so the file goes back to just
        // behind the scanned part. Starting at 100 with 12 characters used, the next read begins
        // at 112. freadln skips this, as it consumes whole lines.
        if (lineMode == 0 && outcome >= 0) QFILE_Seek(&slot.file, start + outcome, 0);
    } else if (CLI_SkipChar(context, '(')) {
        // Nothing read: the variables stay as they are.
        context->pszCursor += CLI_ScanBalancedLength(context->pszCursor);
        CLI_SkipChar(context, ')');
    }
    // Used as a function, a failure is reported through the value and the script goes on; used as
    // a command, a negative outcome becomes an error.
    if (result != nullptr) {
        CLI_SetDouble(result, outcome);
        return 0;
    }
    return outcome < 0 ? CLI_ERR_FUNCTION_FAILED : 0;
}

int CLI_HandleFileExists(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char name[kNameSize];
    const int length = EvalName(context, name);
    CLI_SkipChar(context, ')');
    struct stat info {};
    // The length is tested first, so a name that failed to evaluate is never resolved and simply
    // counts as not existing. A directory does not count as a file.
    const bool exists = length > 0 && ::stat(ResolveName(name).c_str(), &info) == 0 &&
                        !S_ISDIR(info.st_mode);
    if (result != nullptr) CLI_SetInt(result, exists ? 1 : 0);
    return 0;
}
