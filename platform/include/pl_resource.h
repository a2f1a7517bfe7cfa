// Resources of the native layer: the bytes of a module's compiled .rc, found and read as Windows
// finds them in a DLL's or program's resource section.
//
// lvp_target_resources (cmake/LvpModule.cmake) compiles a target's .rc with windres to a .res and
// embeds its bytes in the module as an ELF note (owner "LVP", type 0x4C565052) in a loadable
// segment, so a loaded module's resources are read where they are mapped, and a file's
// (GetFileVersionInfo, LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE) from its program headers
// without running it. A module handle finds its own resources; null is the program's.
//
// Failures: a module without resources ERROR_RESOURCE_DATA_NOT_FOUND, a missing type
// ERROR_RESOURCE_TYPE_NOT_FOUND, a missing name ERROR_RESOURCE_NAME_NOT_FOUND, a missing language
// ERROR_RESOURCE_LANG_NOT_FOUND; a handle that names no module ERROR_MOD_NOT_FOUND. Names compare
// without case; "#123" names the number 123.
#pragma once
#include "pl_base.h"

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_MANIFEST MAKEINTRESOURCE(24)

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_GERMAN 0x01
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)

#define ERROR_RESOURCE_LANG_NOT_FOUND 1815

extern "C" {

// FindResource prefers the neutral language, then US English, then the first it holds.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// A neutral wLanguage searches as FindResource does; another one must match exactly.
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// The resource's bytes, valid while the module is loaded; LockResource gives them back.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources need no freeing: FALSE, as on Windows since 32-bit.
BOOL FreeResource(HGLOBAL hResData);

// The string of a string table. Copies at most cchBufferMax - 1 characters, terminates and returns
// the characters copied; a missing string gives 0 and an empty buffer. LoadStringW with
// cchBufferMax 0 stores a read-only pointer to the (unterminated) string in the buffer instead and
// returns its length. LoadStringA cuts at a character boundary.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

}  // extern "C"
