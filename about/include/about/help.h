// Help of the family's filters: page names built from a filter's display name, the About link's
// address, and the lookup that opens a filter's help page, online first, then from the help files
// installed in the folders the registry lists, then beside the module.
#pragma once
#include <windows.h>

namespace XRCommon {

// Buffers of names, paths and addresses: 260 characters with the terminator.
const int kHelpTextMax = MAX_PATH;
// The campaign name of the link: 100 characters with the terminator.
const int kCampaignMax = 100;

// Results of ShowFilterHelp.
const int kHelpShown = 0;
const int kHelpNotFound = -1;    // nothing could be opened (the "not found" box was shown)
const int kHelpNameTooLong = -2;
const int kHelpNoPathList = -3;  // the registry lists no help folders

// Local page name: for transform filters " MF " collapses to a blank; blanks and the characters
// \ / : * ? " < > | ( ) - are removed. FALSE (and out empty) when it does not fit out.
BOOL LocalHelpPageName(LPCSTR name, BOOL transform, LPSTR out, int outSize);
// Online page name: the same collapse and characters removed, blanks kept; then blanks and full
// stops become hyphens and square brackets round ones.
BOOL OnlineHelpPageName(LPCSTR name, BOOL transform, LPSTR out, int outSize);
// Link campaign name: cut at the first "(" with the blanks before it; blanks, slashes and full
// stops become hyphens, square brackets round ones. Cut to kCampaignMax - 1 characters.
void LinkCampaignName(LPCSTR name, LPSTR out, int outSize);
// The product site's address with the campaign query for the filter of this name (cut to
// outSize - 1 characters).
void BuildLinkAddress(LPCSTR name, LPSTR out, int outSize);

// Opens the help of the filter of this display name: see the results above. Transform filters
// have help pages of their own ("transforms" online, XrTransforms.chm locally).
int ShowFilterHelp(LPCSTR name, BOOL transform);

// HTML Help through the control's ordinal-14 entry point (HtmlHelpA), loaded once per module:
// the registered control first, then hhctrl.ocx. A library that cannot be loaded is not tried
// again; null when the call cannot be made.
HWND CallHtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);

// Frees the control CallHtmlHelp loaded and forgets a failed load, so that the next call looks it
// up again as the module's first one does: tests that share a process start each case so.
void ForgetHtmlHelpControlForTesting();

}  // namespace XRCommon
