// The HTTP request parser: splits a complete request header into the fields of its
// connection (method, path, decoded query, the header values the server acts on, the file
// path in the page folder), the keyword tables and lookups the server and its application use
// on requests, and the multipart body parser.
#pragma once

#include <cstdint>

#include "media/server/http_connection.h"

struct T_HTTP_KEYWORD {
    const char* Text;
    int32_t Value;
};

extern const T_HTTP_KEYWORD HTTP_Methods[];
extern const T_HTTP_KEYWORD HTTP_HeaderNames[];
extern const T_HTTP_KEYWORD HTTP_ContentTypes[];
extern const T_HTTP_KEYWORD HTTP_ConnectionOptions[];
extern const T_HTTP_KEYWORD HTTP_UpgradeProtocols[];
extern const T_HTTP_KEYWORD HTTP_DispositionTypes[];

// Fills the request fields of the connection from the header text. Answers malformed
// requests itself; returns 1 when it has closed the connection that way (the record is then
// gone), else 0.
int HTTPSRV_ParseRequest(T_HTTP_CONNECTION* connection, const char* header, int length);

// The value of the entry at the cursor (advancing it), or 0; also matches a keyword written
// in double quotes, as a whole word.
int32_t HTTPSRV_LookupKeyword(const char** cursor, const T_HTTP_KEYWORD* table);
int32_t HTTPSRV_LookupKeywordNoCase(const char** cursor, const T_HTTP_KEYWORD* table);
const char* HTTPSRV_KeywordName(int32_t value, const T_HTTP_KEYWORD* table);

// The OR of the values of a comma-separated list, ending at a control character.
int32_t HTTPSRV_ParseKeywordList(const char* text, const T_HTTP_KEYWORD* table);
// The same over the content types; "*" counts as all of them.
int32_t HTTPSRV_ParseAcceptList(const char* text);

// 1 when the request header has a line with that name (any case) and ':'; the value (after
// leading blanks, without CR LF, at most maximum - 1 characters) goes into buffer if given.
int HTTPSRV_GetRequestHeader(const T_HTTP_CONNECTION* connection, const char* name,
                             char* buffer, int maximum);

// True when a header line with that name (any case) lists the token (any case, whole) in its
// comma-separated value; repeated lines count as one list.
bool HTTPSRV_RequestHeaderHasToken(const T_HTTP_CONNECTION* connection, const char* name, const char* token);
// The request line's protocol version as 10 x major + minor (11 for HTTP/1.1), 0 without one.
int HTTPSRV_RequestVersion(const T_HTTP_CONNECTION* connection);

// Name and value of the n-th query pair (from 0), or null.
const char* HTTPSRV_GetQueryName(const T_HTTP_CONNECTION* connection, int n);
const char* HTTPSRV_GetQueryValue(const T_HTTP_CONNECTION* connection, int n);

// Percent-decodes source into destination (room bytes, NUL-terminated) until one of the two
// stop characters or the end; returns the source characters consumed.
int HTTPSRV_UrlDecode(const char* source, char* destination, int room, char stop1, char stop2);

// Parses a multipart body; 1 while it can be parsed, 0 on an error.
int HTTPSRV_ParseMultipart(T_HTTP_CONNECTION* connection, T_HTTP_MULTIPART* parser,
                           const char* data, int length);
void HTTPSRV_InitMultipart(T_HTTP_MULTIPART* parser);

// Reduces a file name in place to its last component in 8.3 form, blanks as '_'.
void HTTPSRV_ShortFileName(char* name);

// File kind of an extension (with or without its dot), and the Content-Type of a kind.
int32_t HTTPSRV_FileKind(const char* extension);
const char* HTTPSRV_ContentTypeOfKind(int32_t kind);

// A character of a token (a method, a header field name).
bool HTTPSRV_IsTokenChar(char ch);

// True when the path holds a ".." segment ('\' counts as '/').
bool HTTPSRV_PathLeavesRoot(const char* path);
