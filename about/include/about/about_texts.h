// Addresses and texts of the About page and the help lookup, kept in one place. The resource
// script includes this file too, so it holds preprocessor definitions only.
#pragma once

// The product web site, where the About page's link leads (a campaign query is appended).
#define XR_PRODUCT_SITE_ROOT "https://www.ostrel.example/"
// Root of the online help pages; the version folder and the page name follow.
#define XR_ONLINE_HELP_ROOT "https://www.ostrel.example/help/sdk/"
#define XR_ONLINE_HELP_VERSION "v23"

// What the page shows: the link's text and the two notice lines.
#define XR_ABOUT_LINK_TEXT "www.ostrel.example"
#define XR_ABOUT_NOTICE_LINE "Copyright 2026 Ostrel Multimedia"
#define XR_ABOUT_SECOND_LINE "Live video SDK"
// The name shown until the page knows the filter it belongs to.
#define XR_DEFAULT_COMPONENT_NAME "Ostrel Multimedia Component"
