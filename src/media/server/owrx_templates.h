// The web receiver's page templates and its configuration file "xq_webrx_config.txt": files
// with the extension ".wrx" are served with their %[NAME] markers replaced by the receiver's
// values, a client id, or the texts of the keyword table that the configuration file (or the
// HTTP server window) fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct T_HTTP_CONNECTION;

// One entry of the keyword table: an empty key ends the table for lookups.
struct T_OWRX_KEYWORD {
    char sz40Keyword[41];
    char sz255Replacement[256];
};
static_assert(sizeof(T_OWRX_KEYWORD) == 297);
constexpr int OWRX_MAX_USER_KEYWORDS = 100;
constexpr int OWRX_MAX_KEY_LENGTH = 40;
constexpr int OWRX_MAX_VALUE_LENGTH = 254;
extern T_OWRX_KEYWORD OWRX_UserKeywords[OWRX_MAX_USER_KEYWORDS];
extern int OWRX_NumUserKeywords;  // entries in use from 0 on

// The client id a page carries when it has no client slot.
extern const char* const OWRX_NO_CLIENT_ID;

// The built-in template keywords, ids 1..24 (0 = none).
constexpr int OWRX_KEYWORD_CLIENT_ID = 1;
constexpr int OWRX_NUM_TEMPLATE_KEYWORDS = 24;
int OWRX_NumBuiltInKeywords();
// The keyword of list position index (0..23) and its built-in value without a connection
// (the value stays valid until the next call).
const char* OWRX_BuiltInKeyword(int index, const char** replacement);
// The id of the template keyword that stands at the text (the first in table order), or 0.
int OWRX_FindTemplateKeyword(const char* text, int* length);
bool OWRX_IsConfigurableKeyword(int id);
// The built-in value of a keyword (at most 255 characters): CLIENT_ID creates or refreshes
// the connection's client slot. False and an empty text for an unknown id.
bool OWRX_GetKeywordValue(T_HTTP_CONNECTION* connection, int id, char* text, int size);
// The keyword-table entry whose key stands at the cursor followed by "]" or the end of the
// text; the cursor moves behind the key. -1 when none.
int OWRX_FindConfigEntry(const char** cursor);

// Replaces the markers of a template text (connection may be null).
void OWRX_ExpandTemplate(T_HTTP_CONNECTION* connection, const char* text, size_t length, std::string* out);
// Serves the requested ".wrx" file: 1 served, 10 it cannot be opened, 14 no memory.
int OWRX_ServeTemplate(T_HTTP_CONNECTION* connection);

// Reads the configuration file into the keyword table from entry 0: the entries read (0 and
// the table unchanged when the file cannot be read).
int OWRX_LoadConfig(const char* path);
// The same from text in memory (what the loader reads of the file).
int OWRX_ParseConfig(const char* text, size_t length);
bool OWRX_SaveConfig(const char* path);
