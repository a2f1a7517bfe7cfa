// A module that only carries the test type library in its resources.
extern "C" int TypelibModuleValue(void) { return 1; }
