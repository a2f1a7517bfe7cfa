// Private profile (INI) files of the native layer, with Windows' rules: section and key names
// match without regard to case and to surrounding blanks, values lose their surrounding blanks
// and one pair of enclosing quotes, and a line without "=" is no key. A file name without a
// folder is a file of the Windows folder (C:\windows). Each call reads the file afresh, and a
// write rewrites it, keeping the lines it does not change byte for byte; new lines end in CR LF.
#pragma once
#include "pl_base.h"

extern "C" {

// The value of lpKeyName in lpAppName, or lpDefault (null: empty, trailing blanks dropped) when
// there is none. A null lpKeyName gives the section's key names, a null lpAppName the file's
// section names, each zero-terminated, with one more zero after the last. Returns the characters
// copied without the terminating zero: a value cut to fit gives nSize - 1, a list cut to fit
// ends in two zeros and gives nSize - 2. A missing file gives the default with
// ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
// Sets lpKeyName to lpString in lpAppName, adding the section at the end of the file and the key
// at the end of its section. A null lpString deletes the key, a null lpKeyName the whole section
// with its header; deleting from a file that does not exist succeeds and creates nothing. Only
// the first section of a name is used when a file holds it twice. A null lpAppName fails.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

}  // extern "C"
