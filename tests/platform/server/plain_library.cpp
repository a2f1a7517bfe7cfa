// A library that is no COM server: the in-process lookup must refuse it cleanly.
extern "C" int PlainLibraryValue(void) { return 7; }
